#pragma once
// The board drawn the straightforward way: every fill, outline and number recomputed and drawn
// in three passes over the cells (the owners' marks, when asked, after the fills), every frame.
// Kept here as the yardstick for the game's board.
#include <QFont>
#include <QPainter>

#include "ui/board_paint.h"

void reference_draw(QPainter& p, const board_paint::Scene& s, const QFont& font, std::int64_t t_ms);
