#include "ui/device.h"

namespace ui::device {

// The game ships for the desktop: no device here vibrates or has a cut-out. A handheld build puts
// its platform's calls behind these functions.
bool can_vibrate() {
  return false;
}

QRectF safe_area() {
  return {};
}

void vibrate(int ms) {
  if (!can_vibrate() || ms <= 0) return;
}

}  // namespace ui::device
