#pragma once
// The rules the settings obey, as pure functions over the records (the menu and the match flow
// both apply them; neither reads the other's widgets).
#include <QString>

#include "records/store.h"

namespace records {

// `humans` 1, `pass` off, `bots` within 1..4, symmetry only where symmetry_allowed lets it.
void clamp_config(Config& config);

// "Партий пока не было", or the wins and losses of each level joined by " · ".
QString record_line(const Stats& stats);

}  // namespace records
