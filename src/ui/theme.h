#pragma once
// The game's one dark theme and the small widget factory every screen builds with, so that touch
// sizes, type sizes and colours stay the same everywhere. The theme is an application style
// sheet set once on Main; everything beneath inherits it.
#include <QColor>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QLayout;
class QPushButton;
class QScrollArea;
class QWidget;

namespace ui {

namespace palette {
inline constexpr QRgb WINDOW = 0x0c1016;  // behind every screen, the same as the board's
inline constexpr QRgb LABEL = 0xf4efe6;
inline constexpr QRgb PANEL_FILL = 0x161c27;
inline constexpr QRgb BORDER = 0x313a4b;
inline constexpr QRgb BUTTON_FILL = 0x202838;
inline constexpr QRgb BUTTON_TEXT = 0xf6f3ec;
inline constexpr QRgb HOVER_FILL = 0x2a3850;
inline constexpr QRgb HOVER_BORDER = 0x46516a;
inline constexpr QRgb PRESSED_FILL = 0x3a3120;
inline constexpr QRgb GOLD = 0xe4b15a;
inline constexpr QRgb DISABLED_FILL = 0x171d27;
inline constexpr QRgb DISABLED_TEXT = 0x8b93a3;
inline constexpr QRgb PRIMARY = 0x5fbf7a;

// Tints multiply the label colour.
inline constexpr QRgb TINT_CAPTION = 0xa3acbb;    // section captions, hall note and status
inline constexpr QRgb TINT_SECONDARY = 0xb7c0d0;  // menu lede, record line
inline constexpr QRgb TINT_ERROR = 0xe15b5b;      // the name gate's error line
}  // namespace palette

inline constexpr int DEFAULT_FONT_PX = 18;
inline constexpr int BUTTON_MIN_HEIGHT = 52;
inline constexpr int BOX_MARGIN_X = 14;  // a flat box's content margins, from its outer edge
inline constexpr int BOX_MARGIN_Y = 10;
inline constexpr int PANEL_MARGIN_X = 14;
inline constexpr int PANEL_MARGIN_Y = 12;

// "#rrggbb".
QString hex(const QColor& c);
// The colour a tinted label shows: each component of the label colour times the tint's.
QColor tinted(const QColor& tint, const QColor& base = QColor::fromRgb(palette::LABEL));

// The application style sheet of the whole game.
QString make_theme();
// A flat box's declarations (no selector): fill, radius and border on all sides, and the
// content margins of a button (14 left and right, 10 top and bottom, measured from the box's
// outer edge whatever the border's width). A widget styled with it needs no margins of its own.
QString box_style(const QColor& bg, int radius, const QColor& border, int width);

// A button of the factory: at least 52 px high, 18 px text.
QPushButton* make_button(const QString& text, QWidget* parent = nullptr);
// A label at `size` px. Without `wrap` the text stays on one line; with it the text wraps between
// words, and a word is split only where it alone is wider than the line.
QLabel* make_label(const QString& text, int size = 16, bool wrap = false,
                   QWidget* parent = nullptr);
// A single-line text field of the factory: at least 52 px high, 18 px text, the placeholder
// also its accessible name (a screen reader names the field as a sighted player reads it).
QLineEdit* make_field(const QString& placeholder, QWidget* parent = nullptr);
// A section caption: 13 px, one line, tinted as captions are.
QLabel* make_section(const QString& text, QWidget* parent = nullptr);
// Repaints `button` as a filled call-to-action button of `color`, with the ink that reads on it.
// The disabled look stays the theme's. Calling it again replaces the earlier colouring.
void paint_primary(QPushButton* button, const QColor& color);
// Tints a label (replaces an earlier tint).
void tint(QLabel* label, const QColor& tint);

// A panel in the theme's panel style (fill, border, radius 18); give its layout
// set_panel_margins.
QFrame* make_panel(QWidget* parent = nullptr);
void set_panel_margins(QLayout* layout);

// A scroll area of the factory: no frame, its content as wide as it, moved up and down only, by
// a finger as well as by its bar. `dress_scroll` makes one of a scroll area made otherwise.
QScrollArea* make_scroll(QWidget* parent = nullptr);
void dress_scroll(QScrollArea* area);

// Pixel size of a widget's font (the factory always sets pixel sizes).
int font_px(const QWidget* w);
void set_font_px(QWidget* w, int px);

}  // namespace ui
