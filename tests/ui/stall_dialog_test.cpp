// The offer to end a match that only trades two cells, through the real window: a strip where the
// human's strike on the board completes the trade, the dialog's texts and buttons, declining it
// with its button or with Esc, and accepting it into the result dialog with the counters of the
// level that was chosen in the menu.
#include <QFile>
#include <memory>

#include "rules/hex.h"
#include "rules/vocabulary.h"
#include "support/artifacts.h"
#include "support/find_widget.h"
#include "ui/board.h"
#include "ui/game_screen.h"
#include "ui/main_fixture.h"
#include "ui/wrap_label.h"

using test_support::find;

namespace {

using ui_test::MainFixture;

const QString STALL_TITLE = "Поле остановилось";
const QString STALL_LINE =
    "Две соседние клетки только переходят из рук в руки, других захватов нет.";
const QString NO_MATCHES = "Партий пока не было";

enum class Answer { decline_button, decline_escape, accept };

struct Case {
  const char* name;
  std::vector<int> owners;  // the strip's cells, left to right; the human's cell 0 strikes cell 1
  const char* level;        // the menu's level button pressed before the match
  QSize window;
  Answer answer;
  const char* verdict;
  const char* scores;
  // Only for an accepted offer.
  const char* headline = "";
  const char* detail = "";
  const char* record = "";
  const char* shot = "";  // the offer's screenshot, when this row saves one
  // Colour 1 opens the strip and its own strike completes the trade, mid-turn.
  bool computer_strikes = false;
};

class StallDialog : public MainFixture {
 protected:
  MatchFlow& flow() { return main->flow(); }
  ui::GameScreen& screen() { return main->game_screen(); }
  Board& board() { return screen().board(); }

  // A real match started from the menu at `level`, then a strip put in its place: cell 0 is the
  // striker's with 3 dice, every other cell holds 1, and the last three captures were cell 0 by
  // the striker, cell 1 by the other colour and cell 0 by the striker again. Every strike this
  // match draws is swing -1, so 3 against 1 takes cell 1 with a single die and leaves nothing
  // else to strike. A computer striker is on turn and strikes at once.
  void begin_strip(const Case& c) {
    // Each case starts from a player with no records.
    main.reset();
    QFile::remove(dir.filePath("tarvel.cfg"));
    QFile::remove(dir.filePath("hall.json"));
    start(c.window);
    // Keys go where a real window sends them: to its focused control.
    QApplication::setActiveWindow(main.get());
    click(find<QPushButton>(menu(), "level_" + QString(c.level)));
    ASSERT_EQ(main->config.level, c.level);
    click(find<QPushButton>(menu(), "start_btn"));
    ASSERT_EQ(flow().view().phase, Phase::play);

    PartsSetup parts;
    for (std::size_t i = 0; i < c.owners.size(); ++i)
      parts.cells.push_back({0, int(i), 0, c.owners[i], i == 0 ? 3 : 1});
    parts.level = Vocabulary::level_or_easy(c.level);
    const int striker = c.computer_strikes ? 1 : 0;
    parts.first_turn = striker;
    parts.seed = 7;
    parts.rand = Generator::from_function([] { return 0.1; });
    MatchState s = Sim::from_parts(parts);
    s.setup.seed = s.seed;
    s.setup.size = s.size;
    s.setup.level = s.level;
    flow().begin_prepared(std::move(s), {{0, striker}, {1, 1 - striker}, {0, striker}});
    clock.frame();  // the strip is fitted at the end of the frame
    settle();
  }

  QPoint on_board(int id) {
    const Cell& cell = flow().view().state->cells[id];
    const Hex::Point w = Hex::center(cell.q, cell.r);
    return QPointF((w.x - board().cam().x()) * board().zoom() + board().width() / 2.0,
                   (w.y - board().cam().y()) * board().zoom() + board().height() / 2.0)
        .toPoint();
  }
  void tap_cell(int id) {
    QTest::mouseClick(&board(), Qt::LeftButton, Qt::NoModifier, on_board(id));
    settle();
  }

  QStringList captions() {
    QStringList out;
    for (QPushButton* b : main->modal().buttons()) out << b->text();
    return out;
  }

  // Every text of the sheet is shown whole: the title and each line have the height their text
  // needs at their width, and each button is wide enough for its caption.
  void expect_nothing_cut() {
    settle();
    QWidget* content = find<QWidget>(main->modal(), "modal_content");
    auto* title = content->findChild<ui::WrapLabel*>("modal_title");
    ASSERT_NE(title, nullptr);
    // One line wherever the sheet leaves room for it.
    if (main->width() >= 412) {
      EXPECT_EQ(title->line_count(title->contentsRect().width()), 1);
    }
    for (auto* line : content->findChildren<ui::WrapLabel*>()) {
      EXPECT_GE(line->height(), line->heightForWidth(line->width())) << line->text().toStdString();
      EXPECT_LE(line->geometry().right(), content->width()) << line->text().toStdString();
    }
    for (QPushButton* b : main->modal().buttons())
      EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()))
          << b->text().toStdString();
  }
};

TEST_F(StallDialog, OfferedAfterTheStrikeThatCompletesTheTradeThenDeclinedOrAccepted) {
  const Case cases[] = {
      {"declined with its button, phone, the human leads",
       {0, 1, 0, 1},
       "easy",
       {412, 915},
       Answer::decline_button,
       "Можно закончить: победит Малахит, 3 очка.",
       "Малахит — 3, Киноварь — 1",
       "",
       "",
       "",
       "stall_offer_phone_412x915.png"},
      {"declined with Esc, tablet, colour 1 leads",
       {0, 1, 1, 1, 1},
       "easy",
       {1107, 776},
       Answer::decline_escape,
       "Можно закончить: победит Киноварь, 3 очка.",
       "Малахит — 2, Киноварь — 3",
       "",
       "",
       "",
       "stall_offer_tablet_1107x776.png"},
      {"accepted while the human leads: a win on medium",
       {0, 1, 0, 1},
       "medium",
       {412, 915},
       Answer::accept,
       "Можно закончить: победит Малахит, 3 очка.",
       "Малахит — 3, Киноварь — 1",
       "Победа",
       "Две клетки ходили из рук в руки. Больше очков у вас: 3.",
       "Лёгкая 0/0 · Средняя 1/0 · Сложная 0/0"},
      {"accepted while colour 1 leads: a loss on hard",
       {0, 1, 1, 1, 1},
       "hard",
       {1107, 776},
       Answer::accept,
       "Можно закончить: победит Киноварь, 3 очка.",
       "Малахит — 2, Киноварь — 3",
       "Поражение",
       "Две клетки ходили из рук в руки. Больше очков у Киноварь: 3.",
       "Лёгкая 0/0 · Средняя 0/0 · Сложная 0/1"},
      {"declined with its button on the smallest phone",
       {0, 1, 0, 1},
       "easy",
       {320, 480},
       Answer::decline_button,
       "Можно закончить: победит Малахит, 3 очка.",
       "Малахит — 3, Киноварь — 1",
       "",
       "",
       "",
       "stall_offer_phone_320x480.png"},
      {"colour 1's strike mid-turn, declined with Esc: its turn goes on",
       {1, 0, 1, 0},
       "easy",
       {412, 915},
       Answer::decline_escape,
       "Можно закончить: победит Киноварь, 3 очка.",
       "Малахит — 1, Киноварь — 3",
       "",
       "",
       "",
       "",
       true},
      {"colour 1's strike mid-turn, accepted: a loss that ends its turn",
       {1, 0, 1, 0},
       "medium",
       {1107, 776},
       Answer::accept,
       "Можно закончить: победит Киноварь, 3 очка.",
       "Малахит — 1, Киноварь — 3",
       "Поражение",
       "Две клетки ходили из рук в руки. Больше очков у Киноварь: 3.",
       "Лёгкая 0/0 · Средняя 0/1 · Сложная 0/0",
       "",
       true},
      {"accepted with even points: a draw that counts nothing",
       {0, 1, 1, 1},
       "hard",
       {412, 915},
       Answer::accept,
       "Очки равны. Можно закончить партию вничью.",
       "Малахит — 2, Киноварь — 2",
       "Ничья",
       "Две соседние клетки только переходили из рук в руки, очки на поле равны.",
       "Партий пока не было",
       "stall_offer_tie_phone_412x915.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin_strip(c);
    if (HasFatalFailure()) return;

    if (!c.computer_strikes) {
      ASSERT_FALSE(modal_shown()) << "three captures are no trade yet";
      tap_cell(0);
      ASSERT_EQ(flow().view().selection, 0);
      tap_cell(1);
    }
    ASSERT_EQ(flow().view().state->cells[1].owner, c.computer_strikes ? 1 : 0)
        << "the strike did not take the cell";
    ASSERT_EQ(flow().view().state->cells[1].dice, 1);

    // The offer, word for word.
    ASSERT_TRUE(modal_shown());
    ASSERT_TRUE(flow().view().stall_open);
    if (c.computer_strikes) {
      // The computer's turn waits while the offer shows.
      EXPECT_EQ(flow().view().phase, Phase::ai);
      for (int i = 0; i < 20; ++i) clock.frame(0.05);
      EXPECT_EQ(flow().view().phase, Phase::ai);
      EXPECT_TRUE(flow().view().stall_open);
    }
    EXPECT_EQ(modal_title(), STALL_TITLE);
    EXPECT_EQ(main->modal().lines(), (QStringList{STALL_LINE, c.verdict, c.scores}));
    ASSERT_EQ(captions(), (QStringList{"Закончить", "Играть дальше"}));
    EXPECT_FALSE(modal_button("Закончить")->styleSheet().isEmpty()) << "primary";
    EXPECT_TRUE(modal_button("Играть дальше")->styleSheet().isEmpty()) << "plain";
    expect_nothing_cut();
    if (*c.shot) {
      EXPECT_TRUE(test_support::save_screenshot(*main, c.shot));
    }

    if (c.answer != Answer::accept) {
      if (c.answer == Answer::decline_button)
        click_modal("Играть дальше");
      else
        press(Qt::Key_Escape);
      EXPECT_FALSE(modal_shown());
      EXPECT_FALSE(flow().view().stall_open);
      EXPECT_EQ(flow().view().stall_muted, "0:1");
      // A computer turn that waited behind the offer goes on and hands over to the human.
      for (int i = 0; i < 200 && flow().view().phase == Phase::ai; ++i) clock.frame(0.05);
      EXPECT_EQ(flow().view().phase, Phase::play);
      EXPECT_FALSE(modal_shown()) << "the declined pair is not offered again";
      // The pause opened and closed again does not bring the declined pair back.
      press(Qt::Key_Escape);
      ASSERT_EQ(modal_title(), "Пауза");
      press(Qt::Key_Escape);
      EXPECT_FALSE(modal_shown());
      // The match goes on, from the keyboard too: no button beneath kept the focus for Space,
      // and Enter moves on to spending.
      press(Qt::Key_Space, false, " ");
      EXPECT_EQ(flow().view().phase, Phase::play);
      EXPECT_FALSE(modal_shown());
      press(Qt::Key_Return);
      EXPECT_EQ(flow().view().phase, Phase::spend);
      // No counter moved (`counted` is in the file from its first save on).
      EXPECT_EQ(saved().stats, records::Stats{.counted = 0});
      continue;
    }

    click_modal("Закончить");
    EXPECT_EQ(flow().view().phase, Phase::over);
    EXPECT_FALSE(flow().view().stall_open);
    EXPECT_EQ(modal_title(), c.headline);
    EXPECT_EQ(main->modal().lines(), (QStringList{c.detail, "Карта 7 · ход 1", c.record}));
    EXPECT_EQ(captions(), (QStringList{"Новая карта", "Та же карта", "В меню"}));
    // A computer turn that the offer interrupted does not come back to life.
    for (int i = 0; i < 20; ++i) clock.frame(0.05);
    EXPECT_EQ(flow().view().phase, Phase::over);
    EXPECT_EQ(modal_title(), c.headline);
    expect_nothing_cut();
    test_support::save_screenshot(*main, QString("stall_result_%1_%2x%3.png")
                                             .arg(c.level)
                                             .arg(c.window.width())
                                             .arg(c.window.height()));
    // The counters reached the file; only a decided match enters the history.
    const records::Stats stats = saved().stats;
    const bool draw = QString(c.headline) == "Ничья";
    const bool won = QString(c.headline) == "Победа";
    EXPECT_EQ(stats.wins, won ? 1 : 0);
    EXPECT_EQ(stats.losses, !won && !draw ? 1 : 0);
    EXPECT_EQ(records::load_hall(main->hall_path()).size(), draw ? 0 : 1);
    // Back in the menu, its record line says the same.
    click_modal("В меню");
    EXPECT_EQ(find<QLabel>(menu(), "stats_label")->text(), c.record);
  }
}

}  // namespace
