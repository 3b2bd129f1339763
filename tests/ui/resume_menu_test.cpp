// The saved match through the real window: closing it mid-match and starting again offers
// "Продолжить партию" above "Начать партию", which opens the match where it was left, also on a
// window of another size; "В меню" gives the match up.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "records/match_save.h"
#include "support/find_widget.h"
#include "ui/main_fixture.h"

using test_support::find;

namespace ui_test {
namespace {

class ResumeMenu : public MainFixture {
 protected:
  QString save_path() const { return dir.filePath(records::MATCH_SAVE_FILE); }
};

TEST_F(ResumeMenu, ClosedMidSpendingResumesOnAnotherSize) {
  start({1100, 780});
  EXPECT_FALSE(find<QPushButton>(menu(), "resume_btn")->isVisible()) << "nothing to continue yet";
  click(find<QPushButton>(menu(), "start_btn"));
  MatchFlow& flow = main->flow();
  ASSERT_EQ(flow.phase(), Phase::play);
  const MatchState& s = *flow.view().state;
  const std::vector<AttackOption> options = Sim::list_attacks(s, s.turn);
  ASSERT_FALSE(options.empty());
  flow.act(HumanAction::tap(options[0].from));
  flow.act(HumanAction::tap(options[0].to));
  press(Qt::Key_Return);  // to spending
  ASSERT_EQ(flow.phase(), Phase::spend);
  int own = -1;
  for (const Cell& c : flow.view().state->cells)
    if (c.owner == flow.view().state->turn && c.dice < Sim::MAX_DICE) own = c.id;
  ASSERT_GE(own, 0);
  flow.act(HumanAction::tap(own));
  flow.act(HumanAction::tap(own));
  main->resize(412, 915);  // folded to a phone
  settle();
  const MatchView left = flow.view();
  const std::vector<Cell> cells = left.state->cells;
  const QStringList journal = left.log_lines;
  ASSERT_EQ(left.spent.size(), 2u);

  main->close();  // the window closes: the match is saved on the way
  ASSERT_TRUE(QFileInfo::exists(save_path()));
  start({412, 915});
  ASSERT_TRUE(find<QPushButton>(menu(), "resume_btn")->isVisible());
  EXPECT_EQ(find<QPushButton>(menu(), "resume_btn")->text(), "Продолжить партию");
  // The start button may share a row with the map code, so the two are compared on the screen.
  EXPECT_LT(find<QPushButton>(menu(), "resume_btn")->mapToGlobal(QPoint()).y(),
            find<QPushButton>(menu(), "start_btn")->mapToGlobal(QPoint()).y())
      << "above the new start";
  click(find<QPushButton>(menu(), "resume_btn"));
  ASSERT_TRUE(main->game().isVisible());
  const MatchView back = main->flow().view();
  EXPECT_EQ(back.phase, Phase::spend);
  EXPECT_EQ(back.points, left.points);
  EXPECT_EQ(back.spent, left.spent);
  EXPECT_EQ(back.log_lines, journal);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(back.state->cells[i].owner, cells[i].owner) << i;
    EXPECT_EQ(back.state->cells[i].dice, cells[i].dice) << i;
  }
  EXPECT_TRUE(played.empty()) << "the replay is silent";
  press(Qt::Key_Backspace);  // the undo list came back too
  EXPECT_EQ(main->flow().view().spent.size(), 1u);
  EXPECT_EQ(main->flow().view().state->cells[own].dice, cells[own].dice - 1);

  press(Qt::Key_Escape);
  click_modal("В меню");
  EXPECT_FALSE(QFileInfo::exists(save_path())) << "leaving through the menu gives it up";
  EXPECT_FALSE(find<QPushButton>(menu(), "resume_btn")->isVisible());
  start({412, 915});
  EXPECT_FALSE(find<QPushButton>(menu(), "resume_btn")->isVisible());
}

}  // namespace
}  // namespace ui_test
