#include "shell/tray_icon.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace moque {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {}

TrayIcon::~TrayIcon() { Remove(); }

void TrayIcon::SetUp(const QIcon& icon, const QString& tip, std::function<void(int)> handler) {
  handler_ = std::move(handler);
  // Screen-less platforms have no notification area to watch for.
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
  if (!icon_) {
    icon_ = new QSystemTrayIcon(this);
    // Right clicks reach the handler, which pops up the tray menu itself.
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (!handler_) return;
      if (reason == QSystemTrayIcon::DoubleClick) handler_(kTrayLeftDoubleClick);
      if (reason == QSystemTrayIcon::Context) handler_(kTrayRightButtonUp);
    });
  }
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

void TrayIcon::ShowBalloon(const QString& title, const QString& text, int ms) {
  lastTitle_ = title;
  lastText_ = text;
  if (icon_ && icon_->isVisible()) icon_->showMessage(title, text, QSystemTrayIcon::Information, ms);
}

void TrayIcon::Remove() {
  if (icon_) icon_->hide();
}

bool TrayIcon::Shown() const { return icon_ && icon_->isVisible(); }

}  // namespace moque
