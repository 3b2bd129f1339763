// Following the computer's strikes on the real window: while a computer strike's banner shows,
// the board marks its two cells; the marks go with the banner. Screenshots of a computer turn on
// the largest map with four opponents, at a desktop's and a phone's size.
#include "main_fixture.h"
#include "support/artifacts.h"
#include "support/find_widget.h"
#include "ui/board.h"
#include "ui/game_screen.h"

using test_support::find;

namespace {

using ui_test::MainFixture;

class FollowStrikes : public MainFixture {
 protected:
  // XXL against four, from the menu's own buttons, until a computer strike's banner shows.
  bool reach_a_computer_strike(QSize size) {
    for (fresh = 1; fresh < 64; ++fresh) {
      start(size);
      click(find<QPushButton>(menu(), "size_XXL"));
      for (int i = 0; i < 3; ++i) click(find<QPushButton>(menu(), "bots_plus"));
      start_new_match();
      clock.flush();  // the whole map fitted into view, at the end of the frame
      press(Qt::Key_Return);
      press(Qt::Key_Return);
      if (main->phase() == Phase::ai && !find<QFrame>(main->game_screen(), "banner")->isHidden())
        return true;
    }
    return false;
  }
  Board& board() { return main->game_screen().board(); }
};

TEST_F(FollowStrikes, TheBoardMarksTheStrikeOnTheBannerAtDesktopAndPhoneSize) {
  struct Case {
    QSize window;
    const char* file;
  };
  for (const Case& c : {Case{{1280, 800}, "computer_strike_xxl_desktop_1280x800.png"},
                        Case{{412, 915}, "computer_strike_xxl_phone_412x915.png"}}) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(reach_a_computer_strike(c.window)) << "no seed gave a computer strike";
    const MatchView v = main->flow().view();
    ASSERT_EQ(v.state->players.size(), 5u);
    ASSERT_GE(v.striker, 1);
    EXPECT_EQ(v.state->turn, v.striker);
    EXPECT_EQ(board().marked_from(), v.struck_from);
    EXPECT_EQ(board().marked_to(), v.struck_to);
    EXPECT_EQ(v.state->cells[v.struck_from].owner, v.striker);
    EXPECT_TRUE(test_support::save_screenshot(*main, c.file));

    // The computer waits behind the pause dialog; the banner runs out, and the marks with it.
    press(Qt::Key_Escape);
    ASSERT_TRUE(modal_shown());
    clock.advance(1.0);
    EXPECT_TRUE(find<QFrame>(main->game_screen(), "banner")->isHidden());
    EXPECT_EQ(board().marked_from(), -1);
    EXPECT_EQ(board().marked_to(), -1);
  }
}

}  // namespace
