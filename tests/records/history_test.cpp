// The local history file: read as it stands, capped at the newest records, never lost.
#include "records/history.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "records/store.h"
#include "support/files.h"
#include "support/printers.h"

using namespace records;

namespace {

using test_files::slurp;
using test_files::spit;

class HallFile : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString path() const { return dir.filePath("hall.json"); }
};

}  // namespace

TEST(Hall, RecordOfAMatch) {
  struct Case {
    bool won;
    const char* level;
    PlayerResult result;
    Level recorded_level;
  };
  using enum PlayerResult;
  const Case cases[] = {
      {true, "easy", win, Level::easy}, {false, "medium", loss, Level::medium},
      {true, "hard", win, Level::hard}, {false, "nightmare", loss, Level::easy},
      {true, "", win, Level::easy},     {false, "HARD", loss, Level::easy},
  };
  for (const Case& c : cases) {
    const HallRecord r = hall_record(c.won, c.level, 1767225601);
    EXPECT_EQ(r, (HallRecord{1767225601, c.result, c.recorded_level})) << c.level;
  }
  // `at` is written as a whole number, not as a fraction or a text.
  const QByteArray json = format_hall(HallEntries{hall_record(true, "hard", 1767225601).to_json()});
  EXPECT_EQ(json, R"([{"at":1767225601,"level":"hard","result":"win"}])");
}

TEST_F(HallFile, MissingFileIsAnEmptyHistory) {
  EXPECT_TRUE(load_hall(path()).isEmpty());
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(HallFile, ArrayIsTakenUnchangedAndWrittenBack) {
  // Elements that are not records stay: only the hall screen skips them.
  const QByteArray text =
      R"([{"at":5,"result":"win","level":"easy"},7,"x",null,[1],{"created_at":9,"extra":true}])";
  spit(path(), text);
  HallEntries entries = load_hall(path());
  EXPECT_EQ(entries, QJsonDocument::fromJson(text).array());
  remember_hall(entries, hall_record(false, "medium", 100));
  ASSERT_TRUE(save_hall(path(), entries));
  const HallEntries again = load_hall(path());
  ASSERT_EQ(again.size(), 7);
  EXPECT_EQ(again.at(1), QJsonValue(7));
  EXPECT_EQ(again.at(5).toObject().value("extra"), QJsonValue(true));
  EXPECT_EQ(again.at(6).toObject(), hall_record(false, "medium", 100).to_json());
}

TEST_F(HallFile, KeepsTheNewestRecords) {
  HallEntries entries;
  for (int i = 0; i < HALL_CAP; ++i) remember_hall(entries, hall_record(i % 2, "easy", i));
  ASSERT_EQ(entries.size(), 400);
  ASSERT_TRUE(save_hall(path(), entries));

  entries = load_hall(path());
  remember_hall(entries, hall_record(true, "hard", 1000));
  ASSERT_TRUE(save_hall(path(), entries));
  const HallEntries saved = load_hall(path());
  ASSERT_EQ(saved.size(), 400);
  EXPECT_EQ(saved.first().toObject().value("at").toInteger(), 1);  // record 0 is gone
  EXPECT_EQ(saved.last().toObject(), hall_record(true, "hard", 1000).to_json());

  // A longer hand-made list is cut to the newest ones by the next addition alone.
  HallEntries long_list;
  for (int i = 0; i < 450; ++i) long_list.append(i);
  remember_hall(long_list, hall_record(false, "easy", 7));
  ASSERT_EQ(long_list.size(), 400);
  EXPECT_EQ(long_list.first(), QJsonValue(51));
  EXPECT_EQ(long_list.at(398), QJsonValue(449));
}

TEST_F(HallFile, UnreadableHistoryIsEmptyAndKeptAside) {
  struct Case {
    const char* what;
    QByteArray text;
  };
  QByteArray deep = QByteArray(5000, '[') + QByteArray(5000, ']');
  const Case cases[] = {
      {"an object", R"({"at":5,"result":"win","level":"easy"})"},
      {"a number", "42"},
      {"a text", R"("win")"},
      {"empty", ""},
      {"cut short", R"([{"at":5,"result":"win","level":"easy"},{"at":6,"res)"},
      {"trailing garbage", R"([{"at":5}] x)"},
      {"invalid UTF-8", "[\"\xC3\x28\"]"},
      {"binary", QByteArray("\x00\x01\xff\xfe[\x00", 6)},
      {"nested too deep", deep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir d;
    const QString file = d.filePath("hall.json");
    spit(file, c.text);
    HallEntries entries = load_hall(file);
    EXPECT_TRUE(entries.isEmpty());
    // The next match end writes a fresh array of one; the old bytes wait beside it.
    remember_hall(entries, hall_record(true, "easy", 10));
    ASSERT_TRUE(save_hall(file, entries));
    EXPECT_EQ(load_hall(file), HallEntries{hall_record(true, "easy", 10).to_json()});
    EXPECT_EQ(slurp(file + ".damaged"), c.text);
  }
}

TEST_F(HallFile, EveryDamagedVersionIsKept) {
  spit(path(), "{first}");
  EXPECT_TRUE(load_hall(path()).isEmpty());
  spit(path(), "{second}");
  EXPECT_TRUE(load_hall(path()).isEmpty());
  EXPECT_EQ(slurp(path() + ".damaged"), "{first}");
  EXPECT_EQ(slurp(path() + ".damaged-2"), "{second}");
}

TEST_F(HallFile, FailedWriteKeepsTheOldFile) {
  spit(path(), "[1]");
  // The target's place is taken by a folder, or its folder is missing: nothing is replaced.
  ASSERT_TRUE(QDir(dir.path()).mkdir("taken.json"));
  EXPECT_FALSE(save_hall(dir.filePath("taken.json"), HallEntries{2}));
  EXPECT_FALSE(save_hall(dir.filePath("no/such/folder/hall.json"), HallEntries{2}));
  EXPECT_EQ(slurp(path()), "[1]");
}
