// Files the game wrote before its values had types of their own: the settings, the history, the
// saved match, a proof with its report, and the unsent reports. Each is read through the real
// loader from a file in a temporary folder, must give the values it was written with, and, where
// the writer is deterministic, is written back byte for byte.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "app/match_flow.h"
#include "portal/wire.h"
#include "records/history.h"
#include "records/match_save.h"
#include "records/outbox.h"
#include "records/store.h"
#include "rules/proof.h"
#include "rules/vocabulary.h"

namespace {

// Reads a fixture as raw bytes, the yardstick for the byte comparisons below. A value-returning
// function cannot use ASSERT_TRUE, so a file that fails to open records a failure and yields an
// empty array.
QByteArray sample(const QString& name) {
  QFile f(QStringLiteral(TARVEL_TEST_FIXTURES "/") + name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
  return f.readAll();
}

// The sample as a file of its own in `dir`, where the loaders find it.
QString placed(const QTemporaryDir& dir, const QString& name, const QString& as) {
  const QString path = dir.filePath(as);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  // The file is closed when f goes out of scope at the return, which flushes the bytes before a
  // loader opens the path.
  f.write(sample(name));
  return path;
}

QByteArray read_back(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

// What a start-up makes of the settings: the next match's values.
MatchSetup next_match(const records::Config& c) {
  // Player count, fog and seed keep their defaults here, so the settings test compares bots and
  // fog with the config itself.
  MatchSetup s;
  s.size = Vocabulary::size_or_middle(c.size.toStdString());
  s.difficulty = Vocabulary::character_or_firm(c.difficulty.toStdString());
  s.level = Vocabulary::level_or_easy(c.level.toStdString());
  // The stored wish for symmetry counts only if the number of bots allows it; the duel sample,
  // with one bot, must come out symmetric.
  s.symmetry = c.symmetry && symmetry_allowed(c.bots);
  return s;
}

TEST(Samples, SettingsReadBackAndWriteTheSameBytes) {
  struct Case {
    const char* file;
    Size size;
    int bots;
    Character character;
    Level level;
    bool fog, symmetry;
    records::Stats stats;
    // Tells whether the file holds a window entry at all; its contents are covered by the byte
    // comparison alone.
    bool window;
    bool marks;
  };
  const Case cases[] = {
      {"samples/tarvel.cfg",
       Size::L,
       3,
       Character::master,
       Level::medium,
       true,
       false,
       {7, 5, 1, 2, 3, 1, 3, 2, 12},
       true,
       true},
      {"samples/duel.cfg",
       Size::XXL,
       1,
       Character::rash,
       Level::hard,
       false,
       true,
       {},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case gets its own folder, deleted at the end of the iteration, so no case can read what
    // another one wrote.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = placed(dir, c.file, QStringLiteral("tarvel.cfg"));
    const records::Store store = records::load_store(path);
    const MatchSetup next = next_match(store.config);
    EXPECT_EQ(next.size, c.size);
    EXPECT_EQ(store.config.bots, c.bots);
    EXPECT_EQ(next.difficulty, c.character);
    EXPECT_EQ(next.level, c.level);
    EXPECT_EQ(store.config.fog, c.fog);
    EXPECT_EQ(next.symmetry, c.symmetry);
    EXPECT_EQ(store.stats, c.stats);
    EXPECT_EQ(store.window.has_value(), c.window);
    EXPECT_EQ(store.config.owner_marks, c.marks);
    // Saving over the same path and comparing with the fixture also catches a field that the
    // loader drops or the writer formats differently, even if no line above checks it.
    ASSERT_TRUE(records::save_store(path, store));
    EXPECT_EQ(read_back(path), sample(c.file));
  }
}

TEST(Samples, HistoryReadsBackAndWritesTheSameBytes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = placed(dir, "samples/hall.json", QStringLiteral("hall.json"));
  const records::HallEntries entries = records::load_hall(path);
  struct Row {
    PlayerResult result;
    Level level;
    qint64 at;
    // The match's number in the history; 0 marks an entry without one.
    int n;
  };
  const Row rows[] = {{PlayerResult::win, Level::easy, 1767225600, 1},
                      {PlayerResult::loss, Level::medium, 1767229200, 2},
                      {PlayerResult::win, Level::hard, 1767232800, 3},
                      {PlayerResult::loss, Level::hard, 1767236400, 0}};
  // Must stop the test on a mismatch, since the loop indexes rows by the entry's position and
  // extra entries would read past the array.
  ASSERT_EQ(entries.size(), std::size(rows));
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const QJsonObject o = entries[i].toObject();
    const Row& r = rows[i];
    EXPECT_EQ(Vocabulary::parse<PlayerResult>(o["result"].toString().toStdString()), r.result);
    EXPECT_EQ(Vocabulary::parse<Level>(o["level"].toString().toStdString()), r.level);
    // The record the game makes of that match today is the one the file holds.
    const QString level = o["level"].toString();
    // Compares the whole object, so a key added to, removed from or renamed in hall_record fails
    // here although the two parses above still pass.
    EXPECT_EQ(records::hall_record(r.result == PlayerResult::win, level, r.at, r.n).to_json(), o);
  }
  records::Stats stats;
  // Starts the count from nothing, so that catch_up has to take in entries 1 to 3.
  stats.counted = 0;
  records::catch_up(stats, entries);
  // Two wins and one loss in total, then wins and losses by level: easy 1 and 0, medium 0 and 1,
  // hard 1 and 0. The fourth row is a hard loss numbered 0, so hard losses stay at 0 and the last
  // value is 3, not 4.
  EXPECT_EQ(stats, (records::Stats{2, 1, 1, 0, 0, 1, 1, 0, 3}));  // the unnumbered one waits
  ASSERT_TRUE(records::save_hall(path, entries));
  EXPECT_EQ(read_back(path), sample("samples/hall.json"));
}

TEST(Samples, SavedMatchesReadBackLandOnTheirDigestAndWriteTheSameBytes) {
  struct Case {
    const char* file;
    int revision;
    MatchSetup setup;
  };
  // The seed is the last value but one in each setup. The first, 3735928559, is above 2147483647,
  // so a reader that narrows seeds to a signed 32-bit int fails on it. The last case keeps a save
  // of revision 1 readable and writable beside those of revision 2.
  const Case cases[] = {
      {"samples/four.save",
       2,
       {Size::L, 4, 1, Character::master, Level::medium, true, false, 3735928559LL, 0}},
      {"samples/duel.save", 2, {Size::S, 2, 1, Character::rash, Level::hard, false, true, 77, 0}},
      {"declined-full-board.save",
       1,
       {Size::S, 2, 1, Character::firm, Level::easy, false, false, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = placed(dir, c.file, QString::fromLatin1(records::MATCH_SAVE_FILE));
    const records::SaveRead read = records::load_match_save(path);
    // Checked before read.save is used, so a file that did not load is reported as such and not as
    // a string of wrong values.
    ASSERT_EQ(read.is, records::SaveRead::Is::read);
    const records::MatchSave& save = read.save;
    EXPECT_EQ(save.record.setup, c.setup);
    EXPECT_EQ(save.record.revision, c.revision);
    // Played again by this engine, the decisions land where the save says they did.
    Match match(save.record.setup, MatchRules::of_revision(save.record.revision));
    // The match has to begin before decisions are replayed into it. Its rules come from the save's
    // own revision: the declined-full-board save lands elsewhere if played under revision 2.
    match.begin();
    Replay::play(match, save.record.actions, save.steps);
    // The step count tells a replay that stopped short from one that went the full length but
    // reached a different state, which the digest catches.
    EXPECT_EQ(match.steps(), save.steps);
    EXPECT_EQ(match_digest(match), save.digest);
    ASSERT_TRUE(records::write_match_save(path, save));
    EXPECT_EQ(read_back(path), sample(c.file));
  }
}

// The proof inside a report, read as the portal reads its fields.
Proof proof_in(const QJsonObject& body) {
  // The seed is not copied into the setup, which keeps its default of 1; check_proof takes the
  // seed as an argument of its own. An unknown word or malformed decisions make value() throw and
  // fail the test, while a missing format reads as 0, which check_proof refuses.
  const QJsonObject p = body["proof"].toObject();
  Proof proof;
  proof.format = p["format"].toInt();
  proof.engine = p["engine"].toString().toStdString();
  proof.setup.size = Vocabulary::parse<Size>(p["size"].toString().toStdString()).value();
  proof.setup.player_count = p["colours"].toInt();
  proof.setup.level = Vocabulary::parse<Level>(p["level"].toString().toStdString()).value();
  proof.setup.difficulty =
      Vocabulary::parse<Character>(p["character"].toString().toStdString()).value();
  proof.setup.fog = p["fog"].toBool();
  proof.setup.symmetry = p["symmetry"].toBool();
  proof.setup.first_turn = p["first"].toInt();
  proof.decisions = parse_decisions(p["decisions"].toString().toStdString()).value();
  return proof;
}

TEST(Samples, AProofAndItsReportReadBackCheckAndWriteTheSameBytes) {
  const QByteArray text = sample("samples/surrender.proof");
  const std::optional<std::vector<RecordedAction>> decisions = parse_decisions(text.toStdString());
  // The next lines dereference the optional, so the test must end here if the text does not parse.
  ASSERT_TRUE(decisions);
  EXPECT_EQ(decisions->back().action.kind, HumanAction::Kind::surrender);
  EXPECT_EQ(QByteArray::fromStdString(encode_decisions(*decisions)), text);

  const QByteArray body = sample("samples/surrender.report.json");
  const QJsonObject report = QJsonDocument::fromJson(body).object();
  const Proof proof = proof_in(report);
  // The separate proof file and the one embedded in the report have to tell the same decisions.
  EXPECT_EQ(proof.decisions, *decisions);
  EXPECT_EQ(proof.setup,
            (MatchSetup{Size::XL, 3, 1, Character::firm, Level::easy, false, false, 1, 0}));
  EXPECT_TRUE(proof_setup_valid(proof.setup));
  // The arguments after the proof are the seed, whether the player won, and the round it ended in:
  // a surrender is a loss, here in round 7.
  EXPECT_EQ(check_proof(proof, 123456, false, 7).verdict, ProofCheck::Verdict::verified);
  // Built from the parsed proof and not from the file's text, so equal bytes show that parsing
  // lost nothing the report carries. Result, seed and round repeat those checked above: false,
  // 123456 and 7.
  const portal::MatchReport again{false, "2.2", 123456, 7, 98765, Size::XL, Level::easy, proof};
  EXPECT_EQ(portal::report_body(again), body);
}

TEST(Samples, UnsentReportsReadBackAndWriteTheSameBytes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path =
      placed(dir, "samples/outbox.json", QString::fromLatin1(records::OUTBOX_FILE));
  const records::Outbox box = records::load_outbox(path);
  // Guards the two indexed reads below.
  ASSERT_EQ(box.size(), 2u);
  // The outbox holds a report's body as text, and it must come out identical to the report file,
  // with no reformatting of the JSON.
  EXPECT_EQ(box[0].body, sample("samples/surrender.report.json"));
  EXPECT_EQ(box[1].portal, QStringLiteral("http://127.0.0.2:8787"));
  // The second waits with a report of a symmetric duel; the game would send it as it is, and
  // the proof in it still checks.
  const QJsonObject second = QJsonDocument::fromJson(box[1].body).object();
  const Proof proof = proof_in(second);
  // Here the first turn is 1, where the other setups in these tests have 0, so a reader that
  // ignores the field is caught.
  EXPECT_EQ(proof.setup,
            (MatchSetup{Size::S, 2, 1, Character::rash, Level::hard, false, true, 1, 1}));
  EXPECT_EQ(check_proof(proof, 77, false, 10).verdict, ProofCheck::Verdict::verified);
  EXPECT_EQ(portal::report_body({false, "2.2", 77, 10, 4321, Size::S, Level::hard, proof}),
            box[1].body);
  // The box is saved just as it was loaded, so a difference in bytes points to the outbox reader
  // or writer.
  ASSERT_TRUE(records::save_outbox(path, box));
  EXPECT_EQ(read_back(path), sample("samples/outbox.json"));
}

}  // namespace
