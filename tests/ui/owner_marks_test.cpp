// The owners' marks: where a mark stands in its cell, that the cached layer draws them exactly
// as the straightforward drawing does, that the fog hides them with the owner, that the pips and
// cards carry them, and that on the game's own screenshots every colour's mark is told by its
// shape alone, as a player sees it and as players with each kind of full colour blindness see it.
#include "ui/owner_marks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QWheelEvent>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "app/game_colors.h"
#include "rules/hex.h"
#include "support/artifacts.h"
#include "ui/board_layer.h"
#include "ui/board_maps.h"
#include "ui/game_screen.h"
#include "ui/main_fixture.h"

namespace {

namespace bp = board_paint;
namespace om = owner_marks;
using board_test::grid;
using test_support::find;

// ---- Colour science: full-severity colour blindness (Machado, Oliveira and Fernandes, 2009),
// applied to linear RGB, and CIEDE2000 differences in CIELAB under D65.

using Matrix = std::array<std::array<double, 3>, 3>;

struct Vision {
  const char* name;
  Matrix m;
};

const Vision VISIONS[] = {
    {"plain", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"protanopia",
     {{{0.152286, 1.052583, -0.204868},
       {0.114503, 0.786281, 0.099216},
       {-0.003882, -0.048116, 1.051998}}}},
    {"deuteranopia",
     {{{0.367322, 0.860646, -0.227968},
       {0.280085, 0.672501, 0.047413},
       {-0.011820, 0.042940, 0.968881}}}},
    {"tritanopia",
     {{{1.255528, -0.076749, -0.178779},
       {-0.078411, 0.930809, 0.147602},
       {0.004733, 0.691367, 0.303900}}}},
};

using Linear = std::array<double, 3>;

double to_linear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double to_srgb(double l) {
  return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
}

Linear seen(QRgb c, const Matrix& m) {
  const Linear in = {to_linear(qRed(c) / 255.0), to_linear(qGreen(c) / 255.0),
                     to_linear(qBlue(c) / 255.0)};
  Linear out{};
  for (int i = 0; i < 3; ++i)
    out[i] = std::clamp(m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2], 0.0, 1.0);
  return out;
}

double luminance(const Linear& l) {
  return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
}

struct Lab {
  double L, a, b;
};

Lab lab_of(const Linear& l) {
  const double x = (0.4124564 * l[0] + 0.3575761 * l[1] + 0.1804375 * l[2]) / 0.95047;
  const double y = 0.2126729 * l[0] + 0.7151522 * l[1] + 0.0721750 * l[2];
  const double z = (0.0193339 * l[0] + 0.1191920 * l[1] + 0.9503041 * l[2]) / 1.08883;
  const auto f = [](double t) {
    constexpr double d = 6.0 / 29.0;
    return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
  };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double ciede2000(const Lab& p, const Lab& q) {
  constexpr double pi = 3.14159265358979323846;
  const auto rad = [&](double deg) { return deg * pi / 180; };
  const auto deg = [&](double r) { return r * 180 / pi; };
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
  const double cm7 = std::pow((c1 + c2) / 2, 7);
  const double g = 0.5 * (1 - std::sqrt(cm7 / (cm7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double cp1 = std::hypot(a1, p.b), cp2 = std::hypot(a2, q.b);
  const auto hue = [&](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = deg(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dl = q.L - p.L, dc = cp2 - cp1;
  double dh = 0;
  if (cp1 * cp2 != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dhh = 2 * std::sqrt(cp1 * cp2) * std::sin(rad(dh / 2));
  const double lm = (p.L + q.L) / 2, cpm = (cp1 + cp2) / 2;
  double hm = h1 + h2;
  if (cp1 * cp2 != 0) {
    hm = (h1 + h2) / 2;
    if (std::abs(h1 - h2) > 180) hm += hm < 180 ? 180 : -180;
  }
  const double t = 1 - 0.17 * std::cos(rad(hm - 30)) + 0.24 * std::cos(rad(2 * hm)) +
                   0.32 * std::cos(rad(3 * hm + 6)) - 0.20 * std::cos(rad(4 * hm - 63));
  const double dtheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
  const double cpm7 = std::pow(cpm, 7);
  const double rc = 2 * std::sqrt(cpm7 / (cpm7 + std::pow(25.0, 7)));
  const double sl = 1 + 0.015 * (lm - 50) * (lm - 50) / std::sqrt(20 + (lm - 50) * (lm - 50));
  const double sc = 1 + 0.045 * cpm;
  const double sh = 1 + 0.015 * cpm * t;
  const double rt = -std::sin(rad(2 * dtheta)) * rc;
  return std::sqrt(std::pow(dl / sl, 2) + std::pow(dc / sc, 2) + std::pow(dhh / sh, 2) +
                   rt * (dc / sc) * (dhh / sh));
}

// The image as an eye with that vision sees it.
QImage simulated(const QImage& source, const Matrix& m) {
  QImage img = source.convertToFormat(QImage::Format_RGB32);
  std::array<double, 256> lin{};
  for (int i = 0; i < 256; ++i) lin[static_cast<std::size_t>(i)] = to_linear(i / 255.0);
  constexpr int STEPS = 4096;
  std::array<int, STEPS + 1> back{};
  for (int i = 0; i <= STEPS; ++i)
    back[static_cast<std::size_t>(i)] =
        static_cast<int>(std::lround(to_srgb(double(i) / STEPS) * 255));
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = row[x];
      const double in[3] = {lin[qRed(c)], lin[qGreen(c)], lin[qBlue(c)]};
      int out[3];
      for (int i = 0; i < 3; ++i) {
        const double v = std::clamp(m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2], 0.0, 1.0);
        out[i] = back[static_cast<std::size_t>(std::lround(v * STEPS))];
      }
      row[x] = qRgb(out[0], out[1], out[2]);
    }
  }
  return img;
}

QString colour_name(int id) {
  return GameColors::name_of(id);
}

// ---- The board's drawing.

bp::Scene scene_of(const MatchState& st, Phase phase, int selection, int points, QSize size,
                   bool marks = true) {
  bp::Scene s;
  s.state = &st;
  s.phase = phase;
  s.selection = selection;
  s.points = points;
  s.camera.size = QSizeF(size);
  s.camera.fit(st.cells);
  s.owner_marks = marks;
  return s;
}

QImage blank(QSizeF size, qreal dpr) {
  QImage img((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  img.fill(Qt::magenta);
  return img;
}

QRegion whole(const bp::Scene& s) {
  return QRegion(QRect(QPoint(0, 0), s.camera.size.toSize()));
}

QImage reference(const bp::Scene& s, qreal dpr, double pulse) {
  QImage img = blank(s.camera.size, dpr);
  QPainter p(&img);
  bp::draw_all(p, s, QApplication::font(), pulse);
  return img;
}

QImage layered(BoardLayer& layer, const bp::Scene& s, qreal dpr, double pulse) {
  layer.sync(s, dpr);
  QImage img = blank(s.camera.size, dpr);
  QPainter p(&img);
  layer.paint(p, whole(s), pulse);
  return img;
}

int differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// Five colours in bands of a few cells, dice 1 to 9.
MatchState five_colours(int cols, int rows, bool fog = false) {
  return grid(
      cols, rows, [](int q, int r) { return (q / 2 + r / 2) % 5; },
      [](int q, int r) { return 1 + (q * 5 + r * 7) % 9; }, fog, 5);
}

QPointF centre_of(const bp::Scene& s, int id) {
  const Cell& c = s.state->cells[id];
  const Hex::Point w = Hex::center(c.q, c.r);
  return s.camera.world_to_screen({w.x, w.y});
}

bool inside_hexagon(QPointF p, QPointF c, double r) {
  // A pointy-top hexagon: within the vertical sides and under both slanted edges.
  const double x = std::abs(p.x() - c.x()), y = std::abs(p.y() - c.y());
  return x <= r * std::sqrt(3.0) / 2 && y <= r - x / std::sqrt(3.0);
}

}  // namespace

TEST(ColourDifference, KnownPairsOfTheFormulasAuthors) {
  // Rows 1, 7, 17 and 25 of Sharma, Wu and Dalal's table for CIEDE2000.
  struct Case {
    Lab p, q;
    double expect;
  };
  for (const Case& c :
       {Case{{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        Case{{50, 0, 0}, {50, -1, 2}, 2.3669}, Case{{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        Case{{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644}}) {
    EXPECT_NEAR(ciede2000(c.p, c.q), c.expect, 5e-5);
    EXPECT_NEAR(ciede2000(c.q, c.p), c.expect, 5e-5);
  }
}

TEST(OwnerMarks, ThePalettesSmallestDifferenceUnderEachVision) {
  // The palette as it is stored, and as the board fills cells with it: darkened off turn,
  // lighter on turn. Under full red or green blindness Ирис and Лазурь all but merge, under blue
  // blindness Малахит and Бирюза: why the marks must carry the owner.
  struct Fills {
    const char* what;
    std::function<QColor(int)> of;
  };
  const QColor back = QColor::fromRgb(bp::BACKGROUND), warm = QColor::fromRgb(bp::WARM_WHITE);
  const Fills sets[] = {
      {"palette", [](int id) { return GameColors::color(id); }},
      {"fill off turn", [&](int id) { return bp::mix(GameColors::color(id), back, 0.42); }},
      {"fill on turn", [&](int id) { return bp::mix(GameColors::color(id), warm, 0.14); }},
  };
  QString report;
  std::map<std::string, double> least;
  for (const Fills& set : sets) {
    for (const Vision& v : VISIONS) {
      double best = 1e9;
      int a = -1, b = -1;
      for (int i = 0; i < GameColors::COUNT; ++i)
        for (int j = i + 1; j < GameColors::COUNT; ++j) {
          const double d =
              ciede2000(lab_of(seen(set.of(i).rgb(), v.m)), lab_of(seen(set.of(j).rgb(), v.m)));
          if (d < best) best = d, a = i, b = j;
        }
      least[std::string(set.what) + " " + v.name] = best;
      report += QStringLiteral("%1, %2: least CIEDE2000 %3 (%4 and %5)\n")
                    .arg(set.what, v.name)
                    .arg(best, 0, 'f', 2)
                    .arg(colour_name(a), colour_name(b));
    }
  }
  std::printf("%s", qPrintable(report));
  QFile out(test_support::artifact_path("owner_marks_colours.txt"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write(report.toUtf8());
  // The stored palette's figures, to two places: the simulation and the formula are the ones
  // the figures were measured with.
  EXPECT_NEAR(least["palette protanopia"], 4.30, 0.005);
  EXPECT_NEAR(least["palette deuteranopia"], 1.51, 0.005);
  EXPECT_NEAR(least["palette tritanopia"], 3.49, 0.005);
  EXPECT_GT(least["palette plain"], 10);
}

TEST(OwnerMarks, AMarkStandsInsideItsCellAndClearOfTheNumber) {
  const QFont font = QApplication::font();
  const QPointF c(200, 200);
  int shown_from_tenths = -1;
  for (int tenths = 40; tenths <= 900; ++tenths) {
    const double r = tenths / 10.0;
    SCOPED_TRACE(r);
    const om::Spot spot = om::spot_in_cell(c, r);
    if (spot.size == 0) {
      // Once shown above the numbers, the marks stay at every larger zoom.
      EXPECT_TRUE(shown_from_tenths < 0 || r < bp::MIN_NUMBER_RADIUS);
      continue;
    }
    EXPECT_GE(spot.size, om::LEAST_SIZE);
    if (r >= bp::MIN_NUMBER_RADIUS && shown_from_tenths < 0) shown_from_tenths = tenths;
    const QRectF box(spot.centre - QPointF(spot.size / 2, spot.size / 2),
                     QSizeF(spot.size, spot.size));
    // A pixel from the cell's edge at least, where the outlines run.
    for (const QPointF corner :
         {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
      EXPECT_TRUE(inside_hexagon(corner, c, r - 1)) << corner.x() << "," << corner.y();
    if (r < bp::MIN_NUMBER_RADIUS) {
      EXPECT_EQ(spot.centre, c);  // in the number's place
      continue;
    }
    // Clear of the number and its backing, whatever the number.
    const bp::NumberStyle style(font, bp::number_size(r));
    for (int dice = 1; dice <= Sim::MAX_DICE; ++dice)
      EXPECT_FALSE(box.intersects(bp::number_box(style, c, dice))) << dice;
  }
  // Shown above the numbers from about the zoom at which a phone stops asking to be zoomed in
  // (15, a radius of 13.5).
  EXPECT_GT(shown_from_tenths, 0);
  EXPECT_LE(shown_from_tenths, 140);
  // Every shape takes a fair share of its box, and no two share an outline.
  std::array<QImage, om::SHAPE_COUNT> drawn;
  for (int k = 0; k < om::SHAPE_COUNT; ++k) {
    QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    om::draw(p, static_cast<om::Shape>(k), QPointF(20, 20), 36, Qt::white);
    drawn[static_cast<std::size_t>(k)] = img;
  }
  for (int k = 0; k < om::SHAPE_COUNT; ++k) {
    int ink = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) ink += qAlpha(drawn[std::size_t(k)].pixel(x, y)) >= 128;
    EXPECT_GT(ink, 36 * 36 / 4) << k;
    EXPECT_LT(ink, 36 * 36 * 9 / 10) << k;
    for (int j = k + 1; j < om::SHAPE_COUNT; ++j)
      EXPECT_GT(differing(drawn[std::size_t(k)], drawn[std::size_t(j)]), 36 * 36 / 8) << k << j;
  }
}

// How alike two shapes are as a screenshot binarises them: the normalised correlation of their
// pixels at a given size, the least size a cell shows, the phone's and the desktop's.
TEST(OwnerMarks, NoTwoShapesAreAlikeWhenSmall) {
  QString report;
  for (const double size : {om::LEAST_SIZE, 6.0, 8.5, 10.6, 16.0}) {
    const int side = static_cast<int>(std::ceil(size)) + 4;
    std::array<std::vector<double>, om::SHAPE_COUNT> bits;
    for (int k = 0; k < om::SHAPE_COUNT; ++k) {
      QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::transparent);
      {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        om::draw(p, static_cast<om::Shape>(k), QPointF(side / 2.0, side / 2.0), size, Qt::white);
      }
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
          bits[std::size_t(k)].push_back(qAlpha(img.pixel(x, y)) >= 128 ? 1 : 0);
    }
    double most = -1;
    int a = 0, b = 0;
    for (int i = 0; i < om::SHAPE_COUNT; ++i)
      for (int j = i + 1; j < om::SHAPE_COUNT; ++j) {
        const auto& u = bits[std::size_t(i)];
        const auto& v = bits[std::size_t(j)];
        double su = 0, sv = 0, suv = 0, suu = 0, svv = 0;
        for (std::size_t n = 0; n < u.size(); ++n)
          su += u[n], sv += v[n], suv += u[n] * v[n], suu += u[n] * u[n], svv += v[n] * v[n];
        const double n = static_cast<double>(u.size());
        const double r = (suv - su * sv / n) / std::sqrt((suu - su * su / n) * (svv - sv * sv / n));
        if (r > most) most = r, a = i, b = j;
      }
    const char* const names[] = {"disc", "square", "cross", "triangle", "diamond"};
    report += QStringLiteral("shapes at %1 px: most alike the %2 and the %3, correlation %4\n")
                  .arg(size, 0, 'f', 1)
                  .arg(QString::fromLatin1(names[a]), QString::fromLatin1(names[b]))
                  .arg(most, 0, 'f', 3);
    EXPECT_LT(most, size < 6 ? 0.92 : 0.88) << size;
  }
  std::printf("%s", qPrintable(report));
  QFile out(test_support::artifact_path("owner_marks_templates.txt"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write(report.toUtf8());
}

TEST(OwnerMarks, EachColourHasItsOwnShapeAndTheIdsClampAsColoursDo) {
  std::set<om::Shape> shapes;
  for (int id = 0; id < GameColors::COUNT; ++id) shapes.insert(om::shape_of(id));
  EXPECT_EQ(shapes.size(), std::size_t(GameColors::COUNT));
  EXPECT_EQ(om::shape_of(-1), om::shape_of(0));
  EXPECT_EQ(om::shape_of(7), om::shape_of(4));
  // The pairs that colour blindness merges differ in outline the most.
  EXPECT_EQ(om::shape_of(3), om::Shape::triangle);  // Ирис
  EXPECT_EQ(om::shape_of(4), om::Shape::diamond);   // Лазурь
  EXPECT_EQ(om::shape_of(0), om::Shape::disc);      // Малахит
  EXPECT_EQ(om::shape_of(2), om::Shape::plus);      // Бирюза
}

TEST(OwnerMarks, TheToneIsTheInkThatReadsBetterOnTheFill) {
  const QColor dark = QColor::fromRgb(GameColors::INK_DARK);
  const QColor light = QColor::fromRgb(GameColors::INK_LIGHT);
  struct Case {
    QRgb fill;
    QColor expect;
  };
  for (const Case& c : {Case{0x0c1016, light}, Case{0x3c7650, light}, Case{0x1a2130, light},
                        Case{0x75c688, dark}, Case{0xffffff, dark}, Case{0xe15b5b, dark}}) {
    EXPECT_EQ(om::tone_on(QColor::fromRgb(c.fill)), c.expect) << std::hex << c.fill;
  }
  // On every fill the board draws, the tone stands apart from the fill by a contrast of 3:1.
  const QColor back = QColor::fromRgb(bp::BACKGROUND), warm = QColor::fromRgb(bp::WARM_WHITE);
  const Matrix& plain = VISIONS[0].m;
  for (int id = 0; id < GameColors::COUNT; ++id)
    for (const QColor fill :
         {bp::mix(GameColors::color(id), back, 0.42), bp::mix(GameColors::color(id), warm, 0.14)}) {
      const double f = luminance(seen(fill.rgb(), plain));
      const double t = luminance(seen(om::tone_on(fill).rgb(), plain));
      EXPECT_GE((std::max(f, t) + 0.05) / (std::min(f, t) + 0.05), 3.0) << qPrintable(fill.name());
    }
}

TEST(OwnerMarks, TheLayerDrawsTheMarksAsTheFullDrawingDoes) {
  struct Case {
    const char* what;
    int cols, rows;
    Phase phase;
    int selection, points;
    bool fog;
    double zoom_factor;
  };
  const Case cases[] = {
      {"play, a selection", 9, 8, Phase::play, 30, 0, false, 1},
      {"spending, all pulsing", 9, 8, Phase::spend, -1, 5, false, 1},
      {"fog", 9, 8, Phase::play, 30, 0, true, 1},
      {"over, zoomed in", 9, 8, Phase::over, -1, 0, false, 2.5},
      {"zoomed out below the numbers", 9, 8, Phase::spend, -1, 5, false, 0.3},
      {"outlines touching the pulsing ones", 24, 18, Phase::spend, -1, 4, false, 1},
  };
  for (const qreal dpr : {1.0, 2.0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << " dpr " << dpr);
      MatchState st = five_colours(c.cols, c.rows, c.fog);
      bp::Scene s = scene_of(st, c.phase, c.selection, c.points, {420, 380});
      if (c.zoom_factor != 1) s.camera.zoom_at({200, 190}, c.zoom_factor);
      BoardLayer layer(QApplication::font());
      layer.sync(s, dpr);
      QImage img = blank(s.camera.size, dpr);
      for (int f = 0; f < 3; ++f) {
        const double pulse = bp::pulse(130 * f + 40);
        {
          QPainter p(&img);
          layer.paint(p, f == 0 ? whole(s) : layer.pulse_region(), pulse);
        }
        EXPECT_EQ(differing(img, reference(s, dpr, pulse)), 0) << "frame " << f;
      }
      // And the marks make a difference to the picture.
      bp::Scene plain = s;
      plain.owner_marks = false;
      EXPECT_GT(differing(reference(s, dpr, 0.5), reference(plain, dpr, 0.5)), 0);
    }
  }
}

TEST(OwnerMarks, SwitchingTheMarksAndChangingAnOwnerRedrawTheLayer) {
  MatchState st = five_colours(9, 8);
  bp::Scene s = scene_of(st, Phase::play, -1, 0, {420, 380}, false);
  BoardLayer layer(QApplication::font());
  layered(layer, s, 1, 0.5);
  s.owner_marks = true;
  EXPECT_FALSE(layer.changes(s, 1).isEmpty());
  EXPECT_EQ(differing(layered(layer, s, 1, 0.5), reference(s, 1, 0.5)), 0);
  // An owner changes hands in place: the fill and the mark follow; a cell beside it stays.
  const int id = 40;
  const QRect before = layer.changes(s, 1).boundingRect();
  EXPECT_TRUE(before.isEmpty());
  st.cells[id].owner = (st.cells[id].owner + 2) % 5;
  EXPECT_TRUE(layer.changes(s, 1).boundingRect().contains(centre_of(s, id).toPoint()));
  EXPECT_EQ(differing(layered(layer, s, 1, 0.5), reference(s, 1, 0.5)), 0);
  s.owner_marks = false;
  EXPECT_EQ(differing(layered(layer, s, 1, 0.5), reference(s, 1, 0.5)), 0);
}

TEST(OwnerMarks, UnderFogOnlyCellsWhoseOwnerIsSeenCarryAMark) {
  MatchState st = five_colours(10, 8, true);
  bp::Scene on = scene_of(st, Phase::play, -1, 0, {420, 380});
  on.camera.zoom_at({210, 190}, 1.6);
  bp::Scene off = on;
  off.owner_marks = false;
  const QImage with = reference(on, 1, 0.5), without = reference(off, 1, 0.5);
  const auto vis = bp::visibility(on);
  int hidden = 0, marked = 0;
  for (int id = 0; id < static_cast<int>(st.cells.size()); ++id) {
    const QPointF c = centre_of(on, id);
    const om::Spot spot = om::spot_in_cell(c, bp::radius(on));
    ASSERT_GT(spot.size, 0);
    const QRect box = QRectF(spot.centre - QPointF(spot.size / 2 + 1, spot.size / 2 + 1),
                             QSizeF(spot.size + 2, spot.size + 2))
                          .toAlignedRect();
    if (!QRect(QPoint(0, 0), with.size()).contains(box)) continue;
    int changed = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        changed += with.pixel(x, y) != without.pixel(x, y);
    if (vis[id]) {
      EXPECT_GT(changed, spot.size * spot.size / 4) << id;
      ++marked;
    } else {
      EXPECT_EQ(changed, 0) << id;
      ++hidden;
    }
  }
  EXPECT_GT(hidden, 10);
  EXPECT_GT(marked, 10);
  // Nothing but the marks differs.
  EXPECT_EQ(with.size(), without.size());
}

// ---- The game's window.

namespace {

class OwnerMarksWindow : public ui_test::MainFixture {
 protected:
  // A match of five colours on `map` with the marks switched on in the menu.
  void begin(QSize size, const QString& map, bool marks = true) {
    start(size);
    main->config.bots = 4;
    main->config.size = map;
    main->config.size_touched = true;
    // The settings file of an earlier start may have them on already.
    if (main->config.owner_marks != marks) click(find<QPushButton>(menu(), "marks_btn"));
    ASSERT_EQ(saved().config.owner_marks, marks);
    start_new_match();
    clock.frame();  // the new match is fitted at the end of its first frame
    settle();
  }
  Board& board() { return main->game_screen().board(); }
  // Zooms about the board's middle by wheel notches, and lets the camera come to rest.
  void zoom_in(int notches) {
    const QPointF mid(board().width() / 2.0, board().height() / 2.0);
    for (int i = 0; i < notches; ++i) {
      QWheelEvent wheel(mid, board().mapToGlobal(mid), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(&board(), &wheel);
    }
    clock.advance(Board::REST_SECONDS + 0.02);
    settle();
  }
};

// A mark read off a screenshot: which template it matches best and by how much.
struct Reading {
  int owner = -1;
  int best = -1;
  double margin = 0;  // the true shape's score less the best other score
};

// The board's cells as a screenshot of the window shows them, each mark binarised (nearer in
// luminance to the mark's tone than to the cell's fill, both as that vision sees them) and
// matched against the five shapes by normalised correlation.
std::vector<Reading> read_marks(ui::Main& main, Board& board, const QImage& shot, const Matrix& m,
                                const MatchView& view) {
  bp::Scene scene;
  bp::take_view(scene, view);
  scene.camera = board.camera();
  const QPoint at = board.mapTo(&main, QPoint(0, 0));
  const double r = bp::radius(scene);
  std::vector<Reading> out;
  for (int id = 0; id < static_cast<int>(view.state->cells.size()); ++id) {
    if (!view.visible[id]) continue;
    const QPointF c = centre_of(scene, id) + QPointF(at);
    const om::Spot spot = om::spot_in_cell(c, r);
    if (spot.size == 0) continue;
    const QRect box = QRectF(spot.centre - QPointF(spot.size / 2 + 1, spot.size / 2 + 1),
                             QSizeF(spot.size + 2, spot.size + 2))
                          .toAlignedRect();
    // Only marks the board shows whole, with nothing over them.
    if (!QRect(at, board.size()).contains(box)) continue;
    bool covered = false;
    for (const QPoint p : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
      covered = covered || main.childAt(p) != &board;
    if (covered) continue;
    // The two colours of the mark's box, the tone and the fill, as that vision sees them.
    const QColor fill = bp::fill_of(scene, id, true);
    QImage refs(2, 1, QImage::Format_RGB32);
    refs.setPixel(0, 0, om::tone_on(fill).rgb());
    refs.setPixel(1, 0, fill.rgb());
    refs = simulated(refs, m);
    std::vector<double> got;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) {
        const QRgb v = shot.pixel(x, y);
        int nearest = 0;
        double least = 1e9;
        for (int k = 0; k < 2; ++k) {
          const QRgb c = refs.pixel(k, 0);
          const double d = std::pow(qRed(v) - qRed(c), 2) + std::pow(qGreen(v) - qGreen(c), 2) +
                           std::pow(qBlue(v) - qBlue(c), 2);
          if (d < least) least = d, nearest = k;
        }
        got.push_back(nearest == 0 ? 1 : 0);
      }
    const auto score = [&](int k) {
      QImage t(box.size(), QImage::Format_ARGB32_Premultiplied);
      t.fill(Qt::transparent);
      {
        QPainter p(&t);
        p.setRenderHint(QPainter::Antialiasing, true);
        om::draw(p, static_cast<om::Shape>(k), spot.centre - QPointF(box.topLeft()), spot.size,
                 Qt::white);
      }
      double sa = 0, sb = 0, sab = 0, saa = 0, sbb = 0;
      std::size_t i = 0;
      for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x, ++i) {
          const double a = got[i], b = qAlpha(t.pixel(x, y)) >= 128 ? 1 : 0;
          sa += a, sb += b, sab += a * b, saa += a * a, sbb += b * b;
        }
      const double n = static_cast<double>(got.size());
      const double cov = sab - sa * sb / n;
      const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
      return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : -1.0;
    };
    Reading reading;
    reading.owner = view.state->cells[id].owner;
    const int truth = static_cast<int>(om::shape_of(reading.owner));
    double best = -2, other = -2;
    for (int k = 0; k < om::SHAPE_COUNT; ++k) {
      const double s = score(k);
      if (s > best) best = s, reading.best = k;
      if (k != truth) other = std::max(other, s);
    }
    reading.margin = score(truth) - other;
    if (reading.best != truth) {
      // What was read beside what was drawn, for the failure that follows.
      std::printf("cell %d owner %d read %d size %.2f box %d,%d %dx%d\n", id, reading.owner,
                  reading.best, spot.size, box.x(), box.y(), box.width(), box.height());
      std::size_t i = 0;
      QImage t(box.size(), QImage::Format_ARGB32_Premultiplied);
      t.fill(Qt::transparent);
      {
        QPainter p(&t);
        p.setRenderHint(QPainter::Antialiasing, true);
        om::draw(p, static_cast<om::Shape>(truth), spot.centre - QPointF(box.topLeft()), spot.size,
                 Qt::white);
      }
      for (int y = 0; y < box.height(); ++y) {
        for (int x = 0; x < box.width(); ++x) std::printf("%c", got[i++] ? '#' : '.');
        std::printf("   ");
        for (int x = 0; x < box.width(); ++x)
          std::printf("%c", qAlpha(t.pixel(x, y)) >= 128 ? '#' : '.');
        std::printf("  %.2f\n", score(truth));
      }
    }
    out.push_back(reading);
  }
  return out;
}

}  // namespace

TEST_F(OwnerMarksWindow, EveryColoursMarkIsToldByItsShapeOnTheScreenshots) {
  struct Screen {
    const char* name;
    QSize size;
    // A phone shows a map this large zoomed in (the game asks for it): six notches, about twice
    // the fitted zoom, close to an M map's fit.
    int notches;
  };
  QString report;
  for (const Screen sc : {Screen{"phone", {412, 915}, 6}, Screen{"desktop", {1920, 1080}, 0}}) {
    SCOPED_TRACE(sc.name);
    begin(sc.size, "XXL");
    ASSERT_EQ(main->flow().view().state->players.size(), 5u);
    ASSERT_TRUE(board().owner_marks());
    if (sc.notches) zoom_in(sc.notches);
    const QImage shot = main->grab().toImage();
    for (const Vision& v : VISIONS) {
      SCOPED_TRACE(v.name);
      const QImage seen_shot = simulated(shot, v.m);
      seen_shot.save(test_support::artifact_path(
          QStringLiteral("owner_marks_%1_%2.png").arg(sc.name, v.name)));
      const std::vector<Reading> readings =
          read_marks(*main, board(), seen_shot, v.m, main->flow().view());
      std::array<int, GameColors::COUNT> told{};
      int confused = 0;
      double least = 1, sum = 0;
      for (const Reading& r : readings) {
        const bool right = r.best == static_cast<int>(om::shape_of(r.owner));
        EXPECT_TRUE(right) << "cell of " << qPrintable(colour_name(r.owner)) << " read as shape "
                           << r.best;
        confused += !right;
        told[static_cast<std::size_t>(r.owner)] += right;
        least = std::min(least, r.margin);
        sum += r.margin;
      }
      for (int id = 0; id < GameColors::COUNT; ++id)
        EXPECT_GE(told[static_cast<std::size_t>(id)], 3) << qPrintable(colour_name(id));
      EXPECT_GT(least, 0.05);
      report += QStringLiteral(
                    "%1 %2x%3 zoom %4, %5: %6 marks read, %7 confused, correlation margin "
                    "least %8 mean %9, mark %10 px\n")
                    .arg(sc.name)
                    .arg(sc.size.width())
                    .arg(sc.size.height())
                    .arg(board().zoom(), 0, 'f', 1)
                    .arg(v.name)
                    .arg(readings.size())
                    .arg(confused)
                    .arg(least, 0, 'f', 3)
                    .arg(readings.empty() ? 0.0 : sum / double(readings.size()), 0, 'f', 3)
                    .arg(om::spot_in_cell({}, board().zoom() * bp::CELL_SCALE).size, 0, 'f', 1);
    }
  }
  std::printf("%s", qPrintable(report));
  QFile out(test_support::artifact_path("owner_marks_shapes.txt"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write(report.toUtf8());
}

TEST_F(OwnerMarksWindow, ThePipsAndTheCardsCarryTheMarksWhenTheyAreOn) {
  struct Case {
    QSize size;
    bool marks;
  };
  for (const Case c : {Case{{412, 915}, true}, Case{{1107, 776}, true}, Case{{915, 412}, true},
                       Case{{412, 915}, false}}) {
    SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " " << c.marks);
    begin(c.size, "M", c.marks);
    EXPECT_EQ(board().owner_marks(), c.marks);
    const auto labels = main->game_screen().findChildren<ui::MarkLabel*>();
    int pips = 0, cards = 0;
    for (ui::MarkLabel* l : labels) {
      if (l->text().isEmpty()) continue;
      // A pip reads "<name> <cells>", a card's name is the colour's name.
      int id = -1;
      for (int k = 0; k < GameColors::COUNT; ++k)
        if (l->text() == colour_name(k) || l->text().startsWith(colour_name(k) + " ")) id = k;
      ASSERT_GE(id, 0) << l->text().toStdString();
      EXPECT_EQ(l->mark(), c.marks ? id : -1) << l->text().toStdString();
      (l->text() == colour_name(id) ? cards : pips) += 1;
      if (!l->isVisibleTo(main.get())) continue;
      // The text keeps its whole width beside the mark.
      EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text()))
          << l->text().toStdString();
    }
    EXPECT_EQ(pips, 5);
    EXPECT_EQ(cards, 5);
    main->grab().save(test_support::artifact_path(QStringLiteral("owner_marks_hud_%1x%2_%3.png")
                                                      .arg(c.size.width())
                                                      .arg(c.size.height())
                                                      .arg(c.marks ? "on" : "off")));
  }
}
