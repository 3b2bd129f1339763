#pragma once
// What the handheld offers beyond the window: vibration. Qt has no public interface for it, so
// this is our own thin layer; on the desktop it answers "none" and does nothing.
namespace ui::device {

// Whether this device can vibrate.
bool can_vibrate();
// A short buzz of `ms` milliseconds where the device can; nothing elsewhere.
void vibrate(int ms);

}  // namespace ui::device
