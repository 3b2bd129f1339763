// The keyboard table on the real window: real key events sent where the keys arrive, in every
// phase, with and without a dialog; repeats of a held key are ignored.
#include <QWheelEvent>

#include "main_fixture.h"
#include "support/find_widget.h"
#include "ui/board.h"
#include "ui/game_screen.h"

using test_support::find;

namespace {

using ui_test::MainFixture;

// Each value is a state the window can be in before a key arrives. The _pause values are the same
// phase with a dialog on top, so play and play_pause both report Phase::play.
enum class Setting { menu, menu_rules, play, play_pause, spend, spend_placed, ai, ai_pause, over };

// Feeds SCOPED_TRACE, so that a failed row of the table says which setting it began from. The
// switch has no default; the return after it only satisfies the signature.
const char* name(Setting s) {
  switch (s) {
    case Setting::menu:
      return "menu";
    case Setting::menu_rules:
      return "menu with the rules";
    case Setting::play:
      return "play";
    case Setting::play_pause:
      return "play with the pause dialog";
    case Setting::spend:
      return "spend";
    case Setting::spend_placed:
      return "spend with a point placed";
    case Setting::ai:
      return "computer turn";
    case Setting::ai_pause:
      return "computer turn with the pause dialog";
    case Setting::over:
      return "result dialog";
  }
  return "";
}

// Builds every setting by driving the real window: reach() picks a seed where one matters and
// reach_once() walks from the menu through the phases by keys and clicks. Tests then send the key
// under test and read main for the outcome.
class Keyboard : public MainFixture {
 protected:
  // The first own cell that has room for a point.
  int own_cell_with_room() {
    const MatchState& s = *main->flow().view().state;
    for (const Cell& c : s.cells) {
      if (c.owner == 0 && c.dice < Sim::MAX_DICE) return c.id;
    }
    // Reached when no cell of owner 0 has fewer than Sim::MAX_DICE dice.
    return -1;
  }

  // Entry point for the tests. It returns void because FAIL and the ASSERT macros can only be used
  // in functions that return nothing.
  void reach(Setting s) {
    if (s == Setting::ai || s == Setting::ai_pause) {
      // A computer colour that ends its turn at once hands the turn straight back; take the
      // first fixed seed whose opening computer turn strikes.
      for (fresh = 1; fresh < 64; ++fresh) {
        reach_once(s);
        // Holds for ai_pause as well, since the pause dialog leaves the phase at ai.
        if (main->phase() == Phase::ai) return;
      }
      FAIL() << "no seed gave a computer turn that strikes";
    }
    reach_once(s);
  }

  // Starts afresh on each call, so settings never build on each other. The path is menu, play,
  // spend, ai, and each setting leaves it at its own point.
  void reach_once(Setting s) {
    start();
    if (s == Setting::menu) return;
    if (s == Setting::menu_rules) {
      click(find<QPushButton>(menu(), "rules_btn"));
      return;
    }
    start_new_match();
    ASSERT_EQ(main->phase(), Phase::play);
    switch (s) {
      case Setting::play:
        return;
      case Setting::play_pause:
        press(Qt::Key_Escape);
        return;
      // Surrender is offered in the pause dialog, so Escape has to come first.
      case Setting::over:
        press(Qt::Key_Escape);
        click_modal("Сдаться");
        ASSERT_EQ(main->phase(), Phase::over);
        return;
      default:
        break;
    }
    press(Qt::Key_Return);
    ASSERT_EQ(main->phase(), Phase::spend);
    if (s == Setting::spend) return;
    if (s == Setting::spend_placed) {
      // The tap goes straight to the flow, not through a mouse event, because only the keyboard is
      // under test here.
      main->flow().act(HumanAction::tap(own_cell_with_room()));
      ASSERT_EQ(main->flow().view().spent.size(), 1u);
      return;
    }
    press(Qt::Key_Return);
    // The computer's turn may already be over. Escape would then open the dialog in the human's
    // turn; returning early lets reach() see the wrong phase and try the next seed.
    if (main->phase() != Phase::ai) return;
    if (s == Setting::ai_pause) press(Qt::Key_Escape);
  }
};

// Phase and dialog are checked separately because a dialog does not change the phase: Escape in
// play leaves Phase::play but shows a dialog.
struct KeyCase {
  Setting setting;
  int key;
  Phase phase_after;
  bool dialog_after;
  // Not read when dialog_after is false, hence the empty strings in those rows.
  const char* title_after;  // when a dialog shows
};

TEST_F(Keyboard, TheTableOfKeys) {
  const KeyCase cases[] = {
      // Esc
      {Setting::menu, Qt::Key_Escape, Phase::menu, false, ""},
      {Setting::menu_rules, Qt::Key_Escape, Phase::menu, false, ""},
      {Setting::play, Qt::Key_Escape, Phase::play, true, "Пауза"},
      {Setting::play_pause, Qt::Key_Escape, Phase::play, false, ""},
      {Setting::spend, Qt::Key_Escape, Phase::spend, true, "Пауза"},
      {Setting::ai, Qt::Key_Escape, Phase::ai, true, "Пауза"},
      {Setting::ai_pause, Qt::Key_Escape, Phase::ai, false, ""},
      {Setting::over, Qt::Key_Escape, Phase::menu, false, ""},
      // Enter: the main keyboard's only, and only in the human's turn; also under a dialog
      {Setting::menu, Qt::Key_Return, Phase::menu, false, ""},
      {Setting::play, Qt::Key_Return, Phase::spend, false, ""},
      {Setting::play, Qt::Key_Enter, Phase::play, false, ""},
      {Setting::play_pause, Qt::Key_Return, Phase::spend, true, "Пауза"},
      {Setting::ai, Qt::Key_Return, Phase::ai, false, ""},
      {Setting::over, Qt::Key_Return, Phase::over, true, "Поражение"},
      // Backspace outside "spend" and unbound keys
      {Setting::play, Qt::Key_Backspace, Phase::play, false, ""},
      {Setting::menu, Qt::Key_Backspace, Phase::menu, false, ""},
      {Setting::play, Qt::Key_Space, Phase::play, false, ""},
      {Setting::menu, Qt::Key_F, Phase::menu, false, ""},
      {Setting::play, Qt::Key_F, Phase::play, false, ""},
  };
  // Every row rebuilds its setting, so the order of rows does not matter. The checks are EXPECT,
  // so one wrong row does not hide the later ones.
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string(name(c.setting)) + ", key " + std::to_string(c.key));
    reach(c.setting);
    press(c.key);
    EXPECT_EQ(main->phase(), c.phase_after);
    EXPECT_EQ(modal_shown(), c.dialog_after);
    if (c.dialog_after) {
      EXPECT_EQ(modal_title(), QString::fromUtf8(c.title_after));
    }
  }
}

TEST_F(Keyboard, FFitsTheWholeMapAgainAfterAZoom) {
  struct FKey {
    const char* layout;
    int key;
    const char* text;
  };
  // The F key as Qt names it under a Latin layout and under a Cyrillic one («А»).
  const FKey keys[] = {{"latin", Qt::Key_F, "f"}, {"cyrillic", 0x0410, "а"}};
  for (const FKey& k : keys) {
    SCOPED_TRACE(k.layout);
    reach(Setting::play);
    Board& board = main->game_screen().board();
    // Fitting first gives the zoom and camera position that F must restore.
    board.fit();
    const double fitted = board.zoom();
    const QPointF centre = board.cam();
    const QPointF at(board.width() / 3.0, board.height() / 3.0);
    // A wheel delta of 240 is two notches of an ordinary mouse wheel, at 120 each.
    QWheelEvent wheel(at, board.mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&board, &wheel);
    // Without a real change of zoom, the checks after the key would pass even if F did nothing.
    ASSERT_TRUE(board.pinched());
    ASSERT_NE(board.zoom(), fitted);
    press(k.key, false, QString::fromUtf8(k.text));
    EXPECT_FALSE(board.pinched());
    EXPECT_DOUBLE_EQ(board.zoom(), fitted);
    EXPECT_EQ(board.cam(), centre);
  }
}

// The table shows only that the phase stays ai; this also checks that the turn is not being sped
// up.
TEST_F(Keyboard, EnterDuringAComputerTurnDoesNotHurryIt) {
  reach(Setting::ai);
  press(Qt::Key_Return);
  EXPECT_FALSE(main->flow().view().speeding);
}

TEST_F(Keyboard, BackspaceTakesBackTheLastPointOnlyWhileSpending) {
  reach(Setting::spend_placed);
  // Read after one point is placed, so taking it back must give left + 1: with 3 left, 4.
  const int left = main->flow().view().points;
  press(Qt::Key_Backspace);
  EXPECT_TRUE(main->flow().view().spent.empty());
  EXPECT_EQ(main->flow().view().points, left + 1);
  // Nothing more to take back: a second press changes nothing.
  press(Qt::Key_Backspace);
  EXPECT_EQ(main->flow().view().points, left + 1);
}

TEST_F(Keyboard, AHeldKeyActsOnce) {
  reach(Setting::play);
  press(Qt::Key_Return);
  ASSERT_EQ(main->phase(), Phase::spend);
  // If repeats counted, the first would already end the spend phase, as a fresh Return does.
  for (int i = 0; i < 5; ++i) press(Qt::Key_Return, /*repeat=*/true);
  EXPECT_EQ(main->phase(), Phase::spend);
  press(Qt::Key_Escape);
  ASSERT_TRUE(modal_shown());
  // A fresh Escape would close the dialog here, so its staying open shows that the repeat was
  // dropped.
  press(Qt::Key_Escape, /*repeat=*/true);
  EXPECT_TRUE(modal_shown());
}

TEST_F(Keyboard, KeysReachTheGameThroughAFocusedButton) {
  start();
  // "Правила" takes the focus when clicked; the Esc that follows still closes the dialog.
  QApplication::setActiveWindow(main.get());
  find<QPushButton>(menu(), "rules_btn")->setFocus(Qt::MouseFocusReason);
  click(find<QPushButton>(menu(), "rules_btn"));
  ASSERT_TRUE(modal_shown());
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  press(Qt::Key_Escape);
  EXPECT_FALSE(modal_shown());
}

TEST_F(Keyboard, SpaceDoesNotPressTheButtonBeneathADialog) {
  reach(Setting::play);
  QApplication::setActiveWindow(main.get());
  QPushButton* end = find<QPushButton>(main->game_screen(), "end_btn");
  // Space presses a focused QPushButton, so the button must hold the focus before the dialog opens
  // over it.
  end->setFocus(Qt::MouseFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), end);
  press(Qt::Key_Escape);
  ASSERT_TRUE(modal_shown());
  press(Qt::Key_Space, false, " ");
  EXPECT_EQ(main->phase(), Phase::play);
  EXPECT_TRUE(modal_shown());
}

TEST_F(Keyboard, EscapeDeclinesAStallOffer) {
  reach(Setting::play);
  offer_stall();
  // In plain play Escape opens the pause dialog. With an offer open it must close the offer and
  // stop there, so no dialog may remain.
  press(Qt::Key_Escape);
  EXPECT_FALSE(main->flow().view().stall_open);
  EXPECT_FALSE(modal_shown());
  EXPECT_EQ(main->phase(), Phase::play);
}

TEST_F(Keyboard, TheMenuDuringAComputerTurnStopsItAndReleasesTheScreen) {
  reach(Setting::ai_pause);
  ASSERT_TRUE(main->screen_awake().on());
  // A copy, not a reference, so that later changes to the state cannot alter what it is compared
  // with.
  const std::vector<Cell> before = main->flow().view().state->cells;
  click_modal("В меню");
  EXPECT_EQ(main->phase(), Phase::menu);
  EXPECT_FALSE(main->screen_awake().on());
  // Gives a computer turn that was still running time to strike or to change the phase.
  clock.advance(10.0);
  settle();
  EXPECT_EQ(main->phase(), Phase::menu);
  const std::vector<Cell>& after = main->flow().view().state->cells;
  // Must hold before the loop, which indexes both vectors by the size of after.
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].owner, before[i].owner);
    EXPECT_EQ(after[i].dice, before[i].dice);
  }
}

}  // namespace
