#pragma once
// A full-window layer that paints its own fill and takes every pointer event that reaches it, so
// nothing beneath it can be touched: the name gate, the hall of fame and the dialog sheet stand
// on one. Touches it leaves alone: unaccepted, they come back as mouse events, which end here.
#include <QColor>
#include <QWidget>

namespace ui {

class Overlay : public QWidget {
  Q_OBJECT
 public:
  explicit Overlay(const QColor& fill, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QColor fill_;
};

}  // namespace ui
