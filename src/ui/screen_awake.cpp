#include "ui/screen_awake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>

namespace ui {

ScreenAwake::ScreenAwake(QObject* parent) : QObject(parent) {}

ScreenAwake::~ScreenAwake() {
  release();
}

bool ScreenAwake::bus_available() const {
  // Only a session bus that is announced: asking for one that is not would make the D-Bus
  // library try to launch a daemon of its own.
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo::exists(runtime + "/bus");
}

void ScreenAwake::set(bool on) {
  if (on == on_) return;
  on_ = on;
  if (on_) {
    inhibit();
  } else {
    release();
  }
}

void ScreenAwake::inhibit() {
  if (waiting_ || cookie_ != 0 || !bus_available()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, "Inhibit");
  call << QStringLiteral("tarvel") << QStringLiteral("Идёт партия");
  waiting_ = true;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    waiting_ = false;
    QDBusPendingReply<uint> reply = *w;
    if (reply.isError()) return;
    cookie_ = reply.value();
    // Switched off while the answer was on its way: give it back at once.
    if (!on_) release();
  });
}

void ScreenAwake::release() {
  if (cookie_ == 0) return;
  const uint cookie = cookie_;
  cookie_ = 0;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, "UnInhibit");
  call << cookie;
  bus.asyncCall(call);
}

}  // namespace ui
