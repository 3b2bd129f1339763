// A match keeps the rules it began under. The save and the proof of a match made by a build of
// the first rules, in which the player declined the full-board offer and played on, still
// resume and verify and end as they ended then; the same match under today's rules goes
// otherwise, and today's saves and proofs say which rules they hold.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "app/support/declining_human.h"
#include "records/match_save.h"
#include "rules/proof.h"
#include "rules/vocabulary.h"

namespace {

QByteArray fixture(const char* name) {
  QFile f(QStringLiteral(TARVEL_TEST_FIXTURES "/%1").arg(QLatin1String(name)));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return f.readAll();
}

void write_all(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QByteArray read_all(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A report as the game sends it: its proof, and what the proof must end in.
struct Report {
  Proof proof;
  std::int64_t seed = 0;
  bool won = false;
  int round = 0;
};

Report report_of(const QJsonObject& body) {
  const QJsonObject p = body["proof"].toObject();
  Report r;
  r.proof.format = p["format"].toInt();
  r.proof.engine = p["engine"].toString().toStdString();
  r.proof.setup.size = Vocabulary::parse<Size>(p["size"].toString().toStdString()).value();
  r.proof.setup.player_count = p["colours"].toInt();
  r.proof.setup.level = Vocabulary::parse<Level>(p["level"].toString().toStdString()).value();
  r.proof.setup.difficulty =
      Vocabulary::parse<Character>(p["character"].toString().toStdString()).value();
  r.proof.setup.fog = p["fog"].toBool();
  r.proof.setup.symmetry = p["symmetry"].toBool();
  r.proof.setup.first_turn = p["first"].toInt();
  r.proof.decisions = parse_decisions(p["decisions"].toString().toStdString()).value();
  r.seed = body["seed"].toString().toLongLong();
  r.won = body["result"].toString() == "win";
  r.round = body["match_id"].toString().split('-').value(1).toInt();
  return r;
}

Report old_report() {
  return report_of(QJsonDocument::fromJson(fixture("declined-full-board.report.json")).object());
}

bool declines(const std::vector<RecordedAction>& decisions) {
  for (const RecordedAction& a : decisions)
    if (a.kind == RecordedAction::Kind::act && a.action.kind == HumanAction::Kind::decline_stall)
      return true;
  return false;
}

// Plays recorded decisions through the flow, each once the computer has taken its steps.
void play_on(FlowRig& rig, const std::vector<RecordedAction>& decisions) {
  for (const RecordedAction& a : decisions) {
    for (int guard = 0; rig.flow.match()->steps() < a.step; ++guard) {
      ASSERT_LT(guard, 100000) << "the computer never reached step " << a.step;
      rig.sched.frame(0.05);
    }
    ASSERT_EQ(a.kind, RecordedAction::Kind::act);
    rig.flow.act(a.action);
  }
}

TEST(OlderRules, AProofOfTheFirstRulesVerifiesUnderThemAndUnderNoOther) {
  const Report old = old_report();
  ASSERT_EQ(old.proof.format, 1);
  ASSERT_TRUE(declines(old.proof.decisions));
  const struct {
    int format;
    ProofCheck::Verdict verdict;
  } cases[] = {
      {1, ProofCheck::Verdict::verified},
      // Under today's rules the declined offer comes back five rounds on, and the match the
      // proof tells cannot be played.
      {2, ProofCheck::Verdict::refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    Proof proof = old.proof;
    proof.format = c.format;
    const ProofCheck check = check_proof(proof, old.seed, old.won, old.round);
    EXPECT_EQ(check.verdict, c.verdict) << check.why;
  }
}

TEST(OlderRules, ASaveOfTheFirstRulesResumesUnderThemAndEndsAsItEnded) {
  const QByteArray old_save = fixture("declined-full-board.save");
  ASSERT_TRUE(old_save.startsWith("tarvel-match 1\n"));
  const Report old = old_report();
  QTemporaryDir dir;
  const QString path = dir.filePath(records::MATCH_SAVE_FILE);
  write_all(path, old_save);

  FlowRig rig;
  rig.flow.keep_saves(path);
  ASSERT_TRUE(rig.flow.resumable());
  rig.flow.resume_saved();
  ASSERT_EQ(rig.flow.record().revision, 1);
  const int resumed_round = rig.s().round;
  const std::optional<records::MatchSave> save = records::parse_match_save(old_save);
  ASSERT_TRUE(save);
  ASSERT_TRUE(declines(save->record.actions));
  EXPECT_EQ(rig.flow.match()->steps(), save->steps);

  // The match goes on as the first rules play it: later saves keep them.
  rig.flow.save_now();
  EXPECT_TRUE(read_all(path).startsWith("tarvel-match 1\n"));

  std::vector<RecordedAction> rest;
  for (const RecordedAction& a : old.proof.decisions)
    if (a.step >= save->steps) rest.push_back(a);
  play_on(rig, rest);
  ASSERT_EQ(rig.flow.phase(), Phase::over);
  const MatchResult result = *rig.flow.match()->result();
  EXPECT_EQ(result.winner == rig.flow.match()->holder(), old.won);
  EXPECT_EQ(rig.s().round, old.round);
  EXPECT_GT(rig.s().round, resumed_round);
  // The whole match, save and continuation, is the one the old build reported.
  const std::optional<Proof> proof = proof_of(rig.flow.record());
  ASSERT_TRUE(proof);
  EXPECT_EQ(proof->format, 1);
  EXPECT_EQ(encode_decisions(proof->decisions), encode_decisions(old.proof.decisions));
}

TEST(OlderRules, TheSameSaveUnderTodaysRulesLandsElsewhereAndIsNotOffered) {
  QByteArray save = fixture("declined-full-board.save");
  save.replace("tarvel-match 1\n", "tarvel-match 2\n");
  QTemporaryDir dir;
  const QString path = dir.filePath(records::MATCH_SAVE_FILE);
  write_all(path, save);
  FlowRig rig;
  rig.flow.keep_saves(path);
  EXPECT_FALSE(rig.flow.resumable());
  EXPECT_EQ(read_all(path + ".damaged"), save);
}

// Today's rules on the same map: the declined offer comes back five rounds on. A save taken
// between the two offers says which rules it holds and continues to the same end, and the proof
// verifies under today's rules only.
TEST(TodaysRules, ADeclinedFullBoardsSaveAndProofHoldTheirRules) {
  const Report old = old_report();
  QTemporaryDir dir;
  const QString path = dir.filePath(records::MATCH_SAVE_FILE);

  FlowRig straight;
  straight.config.size = "S";
  straight.config.bots = 1;
  straight.config.difficulty = "firm";
  straight.config.level = "easy";
  straight.flow.keep_saves(path);
  straight.flow.act(HumanAction::start(old.seed));
  DecliningHuman human;
  QByteArray between;
  DecliningHuman human_then;
  for (int steps = 0; steps < 40000 && straight.flow.phase() != Phase::over; ++steps) {
    const MatchView v = straight.flow.view();
    if (between.isEmpty() && human.declined > 0 && v.phase == Phase::play && v.human_on_turn &&
        !v.stall_open && v.state->round == human.declined + 2) {
      straight.flow.save_now();
      between = read_all(path);
      human_then = human;
    }
    human.step(straight);
  }
  ASSERT_EQ(straight.flow.phase(), Phase::over);
  ASSERT_GT(human.declined, 0);
  EXPECT_EQ(human.offered, (std::vector<int>{human.declined, human.declined + 5}));
  EXPECT_FALSE(human.struck_nine);
  const int end_round = straight.s().round;
  EXPECT_EQ(end_round, human.declined + 5);
  const bool won = straight.flow.match()->result()->winner == straight.flow.match()->holder();

  ASSERT_TRUE(between.startsWith("tarvel-match 2\n"));
  ASSERT_TRUE(between.contains("\nn "));
  {
    FlowRig resumed;
    write_all(path, between);
    resumed.flow.keep_saves(path);
    ASSERT_TRUE(resumed.flow.resumable());
    resumed.flow.resume_saved();
    EXPECT_EQ(resumed.flow.record().revision, RULES_REVISION);
    for (int steps = 0; steps < 40000 && resumed.flow.phase() != Phase::over; ++steps)
      human_then.step(resumed);
    ASSERT_EQ(resumed.flow.phase(), Phase::over);
    EXPECT_EQ(resumed.s().round, end_round);
    EXPECT_EQ(resumed.flow.match()->result(), straight.flow.match()->result());
    EXPECT_EQ(resumed.flow.record(), straight.flow.record());
  }

  const std::optional<Proof> proof = proof_of(straight.flow.record());
  ASSERT_TRUE(proof);
  EXPECT_EQ(proof->format, PROOF_FORMAT);
  ASSERT_TRUE(declines(proof->decisions));
  const struct {
    int format;
    ProofCheck::Verdict verdict;
  } cases[] = {{2, ProofCheck::Verdict::verified}, {1, ProofCheck::Verdict::refused}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    Proof p = *proof;
    p.format = c.format;
    const ProofCheck check = check_proof(p, old.seed, won, end_round);
    EXPECT_EQ(check.verdict, c.verdict) << check.why;
  }
}

// Revisions this build does not know: a proof of one is refused, as is a save.
TEST(UnknownRules, AreRefusedByTheProofAndTheSaveReaders) {
  const Report old = old_report();
  const QByteArray save = fixture("declined-full-board.save");
  for (const char* format : {"0", "3", "-1", "-2147483648", "2147483648", "99999999999999999999"}) {
    SCOPED_TRACE(format);
    QByteArray text = save;
    text.replace("tarvel-match 1\n", QByteArray("tarvel-match ") + format + "\n");
    EXPECT_FALSE(records::parse_match_save(text));
  }
  for (int format : {0, 3, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
    SCOPED_TRACE(format);
    Proof proof = old.proof;
    proof.format = format;
    const ProofCheck check = check_proof(proof, old.seed, old.won, old.round);
    EXPECT_EQ(check.verdict, ProofCheck::Verdict::refused);
    EXPECT_EQ(check.why, "format");
  }
}

}  // namespace
