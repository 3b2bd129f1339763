#include "ui/chart.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <climits>
#include <cmath>

namespace ui {

namespace {

constexpr QRgb CHART_FILL = 0x171d27;
constexpr QRgb AXES = 0x313a4b;
constexpr QRgb EMPTY_TEXT = 0xa3acbb;
constexpr QRgb WIN_LINE = 0x5fbf7a;
constexpr QRgb LOSS_LINE = 0xe15b5b;

}  // namespace

Chart::Chart(QWidget* parent) : QWidget(parent) {
  setObjectName("chart");
  setMinimumSize(280, 220);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName("Кривая побед и поражений");
  describe();
}

void Chart::plot(const std::vector<PlayerResult>& results) {
  wins_.clear();
  losses_.clear();
  wins_.reserve(results.size());
  losses_.reserve(results.size());
  int w = 0;
  int l = 0;
  for (const PlayerResult result : results) {
    if (result == PlayerResult::win) {
      ++w;
    } else {
      ++l;
    }
    wins_.push_back(w);
    losses_.push_back(l);
  }
  describe();
  update();
}

void Chart::describe() {
  // What the curve shows, for a player who cannot see it.
  setAccessibleDescription(wins_.empty() ? QStringLiteral("Пока нет партий")
                                         : QStringLiteral("Партий: %1, побед: %2, поражений: %3.")
                                               .arg(wins_.size())
                                               .arg(wins_.back())
                                               .arg(losses_.back()));
}

QRectF Chart::plot_box(QSizeF size) {
  return QRectF(QPointF(28, 14), QPointF(size.width() - 10, size.height() - 18));
}

void Chart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgb(CHART_FILL));
  const QRectF box = plot_box(size());
  const double left = box.left(), top = box.top(), right = box.right(), bottom = box.bottom();
  if (right <= left || bottom <= top) return;

  p.setPen(QPen(QColor::fromRgb(AXES), 1));
  p.drawLine(QPointF(left, top), QPointF(left, bottom));
  p.drawLine(QPointF(left, bottom), QPointF(right, bottom));

  if (wins_.empty()) {
    QFont f = font();
    f.setPixelSize(15);
    p.setFont(f);
    p.setPen(QColor::fromRgb(EMPTY_TEXT));
    p.drawText(QPointF(left + 8, height() / 2.0), QStringLiteral("Пока нет партий"));
    return;
  }

  const int peak = std::max({1, *std::max_element(wins_.begin(), wins_.end()),
                             *std::max_element(losses_.begin(), losses_.end())});
  const std::size_t n = wins_.size();
  auto point = [&](std::size_t i, int count) {
    const double x = n == 1 ? left : left + (right - left) * double(i) / double(n - 1);
    return QPointF(x, bottom - (bottom - top) * count / peak);
  };
  p.setRenderHint(QPainter::Antialiasing);
  for (const auto& [counts, colour] :
       {std::pair{&wins_, WIN_LINE}, std::pair{&losses_, LOSS_LINE}}) {
    if (n == 1) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgb(colour));
      p.drawEllipse(point(0, (*counts)[0]), 4.0, 4.0);
      continue;
    }
    QPolygonF line;
    line.reserve(qsizetype(std::min<std::size_t>(n, 2 * std::size_t(width()) + 2)));
    // The counts only grow, so within one pixel column the line is one short upward stroke: the
    // first and the last point of each column draw it the same, and a history of a third of a
    // million matches stays a line of a few hundred points.
    const bool thin = n > 2 * std::size_t(std::max(1, width()));
    int column = INT_MIN;
    for (std::size_t i = 0; i < n; ++i) {
      const QPointF at = point(i, (*counts)[i]);
      const int here = int(std::floor(at.x()));
      if (thin && here == column && i + 1 < n && int(std::floor(point(i + 1, 0).x())) == here) {
        continue;  // neither the first nor the last of its column
      }
      column = here;
      line << at;
    }
    p.setPen(QPen(QColor::fromRgb(colour), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(line);
  }
}

}  // namespace ui
