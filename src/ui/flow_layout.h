#pragma once
// A row of small items that wraps into further lines where the width runs out, instead of
// running past the edge or asking for a scroll bar: the colours' pips on a narrow phone, and one
// pip a line in the sideways phone's narrow rail. Items keep their natural size; lines start at
// the left edge.
#include <QLayout>
#include <QList>

namespace ui {

class FlowLayout : public QLayout {
 public:
  FlowLayout(QWidget* parent, int h_spacing, int v_spacing);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Places the items in `rect` (only measures when `apply` is false); returns the height used.
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int h_spacing_, v_spacing_;
};

}  // namespace ui
