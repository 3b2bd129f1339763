// "Быстрые соперники" on the real window: the switch is saved like the others and read back by
// the next start, and with it a computer turn runs through at once, with no banner and no sound,
// while the journal tells its strikes.
#include "main_fixture.h"
#include "support/find_widget.h"
#include "ui/game_screen.h"

using test_support::find;

namespace {

using ui_test::MainFixture;

class FastOpponents : public MainFixture {
 protected:
  // Computer strike lines of the journal ("Киноварь 5 взял 3: осталось 4", "... по ...").
  int computer_strikes() const {
    int n = 0;
    for (const QString& line : main->flow().view().log_lines)
      n += line.startsWith("Киноварь ") && line.contains(':');
    return n;
  }
};

TEST_F(FastOpponents, TheSwitchIsSavedAndEveryComputerTurnRunsThroughAtOnce) {
  start({1107, 776});
  ASSERT_FALSE(find<QPushButton>(menu(), "fast_btn")->isChecked());
  click(find<QPushButton>(menu(), "fast_btn"));
  EXPECT_TRUE(find<QPushButton>(menu(), "fast_btn")->isChecked());
  EXPECT_TRUE(main->config.fast_bots);
  EXPECT_TRUE(saved().config.fast_bots);
  start({1107, 776});
  EXPECT_TRUE(find<QPushButton>(menu(), "fast_btn")->isChecked());

  // The first fixed seed whose opening computer turn strikes.
  for (fresh = 1; fresh < 64; ++fresh) {
    start({1107, 776});
    start_new_match();
    ASSERT_EQ(main->phase(), Phase::play);
    press(Qt::Key_Return);  // to spending
    const std::size_t sounds = played.size();
    press(Qt::Key_Return);  // the turn ends; the computer's follows within the same press
    EXPECT_EQ(main->phase(), Phase::play);
    EXPECT_EQ(main->flow().view().state->turn, 0);
    EXPECT_EQ(main->flow().view().state->round, 2);
    if (computer_strikes() == 0) continue;
    EXPECT_TRUE(find<QFrame>(main->game_screen(), "banner")->isHidden());
    EXPECT_EQ(played.size(), sounds);
    return;
  }
  FAIL() << "no seed gave a computer turn that strikes";
}

}  // namespace
