// The kept matches beside the history: what an entry holds and reads back as, the cap, the file
// written in the writer's queue, and a damaged file set aside without a crash.
#include "records/replays.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "records/record_files.h"
#include "rules/proof.h"

namespace {

// Tests how finished matches are kept, first as single JSON entries and then as a capped file on
// disk. Two builders give a small record and a state from the same seed, so an entry can be built
// and its landing digest worked out again independently. The entry tests read it back whole, from
// another engine and damaged. The fixture tests pass entries through RecordFiles and read the file
// again, which in the background mode needs the writer drained first.
MatchRecord a_record(std::int64_t seed) {
  MatchRecord r;
  r.setup.size = Size::S;
  r.setup.player_count = 3;
  r.setup.seed = seed;
  r.actions = {{RecordedAction::Kind::act, HumanAction::tap(3), 0},
               {RecordedAction::Kind::act, HumanAction::request_end(), 0},
               {RecordedAction::Kind::dialog_opened, {}, 7},
               {RecordedAction::Kind::dialog_closed, {}, 7}};
  return r;
}

// This is the starting state of the record's setup; the recorded actions are not played. The
// digest checks only need the same seed to give the same state each time.
MatchState an_end(std::int64_t seed) {
  return Sim::create(a_record(seed).setup);
}

TEST(Replays, AnEntryReadsBackAsTheRecordAndWhereItLanded) {
  const MatchRecord record = a_record(99);
  const QJsonObject entry = records::replay_entry(4, 1700000000, record, an_end(99), 12);
  EXPECT_EQ(entry.value("n").toInt(), 4);
  EXPECT_EQ(entry.value("engine").toString(), ENGINE_SIGNATURE);
  const records::ReplayRead read = records::read_replay(entry);
  ASSERT_EQ(read.is, records::ReplayRead::Is::read);
  EXPECT_EQ(read.save.record, record);
  EXPECT_EQ(read.save.steps, 12);
  EXPECT_EQ(read.save.digest, records::landing_digest(an_end(99), 12));
  // The landing moves with every cell, the turn, the round and the steps.
  MatchState moved = an_end(99);
  // The result differs from the old value whatever the count: 3 becomes 4, and 8 wraps to 1.
  moved.cells[0].dice = moved.cells[0].dice % 8 + 1;
  EXPECT_NE(records::landing_digest(moved, 12), read.save.digest);
  EXPECT_NE(records::landing_digest(an_end(99), 13), read.save.digest);
}

TEST(Replays, WhatAnEntryIs) {
  const QJsonObject good = records::replay_entry(1, 5, a_record(7), an_end(7), 9);
  QJsonObject other = good;
  other["engine"] = "0000000000000000";
  QJsonObject torn = good;
  torn["match"] = good["match"].toString().chopped(5);
  QJsonObject no_engine = good;
  no_engine.remove("engine");
  QJsonObject number = good;
  number["match"] = 5;
  struct Case {
    const char* what;
    QJsonObject entry;
    records::ReplayRead::Is is;
  };
  // A differing engine string makes an entry foreign, while a missing one makes it damaged.
  for (const Case& c : std::vector<Case>{
           {"this engine's", good, records::ReplayRead::Is::read},
           {"another engine's", other, records::ReplayRead::Is::foreign},
           {"cut short", torn, records::ReplayRead::Is::damaged},
           {"without an engine", no_engine, records::ReplayRead::Is::damaged},
           {"a number for a record", number, records::ReplayRead::Is::damaged},
           {"empty", QJsonObject{}, records::ReplayRead::Is::damaged},
       })
    EXPECT_EQ(records::read_replay(c.entry).is, c.is) << c.what;
}

// GoogleTest builds a new fixture for each test, so each starts in its own empty folder, removed
// afterwards.
class ReplaysFile : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString path(const char* name) const { return dir.filePath(name); }
};

TEST_F(ReplaysFile, KeepsTheNewestUpToTheCapInTheWritersQueue) {
  records::RecordFiles files(path("tarvel.cfg"), path("hall.json"));
  files.write_in_background();
  EXPECT_EQ(files.replays_path(), path("replays.json"));
  // Five more than the cap are kept, so entries 1 to 5 drop off the front and 6 becomes the
  // oldest.
  for (int n = 1; n <= records::REPLAYS_CAP + 5; ++n)
    files.keep_replay(records::replay_entry(n, n, a_record(n), an_end(n), n));
  // Writes are queued by now, so the file may lag behind until the queue is drained.
  files.writer()->drain();
  const QJsonArray on_disk = records::load_replays(files.replays_path());
  ASSERT_EQ(on_disk.size(), records::REPLAYS_CAP);
  EXPECT_EQ(on_disk.first().toObject().value("n").toInt(), 6);
  EXPECT_EQ(on_disk.last().toObject().value("n").toInt(), records::REPLAYS_CAP + 5);
  // Lookup goes by the stored number, not the position: entry 6 sits at index 0 here.
  EXPECT_EQ(records::replay_numbered(on_disk, 6)->value("at").toInt(), 6);
  EXPECT_FALSE(records::replay_numbered(on_disk, 5));
  EXPECT_FALSE(records::replay_numbered(on_disk, 0));
  // The history is not touched.
  EXPECT_FALSE(QFileInfo::exists(path("hall.json")));
  // A new run reads what the last one kept.
  records::RecordFiles again(path("tarvel.cfg"), path("hall.json"));
  EXPECT_EQ(again.replays(), on_disk);
}

TEST_F(ReplaysFile, ADamagedFileIsSetAsideAndTheNextMatchStartsAFreshOne) {
  // In order: valid JSON that is not an array, an array cut short, bytes that are not JSON, and an
  // empty file, which is set aside too.
  for (const QByteArray& bytes : {QByteArray("{\"n\": 1}"), QByteArray("[{\"n\": 1"),
                                  QByteArray("\xff\xfe garbage"), QByteArray()}) {
    QFile::remove(path("replays.json"));
    // Clearing the folder also removes the previous round's damaged copy, which could otherwise
    // satisfy the checks below.
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    {
      QFile f(path("replays.json"));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }
    records::RecordFiles files(path("tarvel.cfg"), path("hall.json"));
    EXPECT_TRUE(files.replays().isEmpty()) << bytes.toStdString();
    QFile kept(path("replays.json.damaged"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << bytes.toStdString();
    EXPECT_EQ(kept.readAll(), bytes);
    // Background writing was not turned on here, so the file is read back at once without a drain.
    files.keep_replay(records::replay_entry(1, 1, a_record(1), an_end(1), 1));
    EXPECT_EQ(records::load_replays(path("replays.json")).size(), 1);
  }
}

}  // namespace
