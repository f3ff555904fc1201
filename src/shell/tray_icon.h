// The notification-area icon: tip, mouse messages, balloon notices.
#pragma once
#include <QObject>
#include <QIcon>
#include <QSystemTrayIcon>
#include <functional>

class QMenu;

namespace moque {

// Mouse messages handed to the tray mouse handler, in the platform's numbering.
inline constexpr int kTrayRightButtonUp = 517;
inline constexpr int kTrayLeftDoubleClick = 515;
inline constexpr int kBalloonMs = 5000;

class DesktopNotices;

// The mouse message a tray activation stands for, 0 for none. Trays of the StatusNotifierItem
// kind report every click as Trigger, never DoubleClick: both restore the window. A right
// click goes to the handler only where the icon has no context menu of its own.
int TrayMessageFor(QSystemTrayIcon::ActivationReason reason, bool hasContextMenu);

class TrayIcon : public QObject {
  Q_OBJECT
 public:
  explicit TrayIcon(QObject* parent = nullptr);
  ~TrayIcon() override;

  // Shows the icon with its tip; mouse messages go to handler. Without a system tray the
  // program runs without an icon.
  void SetUp(const QIcon& icon, const QString& tip, std::function<void(int)> handler);
  // Whether a system tray can show the icon now (a test may decide it).
  bool Available() const;
  void SetAvailabilityForTest(std::function<bool()> available);
  // The tray menu, shown by trays that draw the icon's menu themselves.
  void SetContextMenu(QMenu* menu);
  QMenu* ContextMenu() const { return menu_; }
  // Where balloons go when a notification server runs (a test may put its own in).
  void SetNotices(DesktopNotices* notices);

  // A new balloon replaces the one shown; each is hidden after ms. A notification server
  // shows it when one runs, the icon otherwise.
  void ShowBalloon(const QString& title, const QString& text, int ms = kBalloonMs);
  QString LastBalloonTitle() const { return lastTitle_; }
  QString LastBalloonText() const { return lastText_; }

  // Takes the icon out of the notification area (at exit).
  void Remove();
  bool Shown() const;
  QSystemTrayIcon* Icon() const { return icon_; }

 private:
  QSystemTrayIcon* icon_ = nullptr;
  std::function<void(int)> handler_;
  std::function<bool()> available_;
  QMenu* menu_ = nullptr;
  DesktopNotices* notices_ = nullptr;
  QString lastTitle_, lastText_;
};

}  // namespace moque
