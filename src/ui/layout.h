#pragma once
// The layout classifier and the arithmetic of the adaptive layout: which class a window is, the
// default map size for it, the margins that keep the UI clear of notches and rounded corners, the
// dialog sheet's size, the menu's column and the game screen's rail. Pure functions of their
// arguments, so every branch (the handheld ones too) is tested on the desktop.
#include <QMargins>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace Layout {

// "phone" when w is below 700 or h below 500, otherwise "tablet".
QString classify(double w, double h);

// The game screen's arrangement: `tablet` for the tablet class; within the phone class
// `landscape` for a window wider than it is high (a phone held sideways, where a column of
// bars above and below the board would leave the board a strip) and `phone` otherwise.
enum class Arrangement { phone, landscape, tablet };
Arrangement arrangement(double w, double h);

// The map size offered while the player has never picked one: "S" on phones; on tablets "M"
// below 1000 wide and "L" from 1000.
QString default_size(const QString& kind, double width);

// Four margins in layout units, not yet whole.
struct Insets {
  double left = 12, top = 10, right = 12, bottom = 12;
  bool operator==(const Insets&) const = default;
};
inline constexpr Insets BASE_INSETS{12, 10, 12, 12};

// The insets for an operating system (QSysInfo::productType()): the base everywhere but on
// "android" and "ios", where the screen's safe area (in screen pixels) widens each side it
// crosses, scaled into layout units. A screen below 2 px on either side, or an empty safe area
// (the platform told nothing), gives the base.
Insets chrome_insets(const QString& os, QSizeF layout, QRectF safe_area, QSizeF screen);

// Margins truncated to whole units, as a margin holder takes them.
QMargins pad(double left, double top, double right, double bottom);

// The menu's margins: on tablets a column 680 wide, centred, where the window is wide enough.
QMargins menu_margins(const QString& kind, double width, const Insets& in);
// The game screen's margins: the insets themselves.
QMargins game_margins(const Insets& in);

// Where the menu puts the buttons that start a match. `column` on tablets: one scrolling column,
// as tall windows have room for. A phone pins them where they are always seen, so no setting
// scrolls them away: `side` for a window wider than it is high (a column on the left holding the
// title, the start buttons and the record line, beside the scrolling settings), `bar` otherwise
// (a bar along the bottom holding the start buttons and the record line).
enum class MenuArrangement { column, side, bar };
struct MenuPlan {
  MenuArrangement arrangement = MenuArrangement::column;
  QMargins column;     // the scrolling column's margins
  QMargins pinned;     // the pinned part's margins (`side` and `bar`)
  int side_width = 0;  // `side`: the pinned column's width, its margins included
  bool operator==(const MenuPlan&) const = default;
};
MenuPlan menu_plan(double w, double h, const Insets& in);
// The pinned bar's height: what its content asks for, but at most half the window, so the
// settings above always keep room (the bar scrolls within itself beyond that).
int menu_bar_height(int wanted, double window_h);

// The dialog sheet: width clamped to 260..460 and height to 220..640 after the insets and room
// around the panel.
QSize sheet_size(QSizeF layout, const Insets& in);

// The columns of the dialog sheet's buttons. One, as on every tall window, while a column of
// `count` buttons takes at most half the sheet's `height`; on a low window two, side by side,
// where two of the widest (`widest` px) fit in the sheet's `width` — so that the buttons, which
// never scroll, leave the title and the lines above them room.
int sheet_button_columns(int width, int height, int count, int widest);

// Whether `count` buttons, the widest `widest` px, stand side by side (8 px apart) in `room` px;
// otherwise they stand one under the other, each as wide as the room.
bool side_by_side(int room, int count, int widest);

// The tablet rail: 300 below 1100 wide, 340 from 1100.
int rail_width(double layout_width);

// Whether an operating system (QSysInfo::productType()) is a handheld's, where the game's
// window is the whole screen: "android" and "ios".
bool handheld(const QString& os);

// The points number's font size.
inline int points_font_px(const QString& kind) {
  return kind == "phone" ? 36 : 56;
}

}  // namespace Layout
