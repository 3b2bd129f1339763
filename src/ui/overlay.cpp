/*
 * Fills the widget with one colour and accepts presses, releases, double clicks and wheel turns,
 * so Qt does not propagate them to the parent.
 */
#include "ui/overlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace ui {

Overlay::Overlay(const QColor& fill, QWidget* parent) : QWidget(parent), fill_(fill) {}

void Overlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A translucent colour blends over the widgets beneath, leaving them visible.
  p.fillRect(rect(), fill_);
}

void Overlay::mousePressEvent(QMouseEvent* event) {
  event->accept();
}
void Overlay::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
}
void Overlay::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
}
void Overlay::wheelEvent(QWheelEvent* event) {
  event->accept();
}

}  // namespace ui
