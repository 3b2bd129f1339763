// The writer thread over real files in a temporary folder: jobs land in the order they were
// queued, a write still waiting gives way to a newer one of the same file, a removal can wait
// on another file's outcome, and what is queued reaches the disk at a drain and at the end.
// The tests hold the thread to queue several jobs at once and wait for it to go idle; nothing
// here waits on the clock.
#include "records/file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <vector>

#include "records/record_files.h"
#include "support/files.h"

using namespace records;

namespace {

using test_files::slurp;
using test_files::spit;

// The writer's reports as the game's thread receives them.
struct Reports {
  explicit Reports(FileWriter& writer) {
    QObject::connect(&writer, &FileWriter::finished, &context,
                     [this](const QString& key, int error) {
                       got.push_back({key, error});
                     });
  }
  // Lets the queued reports in.
  const std::vector<std::pair<QString, int>>& taken() {
    QCoreApplication::sendPostedEvents();
    return got;
  }
  QObject context;
  std::vector<std::pair<QString, int>> got;
};

class FileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString path(const char* name) const { return dir.filePath(name); }
  QTemporaryDir dir;
};

TEST_F(FileWriterTest, ALaterWriteOfAWaitingFileTakesItsPlace) {
  FileWriter writer;
  Reports reports(writer);
  writer.hold();
  writer.write(path("a"), "first");
  writer.write(path("b"), "other");
  writer.write(path("a"), "second");
  writer.write(path("a"), "third");
  EXPECT_FALSE(QFile::exists(path("a"))) << "held: nothing is written yet";
  writer.release();
  writer.settle();
  EXPECT_EQ(slurp(path("a")), "third");
  EXPECT_EQ(slurp(path("b")), "other");
  // One write of each file, "a" first: the newer bytes went where the first write stood.
  const std::vector<std::pair<QString, int>> want = {{path("a"), 0}, {path("b"), 0}};
  EXPECT_EQ(reports.taken(), want);
}

TEST_F(FileWriterTest, AWriteAfterARemovalIsNotFoldedIntoOneBeforeIt) {
  FileWriter writer;
  Reports reports(writer);
  writer.hold();
  writer.write(path("save"), "old match");
  writer.remove(path("save"));
  writer.write(path("save"), "new match");
  writer.release();
  writer.settle();
  EXPECT_EQ(slurp(path("save")), "new match");
  EXPECT_EQ(reports.taken().size(), 3u);
}

TEST_F(FileWriterTest, JobsRunInTheOrderTheyWereQueued) {
  FileWriter writer;
  std::vector<QString> order;
  const auto note = [&order](const char* what) {
    return [&order, what] {
      order.push_back(what);
      return 0;
    };
  };
  writer.hold();
  writer.run("history", note("history"));
  writer.run("settings", note("settings"));
  writer.write(path("save"), "x");
  writer.run("after", [&] {
    order.push_back(QFile::exists(path("save")) ? "save there" : "no save");
    return 0;
  });
  writer.remove(path("save"));
  writer.run("last", [&] {
    order.push_back(QFile::exists(path("save")) ? "save there" : "no save");
    return 0;
  });
  writer.release();
  writer.settle();
  EXPECT_EQ(order, (std::vector<QString>{"history", "settings", "save there", "no save"}));
}

TEST_F(FileWriterTest, ARemovalWaitsOnTheOutcomeOfAnotherKey) {
  struct Case {
    const char* name;
    std::vector<int> outcomes;  // jobs under "records" before the removal
    bool removed;
  };
  const Case cases[] = {
      {"nothing written under the key", {}, true},
      {"the last write got through", {0}, true},
      {"the last write failed", {ENOSPC}, false},
      {"an earlier failure mended", {EROFS, 0}, true},
      {"a success undone by a failure", {0, EIO}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileWriter writer;
    spit(path("save"), "match");
    for (int outcome : c.outcomes) writer.run("records", [outcome] { return outcome; });
    writer.remove(path("save"), "records");
    writer.settle();
    EXPECT_EQ(!QFile::exists(path("save")), c.removed);
  }
}

TEST_F(FileWriterTest, AFailedWriteIsReportedWithItsErrorAndRemovingNothingIsNoFault) {
  spit(path("blocker"), "a file where the folder should be");
  FileWriter writer;
  Reports reports(writer);
  writer.write(path("blocker") + "/tarvel.cfg", "x", true);
  writer.remove(path("never-was"));
  writer.settle();
  const std::vector<std::pair<QString, int>> want = {{path("blocker") + "/tarvel.cfg", ENOTDIR},
                                                     {path("never-was"), 0}};
  EXPECT_EQ(reports.taken(), want);
}

TEST_F(FileWriterTest, ADrainEndsAHoldAndReturnsWithEverythingOnDisk) {
  FileWriter writer;
  writer.hold();
  writer.write(path("a"), "1");
  writer.write(path("b"), "2", true);
  writer.settle();  // a held writer is idle at once
  EXPECT_FALSE(QFile::exists(path("a")));
  EXPECT_TRUE(writer.drain());
  EXPECT_EQ(slurp(path("a")), "1");
  EXPECT_EQ(slurp(path("b")), "2");
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path("b")).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FileWriterTest, WhatIsQueuedWhenTheWriterGoesIsWritten) {
  {
    FileWriter writer;
    writer.hold();
    writer.write(path("last"), "the last save");
  }
  EXPECT_EQ(slurp(path("last")), "the last save");
}

// ---------------------------------------------------------------------------------------------
// The player's records through the writer.

class RecordsInBackground : public FileWriterTest {
 protected:
  void SetUp() override {
    FileWriterTest::SetUp();
    files.write_in_background();
    store = files.load_store();
    hall = files.load_hall(store.stats);
    files.on_outcome = [this] { ++outcomes; };
  }
  FileWriter& writer() { return *files.writer(); }
  // Waits for the writer and lets its reports in.
  void settle() {
    writer().settle();
    QCoreApplication::sendPostedEvents();
  }
  RecordFiles files{dir.filePath("tarvel.cfg"), dir.filePath("hall.json")};
  Store store;
  HallEntries hall;
  int outcomes = 0;
};

TEST_F(RecordsInBackground, TheHistoryAndTheSettingsLandBeforeTheSavedMatchGoes) {
  const QString save = path("match.save");
  spit(save, "the match that just ended");
  // What the disk held at each commit of the records.
  std::vector<std::pair<QString, bool>> commits;
  files.before_commit = [&](const QString& p, QFileDevice&) {
    commits.push_back({QFileInfo(p).fileName(), QFile::exists(save)});
    return true;
  };
  writer().hold();
  files.record_match(store.config, store.stats, store.player, hall, true, 1700000000);
  files.remove_file(save, true);
  EXPECT_FALSE(files.outcome_known());
  writer().release();
  settle();
  EXPECT_FALSE(QFile::exists(save));
  ASSERT_FALSE(commits.empty());
  for (const auto& [file, save_there] : commits) EXPECT_TRUE(save_there) << file.toStdString();
  EXPECT_EQ(commits.back().first, "tarvel.cfg");
  EXPECT_EQ(load_hall(path("hall.json")).size(), 1);
  EXPECT_EQ(load_store(path("tarvel.cfg")).stats.wins, 1);
  EXPECT_TRUE(files.outcome_known());
  EXPECT_EQ(files.failure(), "");
  EXPECT_EQ(outcomes, 1);
}

TEST_F(RecordsInBackground, SavesWaitingTogetherAreOneWriteOfTheNewestRecords) {
  writer().hold();
  files.record_match(store.config, store.stats, store.player, hall, false, 1700000000);
  store.config.level = "hard";
  files.save(store, hall);
  files.record_match(store.config, store.stats, store.player, hall, true, 1700000060);
  store.config.fog = true;
  files.save(store, hall);
  writer().release();
  settle();
  EXPECT_EQ(outcomes, 1) << "one save went to the disk";
  const Store on_disk = load_store(path("tarvel.cfg"));
  EXPECT_EQ(on_disk.config.level, "hard");
  EXPECT_TRUE(on_disk.config.fog);
  EXPECT_EQ(on_disk.stats.losses, 1);
  EXPECT_EQ(on_disk.stats.hard_wins, 1);
  EXPECT_EQ(on_disk.stats.counted, 2);
  EXPECT_EQ(load_hall(path("hall.json")).size(), 2);
}

TEST_F(RecordsInBackground, AFailedSaveKeepsTheSavedMatchAndIsReportedOnTheGamesThread) {
  // The records' folder is a file; the saved match lies elsewhere.
  spit(path("blocked"), "not a folder");
  RecordFiles blocked(path("blocked") + "/tarvel.cfg", path("blocked") + "/hall.json");
  blocked.write_in_background();
  Store s = blocked.load_store();
  HallEntries h = blocked.load_hall(s.stats);
  int told = 0;
  blocked.on_outcome = [&] { ++told; };
  const QString save = path("match.save");
  spit(save, "the match that just ended");
  blocked.record_match(s.config, s.stats, s.player, h, true, 1700000000);
  blocked.remove_file(save, true);
  blocked.writer()->settle();
  EXPECT_EQ(blocked.failure(), "") << "not told before the game's thread takes the report";
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(blocked.failure_line(), "Не удалось сохранить результаты: нет папки для файлов игры");
  EXPECT_TRUE(QFile::exists(save)) << "the result is not on disk: the save still gives it back";
  EXPECT_EQ(s.stats.wins, 1) << "counted in memory all the same";
}

}  // namespace
