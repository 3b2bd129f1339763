// The saved match: a match killed or closed at any moment and continued from its save ends on
// the same board, journal and result as the same decisions played straight through; a save
// that is damaged, foreign or of an ended match is never offered.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>

#include "app/support/random_human.h"
#include "records/match_save.h"

namespace {

// Where a match ended, in everything the player could compare.
struct Ending {
  std::vector<Cell> cells;
  std::vector<JournalEvent> journal;
  std::optional<MatchResult> result;
  int round = 0;
  int steps = 0;
  QStringList log_lines;
};

Ending ending_of(const MatchFlow& flow) {
  const Match& m = *flow.match();
  return {m.state().cells, m.journal(), m.result(),
          m.state().round, m.steps(),   flow.view().log_lines};
}

void expect_same(const Ending& a, const Ending& b) {
  ASSERT_EQ(a.cells.size(), b.cells.size());
  for (std::size_t i = 0; i < a.cells.size(); ++i) {
    EXPECT_EQ(a.cells[i].owner, b.cells[i].owner) << "cell " << i;
    EXPECT_EQ(a.cells[i].dice, b.cells[i].dice) << "cell " << i;
  }
  EXPECT_EQ(a.journal, b.journal);
  EXPECT_EQ(a.result, b.result);
  EXPECT_EQ(a.round, b.round);
  EXPECT_EQ(a.steps, b.steps);
  EXPECT_EQ(a.log_lines, b.log_lines);
}

// What a continued match must show again when it was left with the person to move.
struct Standing {
  std::vector<std::pair<int, int>> cells;  // owner, dice
  std::vector<JournalEvent> journal;
  Phase phase = Phase::menu;
  int round = 0;
  int points = 0;
  std::vector<int> spent;
  int selection = -1;
  bool stall_open = false;
  QStringList log_lines;

  bool operator==(const Standing&) const = default;
};

Standing standing_of(const MatchFlow& flow) {
  const MatchView v = flow.view();
  std::vector<std::pair<int, int>> cells;
  for (const Cell& c : v.state->cells) cells.emplace_back(c.owner, c.dice);
  return {cells,       flow.match()->journal(),
          v.phase,     v.state->round,
          v.points,    v.spent,
          v.selection, v.stall_open,
          v.log_lines};
}

// The moments a kill fell on, by kind.
struct Moments {
  int strikes = 0;   // the person's strike half
  int spending = 0;  // spending, with points placed
  int computer = 0;  // a computer colour moving
  int offer = 0;     // the stall offer open
  int pause = 0;     // the pause dialog showing
  int stale = 0;     // killed without a last save: the save was up to SAVE_SECONDS old
  int exact = 0;     // the continued match compared with where it was left
};

// Plays a recorded match's decisions through a flow, each at its moment: time passes in frames
// until the computer has taken the steps the decision came after.
class Script {
 public:
  Script(const MatchRecord& record, const records::Config& config)
      : record_(record), config_(config) {}

  // A fresh game over the save folder, as a start after a kill: the save is read at once.
  std::unique_ptr<FlowRig> start_game(const QString& save_path) const {
    auto rig = std::make_unique<FlowRig>();
    rig->config = config_;
    rig->flow.keep_saves(save_path);
    return rig;
  }

  // Plays on from decision `next` until the match ends or `kill_at` ticks have passed (each
  // decision and each frame is a tick). Returns true when killed.
  // `kill_if`, when given, kills at the first tick it holds.
  bool play(FlowRig& rig, std::size_t& next, int& tick, int kill_at,
            const std::function<bool(const FlowRig&)>& kill_if = {}) const {
    const auto killed = [&] { return tick++ == kill_at || (kill_if && kill_if(rig)); };
    int guard = 0;
    while (next < record_.actions.size()) {
      const RecordedAction& a = record_.actions[next];
      while (rig.flow.match()->steps() < a.step) {
        if (killed()) return true;
        rig.sched.frame(0.05);
        if (++guard > 200000) {
          ADD_FAILURE() << "the computer never reached step " << a.step;
          return false;
        }
      }
      if (killed()) return true;
      apply(rig, a);
      ++next;
    }
    while (rig.flow.phase() != Phase::over) {
      if (killed()) return true;
      rig.sched.frame(0.05);
      if (++guard > 200000) {
        ADD_FAILURE() << "the match never ended";
        return false;
      }
    }
    return false;
  }

  const MatchRecord& record() const { return record_; }

 private:
  static void apply(FlowRig& rig, const RecordedAction& a) {
    switch (a.kind) {
      case RecordedAction::Kind::act:
        rig.flow.act(a.action);
        break;
      case RecordedAction::Kind::dialog_opened:
        rig.screens.open_pause();
        break;
      case RecordedAction::Kind::dialog_closed:
        rig.flow.close_modal();
        break;
    }
  }

  MatchRecord record_;
  records::Config config_;
};

void classify(const FlowRig& rig, Moments& m) {
  const MatchView v = rig.flow.view();
  if (v.dialog_shown && !v.stall_open)
    ++m.pause;
  else if (v.stall_open)
    ++m.offer;
  else if (v.phase == Phase::ai)
    ++m.computer;
  else if (v.phase == Phase::spend && !v.spent.empty())
    ++m.spending;
  else if (v.phase == Phase::play)
    ++m.strikes;
}

// Random people play whole matches; each match is then played again from its record and
// killed at moments drawn from a fixed seed, every second kill after a last save (a window
// closed, a phone sending the game to the background) and the others without one, and
// continued from the save by a new game each time.
TEST(Resume, KilledAnywhereEndsAsPlayedStraightThrough) {
  QTemporaryDir saves;
  const QString path = saves.filePath(records::MATCH_SAVE_FILE);
  std::mt19937 kills_rng(20261230);
  Moments moments;
  int matches = 0;
  int kills = 0;
  int offer_matches = 0;
  for (std::uint32_t person = 1; person <= 300 && offer_matches < 3; ++person) {
    SCOPED_TRACE(person);
    // The match as the person played it, straight through.
    FlowRig first;
    RandomHuman human(person);
    human.choose_config(first.config);
    first.next_random = std::uint32_t(human.rng());
    first.flow.act(HumanAction::start());
    for (int steps = 0;
         steps < 100000 && first.flow.phase() != Phase::over && first.flow.phase() != Phase::menu;
         ++steps)
      human.step(first);
    if (first.flow.phase() != Phase::over) continue;
    // A dozen matches, then only those with a stall offer, which few matches see.
    const bool offered = std::count(first.screens.titles.begin(), first.screens.titles.end(),
                                    QStringLiteral("Поле остановилось")) > 0;
    if (matches >= 12 && !offered) continue;
    offer_matches += offered;
    const Ending straight = ending_of(first.flow);
    const Script script(first.flow.record(), first.config);

    // The same decisions through the script, straight through, to count its ticks.
    int ticks = 0;
    {
      auto rig = script.start_game(path);
      rig->flow.act(HumanAction::start(script.record().setup.seed));
      std::size_t next = 0;
      ASSERT_FALSE(script.play(*rig, next, ticks, -1));
      expect_same(ending_of(rig->flow), straight);
      EXPECT_FALSE(QFileInfo::exists(path)) << "the save outlived the match";
    }
    ++matches;

    std::vector<int> at;
    for (int i = 0; i < 8; ++i)
      at.push_back(std::uniform_int_distribution<int>(0, ticks)(kills_rng));
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());

    auto rig = script.start_game(path);
    rig->flow.act(HumanAction::start(script.record().setup.seed));
    std::size_t next = 0;
    int tick = 0;
    bool ended = false;
    // Besides the drawn moments, once at the first stall offer of the match.
    bool offer_killed = false;
    const auto at_offer = [&](const FlowRig& r) {
      if (offer_killed || !r.flow.view().stall_open) return false;
      offer_killed = true;
      return true;
    };
    for (std::size_t k = 0; k <= at.size() && !ended; ++k) {
      const int kill_at = k < at.size() ? at[k] : -1;
      if (kill_at >= 0 && kill_at < tick) continue;
      if (!script.play(*rig, next, tick, kill_at, at_offer)) {
        ended = true;
        break;
      }
      ++kills;
      classify(*rig, moments);
      const bool closed = kills % 2 == 0;
      const MatchView v = rig->flow.view();
      const bool pause_shown = v.dialog_shown && !v.stall_open;
      const bool left_to_person =
          closed && !v.dialog_shown && (v.phase != Phase::ai || v.stall_open);
      Standing left;
      if (left_to_person) left = standing_of(rig->flow);
      if (closed)
        rig->flow.save_now();
      else
        ++moments.stale;
      rig.reset();  // killed: nothing more runs

      rig = script.start_game(path);
      ASSERT_TRUE(rig->flow.resumable()) << "kill " << kills;
      rig->flow.resume_saved();
      ASSERT_NE(rig->flow.phase(), Phase::menu);
      const std::vector<RecordedAction>& kept = rig->flow.record().actions;
      ASSERT_LE(kept.size(), script.record().actions.size());
      ASSERT_TRUE(std::equal(kept.begin(), kept.end(), script.record().actions.begin()))
          << "the continued match's decisions are not those played";
      if (closed) {
        // A pause that showed is closed on the way back.
        EXPECT_EQ(kept.size(), next + (pause_shown ? 1 : 0)) << "a last save lost a decision";
      }
      next = kept.size();
      if (left_to_person) {
        ++moments.exact;
        EXPECT_EQ(standing_of(rig->flow), left) << "kill " << kills;
      }
      // Continued without a sound or a banner of the decisions replayed (a computer turn that
      // goes on strikes anew).
      if (rig->flow.phase() != Phase::ai) {
        EXPECT_TRUE(rig->screens.cues.empty());
        EXPECT_EQ(rig->screens.banners_shown, 0);
      }
    }
    if (!ended) {
      ASSERT_FALSE(script.play(*rig, next, tick, -1));
    }
    expect_same(ending_of(rig->flow), straight);
    // The end removes the save once the result is on disk, and the next start offers nothing.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(script.start_game(path)->flow.resumable());
  }
  std::printf(
      "resume: %d matches, %d kills (strikes %d, spending %d, computer %d, offer %d, pause %d; "
      "without a last save %d; compared where left %d)\n",
      matches, kills, moments.strikes, moments.spending, moments.computer, moments.offer,
      moments.pause, moments.stale, moments.exact);
  EXPECT_GE(matches, 12);
  EXPECT_GT(moments.strikes, 0);
  EXPECT_GT(moments.spending, 0);
  EXPECT_GT(moments.computer, 0);
  EXPECT_GT(moments.pause, 0);
  EXPECT_GT(moments.offer, 0);
  EXPECT_GT(moments.exact, 0);
}

}  // namespace

namespace {

QByteArray read_all(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_all(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// A real save of a match a few decisions in, at the person's spending half.
QByteArray real_save(const QString& path) {
  FlowRig rig;
  rig.config.size = "S";
  rig.flow.keep_saves(path);
  rig.flow.act(HumanAction::start(12345));
  const MatchState& s = *rig.flow.view().state;
  const std::vector<AttackOption> options = Sim::list_attacks(s, s.turn);
  if (!options.empty()) {
    rig.flow.act(HumanAction::tap(options[0].from));
    rig.flow.act(HumanAction::tap(options[0].to));
  }
  rig.flow.act(HumanAction::request_end());
  rig.flow.save_now();
  return read_all(path);
}

// Files in the save's place that a start must neither offer nor choke on. A damaged or foreign
// one is set aside as the other damaged files are; one whose match had ended is removed.
TEST(Resume, HostileSavesAreNeverOffered) {
  QTemporaryDir dir;
  const QString path = dir.filePath(records::MATCH_SAVE_FILE);
  const QByteArray good = real_save(path);
  ASSERT_TRUE(good.startsWith("tarvel-match 2\nsetup S "));
  {
    FlowRig rig;
    rig.flow.keep_saves(path);
    ASSERT_TRUE(rig.flow.resumable()) << "the real save itself must resume";
  }
  auto replaced = [&](const char* from, const char* to) {
    QByteArray b = good;
    return b.replace(from, to);
  };
  const qsizetype at = good.indexOf("\nat ") + 4;
  const QByteArray steps_beyond = good.left(at) + "999" + good.mid(good.indexOf(' ', at));
  QByteArray other_engine = good;
  const qsizetype digest = good.indexOf(' ', at) + 1;
  other_engine[digest] = other_engine[digest] == '0' ? '1' : '0';

  enum class Then { set_aside, removed };
  struct Case {
    const char* what;
    QByteArray bytes;
    Then then;
  };
  const std::vector<Case> cases = {
      {"empty", "", Then::set_aside},
      {"binary noise", QByteArray("\x00\xff\x13tarvel\x00", 10), Then::set_aside},
      {"cut in half", good.left(good.size() / 2), Then::set_aside},
      {"cut before the last line", good.left(good.size() - 4), Then::set_aside},
      {"more after the end", good + "t 0 1\n", Then::set_aside},
      {"another format", replaced("tarvel-match 2", "tarvel-match 3"), Then::set_aside},
      {"no format", replaced("tarvel-match 2", "tarvel-match 0"), Then::set_aside},
      {"a negative format", replaced("tarvel-match 2", "tarvel-match -2"), Then::set_aside},
      {"a huge format", replaced("tarvel-match 2", "tarvel-match 18446744073709551618"),
       Then::set_aside},
      {"another file", replaced("tarvel-match", "tarvel-match-x"), Then::set_aside},
      {"another engine", other_engine, Then::set_aside},
      {"seed above 32 bits", replaced(" 12345\n", " 4294967296\n"), Then::set_aside},
      {"negative seed", replaced(" 12345\n", " -1\n"), Then::set_aside},
      {"unknown size", replaced("setup S ", "setup Q "), Then::set_aside},
      {"symmetry with three opponents",
       replaced("setup S 2 1 firm easy 0 0", "setup S 4 1 firm easy 0 1"), Then::set_aside},
      {"a tap beyond the map", replaced("\nend\n", "\nt 0 9999\nend\n"), Then::set_aside},
      {"an unknown decision", replaced("\nend\n", "\nz 0\nend\n"), Then::set_aside},
      {"a moment beyond the save's", replaced("\nend\n", "\ne 99999\nend\n"), Then::set_aside},
      {"steps the match never reaches", steps_beyond, Then::set_aside},
      // The end of the spending half, which the match did not have: it lands elsewhere.
      {"a decision the match never had", replaced("\nend\n", "\ne 0\nend\n"), Then::set_aside},
      {"an ended match", replaced("\nend\n", "\ns 0\nend\n"), Then::removed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    write_all(path, c.bytes);
    FlowRig rig;
    rig.flow.keep_saves(path);
    EXPECT_FALSE(rig.flow.resumable());
    rig.flow.resume_saved();  // does nothing
    EXPECT_EQ(rig.flow.phase(), Phase::menu);
    EXPECT_FALSE(QFileInfo::exists(path));
    if (c.then == Then::set_aside) {
      EXPECT_EQ(read_all(path + ".damaged"), c.bytes) << "the bytes are kept aside";
    } else {
      EXPECT_FALSE(QFileInfo::exists(path + ".damaged"));
    }
    // A new match saves afresh beside what was set aside.
    rig.flow.act(HumanAction::start(7));
    EXPECT_TRUE(QFileInfo::exists(path));
  }
}

// What removes the save: a new match, leaving through the menu, the match's end once the
// result is written; the window closing and the game going to the background write it.
TEST(Resume, NewMatchMenuAndEndRemoveTheSave) {
  QTemporaryDir dir;
  const QString path = dir.filePath(records::MATCH_SAVE_FILE);
  FlowRig rig;
  rig.config.size = "S";
  rig.flow.keep_saves(path);
  rig.flow.act(HumanAction::start(99));
  ASSERT_TRUE(QFileInfo::exists(path)) << "the first turn's start is saved at once";
  const QByteArray at_start = read_all(path);
  rig.flow.act(HumanAction::request_end());
  EXPECT_EQ(read_all(path), at_start) << "a decision waits for the next write";
  rig.sched.advance(MatchFlow::SAVE_SECONDS - 0.02);
  EXPECT_EQ(read_all(path), at_start);
  rig.sched.advance(0.04);
  EXPECT_NE(read_all(path), at_start) << "written within a quarter second";

  rig.flow.to_menu();  // "В меню"
  EXPECT_FALSE(QFileInfo::exists(path));
  rig.sched.advance(1.0);
  EXPECT_FALSE(QFileInfo::exists(path)) << "nothing pending writes it again";

  rig.flow.act(HumanAction::start(99));
  ASSERT_TRUE(QFileInfo::exists(path));
  rig.screens.open_pause();
  rig.flow.match_act(DialogAct::surrender);
  EXPECT_EQ(rig.flow.phase(), Phase::over);
  EXPECT_TRUE(QFileInfo::exists(rig.hall_path()));
  EXPECT_FALSE(QFileInfo::exists(path)) << "the end, after the result is on disk";
  rig.flow.save_now();
  EXPECT_FALSE(QFileInfo::exists(path)) << "an ended match is not saved";
}

}  // namespace
