#pragma once
// What the handheld offers beyond the window: vibration and the screen's safe area. Qt 6.4 has no
// public interface for either, so this is our own thin layer; on the desktop it answers "none".
#include <QRectF>

namespace ui::device {

// The part of the screen, in screen pixels, that no notch, cut-out, rounded corner or system bar
// covers; an empty rectangle where the platform tells nothing (the layout then keeps its base
// margins).
QRectF safe_area();

// Whether this device can vibrate.
bool can_vibrate();
// A short buzz of `ms` milliseconds where the device can; nothing elsewhere.
void vibrate(int ms);

}  // namespace ui::device
