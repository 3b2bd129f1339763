#include "ui/device.h"

namespace ui::device {

// The game ships for the desktop: no device here vibrates. A handheld build puts its platform's
// call behind these two functions.
bool can_vibrate() {
  return false;
}

void vibrate(int ms) {
  if (!can_vibrate() || ms <= 0) return;
}

}  // namespace ui::device
