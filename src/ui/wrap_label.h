#pragma once
// A label that wraps between words like QLabel's word wrap, but also splits a single word that
// alone is wider than the line (QLabel would let it overflow). Long player names and narrow
// phone columns need that.
#include <QLabel>

namespace ui {

class WrapLabel : public QLabel {
  Q_OBJECT
 public:
  explicit WrapLabel(const QString& text = QString(), QWidget* parent = nullptr);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // The lines the text takes at `width` px of text room (for tests and layout checks).
  int line_count(int width) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int text_width_room(int width) const;
  int text_height(int width) const;
  int natural_width() const;
};

}  // namespace ui
