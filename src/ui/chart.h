#pragma once
// The hall of fame's curve: the running counts of wins and losses over a slice of matches, as
// two polylines on a small plot of its own.
#include <QWidget>
#include <vector>

#include "rules/match.h"

namespace ui {

class Chart : public QWidget {
  Q_OBJECT
 public:
  explicit Chart(QWidget* parent = nullptr);

  // Rebuilds the curve from the results in the order given. Entry i holds the counts among the
  // first i + 1 results.
  void plot(const std::vector<PlayerResult>& results);

  const std::vector<int>& wins() const { return wins_; }
  const std::vector<int>& losses() const { return losses_; }

  // The plot box for a control of this size: left, top, right, bottom in pixels.
  static QRectF plot_box(QSizeF size);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void describe();

  std::vector<int> wins_;
  std::vector<int> losses_;
};

}  // namespace ui
