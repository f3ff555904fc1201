// Balloon notices as desktop notifications (org.freedesktop.Notifications): each new notice
// replaces the one shown, and is taken away after its time even where the notification
// server keeps notices until they are clicked.
#pragma once
#include <QObject>
#include <QString>
#include <QVariantList>
#include <cstdint>

class QTimer;

namespace moque {

class DesktopNotices : public QObject {
  Q_OBJECT
 public:
  explicit DesktopNotices(QObject* parent = nullptr);

  // Whether the session bus has a notification server now.
  virtual bool ServiceRuns();
  // Shows a notice in place of the one before; false when the server did not take it.
  bool Show(const QString& title, const QString& text, int ms);
  uint32_t ShownId() const { return shownId_; }

 protected:
  // The two calls of the server, overridable for tests. Notify returns the notice's id,
  // 0 when the call failed.
  virtual uint32_t Notify(const QVariantList& arguments);
  virtual void Close(uint32_t id);

 private:
  uint32_t shownId_ = 0;
  QTimer* expiry_;
};

}  // namespace moque
