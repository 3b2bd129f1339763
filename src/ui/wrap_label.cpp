/*
 * Measures and paints label text with QTextLayout in place of QLabel's own drawing. The size
 * methods lay the text out for a given width and add the margins; paintEvent lays it out again in
 * the rectangle the widget was granted. Both passes must use the same wrap mode and font, or the
 * height reserved would not match the lines drawn.
 */
#include "ui/wrap_label.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QtMath>

namespace ui {

namespace {

// Lays `text` out in lines of `width` and returns the total height; `lines` gets their count.
qreal lay_out(QTextLayout& layout, qreal width, int* lines = nullptr) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal y = 0;
  int count = 0;
  // Each line needs its width before the next is created, because that decides where the next one
  // starts; an invalid line means the text is used up.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
    ++count;
  }
  layout.endLayout();
  if (lines) *lines = count;
  return y;
}

// QTextLayout breaks lines only at U+2028, not at '\n'; the banner's two lines need the break.
QString layout_text(const QString& text) {
  QString t = text;
  t.replace(QChar('\n'), QChar::LineSeparator);
  return t;
}

}  // namespace

WrapLabel::WrapLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setWordWrap(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int WrapLabel::text_width_room(int width) const {
  const QMargins m = contentsMargins();
  return qMax(1, width - m.left() - m.right() - 2 * margin());
}

int WrapLabel::text_height(int room) const {
  if (text().isEmpty()) return 0;
  QTextLayout layout(layout_text(text()), font());
  return qCeil(lay_out(layout, room));
}

int WrapLabel::line_count(int room) const {
  if (text().isEmpty()) return 0;
  QTextLayout layout(layout_text(text()), font());
  int lines = 0;
  lay_out(layout, room, &lines);
  return lines;
}

int WrapLabel::natural_width() const {
  QTextLayout layout(layout_text(text()), font());
  layout.beginLayout();
  qreal w = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // A width this large leaves only the line separators to break ordinary text, so the widest
    // line is what the text needs unwrapped. Rounding up at the end keeps that line from wrapping
    // at the returned width.
    line.setLineWidth(1e6);
    w = qMax(w, line.naturalTextWidth());
  }
  layout.endLayout();
  return qCeil(w);
}

// Takes the horizontal margins off to find the text room, then adds the vertical ones to the
// text's height.
int WrapLabel::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  return text_height(text_width_room(width)) + m.top() + m.bottom() + 2 * margin();
}

QSize WrapLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  const int w = natural_width() + m.left() + m.right() + 2 * margin();
  return {w, heightForWidth(w)};
}

QSize WrapLabel::minimumSizeHint() const {
  // Any width will do: the text wraps, splitting words when it must. The height a layout gives
  // comes from heightForWidth at the width it grants, so one line is the least ever needed.
  const QMargins m = contentsMargins();
  const int w = qMin(sizeHint().width(), fontMetrics().averageCharWidth() * 4) + m.left() +
                m.right() + 2 * margin();
  const int h =
      (text().isEmpty() ? 0 : fontMetrics().height()) + m.top() + m.bottom() + 2 * margin();
  return {w, h};
}

void WrapLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  QTextLayout layout(layout_text(text()), font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // visualAlignment mirrors left and right for a right-to-left layout; the mask drops the vertical
  // bits, which are applied below once the text's height is known.
  option.setAlignment(QStyle::visualAlignment(layoutDirection(), alignment()) &
                      Qt::AlignHorizontal_Mask);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(r.width());
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  qreal top = r.top();
  // With 60 px of room and 40 px of text, centring adds 10 and bottom alignment adds 20; top
  // alignment leaves the offset alone.
  if (alignment() & Qt::AlignVCenter) top += (r.height() - y) / 2;
  if (alignment() & Qt::AlignBottom) top += r.height() - y;
  painter.setPen(palette().color(foregroundRole()));
  layout.draw(&painter, QPointF(r.left(), top));
}

}  // namespace ui
