// The dialog sheet on the real window: the rules and the pause dialog, every act of their
// buttons, the closing rule and the layer that keeps pointer input from what lies beneath.
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "main_fixture.h"
#include "support/artifacts.h"
#include "support/find_widget.h"
#include "ui/theme.h"
#include "ui/wrap_label.h"

using test_support::find;

namespace {

using ui_test::MainFixture;

// Compared whole with the pause dialog's first line. With an empty journal it is also the dialog's
// only line, so a change to the wording in the game has to be repeated here.
const QString PAUSE_LINE = "Партия на паузе. Сложите или разложите экран — поле дождётся.";

// Helpers for a match whose dialogs are reached as a player reaches them, by clicks and Escape. An
// ASSERT that fails inside a void helper ends that helper only, and the test that called it runs
// on.
class Dialogs : public MainFixture {
 protected:
  // A match on the phone-sized window, on its first turn.
  void start_match(QSize size = {412, 915}) {
    start(size);
    click(find<QPushButton>(menu(), "start_btn"));
    ASSERT_EQ(main->phase(), Phase::play);
  }
  // Goes through the Escape key and insists that the dialog appears. Tests in which the pause must
  // stay shut call main->open_pause() directly instead.
  void open_pause() {
    press(Qt::Key_Escape);
    ASSERT_TRUE(modal_shown());
    ASSERT_EQ(modal_title(), "Пауза");
  }
  // Captions in the order buttons() gives them, so comparing with a whole list checks the order
  // and the count as well as the words.
  QStringList captions() {
    QStringList out;
    for (QPushButton* b : main->modal().buttons()) out << b->text();
    return out;
  }
};

TEST_F(Dialogs, RulesFromTheMenuAndBackToTheMenu) {
  start();
  click(find<QPushButton>(menu(), "rules_btn"));
  ASSERT_TRUE(modal_shown());
  EXPECT_EQ(modal_title(), "Как играть");
  // The text is compared with its own source, so this alone would pass for any rules. The count of
  // 15 and the words in the eleventh line (index 10) below pin the content a little.
  EXPECT_EQ(main->modal().lines(), ui::Main::rules_lines());
  EXPECT_EQ(main->modal().lines().size(), 15);
  EXPECT_EQ(captions(), (QStringList{"Понятно", "Клавиши"}));
  EXPECT_TRUE(main->modal().lines()[10].contains("«Завершить ход»"));
  click_modal("Понятно");
  EXPECT_FALSE(modal_shown());
  EXPECT_EQ(main->phase(), Phase::menu);
  EXPECT_FALSE(menu().isHidden());
}

TEST_F(Dialogs, TheSheetTakesEveryPressMeantForWhatLiesBeneath) {
  start();
  click(find<QPushButton>(menu(), "rules_btn"));
  const QPoint on_start =
      find<QPushButton>(menu(), "start_btn")
          ->mapTo(main.get(), find<QPushButton>(menu(), "start_btn")->rect().center());
  // The click goes to the native window, so Qt picks the receiver by what lies on top at that
  // point. Sent straight to the start button, it would bypass the layer under test. The point is
  // therefore mapped into the window's coordinates first.
  QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, on_start);
  settle();
  EXPECT_EQ(main->phase(), Phase::menu);
  EXPECT_TRUE(modal_shown());
}

TEST_F(Dialogs, SheetLooksPrimaryButtonsAndSkipsEmptyLines) {
  start();
  // Of the three lines given, the empty one must be dropped and not leave a gap. The five acts
  // cover both looks: again, close and stall_yes are primary, same and stall_no are plain.
  main->open_modal("Заголовок", {"первая", "", "вторая"},
                   {{"Новая карта", DialogAct::again},
                    {"Та же карта", DialogAct::same},
                    {"Понятно", DialogAct::close},
                    {"Закончить", DialogAct::stall_yes},
                    {"Играть дальше", DialogAct::stall_no}});
  settle();
  EXPECT_EQ(main->modal().lines(), (QStringList{"первая", "вторая"}));
  const auto buttons = main->modal().buttons();
  ASSERT_EQ(buttons.size(), 5u);
  for (QPushButton* b : buttons) {
    const bool primary =
        b->text() == "Новая карта" || b->text() == "Понятно" || b->text() == "Закончить";
    // A primary button is told by having a style sheet of its own. Comparing the two booleans
    // checks both directions: a plain button that gained a style fails too.
    EXPECT_EQ(!b->styleSheet().isEmpty(), primary) << b->text().toStdString();
    EXPECT_EQ(b->minimumHeight(), 52);
  }
  // The title is one 28 px line (it breaks only where a narrow phone leaves it no room); the
  // lines wrap at 16 px.
  auto* title =
      find<QWidget>(main->modal(), "modal_content")->findChild<ui::WrapLabel*>("modal_title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(ui::font_px(title), 28);
  EXPECT_EQ(title->line_count(title->contentsRect().width()), 1);
  for (auto* l :
       find<QWidget>(main->modal(), "modal_content")->findChildren<ui::WrapLabel*>("modal_line"))
    EXPECT_EQ(ui::font_px(l), 16);
  // Opening another dialog destroys the old content at once ("Понятно" and "Клавиши" stay).
  main->show_rules();
  settle();
  // Counted twice on purpose: buttons() is the sheet's own list, findChildren walks the widget
  // tree. Any of the five old buttons still alive under the content would show up in the second
  // count only.
  EXPECT_EQ(main->modal().buttons().size(), 2u);
  EXPECT_EQ(find<QWidget>(main->modal(), "modal_content")->findChildren<QPushButton*>().size(), 2);
}

TEST_F(Dialogs, ANoteAddedToTheShowingDialogStandsBelowItsButtons) {
  start_match();
  open_pause();
  click_modal("Сдаться");
  ASSERT_EQ(main->phase(), Phase::over);
  const QStringList lines = main->modal().lines();
  main->modal().add_line("Рейтинг 1000 → 1016");
  settle();
  auto* note = find<QWidget>(main->modal(), "modal_content")->findChild<QLabel*>("modal_note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), "Рейтинг 1000 → 1016");
  EXPECT_EQ(ui::font_px(note), 18);
  EXPECT_EQ(dynamic_cast<ui::WrapLabel*>(note), nullptr);
  EXPECT_FALSE(note->wordWrap());
  const auto buttons = main->modal().buttons();
  ASSERT_EQ(buttons.size(), 4u);
  // Both values are in the parent's coordinates. QRect::bottom() is the last row inside the
  // rectangle: a button at y 100 with height 52 has its bottom at 151, and a note right under it
  // starts at 152.
  EXPECT_GE(note->y(), buttons.back()->geometry().bottom());
  // The dialog's own lines are untouched; the next dialog starts without the note.
  EXPECT_EQ(main->modal().lines(), lines);
  click_modal("Новая карта");
  open_pause();
  EXPECT_EQ(find<QWidget>(main->modal(), "modal_content")->findChild<QLabel*>("modal_note"),
            nullptr);
}

struct SheetSizeCase {
  QSize window;
  QSize sheet;
};

TEST_F(Dialogs, SheetSizeFollowsTheWindow) {
  // The rows agree with window width less 48 held between 260 and 460, and height less 70 held
  // between 220 and 640. So 320x480 gives 272x410, 1107 would give 1059 and stops at 460, and
  // 200x200 would give 152x130 and is raised to 260x220, wider than the window itself.
  const SheetSizeCase cases[] = {
      {{412, 915}, {364, 640}},
      {{320, 480}, {272, 410}},
      {{1107, 776}, {460, 640}},
      {{200, 200}, {260, 220}},
  };
  // One window goes through all the sizes and the test opens no dialog. The minimums must follow
  // each resize by themselves, downwards as well as upwards.
  start();
  for (const SheetSizeCase& c : cases) {
    SCOPED_TRACE(c.window.width());
    main->resize(c.window);
    settle();
    // The panel holds the sheet's height inside its margins: the text's scroll area and the
    // buttons under it share it.
    EXPECT_EQ(find<QScrollArea>(main->modal(), "modal_scroll")->minimumWidth(),
              c.sheet.width() - 8);
    EXPECT_EQ(find<QFrame>(main->modal(), "modal_panel")->minimumHeight(),
              c.sheet.height() + 2 * ui::PANEL_MARGIN_Y);
    EXPECT_GE(find<QFrame>(main->modal(), "modal_panel")->minimumWidth(), c.sheet.width());
    // For the 412 px window the sheet is 364 wide, the scroll area 356 and the content 340, which
    // leaves 16 px between the content and the scroll area's edge.
    EXPECT_EQ(find<QWidget>(main->modal(), "modal_content")->minimumWidth(), c.sheet.width() - 24);
  }
}

TEST_F(Dialogs, PauseShowsTheJournalsOpeningLine) {
  start_match();
  open_pause();
  const QStringList lines = main->modal().lines();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], PAUSE_LINE);
  EXPECT_EQ(lines[1], "Журнал:");
  // The journal keeps its newest line first. On the first turn it holds just the line that names
  // the map, so first() is that opening line.
  EXPECT_EQ(lines[2], main->flow().view().log_lines.first());
  EXPECT_TRUE(lines[2].startsWith("Карта "));
  EXPECT_EQ(captions(),
            (QStringList{"Продолжить", "Правила", "Выключить звук", "Сдаться", "В меню"}));
  EXPECT_FALSE(main->modal().buttons()[0]->styleSheet().isEmpty());  // "Продолжить" is primary
}

TEST_F(Dialogs, PauseShowsTheSixNewestJournalLines) {
  start_match();
  // A few whole rounds fill the journal past six lines.
  for (int round = 0; round < 6 && main->flow().view().log_lines.size() < 7; ++round) {
    // Two requests make one end of turn: the first moves on from the attacks to the points, the
    // second hands the turn over. The computers then get at most 400 frames of 0.1 s, 40 s on the
    // test's clock, and the check after the loop catches a match that is not back with the player.
    main->flow().act(HumanAction::request_end());
    main->flow().act(HumanAction::request_end());
    for (int i = 0; i < 400 && main->phase() == Phase::ai; ++i) clock.frame(0.1);
    settle();
  }
  ASSERT_EQ(main->phase(), Phase::play);
  const QStringList journal = main->flow().view().log_lines;
  ASSERT_GT(journal.size(), 6);
  open_pause();
  const QStringList lines = main->modal().lines();
  // Eight is the pause line, the heading and six journal lines. Older lines are cut from the
  // journal's end, so the map's opening line is no longer among them.
  ASSERT_EQ(lines.size(), 8);
  EXPECT_EQ(lines[1], "Журнал:");
  EXPECT_EQ(lines.mid(2), journal.mid(0, 6));
}

TEST_F(Dialogs, PauseWithAnEmptyJournalHasNoJournalHeading) {
  start_match();
  offer_stall();  // a prepared match begins with an empty journal
  click_modal("Играть дальше");
  ASSERT_TRUE(main->flow().view().log_lines.isEmpty());
  open_pause();
  EXPECT_EQ(main->modal().lines(), QStringList{PAUSE_LINE});
}

TEST_F(Dialogs, ContinueReturnsToTheMatch) {
  start_match();
  open_pause();
  click_modal("Продолжить");
  EXPECT_FALSE(modal_shown());
  EXPECT_EQ(main->phase(), Phase::play);
}

TEST_F(Dialogs, RulesFromThePauseCloseStraightBackToTheMatch) {
  start_match();
  open_pause();
  click_modal("Правила");
  EXPECT_EQ(modal_title(), "Как играть");
  // The rules replaced the pause dialog and did not stack on it, so closing them leads to the
  // match and not back to the pause.
  click_modal("Понятно");
  EXPECT_FALSE(modal_shown());
  EXPECT_EQ(main->phase(), Phase::play);
}

TEST_F(Dialogs, MuteInThePauseFlipsSavesAndReopensWithTheOtherCaption) {
  start_match();
  open_pause();
  click_modal("Выключить звук");
  EXPECT_TRUE(modal_shown());
  EXPECT_EQ(modal_title(), "Пауза");
  EXPECT_TRUE(captions().contains("Включить звук"));
  // One click has to reach three places beside the dialog: the saved settings, the sound player
  // and the menu's button, which is hidden behind the match at this moment.
  EXPECT_TRUE(saved().config.mute);
  EXPECT_TRUE(main->sfx().muted());
  EXPECT_EQ(find<QPushButton>(menu(), "mute_btn")->text(), "Звук выкл");
  click_modal("Включить звук");
  EXPECT_TRUE(captions().contains("Выключить звук"));
  EXPECT_FALSE(saved().config.mute);
  // The menu's button names the state, the pause dialog's the action.
  EXPECT_EQ(find<QPushButton>(menu(), "mute_btn")->text(), "Звук вкл");
}

TEST_F(Dialogs, ToMenuFromThePause) {
  start_match();
  ASSERT_TRUE(main->screen_awake().on());
  open_pause();
  click_modal("В меню");
  EXPECT_EQ(main->phase(), Phase::menu);
  EXPECT_FALSE(modal_shown());
  EXPECT_FALSE(menu().isHidden());
  EXPECT_TRUE(main->game().isHidden());
  EXPECT_FALSE(main->screen_awake().on());
}

TEST_F(Dialogs, SurrenderEndsInTheResultDialogWhichOnlyItsButtonsLeave) {
  start_match();
  open_pause();
  click_modal("Сдаться");
  EXPECT_EQ(main->phase(), Phase::over);
  ASSERT_TRUE(modal_shown());
  EXPECT_EQ(modal_title(), "Поражение");
  // value() gives an empty string for an index out of range, so a dialog with too few lines fails
  // the comparison instead of stopping the run.
  EXPECT_EQ(main->modal().lines().value(0), "Ваши клетки закончились.");
  EXPECT_EQ(main->modal().lines().value(2), "Лёгкая 0/1 · Средняя 0/0 · Сложная 0/0");
  EXPECT_EQ(captions(), (QStringList{"Новая карта", "Та же карта", "В меню", "Смотреть партию"}));
  EXPECT_EQ(saved().stats.easy_losses, 1);
  EXPECT_EQ(played.size(), 1u);  // the losing cue

  // An ordinary close is refused here. With the phase at over, closing the result would leave a
  // finished match on the screen without the buttons that lead on from it.
  main->close_modal();
  EXPECT_TRUE(modal_shown());
  EXPECT_EQ(modal_title(), "Поражение");
  // Keep-screen-awake stays on while the result shows.
  EXPECT_TRUE(main->screen_awake().on());
}

TEST_F(Dialogs, ResultButtonsStartANewOrTheSameMap) {
  start_match();
  const QString opening = main->flow().view().log_lines.first();
  open_pause();
  click_modal("Сдаться");
  click_modal("Та же карта");
  EXPECT_EQ(main->phase(), Phase::play);
  EXPECT_FALSE(modal_shown());
  // The list must hold that one line: the journal began afresh, and its opening line names the
  // same map as before.
  EXPECT_EQ(main->flow().view().log_lines, QStringList{opening});
  open_pause();
  click_modal("Сдаться");
  click_modal("Новая карта");
  EXPECT_EQ(main->phase(), Phase::play);
  EXPECT_FALSE(modal_shown());
}

TEST_F(Dialogs, PauseDoesNothingWithoutAMatchAndLeavesAFinishedOne) {
  start();
  main->open_pause();
  EXPECT_FALSE(modal_shown());
  click(find<QPushButton>(menu(), "start_btn"));
  open_pause();
  click_modal("В меню");
  // A match exists, but the menu shows: still nothing.
  main->open_pause();
  EXPECT_FALSE(modal_shown());
  click(find<QPushButton>(menu(), "start_btn"));
  open_pause();
  click_modal("Сдаться");
  // Called directly, because here no pause dialog may appear. With the match over, the call leaves
  // for the menu and takes the result dialog with it, which close_modal() alone does not do.
  main->open_pause();
  EXPECT_EQ(main->phase(), Phase::menu);
  EXPECT_FALSE(modal_shown());
}

TEST_F(Dialogs, AnyDialogReplacesTheStallOffer) {
  start_match();
  offer_stall();
  EXPECT_EQ(modal_title(), "Поле остановилось");
  main->show_rules();
  // The flow keeps its own flag for the offer. It has to fall together with the dialog, or the
  // match would still count the offer as open with no buttons left to answer it.
  EXPECT_FALSE(main->flow().view().stall_open);
  EXPECT_EQ(modal_title(), "Как играть");
}

TEST_F(Dialogs, UnknownActDoesNothing) {
  start_match();
  open_pause();
  // No button carries this value, so the act is handed over directly. It must not fall through to
  // closing the dialog or to leaving the match.
  main->modal_act(DialogAct(99));  // no act of the sheet
  EXPECT_TRUE(modal_shown());
  EXPECT_EQ(modal_title(), "Пауза");
  EXPECT_EQ(main->phase(), Phase::play);
}

TEST_F(Dialogs, Screenshots) {
  start();
  click(find<QPushButton>(menu(), "rules_btn"));
  EXPECT_TRUE(test_support::save_screenshot(*main, "rules_phone_412x915.png"));
  // On a phone the rules are taller than the sheet: they scroll, down to the button.
  QScrollBar* bar = find<QScrollArea>(main->modal(), "modal_scroll")->verticalScrollBar();
  // A maximum above zero means the content is taller than the visible area. At zero the second
  // picture would only repeat the first.
  EXPECT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  EXPECT_TRUE(test_support::save_screenshot(*main, "rules_phone_412x915_end.png"));
  main->resize(1107, 776);
  settle();
  EXPECT_TRUE(test_support::save_screenshot(*main, "rules_tablet_1107x776.png"));
  click_modal("Понятно");
  main->resize(412, 915);
  settle();
  click(find<QPushButton>(menu(), "start_btn"));
  // A round or two, so that the pause has journal lines to show.
  for (int round = 0; round < 2; ++round) {
    main->flow().act(HumanAction::request_end());
    main->flow().act(HumanAction::request_end());
    for (int i = 0; i < 400 && main->phase() == Phase::ai; ++i) clock.frame(0.1);
    settle();
  }
  open_pause();
  EXPECT_TRUE(test_support::save_screenshot(*main, "pause_phone_412x915.png"));
  // The window grows while the pause is open, so this picture shows the same dialog laid out
  // again, not one opened at the larger size.
  main->resize(1107, 776);
  settle();
  EXPECT_TRUE(test_support::save_screenshot(*main, "pause_tablet_1107x776.png"));
}

}  // namespace
