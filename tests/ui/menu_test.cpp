// The main menu on the real window: presses of the real buttons, the labels they leave and the
// settings file each press writes at once.
#include <QAccessible>
#include <QGridLayout>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <limits>

#include "main_fixture.h"
#include "records/settings_rules.h"
#include "support/artifacts.h"
#include "support/find_widget.h"
#include "support/stand_in.h"
#include "ui/theme.h"

using test_support::find;
using test_support::find_row;

namespace {

using ui_test::MainFixture;

class Menu : public MainFixture {};

TEST_F(Menu, FirstStartShowsTheMenuWithDefaultsAndWritesNothing) {
  start();
  EXPECT_EQ(main->phase(), Phase::menu);
  EXPECT_FALSE(menu().isHidden());
  EXPECT_TRUE(main->game().isHidden());
  EXPECT_FALSE(modal_shown());
  EXPECT_EQ(find<QLabel>(menu(), "title_label")->text(), "Тарвель");
  EXPECT_EQ(find<QLabel>(menu(), "lede_label")->text(),
            "Бейте соседние клетки и раскладывайте очки по своим.");
  EXPECT_EQ(find<QLabel>(menu(), "bots_label")->text(), "1");
  EXPECT_EQ(find<QLabel>(menu(), "stats_label")->text(), "Партий пока не было");
  EXPECT_EQ(find<QPushButton>(menu(), "mute_btn")->text(), "Звук вкл");
  EXPECT_TRUE(find<QPushButton>(menu(), "level_easy")->isChecked());
  EXPECT_TRUE(find<QPushButton>(menu(), "diff_firm")->isChecked());
  EXPECT_FALSE(find<QPushButton>(menu(), "fog_btn")->isChecked());
  EXPECT_FALSE(find<QPushButton>(menu(), "symmetry_btn")->isChecked());
  EXPECT_TRUE(find<QPushButton>(menu(), "symmetry_btn")->isEnabled());
  EXPECT_TRUE(find<QPushButton>(menu(), "hall_btn")->isEnabled());
  // A phone-sized window offers the small map while the player has never picked one.
  EXPECT_TRUE(find<QPushButton>(menu(), "size_S")->isChecked());
  EXPECT_FALSE(file_exists());
}

TEST_F(Menu, StartsOnTheMenuWithAClaimedNameAndOnTheGateWithout) {
  // The claimed name's portal: a stand-in on loopback, which the menu asks for the day.
  test_support::StandIn portal;
  for (const char* token : {"", "t0k3n"}) {
    SCOPED_TRACE(token);
    records::Store store;
    store.player.name = "Вася";
    store.player.token = token;
    store.player.portal = portal.base();
    ASSERT_TRUE(records::save_store(dir.path() + "/tarvel.cfg", store));
    start({412, 915}, false);
    EXPECT_EQ(main->phase(), Phase::menu);
    EXPECT_EQ(menu().isHidden(), *token == 0);
    EXPECT_EQ(main->gate().isHidden(), *token != 0);
    EXPECT_EQ(main->player.token, token);
  }
}

TEST_F(Menu, EveryControlShowsItsCaption) {
  start();
  QStringList captions;
  for (QPushButton* b : menu().findChildren<QPushButton*>()) captions << b->text();
  for (const char* want : {"S", "M", "L", "XL", "XXL", "−", "+", "Лёгкая", "Средняя", "Сложная",
                           "Горячий", "Твёрдый", "Мастер", "Туман войны", "Симметрия",
                           "Начать партию", "Правила", "Звук вкл", "Зал славы"}) {
    EXPECT_TRUE(captions.contains(QString::fromUtf8(want))) << want;
  }
  QStringList texts;
  for (QLabel* l : menu().findChildren<QLabel*>()) texts << l->text();
  for (const char* want : {"Размер карты", "Соперники", "Сложность", "Характер соперника"}) {
    EXPECT_TRUE(texts.contains(QString::fromUtf8(want))) << want;
  }
}

struct StepCase {
  const char* what;
  int bots_before;
  bool symmetry_before;
  const char* press;  // "+" or "−"
  int bots_after;
  bool symmetry_after;
  bool symmetry_enabled;
};

TEST_F(Menu, OpponentStepperStaysWithinOneToFourAndGuardsSymmetry) {
  const StepCase cases[] = {
      {"plus at four", 4, false, "+", 4, false, false},
      {"minus at one", 1, false, "−", 1, false, true},
      {"plus from a symmetric duel", 1, true, "+", 2, false, false},
      {"minus back to a duel", 2, false, "−", 1, false, true},
      {"plus in the middle", 2, false, "+", 3, false, false},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    records::Store before;
    before.config.bots = c.bots_before;
    before.config.symmetry = c.symmetry_before;
    ASSERT_TRUE(records::save_store(dir.path() + "/tarvel.cfg", before));
    start();
    click(QString(c.press) == "+" ? find<QPushButton>(menu(), "bots_plus")
                                  : find<QPushButton>(menu(), "bots_minus"));
    EXPECT_EQ(find<QLabel>(menu(), "bots_label")->text(), QString::number(c.bots_after));
    EXPECT_EQ(find<QPushButton>(menu(), "symmetry_btn")->isChecked(), c.symmetry_after);
    EXPECT_EQ(find<QPushButton>(menu(), "symmetry_btn")->isEnabled(), c.symmetry_enabled);
    // Saved either way, also when the value could not move.
    EXPECT_EQ(saved().config.bots, c.bots_after);
    EXPECT_EQ(saved().config.symmetry, c.symmetry_after);
  }
}

TEST_F(Menu, ChoicesActAsRadioGroupsAndAreSavedAtOnce) {
  start();
  click(find<QPushButton>(menu(), "size_XL"));
  click(find<QPushButton>(menu(), "level_hard"));
  click(find<QPushButton>(menu(), "diff_master"));
  click(find<QPushButton>(menu(), "fog_btn"));
  for (const QString& k : find_row<QPushButton>(menu(), "size_").keys())
    EXPECT_EQ(find<QPushButton>(menu(), "size_" + QString(k))->isChecked(), k == "XL")
        << k.toStdString();
  for (const QString& k : find_row<QPushButton>(menu(), "level_").keys())
    EXPECT_EQ(find<QPushButton>(menu(), "level_" + QString(k))->isChecked(), k == "hard")
        << k.toStdString();
  for (const QString& k : find_row<QPushButton>(menu(), "diff_").keys())
    EXPECT_EQ(find<QPushButton>(menu(), "diff_" + QString(k))->isChecked(), k == "master")
        << k.toStdString();
  EXPECT_TRUE(find<QPushButton>(menu(), "fog_btn")->isChecked());
  const records::Config saved_config = saved().config;
  EXPECT_EQ(saved_config.size, "XL");
  EXPECT_TRUE(saved_config.size_touched);
  EXPECT_EQ(saved_config.level, "hard");
  EXPECT_EQ(saved_config.difficulty, "master");
  EXPECT_TRUE(saved_config.fog);

  // Pressing the chosen button again keeps it chosen.
  click(find<QPushButton>(menu(), "level_hard"));
  EXPECT_TRUE(find<QPushButton>(menu(), "level_hard")->isChecked());
  click(find<QPushButton>(menu(), "fog_btn"));
  EXPECT_FALSE(find<QPushButton>(menu(), "fog_btn")->isChecked());
  EXPECT_FALSE(saved().config.fog);
}

TEST_F(Menu, PressingTheChosenSizeKeepsItAndMarksTheSizeAsPicked) {
  start();
  ASSERT_TRUE(find<QPushButton>(menu(), "size_S")->isChecked());
  click(find<QPushButton>(menu(), "size_S"));
  EXPECT_TRUE(find<QPushButton>(menu(), "size_S")->isChecked());
  EXPECT_TRUE(saved().config.size_touched);
  EXPECT_EQ(saved().config.size, "S");
}

TEST_F(Menu, SymmetryTogglesOnlyInADuel) {
  start();
  click(find<QPushButton>(menu(), "symmetry_btn"));
  EXPECT_TRUE(find<QPushButton>(menu(), "symmetry_btn")->isChecked());
  EXPECT_TRUE(saved().config.symmetry);
  click(find<QPushButton>(menu(), "bots_plus"));
  EXPECT_FALSE(find<QPushButton>(menu(), "symmetry_btn")->isEnabled());
  // A press that cannot act changes nothing and saves nothing.
  QFile::remove(main->store_path());
  menu().toggle("symmetry");
  EXPECT_FALSE(file_exists());
  EXPECT_FALSE(main->config.symmetry);
  // Any other stepper key does nothing either.
  menu().step("humans", 1);
  EXPECT_FALSE(file_exists());
  EXPECT_EQ(main->config.humans, 1);
}

TEST_F(Menu, LevelNamesOtherThanMediumOrHardStoreEasy) {
  start();
  for (const char* name : {"medium", "hard", "nightmare", "", "Medium"}) {
    menu().choose_level(name);
    const QString want = QString(name) == "medium" || QString(name) == "hard" ? name : "easy";
    EXPECT_EQ(saved().config.level, want) << name;
  }
}

TEST_F(Menu, SoundButtonNamesTheStateAndMutesTheSound) {
  start();
  click(find<QPushButton>(menu(), "mute_btn"));
  EXPECT_EQ(find<QPushButton>(menu(), "mute_btn")->text(), "Звук выкл");
  EXPECT_TRUE(saved().config.mute);
  main->sfx().attack();
  EXPECT_TRUE(played.empty());
  click(find<QPushButton>(menu(), "mute_btn"));
  EXPECT_EQ(find<QPushButton>(menu(), "mute_btn")->text(), "Звук вкл");
  EXPECT_FALSE(saved().config.mute);
  main->sfx().attack();
  EXPECT_EQ(played.size(), 1u);
}

TEST_F(Menu, EverySettingSurvivesARestart) {
  start();
  click(find<QPushButton>(menu(), "size_L"));
  click(find<QPushButton>(menu(), "bots_plus"));
  click(find<QPushButton>(menu(), "bots_plus"));
  click(find<QPushButton>(menu(), "level_medium"));
  click(find<QPushButton>(menu(), "diff_rash"));
  click(find<QPushButton>(menu(), "fog_btn"));
  click(find<QPushButton>(menu(), "mute_btn"));
  start({1107, 776});
  EXPECT_TRUE(find<QPushButton>(menu(), "size_L")->isChecked());
  EXPECT_EQ(find<QLabel>(menu(), "bots_label")->text(), "3");
  EXPECT_TRUE(find<QPushButton>(menu(), "level_medium")->isChecked());
  EXPECT_TRUE(find<QPushButton>(menu(), "diff_rash")->isChecked());
  EXPECT_TRUE(find<QPushButton>(menu(), "fog_btn")->isChecked());
  EXPECT_EQ(find<QPushButton>(menu(), "mute_btn")->text(), "Звук выкл");
  EXPECT_TRUE(main->sfx().muted());
}

TEST_F(Menu, LoadedValuesOutOfRangeAreClampedAtTheFirstRefresh) {
  write_file(
      "[config]\nbots=7\nsymmetry=true\nhumans=3\npass=true\n"
      "[stats]\nwins=0\n");
  start();
  EXPECT_EQ(find<QLabel>(menu(), "bots_label")->text(), "4");
  EXPECT_FALSE(find<QPushButton>(menu(), "symmetry_btn")->isChecked());
  EXPECT_FALSE(find<QPushButton>(menu(), "symmetry_btn")->isEnabled());
  EXPECT_EQ(main->config.humans, 1);
  EXPECT_FALSE(main->config.pass);
}

struct RecordCase {
  const char* what;
  records::Stats stats;
  records::Profile player;
  const char* line;
};

TEST_F(Menu, RecordLineFromThePerLevelCounters) {
  // The claimed name's portal: a stand-in on loopback, which the menu asks for the day.
  test_support::StandIn portal;
  records::Profile claimed;
  claimed.name = "Вася";
  claimed.token = "t0k3n";
  claimed.rating = 1000;
  claimed.portal = portal.base();
  records::Stats overall_only;
  overall_only.wins = 4;
  overall_only.losses = 2;
  overall_only.easy_wins = 0;
  records::Stats easy_only;
  easy_only.easy_wins = 3;
  easy_only.easy_losses = 1;
  records::Stats mixed;
  mixed.medium_losses = 2;
  mixed.hard_wins = 12;
  // A hand-edited file may hold counters near the largest int: their total must not wrap.
  records::Stats huge;
  huge.easy_wins = std::numeric_limits<int>::max();
  huge.easy_losses = 1;
  huge.hard_losses = std::numeric_limits<int>::max();
  // Player names are typed by people: a percent sign and a digit in one is text, not a slot.
  records::Profile percent = claimed;
  percent.name = "50%1 и %2";
  const RecordCase cases[] = {
      {"nothing played", {}, {}, "Партий пока не было"},
      {"easy 3/1", easy_only, {}, "Лёгкая 3/1 · Средняя 0/0 · Сложная 0/0"},
      {"medium and hard", mixed, {}, "Лёгкая 0/0 · Средняя 0/2 · Сложная 12/0"},
      {"claimed name, nothing played", {}, claimed, "Партий пока не было · Вася 1000"},
      {"claimed name", easy_only, claimed, "Лёгкая 3/1 · Средняя 0/0 · Сложная 0/0 · Вася 1000"},
      {"counters near the largest int",
       huge,
       {},
       "Лёгкая 2147483647/1 · Средняя 0/0 · Сложная 0/2147483647"},
      {"percent signs in the name", {}, percent, "Партий пока не было · 50%1 и %2 1000"},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(records::save_store(dir.path() + "/tarvel.cfg", {{}, c.stats, c.player}));
    start();
    EXPECT_EQ(find<QLabel>(menu(), "stats_label")->text(), QString::fromUtf8(c.line));
  }
  // The overall counters alone never reach the line once the per-level counters exist.
  EXPECT_EQ(records::record_line(overall_only), "Партий пока не было");
}

TEST_F(Menu, LegacyCountersWithoutLevelsCountAsEasy) {
  write_file("[stats]\nwins=5\nlosses=2\n");
  start();
  EXPECT_EQ(find<QLabel>(menu(), "stats_label")->text(), "Лёгкая 5/2 · Средняя 0/0 · Сложная 0/0");
}

struct DefaultSizeCase {
  QSize window;
  const char* size;
};

TEST_F(Menu, DefaultSizeFollowsTheWindowUntilThePlayerPicksOne) {
  const DefaultSizeCase cases[] = {
      {{412, 915}, "S"}, {{999, 776}, "M"}, {{1000, 776}, "L"},
      {{776, 350}, "S"}, {{712, 776}, "M"}, {{1107, 776}, "L"},
  };
  start();
  for (const DefaultSizeCase& c : cases) {
    main->resize(c.window);
    settle();
    EXPECT_TRUE(find<QPushButton>(menu(), "size_" + QString(c.size))->isChecked())
        << c.window.width() << "x" << c.window.height();
  }
  // Not saved by itself; the next change writes it.
  EXPECT_FALSE(file_exists());
  click(find<QPushButton>(menu(), "size_XXL"));
  main->resize(412, 915);
  settle();
  EXPECT_TRUE(find<QPushButton>(menu(), "size_XXL")->isChecked());
  start({1107, 776});
  EXPECT_TRUE(find<QPushButton>(menu(), "size_XXL")->isChecked());
}

struct MarginCase {
  int width;
  int side;
  int title_px;
  int columns;
};

TEST_F(Menu, ColumnAndTitleFollowTheLayoutClass) {
  const MarginCase cases[] = {
      {412, 12, 36, 1}, {700, 12, 52, 3}, {760, 40, 52, 3}, {880, 100, 52, 3}, {1107, 213, 52, 3},
  };
  start();
  for (const MarginCase& c : cases) {
    SCOPED_TRACE(c.width);
    main->resize(c.width, 776);
    settle();
    const QMargins m = find<QWidget>(menu(), "menu_margin")->layout()->contentsMargins();
    EXPECT_EQ(m.left(), c.side);
    EXPECT_EQ(m.right(), c.side);
    EXPECT_EQ(m.top(), 18);
    EXPECT_EQ(m.bottom(), 20);
    EXPECT_EQ(ui::font_px(find<QLabel>(menu(), "title_label")), c.title_px);
    EXPECT_EQ(menu().toggle_columns(), c.columns);
  }
}

TEST_F(Menu, RowsShareTheirWidthEquallyAndTogglesStackOnPhones) {
  start({412, 915});
  // Equal shares, give or take the one pixel a layout hands out from an uneven remainder.
  const int w = find<QPushButton>(menu(), "size_S")->width();
  for (QPushButton* b : find_row<QPushButton>(menu(), "size_"))
    EXPECT_NEAR(b->width(), w, 1) << b->text().toStdString();
  EXPECT_NEAR(find<QPushButton>(menu(), "level_easy")->width(),
              find<QPushButton>(menu(), "level_hard")->width(), 1);
  EXPECT_NEAR(find<QPushButton>(menu(), "rules_btn")->width(),
              find<QPushButton>(menu(), "mute_btn")->width(), 1);
  EXPECT_LT(find<QPushButton>(menu(), "fog_btn")->y(),
            find<QPushButton>(menu(), "symmetry_btn")->y());
  EXPECT_EQ(find<QWidget>(menu(), "code_row")->width(),
            find<QPushButton>(menu(), "fog_btn")->width());
  // The start button is pinned in the bar along the bottom, under the scrolling column, and as
  // wide as the column's rows.
  EXPECT_EQ(find<QPushButton>(menu(), "start_btn")->width(),
            find<QPushButton>(menu(), "fog_btn")->width());
  EXPECT_GT(find<QPushButton>(menu(), "start_btn")->mapTo(main.get(), QPoint()).y(),
            find<QWidget>(menu(), "code_row")->mapTo(main.get(), QPoint()).y());
  EXPECT_GE(find<QPushButton>(menu(), "start_btn")->height(), 60);

  main->resize(1107, 776);
  settle();
  EXPECT_EQ(find<QPushButton>(menu(), "fog_btn")->y(),
            find<QPushButton>(menu(), "symmetry_btn")->y());
  EXPECT_NEAR(find<QPushButton>(menu(), "fog_btn")->width(),
              find<QPushButton>(menu(), "symmetry_btn")->width(), 1);
  // The start button shares its row with the map code, half and half.
  EXPECT_EQ(find<QPushButton>(menu(), "start_btn")->width() + 8 +
                find<QWidget>(menu(), "code_row")->width(),
            menu().viewport()->width() - 2 * 213);
  EXPECT_NEAR(find<QPushButton>(menu(), "start_btn")->width(),
              find<QWidget>(menu(), "code_row")->width(), 1);
  EXPECT_EQ(find<QPushButton>(menu(), "start_btn")->y(), find<QWidget>(menu(), "code_row")->y());
}

struct WindowCase {
  QSize size;
  const char* file;
};

TEST_F(Menu, ScreenshotsAndNothingCutOrOverlapping) {
  const WindowCase cases[] = {
      {{412, 915}, "menu_phone_412x915.png"},
      {{1107, 776}, "menu_tablet_1107x776.png"},
      {{350, 776}, "menu_phone_350x776.png"},
      {{320, 640}, "menu_phone_320x640.png"},
  };
  ASSERT_TRUE(records::save_store(dir.path() + "/tarvel.cfg", {}));
  start();
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.file);
    main->resize(c.size);
    settle();
    EXPECT_TRUE(test_support::save_screenshot(*main, c.file));
    const QRect view = menu().viewport()->rect();
    std::vector<QRect> boxes;
    for (QWidget* w : find<QWidget>(menu(), "menu_margin")->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(&menu()) || (!qobject_cast<QPushButton*>(w) && !qobject_cast<QLabel*>(w)))
        continue;
      const QRect r(w->mapTo(menu().viewport(), QPoint(0, 0)), w->size());
      EXPECT_GE(r.left(), view.left()) << w->objectName().toStdString();
      EXPECT_LE(r.right(), view.right()) << w->objectName().toStdString();
      // Every caption has room: a button's text fits inside its border and padding, a one-line
      // label's inside the label.
      QString text;
      int room = w->width();
      if (auto* b = qobject_cast<QPushButton*>(w)) {
        text = b->text();
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = text;
        if (b->isChecked()) opt.state |= QStyle::State_On;
        room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
      }
      if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap()) text = l->text();
      EXPECT_LE(w->fontMetrics().horizontalAdvance(text), room) << text.toStdString();
      for (const QRect& other : boxes) EXPECT_FALSE(r.intersects(other)) << text.toStdString();
      boxes.push_back(r);
    }
  }
}

TEST_F(Menu, StartButtonStartsAMatch) {
  start();
  click(find<QPushButton>(menu(), "start_btn"));
  EXPECT_EQ(main->phase(), Phase::play);
  EXPECT_TRUE(menu().isHidden());
  EXPECT_FALSE(main->game().isHidden());
  ASSERT_TRUE(main->flow().has_match());
  EXPECT_EQ(main->flow().view().state->setup.size, Size::S);
  EXPECT_TRUE(main->screen_awake().on());
}

}  // namespace

namespace {

TEST_F(Menu, AssistiveTechnologyReadsEveryControlsText) {
  start();
  int checked = 0;
  for (QWidget* w : main->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(main.get())) continue;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(a, nullptr);
    if (auto* b = qobject_cast<QPushButton*>(w)) {
      EXPECT_EQ(a->text(QAccessible::Name), b->text());
      ++checked;
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      EXPECT_EQ(a->text(QAccessible::Name), l->text());
      ++checked;
    }
  }
  EXPECT_GE(checked, 25);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(main.get())->text(QAccessible::Name), "Тарвель");
  click(find<QPushButton>(menu(), "rules_btn"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&main->modal())->text(QAccessible::Name),
            "Диалог");
}

}  // namespace

namespace {

// One way a player's choice reaches a menu button.
struct ChoicePath {
  const char* what;
  std::function<void(MainFixture&, QPushButton*)> press;
};

void toggle_for_a_screen_reader(MainFixture&, QPushButton* b) {
  // What AT-SPI's "Toggle" (and every platform's equivalent) does: the accessible action of a
  // checkable button, which toggles its state and never emits `clicked`.
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
  ASSERT_NE(a, nullptr);
  QAccessibleActionInterface* actions = a->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  actions->doAction(QAccessibleActionInterface::toggleAction());
}

const ChoicePath CHOICE_PATHS[] = {
    {"mouse", [](MainFixture&, QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }},
    {"keyboard",
     [](MainFixture&, QPushButton* b) {
       b->setFocus(Qt::TabFocusReason);
       QTest::keyClick(b, Qt::Key_Space);
     }},
    {"touch",
     [](MainFixture&, QPushButton* b) {
       // A finger lands on the window (the platform knows no child widgets), a button takes no
       // touch, and Qt makes a mouse press of it.
       static QPointingDevice* finger = QTest::createTouchDevice();
       QWidget* window = b->window();
       const QPoint centre = b->mapTo(window, b->rect().center());
       QTest::touchEvent(window, finger).press(0, centre);
       QTest::touchEvent(window, finger).release(0, centre);
     }},
    {"assistive technology", toggle_for_a_screen_reader},
};

TEST_F(Menu, EveryWayOfPressingAChoiceChoosesItAndSavesIt) {
  ASSERT_TRUE(records::save_store(dir.path() + "/tarvel.cfg", {}));
  for (const ChoicePath& path : CHOICE_PATHS) {
    SCOPED_TRACE(path.what);
    start({1107, 776});  // offers "L" until a size is picked
    ui::Menu& m = menu();
    QSet<QPushButton*> pressed;
    auto press = [&](QPushButton* b) {
      pressed.insert(b);
      ASSERT_TRUE(b->isVisible());
      // Scrolled into view, as a player (or the screen reader's focus) would have it.
      m.ensureWidgetVisible(b);
      settle();
      path.press(*this, b);
      settle();
    };
    struct Row {
      const char* what;
      QMap<QString, QPushButton*> buttons;
      std::function<QString(const records::Config&)> value;
    };
    Row rows[] = {
        {"size", find_row<QPushButton>(m, "size_"),
         [](const records::Config& c) { return c.size; }},
        {"level", find_row<QPushButton>(m, "level_"),
         [](const records::Config& c) { return c.level; }},
        {"character", find_row<QPushButton>(m, "diff_"),
         [](const records::Config& c) { return c.difficulty; }},
    };
    for (Row& row : rows) {
      // Each key in turn, then the one already chosen once more: it stays chosen.
      QStringList keys = row.buttons.keys();
      keys << keys.back();
      for (const QString& key : keys) {
        SCOPED_TRACE(testing::Message() << row.what << " " << key.toStdString());
        press(row.buttons[key]);
        EXPECT_EQ(row.value(main->config), key);
        EXPECT_EQ(row.value(saved().config), key);
        for (auto it = row.buttons.cbegin(); it != row.buttons.cend(); ++it)
          EXPECT_EQ(it.value()->isChecked(), it.key() == key) << it.key().toStdString();
      }
    }
    EXPECT_TRUE(saved().config.size_touched);

    struct Switch {
      const char* what;
      QPushButton* button;
      bool records::Config::*flag;
    };
    for (const Switch& s :
         {Switch{"fog", find<QPushButton>(m, "fog_btn"), &records::Config::fog},
          Switch{"symmetry", find<QPushButton>(m, "symmetry_btn"), &records::Config::symmetry},
          Switch{"fast opponents", find<QPushButton>(m, "fast_btn"), &records::Config::fast_bots},
          Switch{"owner marks", find<QPushButton>(m, "marks_btn"),
                 &records::Config::owner_marks}}) {
      for (const bool want : {true, false}) {
        SCOPED_TRACE(testing::Message() << s.what << " " << want);
        press(s.button);
        EXPECT_EQ(main->config.*s.flag, want);
        EXPECT_EQ(saved().config.*s.flag, want);
        EXPECT_EQ(s.button->isChecked(), want);
      }
    }
    // Every checkable control of the menu went through this path.
    QSet<QPushButton*> checkable;
    for (QPushButton* b : m.findChildren<QPushButton*>())
      if (b->isCheckable()) checkable.insert(b);
    EXPECT_EQ(pressed, checkable);
  }
}

TEST_F(Menu, AScreenReadersToggleOfASizeStartsTheMatchOnThatSize) {
  start({1107, 776});
  ASSERT_TRUE(find<QPushButton>(menu(), "size_L")->isChecked());
  toggle_for_a_screen_reader(*this, find<QPushButton>(menu(), "size_S"));
  settle();
  EXPECT_TRUE(find<QPushButton>(menu(), "size_S")->isChecked());
  EXPECT_FALSE(find<QPushButton>(menu(), "size_L")->isChecked());
  // The symmetry toggle, disabled against two opponents, offers no action and keeps its look.
  click(find<QPushButton>(menu(), "bots_plus"));
  QAccessibleInterface* symmetry =
      QAccessible::queryAccessibleInterface(find<QPushButton>(menu(), "symmetry_btn"));
  EXPECT_TRUE(symmetry->actionInterface()->actionNames().isEmpty());
  find<QPushButton>(menu(), "symmetry_btn")
      ->toggle();  // however it arrives, the refused toggle is shown as refused
  settle();
  EXPECT_FALSE(find<QPushButton>(menu(), "symmetry_btn")->isChecked());
  EXPECT_FALSE(main->config.symmetry);
  click(find<QPushButton>(menu(), "start_btn"));
  ASSERT_TRUE(main->flow().has_match());
  EXPECT_EQ(main->flow().view().state->setup.size, Size::S);
}

}  // namespace
