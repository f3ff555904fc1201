/*
 * Runs the tray icon in two directions: clicks are turned into mouse message numbers and go to the
 * handler given to SetUp, while balloons go to the notification server or, failing that, to the
 * icon. The icon stays null until SetUp runs on a platform with a screen, so the other methods
 * test it before use. A menu may be set before or after SetUp, as both attach it.
 */
#include "shell/tray_icon.h"

#include <QGuiApplication>
#include <QMenu>

#include "shell/desktop_notices.h"

namespace moque {

int TrayMessageFor(QSystemTrayIcon::ActivationReason reason, bool hasContextMenu) {
  switch (reason) {
    case QSystemTrayIcon::DoubleClick:
    case QSystemTrayIcon::Trigger: return kTrayLeftDoubleClick;
    case QSystemTrayIcon::Context: return hasContextMenu ? 0 : kTrayRightButtonUp;
    default: return 0;
  }
}

// The default notices object is a child and lives as long as this one, even after SetNotices puts
// another in its place.
TrayIcon::TrayIcon(QObject* parent) : QObject(parent), notices_(new DesktopNotices(this)) {}

TrayIcon::~TrayIcon() { Remove(); }

void TrayIcon::SetUp(const QIcon& icon, const QString& tip, std::function<void(int)> handler) {
  handler_ = std::move(handler);
  // Screen-less platforms have no notification area to watch for.
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
  // A repeated SetUp reuses the icon, so the signal is connected once. The lambda reads handler_
  // at each click and so follows a replaced handler.
  if (!icon_) {
    icon_ = new QSystemTrayIcon(this);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      const int message = TrayMessageFor(reason, icon_->contextMenu() != nullptr);
      if (handler_ && message != 0) handler_(message);
    });
  }
  if (menu_) icon_->setContextMenu(menu_);
  icon_->setIcon(icon);
  icon_->setToolTip(tip);
  // Qt adds the icon again by itself when the tray comes back (a restarted panel).
  icon_->show();
}

bool TrayIcon::Available() const {
  if (available_) return available_();
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::SetAvailabilityForTest(std::function<bool()> available) { available_ = std::move(available); }

void TrayIcon::SetContextMenu(QMenu* menu) {
  menu_ = menu;
  if (icon_) icon_->setContextMenu(menu);
}

void TrayIcon::SetNotices(DesktopNotices* notices) { notices_ = notices; }

void TrayIcon::ShowBalloon(const QString& title, const QString& text, int ms) {
  // Recorded before delivery, so the last balloon can be read even when nothing could show it.
  lastTitle_ = title;
  lastText_ = text;
  if (notices_ && notices_->ServiceRuns() && notices_->Show(title, text, ms)) return;
  if (icon_ && icon_->isVisible()) icon_->showMessage(title, text, QSystemTrayIcon::Information, ms);
}

void TrayIcon::Remove() {
  // Hides the icon without deleting it, so a later SetUp can show it again.
  if (icon_) icon_->hide();
}

bool TrayIcon::Shown() const { return icon_ && icon_->isVisible(); }

}  // namespace moque
