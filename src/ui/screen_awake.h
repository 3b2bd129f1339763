#pragma once
// Keeps the display from dimming while a match is on, through the desktop session's screensaver
// inhibition (org.freedesktop.ScreenSaver). Where there is no session bus, or no such service,
// nothing happens and nothing fails. Calls never block: the bus answers asynchronously.
#include <QObject>

namespace ui {

class ScreenAwake : public QObject {
  Q_OBJECT
 public:
  explicit ScreenAwake(QObject* parent = nullptr);
  ~ScreenAwake() override;

  // Switches the inhibition on or off; repeated calls with the same value change nothing.
  void set(bool on);
  bool on() const { return on_; }
  // The desktop's cookie for the inhibition that is in force, 0 while none is.
  uint cookie() const { return cookie_; }

  // D-Bus coordinates, public for tests that stand in a screensaver service on a private bus.
  static constexpr const char* SERVICE = "org.freedesktop.ScreenSaver";
  static constexpr const char* PATH = "/org/freedesktop/ScreenSaver";
  static constexpr const char* INTERFACE = "org.freedesktop.ScreenSaver";

 private:
  bool bus_available() const;
  void inhibit();
  void release();

  bool on_ = false;
  bool waiting_ = false;  // an Inhibit call is on its way
  uint cookie_ = 0;
};

}  // namespace ui
