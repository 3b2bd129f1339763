// Matches played through the game's flow, reported with their proofs to the real tarvel-portal:
// what the game played verifies, and a report changed in any way that matters is refused with
// nothing stored.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cstdio>

#include "app/support/declining_human.h"
#include "app/support/random_human.h"
#include "portal/wire.h"
#include "portal_process.h"
#include "proofs.h"

namespace {

using portal_test::GameClient;
using portal_test::PortalProcess;
using portal_test::Reply;

struct Played {
  MatchRecord record;
  bool won = false;
  int round = 0;
  QJsonObject body;
  bool surrendered = false, stall_accepted = false, auto_spread = false;
};

// The report the game sends at the end of a match (Main builds it the same way).
QJsonObject report_of(const MatchFlow& flow, bool won, std::int64_t elapsed_ms) {
  const MatchState& st = *flow.view().state;
  const portal::MatchReport report{
      won,           "1.0",          std::uint32_t(st.setup.seed), st.round, elapsed_ms,
      st.setup.size, st.setup.level, proof_of(flow.record())};
  return QJsonDocument::fromJson(portal::report_body(report)).object();
}

bool has(const MatchRecord& r, HumanAction::Kind kind) {
  for (const RecordedAction& a : r.actions)
    if (a.kind == RecordedAction::Kind::act && a.action.kind == kind) return true;
  return false;
}

// A player who strikes only with more dice, spreads at random and takes a stall offer: on a
// small map against one computer it wins often, which the random person hardly ever does.
void play_keenly(FlowRig& rig) {
  for (int steps = 0; steps < 20000 && rig.flow.phase() != Phase::over; ++steps) {
    const MatchView v = rig.flow.view();
    if (v.stall_open) {
      rig.flow.match_act(DialogAct::stall_yes);
    } else if (v.phase == Phase::play && v.human_on_turn) {
      const MatchState& s = *v.state;
      bool struck = false;
      for (const AttackOption& o : Sim::list_attacks(s, s.turn)) {
        if (o.ad <= o.dd) continue;
        rig.flow.act(HumanAction::tap(o.from));
        rig.flow.act(HumanAction::tap(o.to));
        struck = true;
        break;
      }
      if (!struck) rig.flow.act(HumanAction::request_end());
    } else if (v.phase == Phase::spend && v.human_on_turn) {
      rig.flow.act(HumanAction::auto_spend());
      rig.flow.act(HumanAction::request_end());
    } else {
      rig.sched.advance(0.5, 0.05);
    }
  }
}

// Random people, and keen ones on small maps, play whole matches; the decided ones (no draw)
// are kept.
std::vector<Played> play_matches(int people) {
  std::vector<Played> out;
  for (int person = 1; person <= people; ++person) {
    FlowRig rig;
    RandomHuman human(std::uint32_t(person) * 7919u);
    human.choose_config(rig.config);
    const bool keen = person % 3 == 0;
    if (keen) {
      rig.config.size = "S";
      rig.config.bots = 1;
      rig.config.difficulty = "rash";
    }
    rig.next_random = std::uint32_t(human.rng());
    rig.flow.act(HumanAction::start());
    if (keen) {
      play_keenly(rig);
    } else {
      for (int steps = 0;
           steps < 100000 && rig.flow.phase() != Phase::over && rig.flow.phase() != Phase::menu;
           ++steps)
        human.step(rig);
    }
    if (rig.flow.phase() != Phase::over) continue;
    const MatchResult result = *rig.flow.match()->result();
    if (result.tied) continue;
    Played p;
    p.record = rig.flow.record();
    p.won = result.winner == rig.flow.match()->holder();
    p.round = rig.flow.view().state->round;
    p.body = report_of(rig.flow, p.won, 1000 + person);
    p.surrendered = has(p.record, HumanAction::Kind::surrender);
    p.stall_accepted =
        has(p.record, HumanAction::Kind::accept_stall) && result.how == MatchResult::How::stall;
    p.auto_spread = has(p.record, HumanAction::Kind::auto_spend);
    out.push_back(std::move(p));
  }
  return out;
}

class FlowProofs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = portal_test::make_temp_dir("flow-proofs");
    clock_ = std::make_unique<portal_test::TestClock>(dir_ / "clock");
    ASSERT_TRUE(server_.start({"--listen", "127.0.0.1:0", "--database",
                               "sqlite:" + (dir_ / "portal.db").string(), "--clock-file",
                               clock_->file().string(), "--no-limits", "--require-proof"}))
        << server_.errors();
    client_ = std::make_unique<GameClient>(server_.port());
    const Reply claimed = client_->post_json(
        "/api/players", QJsonObject{{"name", "Проба"}, {"client", "qt"}, {"version", "1.0"}});
    ASSERT_EQ(claimed.status, 201) << claimed.body;
    token_ = claimed.json->value("token").toString().toStdString();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Reply report(const QJsonObject& body) { return client_->post_json("/api/matches", body, token_); }
  int stored() {
    const Reply h = client_->get("/api/history?period=all", token_);
    return h.json ? int(h.json->value("matches").toArray().size()) : -1;
  }

  std::filesystem::path dir_;
  std::unique_ptr<portal_test::TestClock> clock_;
  PortalProcess server_;
  std::unique_ptr<GameClient> client_;
  std::string token_;
};

TEST_F(FlowProofs, WhatTheGamePlayedVerifiesWinsAndLosses) {
  const std::vector<Played> matches = play_matches(120);
  int wins = 0, losses = 0, surrenders = 0, stalls = 0, spreads = 0;
  std::size_t longest = 0;
  for (const Played& p : matches) {
    const Reply r = report(p.body);
    ASSERT_EQ(r.status, 200) << r.body << "\n" << QJsonDocument(p.body).toJson().toStdString();
    (p.won ? wins : losses)++;
    surrenders += p.surrendered;
    stalls += p.stall_accepted;
    spreads += p.auto_spread;
    longest = std::max<std::size_t>(
        longest, p.body["proof"].toObject()["decisions"].toString().toUtf8().size());
  }
  const Reply h = client_->get("/api/history?period=all", token_);
  ASSERT_TRUE(h.json);
  const QJsonArray rows = h.json->value("matches").toArray();
  ASSERT_EQ(int(rows.size()), int(matches.size()));
  for (const QJsonValue& row : rows) EXPECT_TRUE(row.toObject()["verified"].toBool());
  // Each win counts on the board as verified too, under its level.
  const Reply b = client_->get("/api/leaderboard?period=all");
  ASSERT_TRUE(b.json);
  const QJsonObject me = b.json->value("players").toArray()[0].toObject();
  int verified_wins = 0;
  for (const char* level : {"easy", "medium", "hard"}) {
    const int v = me[QStringLiteral("verified_wins_%1").arg(level)].toInt(-1);
    EXPECT_EQ(v, me[QStringLiteral("wins_%1").arg(level)].toInt(-2)) << level;
    verified_wins += v;
  }
  EXPECT_EQ(verified_wins, wins);
  std::printf(
      "flow proofs: %zu verified (%d wins, %d losses, %d surrenders, %d stalls accepted, "
      "%d with auto-spread), longest decisions %zu bytes\n",
      matches.size(), wins, losses, surrenders, stalls, spreads, longest);
  EXPECT_GT(wins, 0);
  EXPECT_GT(losses, 0);
  EXPECT_GT(surrenders, 0);
  EXPECT_GT(stalls, 0);
  EXPECT_GT(spreads, 0);
}

// One decision of `text` (space-separated) replaced by `with`.
QString with_token(const QString& text, int index, const QString& with) {
  QStringList tokens = text.split(' ');
  tokens[index] = with;
  return tokens.join(' ');
}

TEST_F(FlowProofs, ForgedReportsAreRefusedAndNothingIsStored) {
  // A won match with strikes in it is the one to forge from.
  const std::vector<Played> matches = play_matches(60);
  const Played* base = nullptr;
  for (const Played& p : matches)
    if (p.won && !p.surrendered && p.round > 2) base = &p;
  ASSERT_TRUE(base);
  const QJsonObject good = base->body;
  const QJsonObject proof = good["proof"].toObject();
  const QString decisions = proof["decisions"].toString();
  const QStringList tokens = decisions.split(' ');
  // A strike: a tap on an own cell, then on a neighbour of another colour.
  int strike = -1;
  for (int i = 0; i + 1 < tokens.size(); ++i)
    if (tokens[i].startsWith('t') && tokens[i + 1].startsWith('t') && tokens[i] != "t-1" &&
        tokens[i + 1] != "t-1")
      strike = i;
  ASSERT_GE(strike, 0);
  int first_tap = tokens.indexOf(QRegularExpression("t[0-9]+"));
  ASSERT_GE(first_tap, 0);

  auto with_proof = [&](const char* key, const QJsonValue& value) {
    QJsonObject body = good;
    QJsonObject p = proof;
    p[key] = value;
    body["proof"] = p;
    return body;
  };
  auto with_field = [&](QJsonObject body, const char* key, const QJsonValue& value) {
    body[key] = value;
    return body;
  };
  QStringList swapped = tokens;
  swapped.swapItemsAt(strike, strike + 1);
  const QStringList id = good["match_id"].toString().split('-');
  const QString later_round =
      QStringLiteral("%1-%2-%3").arg(id[0]).arg(id[1].toInt() + 1).arg(id[2]);
  const int colours = proof["colours"].toInt();
  const QString other_size = good["size"].toString() == "S" ? "M" : "S";
  const QString other_level = good["level"].toString() == "easy" ? "hard" : "easy";

  struct Forged {
    const char* what;
    QJsonObject body;
  };
  const std::vector<Forged> forged = {
      {"result flipped", with_field(good, "result", "loss")},
      {"round changed", with_field(good, "match_id", later_round)},
      {"one decision changed",
       with_proof("decisions", with_token(decisions, first_tap,
                                          "t" + QString::number(tokens[first_tap].mid(1).toInt() + 1)))},
      {"a strike from a cell that cannot strike", with_proof("decisions", swapped.join(' '))},
      {"decisions after the end", with_proof("decisions", decisions + " e")},
      {"size changed", with_field(with_proof("size", other_size), "size", other_size)},
      {"colours changed", with_proof("colours", colours == 2 ? 3 : colours - 1)},
      {"level changed", with_field(with_proof("level", other_level), "level", other_level)},
      {"size of the proof alone", with_proof("size", other_size)},
      {"truncated", with_proof("decisions", decisions.left(decisions.size() / 2))},
      {"garbage decisions", with_proof("decisions", "\xd0\xb0\xd0\xb1 ;; t")},
      {"garbage proof", with_field(good, "proof", "t1 t2 e")},
      {"no decisions", with_proof("decisions", "")},
      {"unknown format", with_proof("format", 3)},
      {"no format", with_proof("format", 0)},
      {"a negative format", with_proof("format", -1)},
      {"a huge format", with_proof("format", 1e300)},
      {"a format that is no number", with_proof("format", "2")},
      {"no proof at all", [&] {
         QJsonObject b = good;
         b.remove("proof");
         return b;
       }()},
  };
  for (const Forged& f : forged) {
    const Reply r = report(f.body);
    EXPECT_EQ(r.status, 422) << f.what << ": " << r.body;
    ASSERT_TRUE(r.json) << f.what;
    EXPECT_FALSE(r.json->value("error").toString().isEmpty()) << f.what;
  }
  EXPECT_EQ(stored(), 0);
  // The real one still goes through; another engine's proof, which this portal cannot check, is
  // refused as well, since it takes only what verifies.
  EXPECT_EQ(report(good).status, 200);
  QJsonObject foreign = with_proof("engine", "0123456789abcdef");
  foreign["match_id"] = later_round;
  EXPECT_EQ(report(foreign).status, 422);
  const Reply h = client_->get("/api/history?period=all", token_);
  ASSERT_TRUE(h.json);
  const QJsonArray rows = h.json->value("matches").toArray();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(rows[0].toObject()["verified"].toBool());
  const Reply b = client_->get("/api/leaderboard?period=week");
  ASSERT_TRUE(b.json);
  const QJsonObject me = b.json->value("players").toArray()[0].toObject();
  const QString level = good["level"].toString();
  EXPECT_EQ(me["wins_" + level].toInt(), 1);
  EXPECT_EQ(me["verified_wins_" + level].toInt(), 1);
}

// A report the first rules' build sent, with the full-board offer declined, and the same map
// played with today's: the portal plays each proof under the rules of its format, and neither
// under the other's.
TEST_F(FlowProofs, EachFormatIsPlayedUnderItsOwnRules) {
  QFile file(QStringLiteral(TARVEL_TEST_FIXTURES "/declined-full-board.report.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject old_body = QJsonDocument::fromJson(file.readAll()).object();
  ASSERT_EQ(old_body["proof"].toObject()["format"].toInt(), 1);

  FlowRig rig;
  rig.config.size = "S";
  rig.config.bots = 1;
  rig.config.difficulty = "firm";
  rig.config.level = "easy";
  rig.flow.act(HumanAction::start(old_body["seed"].toString().toLongLong()));
  DecliningHuman human;
  for (int steps = 0; steps < 40000 && rig.flow.phase() != Phase::over; ++steps) human.step(rig);
  ASSERT_EQ(rig.flow.phase(), Phase::over);
  ASSERT_EQ(human.offered.size(), 2u);  // declined, and offered again five rounds on
  const MatchResult result = *rig.flow.match()->result();
  ASSERT_FALSE(result.tied);
  const QJsonObject new_body =
      report_of(rig.flow, result.winner == rig.flow.match()->holder(), 7000);
  ASSERT_EQ(new_body["proof"].toObject()["format"].toInt(), 2);

  auto as_format = [](QJsonObject body, int format) {
    QJsonObject p = body["proof"].toObject();
    p["format"] = format;
    body["proof"] = p;
    return body;
  };
  const struct {
    const char* what;
    QJsonObject body;
    int status;
  } cases[] = {
      {"the first rules' proof as today's", as_format(old_body, 2), 422},
      {"today's proof as the first rules'", as_format(new_body, 1), 422},
      {"the first rules' proof", old_body, 200},
      {"today's proof", new_body, 200},
  };
  for (const auto& c : cases) {
    const Reply r = report(c.body);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
  }
  // The second is on the same map, so it is practice: listed only with all=1.
  const Reply h = client_->get("/api/history?period=all&all=1", token_);
  ASSERT_TRUE(h.json);
  const QJsonArray rows = h.json->value("matches").toArray();
  ASSERT_EQ(rows.size(), 2);
  for (const QJsonValue& row : rows) EXPECT_TRUE(row.toObject()["verified"].toBool());
}

TEST_F(FlowProofs, AProofBeyondTheCapIsTooLarge) {
  QJsonObject body{{"result", "win"}, {"version", "1.0"}, {"match_id", "5-3-100"}, {"seed", "5"},
                   {"size", "S"},     {"level", "easy"},  {"client", "qt"}};
  QJsonObject proof{
      {"format", 1},     {"engine", ENGINE_SIGNATURE}, {"size", "S"},  {"colours", 2},
      {"level", "easy"}, {"character", "firm"},        {"fog", false}, {"symmetry", false},
      {"first", 0}};
  proof["decisions"] = QString(int(portal::kProofCap) + 2, 'e');
  body["proof"] = proof;
  EXPECT_EQ(report(body).status, 413);
  EXPECT_EQ(stored(), 0);
}

}  // namespace
