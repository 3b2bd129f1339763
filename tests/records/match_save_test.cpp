// The saved match's text: every decision survives the round trip, and the text is the one the
// README documents.
#include "records/match_save.h"

#include <gtest/gtest.h>

namespace {

TEST(MatchSave, EveryDecisionSurvivesTheRoundTrip) {
  records::MatchSave save;
  save.record.setup = {Size::XL, 2, 1, Character::master, Level::hard, true, true, 4294967295, 0};
  using K = RecordedAction::Kind;
  save.record.actions = {
      {K::act, HumanAction::tap(-1), 0},
      {K::act, HumanAction::tap(17), 0},
      {K::act, HumanAction::hold(3), 0},
      {K::act, HumanAction::undo(), 0},
      {K::act, HumanAction::auto_spend(), 0},
      {K::act, HumanAction::request_end(), 0},
      {K::dialog_opened, {}, 5},
      {K::dialog_closed, {}, 5},
      {K::act, HumanAction::decline_stall(), 9},
      {K::act, HumanAction::accept_stall(), 9},
      {K::act, HumanAction::surrender(), 12},
  };
  save.steps = 12;
  save.digest = 0x0123456789abcdefull;
  const QByteArray text = records::format_match_save(save);
  EXPECT_EQ(text,
            "tarvel-match 2\nsetup XL 2 1 master hard 1 1 4294967295\nat 12 0123456789abcdef\n"
            "t 0 -1\nt 0 17\nh 0 3\nu 0\na 0\ne 0\no 5\nc 5\nn 9\ny 9\ns 12\nend\n");
  const std::optional<records::MatchSave> back = records::parse_match_save(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->record, save.record);
  EXPECT_EQ(back->steps, save.steps);
  EXPECT_EQ(back->digest, save.digest);
}

// A match resumed from an older build's save goes on under the rules it began with, and its
// later saves say so.
TEST(MatchSave, TheFormatLineCarriesTheRulesOfTheMatch) {
  const struct {
    int revision;
    const char* head;
  } cases[] = {{1, "tarvel-match 1\n"}, {2, "tarvel-match 2\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.revision);
    records::MatchSave save;
    save.record.setup = {Size::S, 2, 1, Character::firm, Level::easy, false, false, 5, 0};
    save.record.revision = c.revision;
    save.record.actions = {{RecordedAction::Kind::act, HumanAction::decline_stall(), 3}};
    save.steps = 3;
    const QByteArray text = records::format_match_save(save);
    EXPECT_TRUE(text.startsWith(c.head)) << text.toStdString();
    const std::optional<records::MatchSave> back = records::parse_match_save(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->record.revision, c.revision);
    EXPECT_EQ(back->record, save.record);
  }
}

// The parser's own refusals (the game's answer to whole files is in the flow's tests).
TEST(MatchSave, RefusesWhatIsNotASave) {
  const QByteArray head = "tarvel-match 1\nsetup S 2 1 firm easy 0 0 5\nat 3 0000000000000000\n";
  const char* bad[] = {
      "t 4 1\n",         // after the save's own moment
      "t 2 1\nt 1 1\n",  // a moment that goes back
      "t 0\n",           // a tap without its cell
      "u 0 1\n",         // an undo with one
      "t 0 x\n",         // a cell that is no number
      "t +0 1\n",        // nor a moment
      "t  0 1\n",        // doubled blank
      "\n",              // an empty line
      "end\n",           // a second end
  };
  EXPECT_TRUE(records::parse_match_save(head + "end\n"));
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(records::parse_match_save(head + line + "end\n"));
  }
  for (const char* h :
       {"tarvel-match 1\nsetup S 2 2 firm easy 0 0 5\nat 0 0000000000000000\n",
        "tarvel-match 1\nsetup S 6 1 firm easy 0 0 5\nat 0 0000000000000000\n",
        "tarvel-match 1\nsetup S 2 1 calm easy 0 0 5\nat 0 0000000000000000\n",
        "tarvel-match 1\nsetup S 2 1 firm easy 2 0 5\nat 0 0000000000000000\n",
        "tarvel-match 1\nsetup S 2 1 firm easy 0 0 5\nat 0 000000000000000G\n",
        "tarvel-match 1\nsetup S 2 1 firm easy 0 0 5\nat -1 0000000000000000\n",
        "tarvel-match 1\nat 0 0000000000000000\nsetup S 2 1 firm easy 0 0 5\n",
        // Rules this build does not know, or no rules at all.
        "tarvel-match 0\nsetup S 2 1 firm easy 0 0 5\nat 0 0000000000000000\n",
        "tarvel-match 3\nsetup S 2 1 firm easy 0 0 5\nat 0 0000000000000000\n",
        "tarvel-match -1\nsetup S 2 1 firm easy 0 0 5\nat 0 0000000000000000\n",
        "tarvel-match -2147483648\nsetup S 2 1 firm easy 0 0 5\nat 0 0000000000000000\n",
        "tarvel-match 4294967298\nsetup S 2 1 firm easy 0 0 5\nat 0 0000000000000000\n",
        "tarvel-match 99999999999999999999999\nsetup S 2 1 firm easy 0 0 5\nat 0 "
        "0000000000000000\n",
        "tarvel-match +2\nsetup S 2 1 firm easy 0 0 5\nat 0 0000000000000000\n",
        "tarvel-match 2.0\nsetup S 2 1 firm easy 0 0 5\nat 0 0000000000000000\n",
        "tarvel-match\nsetup S 2 1 firm easy 0 0 5\nat 0 0000000000000000\n",
        "tarvel-match 2 2\nsetup S 2 1 firm easy 0 0 5\nat 0 0000000000000000\n"}) {
    SCOPED_TRACE(h);
    EXPECT_FALSE(records::parse_match_save(QByteArray(h) + "end\n"));
  }
}

}  // namespace
