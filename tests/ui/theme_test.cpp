// The theme and the widget factory, read from what the widgets actually draw: fills, borders and
// text colours are pixels of a rendered button, not strings of the style sheet.
#include "ui/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <memory>

#include "ui/wrap_label.h"

namespace {

using ui::palette::BORDER;

// A themed host, as Main is, with one button in it.
struct Host {
  QWidget root;
  QPushButton* button;
  explicit Host(const QString& text = "Начать партию") {
    root.setStyleSheet(ui::make_theme());
    ui::set_font_px(&root, ui::DEFAULT_FONT_PX);
    auto* layout = new QVBoxLayout(&root);
    button = ui::make_button(text);
    layout->addWidget(button);
    root.resize(300, 100);
    root.show();
    QCoreApplication::sendPostedEvents();
  }
  QImage image() { return button->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

QRgb fill_at(const QImage& img) {
  return img.pixel(7, img.height() / 2) & 0xffffff;
}
QRgb edge_at(const QImage& img, int x) {
  return img.pixel(x, img.height() / 2) & 0xffffff;
}

int count(const QImage& img, QRgb colour) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xffffff) == colour) ++n;
  return n;
}

struct LookCase {
  const char* what;
  std::function<void(QPushButton*)> prepare;
  QRgb fill;
  QRgb border;  // the pixel on the left edge
  QRgb text;
  QRgb not_text;
};

TEST(Theme, ButtonLooksByState) {
  const LookCase cases[] = {
      {"normal", [](QPushButton*) {}, 0x202838, BORDER, 0xf6f3ec, 0x1a140c},
      {"toggle on",
       [](QPushButton* b) {
         b->setCheckable(true);
         b->setChecked(true);
       },
       0x3a3120, 0xe4b15a, 0xe4b15a, 0xf6f3ec},
      {"disabled", [](QPushButton* b) { b->setEnabled(false); }, 0x171d27, BORDER, 0x8b93a3,
       0xf6f3ec},
      {"primary, the human's colour",
       [](QPushButton* b) { ui::paint_primary(b, QColor::fromRgb(0x5fbf7a)); }, 0x5fbf7a, 0x5fbf7a,
       0x1a140c, 0xf6f3ec},
      {"primary, the computer turn's colour",
       [](QPushButton* b) { ui::paint_primary(b, QColor::fromRgb(0x243044)); }, 0x243044, 0x243044,
       0xf6f3ec, 0x1a140c},
      {"primary, disabled",
       [](QPushButton* b) {
         ui::paint_primary(b, QColor::fromRgb(0x5fbf7a));
         b->setEnabled(false);
       },
       0x171d27, BORDER, 0x8b93a3, 0x1a140c},
      {"primary repainted",
       [](QPushButton* b) {
         ui::paint_primary(b, QColor::fromRgb(0x243044));
         ui::paint_primary(b, QColor::fromRgb(0x5fbf7a));
       },
       0x5fbf7a, 0x5fbf7a, 0x1a140c, 0xf6f3ec},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.what);
    Host host;
    c.prepare(host.button);
    const QImage img = host.image();
    EXPECT_EQ(fill_at(img), c.fill);
    EXPECT_EQ(edge_at(img, 0), c.border);
    EXPECT_GT(count(img, c.text), 5);
    EXPECT_EQ(count(img, c.not_text), 0);
  }
}

// The pointer over a button. An offscreen grab never paints the hover state, so the button is
// drawn by its own style with the state the window system would give it.
QImage hovered(QPushButton* b) {
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = b->text();
  opt.state |= QStyle::State_MouseOver | QStyle::State_Raised;
  if (b->isChecked()) opt.state |= QStyle::State_On;
  QImage img(b->size(), QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter painter(&img);
  b->style()->drawControl(QStyle::CE_PushButton, &opt, &painter, b);
  return img;
}

TEST(Theme, ButtonLooksUnderThePointer) {
  const LookCase cases[] = {
      {"plain", [](QPushButton*) {}, 0x2a3850, 0x46516a, 0xf6f3ec, 0x1a140c},
      // The chosen look stays over the hover look.
      {"toggle on",
       [](QPushButton* b) {
         b->setCheckable(true);
         b->setChecked(true);
       },
       0x3a3120, 0xe4b15a, 0xe4b15a, 0xf6f3ec},
      {"primary", [](QPushButton* b) { ui::paint_primary(b, QColor::fromRgb(0x5fbf7a)); }, 0x5fbf7a,
       0x5fbf7a, 0x1a140c, 0xf6f3ec},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.what);
    Host host;
    c.prepare(host.button);
    const QImage img = hovered(host.button);
    EXPECT_EQ(fill_at(img), c.fill);
    EXPECT_EQ(edge_at(img, 0), c.border);
    EXPECT_GT(count(img, c.text), 5);
    EXPECT_EQ(count(img, c.not_text), 0);
  }
}

TEST(Theme, ToggleOnHasATwoPixelGoldBorder) {
  Host host("S");
  host.button->setCheckable(true);
  host.button->setChecked(true);
  const QImage img = host.image();
  EXPECT_EQ(edge_at(img, 0), 0xe4b15au);
  EXPECT_EQ(edge_at(img, 1), 0xe4b15au);
  EXPECT_EQ(edge_at(img, 2), 0x3a3120u);
}

TEST(Theme, ContentMarginsCountFromTheOuterEdgeWhateverTheBorder) {
  // 14 left and right, 10 top and bottom, from the box's edge: a wider border does not push the
  // content in (a chosen toggle's caption stays where it was; a card's text sits where the
  // theme says).
  const std::pair<const char*, std::function<void(QPushButton*)>> cases[] = {
      {"normal, 1 px border", [](QPushButton*) {}},
      {"toggle on, 2 px border",
       [](QPushButton* b) {
         b->setCheckable(true);
         b->setChecked(true);
       }},
      {"primary, no border",
       [](QPushButton* b) { ui::paint_primary(b, QColor::fromRgb(0x5fbf7a)); }},
  };
  for (const auto& [what, prepare] : cases) {
    SCOPED_TRACE(what);
    Host host;
    prepare(host.button);
    QStyleOptionButton opt;
    opt.initFrom(host.button);
    opt.text = host.button->text();
    if (host.button->isChecked()) opt.state |= QStyle::State_On;
    const QRect inner =
        host.button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, host.button);
    const QRect outer = host.button->rect();
    EXPECT_EQ(inner.left() - outer.left(), 14);
    EXPECT_EQ(outer.right() - inner.right(), 14);
    EXPECT_EQ(inner.top() - outer.top(), 10);
    EXPECT_EQ(outer.bottom() - inner.bottom(), 10);
  }

  // A frame styled with the box alone.
  QWidget root;
  root.setStyleSheet(ui::make_theme());
  auto* layout = new QVBoxLayout(&root);
  for (const int width : {0, 1, 2}) {
    auto* frame = new QFrame;
    frame->setObjectName("boxed");
    frame->setStyleSheet(
        QStringLiteral("QFrame#boxed { %1 }")
            .arg(ui::box_style(QColor::fromRgb(0x161c27), 14, QColor::fromRgb(0x5fbf7a), width)));
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(0, 0, 0, 0);
    QLabel* line = ui::make_label("Малахит", 20);
    inside->addWidget(line);
    layout->addWidget(frame);
  }
  root.show();
  QCoreApplication::sendPostedEvents();
  for (QLabel* line : root.findChildren<QLabel*>())
    EXPECT_EQ(line->mapTo(line->parentWidget(), QPoint()), QPoint(14, 10));
}

TEST(Theme, KeyboardFocusDrawsNoRing) {
  const std::pair<const char*, std::function<void(QPushButton*)>> cases[] = {
      {"plain", [](QPushButton*) {}},
      {"primary", [](QPushButton* b) { ui::paint_primary(b, QColor::fromRgb(0x5fbf7a)); }},
      {"toggle on",
       [](QPushButton* b) {
         b->setCheckable(true);
         b->setChecked(true);
       }},
  };
  for (const auto& [what, prepare] : cases) {
    SCOPED_TRACE(what);
    Host host;
    prepare(host.button);
    const QImage before = host.image();
    QApplication::setActiveWindow(&host.root);
    host.button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(host.button->hasFocus());
    EXPECT_EQ(host.image(), before);
  }
}

TEST(Factory, SizesOfButtonsLabelsAndCaptions) {
  std::unique_ptr<QPushButton> b(ui::make_button("Правила"));
  EXPECT_EQ(b->minimumHeight(), 52);
  EXPECT_EQ(ui::font_px(b.get()), 18);

  std::unique_ptr<QLabel> plain(ui::make_label("Тарвель"));
  EXPECT_EQ(ui::font_px(plain.get()), 16);
  EXPECT_FALSE(plain->wordWrap());
  EXPECT_EQ(dynamic_cast<ui::WrapLabel*>(plain.get()), nullptr);

  std::unique_ptr<QLabel> wrapping(ui::make_label("Бейте соседние клетки", 15, true));
  EXPECT_EQ(ui::font_px(wrapping.get()), 15);
  EXPECT_NE(dynamic_cast<ui::WrapLabel*>(wrapping.get()), nullptr);

  std::unique_ptr<QLabel> caption(ui::make_section("Размер карты"));
  EXPECT_EQ(ui::font_px(caption.get()), 13);
  EXPECT_FALSE(caption->wordWrap());
}

TEST(Factory, LabelsShowMarkupAsText) {
  std::unique_ptr<QLabel> l(ui::make_label("<b>Вася</b>"));
  EXPECT_EQ(l->textFormat(), Qt::PlainText);
}

TEST(Theme, PanelFillBorderAndMargins) {
  QWidget root;
  root.setStyleSheet(ui::make_theme());
  auto* layout = new QVBoxLayout(&root);
  QFrame* panel = ui::make_panel();
  auto* inside = new QVBoxLayout(panel);
  ui::set_panel_margins(inside);
  inside->addWidget(ui::make_label("Пауза"));
  layout->addWidget(panel);
  root.resize(300, 200);
  root.show();
  QCoreApplication::sendPostedEvents();
  // Read from the window, so what lies outside the rounded corners is the window's own.
  const QImage img = root.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect r = panel->geometry();
  const auto at = [&](int x, int y) { return img.pixel(r.left() + x, r.top() + y) & 0xffffff; };
  EXPECT_EQ(at(0, r.height() / 2), 0x313a4bu);
  EXPECT_EQ(at(1, r.height() / 2), 0x161c27u);
  EXPECT_EQ(at(r.width() / 2, 0), 0x313a4bu);
  EXPECT_EQ(at(r.width() / 2, r.height() - 1), 0x313a4bu);
  // A radius of 18: the corner pixel is outside the panel, a pixel 18 in along the diagonal
  // well inside its fill.
  EXPECT_NE(at(0, 0), 0x313a4bu);
  EXPECT_NE(at(0, 0), 0x161c27u);
  EXPECT_EQ(at(18, 18), 0x161c27u);
  EXPECT_EQ(inside->contentsMargins(), QMargins(14, 12, 14, 12));
}

// Both ways to the factory's scroll area: a tall, wide column in a small one keeps to its width
// and moves up and down only, by the bar or by a finger.
TEST(Factory, ScrollAreasMoveTheirColumnUpAndDownOnly) {
  class Own : public QScrollArea {};
  Own own;
  ui::dress_scroll(&own);
  std::unique_ptr<QScrollArea> made(ui::make_scroll());
  for (QScrollArea* area : {static_cast<QScrollArea*>(&own), made.get()}) {
    auto* column = new QWidget;
    column->setMinimumHeight(900);
    column->resize(600, 900);
    area->setWidget(column);
    area->resize(300, 200);
    area->show();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(area->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(column->width(), area->viewport()->width());
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    EXPECT_TRUE(QScroller::hasScroller(area->viewport()));
    EXPECT_NE(QScroller::grabbedGesture(area->viewport()), Qt::GestureType(0));
  }
}

TEST(Theme, TintsMultiplyTheLabelColour) {
  EXPECT_EQ(ui::tinted(QColor::fromRgb(0xffffff)), QColor::fromRgb(0xf4efe6));
  EXPECT_EQ(ui::tinted(QColor::fromRgb(0x000000)), QColor::fromRgb(0x000000));
  // Each component rounded to the nearest step: 244·163/255 = 155.97, 239·172/255 = 161.2,
  // 230·187/255 = 168.67.
  EXPECT_EQ(ui::tinted(QColor::fromRgb(0xa3acbb)), QColor::fromRgb(0x9ca1a9));

  QWidget root;
  root.setStyleSheet(ui::make_theme());
  auto* layout = new QVBoxLayout(&root);
  QLabel* caption = ui::make_section("Сложность");
  layout->addWidget(caption);
  root.show();
  QCoreApplication::sendPostedEvents();
  const QImage img = caption->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_GT(count(img, 0x9ca1a9), 0);
  EXPECT_EQ(count(img, 0xf4efe6), 0);
}

TEST(WrapLabel, WrapsAtSpacesAndSplitsOnlyAWordTooLongForTheLine) {
  QWidget root;
  ui::set_font_px(&root, 16);
  ui::WrapLabel sentence("Бейте соседние клетки и раскладывайте очки по своим.", &root);
  ui::WrapLabel word("Длиннющееимябезединогопробеламеждубуквами", &root);
  const int room = 120;
  // A sentence wraps into lines of the room and stays on one line when there is room for it.
  EXPECT_GT(sentence.line_count(room), 1);
  EXPECT_EQ(sentence.line_count(2000), 1);
  // A single word wider than the room is split over several lines instead of overflowing.
  const int natural = QFontMetrics(word.font()).horizontalAdvance(word.text());
  ASSERT_GT(natural, room);
  EXPECT_GE(word.line_count(room), (natural + room - 1) / room);
  EXPECT_GT(word.heightForWidth(room), word.heightForWidth(natural + 10));
  EXPECT_LE(word.minimumSizeHint().width(), room);
  // A line break in the text (the battle banner's two lines) always starts a new line.
  ui::WrapLabel two("4→1 против 8→5\nОслаблена · осталось 5", &root);
  EXPECT_EQ(two.line_count(2000), 2);
  EXPECT_LT(two.sizeHint().width(), QFontMetrics(two.font()).horizontalAdvance(two.text()));
}

}  // namespace
