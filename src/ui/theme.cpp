#include "ui/theme.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QtMath>
#include <algorithm>

#include "app/game_colors.h"
#include "ui/wrap_label.h"

namespace ui {

namespace {

QColor rgb(QRgb v) {
  return QColor::fromRgb(v);
}

QString button_rule(const QString& selector, QRgb fill, QRgb border, int width, QRgb text) {
  return QStringLiteral("%1 { %2 color: %3; }\n")
      .arg(selector, box_style(rgb(fill), 14, rgb(border), width), hex(rgb(text)));
}

}  // namespace

QString hex(const QColor& c) {
  return c.name(QColor::HexRgb);
}

QColor tinted(const QColor& tint, const QColor& base) {
  // Multiplying the 8-bit components as fractions of 255, rounded back to the nearest step.
  auto mul = [](int a, int b) { return qRound(a * b / 255.0); };
  return QColor(mul(base.red(), tint.red()), mul(base.green(), tint.green()),
                mul(base.blue(), tint.blue()));
}

QString box_style(const QColor& bg, int radius, const QColor& border, int width) {
  // The content margins count from the box's outer edge, border included, as the theme gives
  // them: a style sheet's padding starts inside the border, so the border's width comes off it.
  // A 2 px border (a chosen toggle, the card on turn) thus keeps its content where a 1 px one
  // has it.
  const int w = std::max(0, width);
  return QStringLiteral(
             "background: %1; border: %2px solid %3; border-radius: %4px; "
             "padding: %5px %6px;")
      .arg(hex(bg))
      .arg(w)
      .arg(hex(border))
      .arg(radius)
      .arg(std::max(0, BOX_MARGIN_Y - w))
      .arg(std::max(0, BOX_MARGIN_X - w));
}

QString make_theme() {
  using namespace palette;
  QString qss;
  qss += QStringLiteral("#tarvel_main { background: %1; }\n").arg(hex(rgb(WINDOW)));
  qss += QStringLiteral("QLabel { color: %1; background: transparent; }\n").arg(hex(rgb(LABEL)));
  // Scroll areas show what lies behind them; only their content draws.
  qss += QStringLiteral(
      "QScrollArea { background: transparent; border: none; }\n"
      "QScrollArea > QWidget > QWidget { background: transparent; }\n");
  qss += QStringLiteral(
             "QFrame[panel=\"true\"] { background: %1; border: 1px solid %2; border-radius: 18px; "
             "}\n")
             .arg(hex(rgb(PANEL_FILL)), hex(rgb(BORDER)));
  // Later rules win among equals: the chosen look above hover, the disabled look above all.
  qss += button_rule("QPushButton", BUTTON_FILL, BORDER, 1, BUTTON_TEXT);
  qss += button_rule("QPushButton:hover", HOVER_FILL, HOVER_BORDER, 1, BUTTON_TEXT);
  qss += button_rule("QPushButton:pressed, QPushButton:checked", PRESSED_FILL, GOLD, 2, GOLD);
  qss += button_rule("QPushButton:disabled", DISABLED_FILL, BORDER, 1, DISABLED_TEXT);
  qss += QStringLiteral("QPushButton:focus { outline: none; }\n");
  // Text fields wear the buttons' box with the label ink; the one being typed in is gold-edged.
  qss += QStringLiteral(
             "QLineEdit { %1 color: %2; selection-background-color: %3; }\n"
             "QLineEdit:focus { border-color: %4; }\n")
             .arg(box_style(rgb(BUTTON_FILL), 14, rgb(BORDER), 1), hex(rgb(BUTTON_TEXT)),
                  hex(rgb(HOVER_BORDER)), hex(rgb(GOLD)));
  // A slim dark scroll bar: the platform's light one would be the brightest thing on screen.
  qss += QStringLiteral(
             "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 0; }\n"
             "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: "
             "28px; }\n"
             "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0 2px; }\n"
             "QScrollBar::handle:horizontal { background: %1; border-radius: 4px; min-width: "
             "28px; }\n"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n")
             .arg(hex(rgb(HOVER_BORDER)));
  return qss;
}

int font_px(const QWidget* w) {
  return w->font().pixelSize();
}

void set_font_px(QWidget* w, int px) {
  QFont f = w->font();
  f.setPixelSize(px);
  w->setFont(f);
}

QPushButton* make_button(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setMinimumHeight(BUTTON_MIN_HEIGHT);
  set_font_px(b, DEFAULT_FONT_PX);
  return b;
}

QLabel* make_label(const QString& text, int size, bool wrap, QWidget* parent) {
  QLabel* l = wrap ? new WrapLabel(text, parent) : new QLabel(text, parent);
  // Names typed by players are shown as they are, never as markup.
  l->setTextFormat(Qt::PlainText);
  set_font_px(l, size);
  return l;
}

QLineEdit* make_field(const QString& placeholder, QWidget* parent) {
  auto* f = new QLineEdit(parent);
  f->setPlaceholderText(placeholder);
  f->setAccessibleName(placeholder);
  f->setMinimumHeight(BUTTON_MIN_HEIGHT);
  set_font_px(f, DEFAULT_FONT_PX);
  return f;
}

QLabel* make_section(const QString& text, QWidget* parent) {
  QLabel* l = make_label(text, 13, false, parent);
  tint(l, rgb(palette::TINT_CAPTION));
  return l;
}

void tint(QLabel* label, const QColor& t) {
  label->setStyleSheet(QStringLiteral("color: %1;").arg(hex(tinted(t))));
}

void paint_primary(QPushButton* button, const QColor& color) {
  // Only the enabled states are restyled: a disabled primary button falls through to the
  // theme's disabled rule and looks like any disabled button.
  const QString box = box_style(color, 14, color, 0);
  const QString text = hex(GameColors::ink(color));
  button->setStyleSheet(
      QStringLiteral("QPushButton:enabled, QPushButton:enabled:hover, QPushButton:enabled:pressed "
                     "{ %1 color: %2; }")
          .arg(box, text));
}

QFrame* make_panel(QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setProperty("panel", true);
  return f;
}

void set_panel_margins(QLayout* layout) {
  layout->setContentsMargins(PANEL_MARGIN_X, PANEL_MARGIN_Y, PANEL_MARGIN_X, PANEL_MARGIN_Y);
}

QScrollArea* make_scroll(QWidget* parent) {
  auto* area = new QScrollArea(parent);
  dress_scroll(area);
  return area;
}

void dress_scroll(QScrollArea* area) {
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QScroller::grabGesture(area->viewport(), QScroller::TouchGesture);
}

}  // namespace ui
