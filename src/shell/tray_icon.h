// The notification-area icon: tip, mouse messages, balloon notices.
#pragma once
#include <QObject>
#include <QIcon>
#include <functional>

class QSystemTrayIcon;

namespace moque {

// Mouse messages handed to the tray mouse handler, in the platform's numbering.
inline constexpr int kTrayRightButtonUp = 517;
inline constexpr int kTrayLeftDoubleClick = 515;
inline constexpr int kBalloonMs = 5000;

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

  // A new balloon replaces the one shown; each is hidden after ms.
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
  QString lastTitle_, lastText_;
};

}  // namespace moque
