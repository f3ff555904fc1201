/*
 * Sends notices to the desktop's notification server through blocking calls on the session bus.
 * Show passes the last id along so the server replaces that notice, stores the id it gets back and
 * restarts a single-shot timer. When the timer fires, the notice is closed and the id returns to
 * 0, which stands for no notice to replace or close.
 */
#include "shell/desktop_notices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

namespace moque {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The calling thread waits for the answer, so this bounds how long a silent server can hold it up.
constexpr int kCallTimeoutMs = 2000;

QDBusMessage Call(const QString& method, const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kService, method);
  message.setArguments(arguments);
  return QDBusConnection::sessionBus().call(message, QDBus::Block, kCallTimeoutMs);
}

}  // namespace

DesktopNotices::DesktopNotices(QObject* parent) : QObject(parent), expiry_(new QTimer(this)) {
  expiry_->setSingleShot(true);
  connect(expiry_, &QTimer::timeout, this, [this] {
    if (shownId_ != 0) Close(shownId_);
    shownId_ = 0;
  });
}

bool DesktopNotices::ServiceRuns() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  return bus.interface()->isServiceRegistered(kService).value();
}

bool DesktopNotices::Show(const QString& title, const QString& text, int ms) {
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
  const QVariantList arguments{QStringLiteral("moque"), shownId_, QStringLiteral("moque"), title, text,
                               QStringList(), QVariantMap(), ms};
  const uint32_t id = Notify(arguments);
  // A failed call leaves the earlier id and its running timer alone, so the notice already shown
  // is still taken away on time.
  if (id == 0) return false;
  shownId_ = id;
  // Some servers keep a notice until it is clicked, whatever its expire time says.
  expiry_->start(ms);
  return true;
}

uint32_t DesktopNotices::Notify(const QVariantList& arguments) {
  QDBusReply<uint> reply = Call(QStringLiteral("Notify"), arguments);
  return reply.isValid() ? reply.value() : 0;
}

void DesktopNotices::Close(uint32_t id) { Call(QStringLiteral("CloseNotification"), {id}); }

}  // namespace moque
