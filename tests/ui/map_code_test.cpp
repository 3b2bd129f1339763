// A map by its code, on the real menu: the code typed into the real field, the real button or
// Enter, the map that starts and the line under the field; codes that name no map start nothing.
#include <QAccessible>
#include <QLineEdit>
#include <QScrollBar>
#include <array>

#include "main_fixture.h"
#include "rules/vocabulary.h"
#include "support/artifacts.h"
#include "support/find_widget.h"
#include "ui/theme.h"

using test_support::find;

namespace {

using ui_test::MainFixture;

class MapCode : public MainFixture {
 protected:
  void type_code(const QString& text) {
    QLineEdit* f = find<QLineEdit>(menu(), "code_field");
    f->setFocus();
    f->selectAll();
    QTest::keyClick(f, Qt::Key_Delete);
    // One key event a character, with its text, as a keyboard of any layout sends it.
    for (const QChar ch : text) {
      QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(f, &down);
      QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(f, &up);
    }
    settle();
  }
  // Each cell's place, owner and dice.
  std::vector<std::array<int, 5>> cells() const {
    std::vector<std::array<int, 5>> out;
    for (const Cell& c : main->flow().view().state->cells)
      out.push_back({c.id, c.q, c.r, c.owner, c.dice});
    return out;
  }
  // Enter where the player pressed it: in the field.
  void enter() {
    QTest::keyClick(find<QLineEdit>(menu(), "code_field"), Qt::Key_Return);
    settle();
  }
};

TEST_F(MapCode, ACodePlaysItsSeedWithTheCurrentSettings) {
  start();
  click(find<QPushButton>(menu(), "size_L"));
  click(find<QPushButton>(menu(), "bots_plus"));
  click(find<QPushButton>(menu(), "fog_btn"));
  struct Case {
    const char* what;
    const char* typed;
    bool by_enter;
  };
  for (const Case c : {Case{"by the button", "k3j9q", false}, Case{"upper case", "K3J9Q", false},
                       Case{"by Enter, with blanks", "  k3J9q ", true}}) {
    SCOPED_TRACE(c.what);
    main->flow().to_menu();
    type_code(c.typed);
    if (c.by_enter)
      enter();
    else
      click(find<QPushButton>(menu(), "code_btn"));
    ASSERT_EQ(main->phase(), Phase::play);
    const MatchState& s = *main->flow().view().state;
    EXPECT_EQ(s.setup.seed, 33757262);
    EXPECT_EQ(Vocabulary::key(s.setup.size), "L");
    EXPECT_EQ(s.players.size(), 3u);
    EXPECT_TRUE(s.setup.fog);
    // The journal names the map by the same code, as the player may pass it on.
    EXPECT_TRUE(main->flow().view().log_lines.back().startsWith("Карта k3j9q · "))
        << main->flow().view().log_lines.back().toStdString();
  }
  // The same map as the result dialog's "Та же карта" would give.
  const auto by_code = cells();
  main->flow().act(HumanAction::start(33757262));
  EXPECT_EQ(cells(), by_code);
}

TEST_F(MapCode, TheLineUnderTheFieldNamesWhatElseMakesTheMap) {
  start();
  click(find<QPushButton>(menu(), "size_M"));
  const auto note = [&] { return find<QLabel>(menu(), "code_note")->text(); };
  const QString tail = QString::fromUtf8(". Другие настройки\u00a0— другая карта.");
  EXPECT_EQ(note(), "Карта M · 1 соперник · без симметрии" + tail);
  click(find<QPushButton>(menu(), "symmetry_btn"));
  EXPECT_EQ(note(), "Карта M · 1 соперник · симметрия" + tail);
  click(find<QPushButton>(menu(), "size_XXL"));
  click(find<QPushButton>(menu(), "bots_plus"));
  // Symmetry is for a duel: with two opponents the map has none, and the line says so.
  EXPECT_EQ(note(), "Карта XXL · 2 соперника · без симметрии" + tail);
  click(find<QPushButton>(menu(), "bots_plus"));
  click(find<QPushButton>(menu(), "bots_plus"));
  EXPECT_EQ(note(), "Карта XXL · 4 соперника · без симметрии" + tail);
  // What a start reads is what the line says.
  type_code("abc");
  click(find<QPushButton>(menu(), "code_btn"));
  EXPECT_EQ(Vocabulary::key(main->flow().view().state->setup.size), "XXL");
  EXPECT_EQ(main->flow().view().state->players.size(), 5u);
  EXPECT_FALSE(main->flow().view().state->setup.symmetry);

  records::Config c;
  for (const auto& [bots, words] : std::vector<std::pair<int, const char*>>{{1, "1 соперник"},
                                                                            {3, "3 соперника"},
                                                                            {5, "5 соперников"},
                                                                            {11, "11 соперников"},
                                                                            {21, "21 соперник"}}) {
    c.bots = bots;
    EXPECT_TRUE(ui::Menu::code_note(c).contains(QString::fromUtf8(words))) << bots;
  }
}

TEST_F(MapCode, ACodeThatNamesNoMapStartsNothingAndSaysWhy) {
  start();
  struct Case {
    const char* typed;
    const char* line;
  };
  const Case cases[] = {
      {"", "Введите код карты\u00a0— он стоит в первой строке журнала."},
      {"   ", "Введите код карты\u00a0— он стоит в первой строке журнала."},
      {"k3-j9", "В коде карты только латинские буквы и цифры."},
      {"карта", "В коде карты только латинские буквы и цифры."},
      {"1z141z4", "Такой карты нет: самый большой код\u00a0— 1z141z3."},
      {"zzzzzzzzzzzz", "Такой карты нет: самый большой код\u00a0— 1z141z3."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    type_code(QString::fromUtf8(c.typed));
    click(find<QPushButton>(menu(), "code_btn"));
    EXPECT_EQ(main->phase(), Phase::menu);
    EXPECT_FALSE(main->flow().has_match());
    EXPECT_TRUE(find<QLabel>(menu(), "code_error")->isVisible());
    EXPECT_EQ(find<QLabel>(menu(), "code_error")->text(), QString::fromUtf8(c.line));
    // Enter says the same.
    find<QLabel>(menu(), "code_error")->hide();
    enter();
    EXPECT_TRUE(find<QLabel>(menu(), "code_error")->isVisible());
    EXPECT_EQ(main->phase(), Phase::menu);
  }
  EXPECT_TRUE(test_support::save_screenshot(*main, "menu_map_code_error_phone.png"));
  // A change of the code takes the complaint away; a good code then plays.
  QTest::keyClick(find<QLineEdit>(menu(), "code_field"), Qt::Key_Backspace);
  EXPECT_FALSE(find<QLabel>(menu(), "code_error")->isVisible());
  type_code("1z141z3");
  click(find<QPushButton>(menu(), "code_btn"));
  EXPECT_EQ(main->phase(), Phase::play);
  EXPECT_EQ(main->flow().view().state->setup.seed, 4294967295LL);
  EXPECT_FALSE(find<QLabel>(menu(), "code_error")->isVisible());
}

TEST_F(MapCode, TheComplaintShowsWhereTheButtonWasPressedOnALowWindow) {
  // A player scrolls only until the button shows at the window's foot and presses it: the line
  // under it must come into sight, or the press seems to do nothing.
  struct Case {
    QSize size;
    bool by_enter;
  };
  const Case cases[] = {{{844, 390}, false},
                        {{915, 412}, false},
                        {{740, 360}, true},
                        {{320, 568}, false},
                        {{1107, 776}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
    start(c.size);
    ui::Menu& m = menu();
    m.verticalScrollBar()->setValue(0);
    m.ensureWidgetVisible(find<QPushButton>(m, "code_btn"), 0, 0);
    settle();
    ASSERT_TRUE(ui_test::wholly_shown(find<QPushButton>(m, "code_btn"), main.get()));
    if (c.by_enter) {
      type_code("k3-j9");
      enter();
    } else {
      click(find<QPushButton>(m, "code_btn"));
    }
    ASSERT_TRUE(find<QLabel>(m, "code_error")->isVisible());
    EXPECT_TRUE(ui_test::wholly_shown(find<QLabel>(m, "code_error"), main.get()));
    EXPECT_TRUE(ui_test::wholly_shown(find<QLineEdit>(m, "code_field"), main.get()));
    EXPECT_TRUE(test_support::save_screenshot(
        *main,
        QStringLiteral("menu_map_code_error_%1x%2.png").arg(c.size.width()).arg(c.size.height())));
  }
}

TEST_F(MapCode, AScreenReaderNamesTheFieldByItsPlaceholder) {
  start();
  QLineEdit* f = find<QLineEdit>(menu(), "code_field");
  EXPECT_EQ(f->placeholderText(), "Код карты");
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name), "Код карты");
  EXPECT_EQ(a->role(), QAccessible::EditableText);
  QAccessibleInterface* b =
      QAccessible::queryAccessibleInterface(find<QPushButton>(menu(), "code_btn"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->text(QAccessible::Name), "Сыграть карту");
  // Keys typed into the field stay there: F does not reach the window's shortcut.
  type_code("f");
  EXPECT_EQ(f->text(), "f");
  main->resize(1107, 776);
  settle();
  EXPECT_TRUE(test_support::save_screenshot(*main, "menu_map_code_tablet.png"));
}

}  // namespace
