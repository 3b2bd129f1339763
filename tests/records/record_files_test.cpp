// The player's two files under faults: saves that cannot reach the disk, a crash between the
// two writes of a match end, a settings file that can only partly be read or was written by a
// newer build, and the rare things that may stand where a file should be.
#include "records/record_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <future>
#include <map>

#include "records/atomic_file.h"
#include "support/files.h"
#include "support/printers.h"

using namespace records;

namespace {

using test_files::slurp;
using test_files::spit;

constexpr auto OWNER_RW = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QString FAILED = QStringLiteral("Не удалось сохранить результаты: ");

// Everything under `root`: each file's bytes by its relative name, folders as "<dir>/".
std::map<QString, QByteArray> snapshot(const QString& root) {
  std::map<QString, QByteArray> out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString name = QDir(root).relativeFilePath(path);
    if (it.fileInfo().isDir())
      out[name + "/"] = {};
    else
      out[name] = slurp(path);
  }
  return out;
}

// The records as the game holds them after start-up.
struct Loaded {
  Store store;
  HallEntries hall;
};
Loaded start_up(RecordFiles& files) {
  Loaded l;
  l.store = files.load_store();
  l.hall = files.load_hall(l.store.stats);
  return l;
}

// The counters a history's records add up to.
Stats counted_from(const HallEntries& hall) {
  Stats s;
  for (const QJsonValue& e : hall) {
    const QJsonObject r = e.toObject();
    count_result(s, r.value("level").toString(), r.value("result").toString() == "win");
  }
  return s;
}
bool same_counters(Stats a, Stats b) {
  a.counted = b.counted = std::nullopt;
  return a == b;
}

// A small tmpfs mounted over a temporary folder, for a disk that really fills up; even root
// cannot write past its end. Mounting needs the right to, which a test machine may not give.
class SmallDisk {
 public:
  explicit SmallDisk(const QString& where) : where_(QFile::encodeName(where)) {
    mounted_ = ::mount("tmpfs", where_.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                       "size=256k,mode=0700") == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(where_.constData(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // Read-only, as a disk may be mounted after an error: root cannot write there either.
  bool read_only(bool on) {
    return ::mount("tmpfs", where_.constData(), "tmpfs",
                   MS_REMOUNT | MS_NOSUID | MS_NODEV | (on ? MS_RDONLY : 0),
                   "size=256k,mode=0700") == 0;
  }

  // Fills every free block with files of one page each; `leave` pages are given back.
  void fill(int leave = 0) {
    const QByteArray page(4096, 'f');
    for (int i = 0;; ++i) {
      const QByteArray name = where_ + "/filler-" + QByteArray::number(i);
      const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0) break;
      const bool written = ::write(fd, page.constData(), page.size()) == page.size();
      ::close(fd);
      if (!written) {
        ::unlink(name.constData());
        break;
      }
      fillers_.push_back(name);
    }
    for (int i = 0; i < leave && !fillers_.empty(); ++i) {
      ::unlink(fillers_.back().constData());
      fillers_.pop_back();
    }
  }
  void empty() {
    for (const QByteArray& f : fillers_) ::unlink(f.constData());
    fillers_.clear();
  }

 private:
  QByteArray where_;
  bool mounted_ = false;
  std::vector<QByteArray> fillers_;
};

// A place where saves fail until it is mended; `reason` is what the player is told.
struct Unwritable {
  const char* what;
  std::function<void(const QString& data)> block;
  std::function<void(const QString& data)> mend;
  QString reason;
};

// A match is on disk; then the place stops taking writes. Menu changes and a match end fail,
// say why, and leave every byte on disk as it was, while memory keeps all of it; once the
// place is mended the next save writes everything that waited.
void expect_failed_saves_kept_until_mended(const QString& data, const Unwritable& place) {
  SCOPED_TRACE(place.what);
  const QString root = QFileInfo(data).path();
  RecordFiles files(data + "/tarvel.cfg", data + "/hall.json");
  Loaded l = start_up(files);
  ASSERT_TRUE(files.record_match(l.store.config, l.store.stats, l.store.player, l.hall, true, 10));
  EXPECT_TRUE(files.failure().isEmpty());

  place.block(data);
  const auto before = snapshot(root);
  l.store.config.size = "XL";
  EXPECT_FALSE(files.save(l.store, l.hall));
  EXPECT_EQ(files.failure_line(), FAILED + place.reason);
  EXPECT_EQ(snapshot(root), before);
  l.store.config.level = "hard";
  EXPECT_FALSE(
      files.record_match(l.store.config, l.store.stats, l.store.player, l.hall, false, 20));
  EXPECT_EQ(files.failure(), place.reason);
  EXPECT_EQ(files.failure_line(), FAILED + place.reason);
  EXPECT_EQ(snapshot(root), before);
  l.store.config.fog = true;
  EXPECT_FALSE(files.save(l.store, l.hall));
  EXPECT_EQ(files.failure_line(), FAILED + place.reason);
  EXPECT_EQ(snapshot(root), before);
  // Memory holds both matches.
  EXPECT_EQ(l.store.stats, (Stats{1, 1, 1, 0, 0, 0, 0, 1, 2}));
  ASSERT_EQ(l.hall.size(), 2);

  place.mend(data);
  EXPECT_TRUE(files.save(l.store, l.hall));
  EXPECT_EQ(files.failure(), "");
  EXPECT_EQ(files.failure_line(), "");
  RecordFiles again(data + "/tarvel.cfg", data + "/hall.json");
  const Loaded after = start_up(again);
  EXPECT_EQ(after.store, l.store);
  EXPECT_EQ(after.hall, l.hall);
  EXPECT_EQ(after.hall.last().toObject().value("n"), QJsonValue(2));
}

}  // namespace

TEST(FailedSave, AFileInPlaceOfTheDataFolder) {
  QTemporaryDir dir;
  const QString data = dir.filePath("data");
  ASSERT_TRUE(QDir().mkpath(data));
  expect_failed_saves_kept_until_mended(data, {"a file in place of the data folder",
                                               [&](const QString& d) {
                                                 ASSERT_TRUE(QDir().rename(d, d + ".away"));
                                                 spit(d, "not a folder");
                                               },
                                               [&](const QString& d) {
                                                 ASSERT_TRUE(QFile::remove(d));
                                                 ASSERT_TRUE(QDir().rename(d + ".away", d));
                                               },
                                               "нет папки для файлов игры"});
}

TEST(FailedSave, FoldersInPlaceOfBothFiles) {
  QTemporaryDir dir;
  const QString data = dir.filePath("data");
  ASSERT_TRUE(QDir().mkpath(data));
  const auto aside = [](const QString& d, const QString& from, const QString& to) {
    for (const char* f : {"/tarvel.cfg", "/hall.json"})
      ASSERT_TRUE(QDir().rename(d + f + from, d + f + to));
  };
  expect_failed_saves_kept_until_mended(data, {"folders in place of both files",
                                               [&](const QString& d) {
                                                 aside(d, "", ".kept");
                                                 for (const char* f : {"/tarvel.cfg", "/hall.json"})
                                                   ASSERT_TRUE(QDir().mkdir(d + f));
                                               },
                                               [&](const QString& d) {
                                                 for (const char* f : {"/tarvel.cfg", "/hall.json"})
                                                   ASSERT_TRUE(QDir().rmdir(d + f));
                                                 aside(d, ".kept", "");
                                               },
                                               "на месте файла папка"});
}

TEST(FailedSave, AFullDisk) {
  QTemporaryDir dir;
  const QString data = dir.filePath("disk");
  ASSERT_TRUE(QDir().mkpath(data));
  SmallDisk disk(data);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  expect_failed_saves_kept_until_mended(
      data, {"a full disk", [&](const QString&) { disk.fill(); },
             [&](const QString&) { disk.empty(); }, "нет места на диске"});
}

TEST(FailedSave, AReadOnlyDisk) {
  QTemporaryDir dir;
  const QString data = dir.filePath("disk");
  ASSERT_TRUE(QDir().mkpath(data));
  SmallDisk disk(data);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  expect_failed_saves_kept_until_mended(
      data,
      {"a read-only disk", [&](const QString&) { ASSERT_TRUE(disk.read_only(true)); },
       [&](const QString&) { ASSERT_TRUE(disk.read_only(false)); }, "диск только для чтения"});
}

TEST(FailedSave, HistoryThatNoLongerFitsLeavesTheSettingsInStepWithTheDisk) {
  // The settings file fits in the last free page, the longer history does not: the settings
  // reach the disk with the new level but with the counters of the history that is there, so
  // the two agree whatever happens next.
  QTemporaryDir dir;
  const QString data = dir.filePath("disk");
  ASSERT_TRUE(QDir().mkpath(data));
  SmallDisk disk(data);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  RecordFiles files(data + "/tarvel.cfg", data + "/hall.json");
  Loaded l = start_up(files);
  for (int i = 0; i < HALL_CAP; ++i)
    ASSERT_TRUE(files.record_match(l.store.config, l.store.stats, l.store.player, l.hall, i % 3,
                                   1767225600 + i));
  const QByteArray hall_before = slurp(data + "/hall.json");
  ASSERT_GT(hall_before.size(), 3 * 4096);
  disk.fill(2);

  l.store.config.level = "medium";
  EXPECT_FALSE(
      files.record_match(l.store.config, l.store.stats, l.store.player, l.hall, true, 1767230000));
  EXPECT_EQ(files.failure(), "нет места на диске");
  EXPECT_EQ(slurp(data + "/hall.json"), hall_before);
  {
    RecordFiles after_crash(data + "/tarvel.cfg", data + "/hall.json");
    const Loaded on_disk = start_up(after_crash);
    EXPECT_EQ(on_disk.store.config.level, "medium");
    EXPECT_EQ(on_disk.store.stats.counted, HALL_CAP);
    EXPECT_TRUE(same_counters(on_disk.store.stats, counted_from(on_disk.hall)));
  }

  disk.empty();
  EXPECT_TRUE(files.save(l.store, l.hall));
  EXPECT_EQ(files.failure_line(), "");
  RecordFiles again(data + "/tarvel.cfg", data + "/hall.json");
  const Loaded on_disk = start_up(again);
  EXPECT_EQ(on_disk.store.stats, l.store.stats);
  EXPECT_EQ(on_disk.store.stats.counted, HALL_CAP + 1);
  EXPECT_EQ(on_disk.hall, l.hall);
}

TEST(CrashBetweenTheWrites, TheNextStartCountsWhatTheHistoryHolds) {
  struct Case {
    const char* what;
    QByteArray settings;  // empty: no file
    QByteArray history;   // empty: no file
    bool won;
    const char* level;
    Stats expect;
  };
  const Case cases[] = {
      {"the first match ever", "", "", true, "easy", {1, 0, 1, 0, 0, 0, 0, 0, 1}},
      {"files of a build before the numbers",
       "[stats]\nwins=2\nlosses=1\n",
       R"([{"at":1,"result":"win","level":"easy"},{"at":2,"result":"loss","level":"easy"},)"
       R"({"at":3,"result":"win","level":"easy"}])",
       false,
       "hard",
       {2, 2, 2, 1, 0, 0, 0, 1, 1}},
      {"numbered files",
       "[stats]\nwins=1\nlosses=1\neasy_wins=0\neasy_losses=1\nmedium_wins=1\nmedium_losses=0\n"
       "hard_wins=0\nhard_losses=0\ncounted=7\n",
       R"([{"at":1,"result":"loss","level":"easy","n":6},)"
       R"({"at":2,"result":"win","level":"medium","n":7}])",
       true,
       "medium",
       {2, 1, 0, 1, 2, 0, 0, 0, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString store = dir.filePath("tarvel.cfg");
    const QString hall = dir.filePath("hall.json");
    if (!c.settings.isEmpty()) spit(store, c.settings);
    if (!c.history.isEmpty()) spit(hall, c.history);
    {
      RecordFiles files(store, hall);
      Loaded l = start_up(files);
      l.store.config.level = c.level;
      // The crash: the history has taken its new place, the settings file has not.
      bool history_written = false;
      files.before_commit = [&](const QString& path, QFileDevice&) {
        if (path == hall) history_written = true;
        return !(path == store && history_written);
      };
      EXPECT_FALSE(
          files.record_match(l.store.config, l.store.stats, l.store.player, l.hall, c.won, 99));
      ASSERT_TRUE(history_written);
      ASSERT_EQ(l.store.stats, c.expect);
    }
    for (int restart = 0; restart < 2; ++restart) {
      RecordFiles files(store, hall);
      Loaded l = start_up(files);
      EXPECT_EQ(l.store.stats, c.expect) << "restart " << restart;
      EXPECT_EQ(l.hall.last().toObject().value("n"), QJsonValue(*c.expect.counted));
      if (restart == 1) {
        ASSERT_TRUE(files.save(l.store, l.hall));
      }
    }
    RecordFiles files(store, hall);
    EXPECT_EQ(start_up(files).store.stats, c.expect);
  }
}

TEST(CrashBetweenTheWrites, CountingInTakesOnlyRecordsAboveCounted) {
  const HallEntries hall = QJsonDocument::fromJson(R"([
      {"n":1,"result":"win","level":"easy"},
      {"n":2,"result":"win","level":"easy"},
      {"n":3,"result":"loss","level":"hard"},
      {"n":3.5,"result":"win","level":"easy"},
      {"n":"4","result":"win","level":"easy"},
      {"n":-1,"result":"win","level":"easy"},
      {"n":1e300,"result":"win","level":"easy"},
      7, null, [5],
      {"n":4,"result":"draw","level":"easy"},
      {"n":5,"result":"win","level":"nightmare"},
      {"result":"loss","level":"medium"}
  ])")
                               .array();
  EXPECT_EQ(highest_number(hall), 5);
  Stats stats;
  stats.counted = 2;
  catch_up(stats, hall);
  EXPECT_EQ(stats, (Stats{1, 1, 1, 0, 0, 0, 0, 1, 5}));
  catch_up(stats, hall);
  EXPECT_EQ(stats, (Stats{1, 1, 1, 0, 0, 0, 0, 1, 5})) << "counted once";

  // Counters without `counted` may hold these matches already (an older build saved them, or
  // they are not the same player's): nothing is counted in.
  Stats older;
  older.wins = older.easy_wins = 9;
  catch_up(older, hall);
  EXPECT_EQ(older, (Stats{9, 0, 9, 0, 0, 0, 0, 0, 5}));
}

TEST(CrashBetweenTheWrites, OlderReadersSeeTheSameData) {
  // Without the new fields the files are byte for byte what they were.
  Store store;
  store.stats = {3, 1, 2, 1, 1, 0, 0, 0};
  Store numbered = store;
  numbered.stats.counted = 4;
  QByteArray text = format_store(numbered);
  ASSERT_TRUE(text.contains("\nhard_losses=0\ncounted=4\n"));
  text.replace("counted=4\n", "");
  EXPECT_EQ(text, format_store(store));
  EXPECT_EQ(parse_store(format_store(numbered)).stats, numbered.stats);

  QJsonObject record = hall_record(true, "hard", 1767225601, 12).to_json();
  EXPECT_EQ(format_hall(HallEntries{record}),
            R"([{"at":1767225601,"level":"hard","n":12,"result":"win"}])");
  record.remove("n");
  EXPECT_EQ(record, hall_record(true, "hard", 1767225601).to_json());
}

TEST(PartlyReadable, TheOriginalIsKeptBeforeTheFirstSaveChangesIt) {
  struct Case {
    const char* what;
    QByteArray text;
    Store expect;  // what the records hold after loading
  };
  const auto with = [](auto change) {
    Store s;
    change(s);
    return s;
  };
  QByteArray long_file = "[config]\nfog=true\n";
  while (long_file.size() <= (1 << 20)) long_file += "; " + QByteArray(1000, 'x') + "\n";
  long_file += "bots=3\n";
  const Case cases[] = {
      {"a count in quotes", "[stats]\nwins=\"12\"\nlosses=3\n",
       with([](Store& s) { s.stats.losses = s.stats.easy_losses = 3; })},
      {"a word for a number", "[config]\nbots=\"four\"\nfog=true\n",
       with([](Store& s) { s.config.fog = true; })},
      {"a number for a switch", "[config]\nfog=5\nbots=2\n",
       with([](Store& s) { s.config.bots = 2; })},
      {"invalid UTF-8 in the name", "[player]\nname=\"\xC3\x28\"\ntoken=\"t\"\n",
       with([](Store& s) { s.player.token = "t"; })},
      {"a line of noise", "[config]\nbots=2\n\x01\x02 noise\n",
       with([](Store& s) { s.config.bots = 2; })},
      {"a key before any section", "bots=3\n[config]\nfog=true\n",
       with([](Store& s) { s.config.fog = true; })},
      {"a broken header", "[config\nbots=3\n[stats]\nwins=1\n",
       with([](Store& s) { s.stats.wins = s.stats.easy_wins = 1; })},
      {"a negative running number", "[stats]\nwins=1\ncounted=-4\n",
       with([](Store& s) { s.stats.wins = s.stats.easy_wins = 1; })},
      {"longer than is read", long_file, with([](Store& s) { s.config.fog = true; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString path = dir.filePath("tarvel.cfg");
    spit(path, c.text);
    ASSERT_TRUE(QFile::setPermissions(path, OWNER_RW));
    RecordFiles files(path, dir.filePath("hall.json"));
    Loaded l = start_up(files);
    Store expect = c.expect;
    expect.stats.counted = 0;
    EXPECT_EQ(l.store, expect);
    // Reading alone changes nothing.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"tarvel.cfg"});

    ASSERT_TRUE(files.save(l.store, l.hall));
    EXPECT_EQ(slurp(path + ".damaged"), c.text);
    EXPECT_EQ(QFileInfo(path + ".damaged").permissions() & 0x7077, OWNER_RW);
    const StoreText now = read_store(slurp(path));
    EXPECT_FALSE(now.damaged);
    EXPECT_EQ(now.store, l.store);
    // One copy, however often the game saves afterwards.
    ASSERT_TRUE(files.save(l.store, l.hall));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{"tarvel.cfg", "tarvel.cfg.damaged"}));
    EXPECT_EQ(slurp(path + ".damaged"), c.text);
  }
}

TEST(PartlyReadable, KeysOfANewerBuildAreKeptAndWrittenBack) {
  const QByteArray newer =
      "[config]\nsize=\"L\"\ntheme=\"dark\"\nbots=2\n\n"
      "[stats]\nwins=1\nlosses=0\neasy_wins=1\nstreak=4\n\n"
      "[player]\nname=\"Ира\"\navatar=7\n\n"
      "[audio]\nvolume=0.5\ncues=attack, win\n\n[later]\nx=\"y\"\n";
  QTemporaryDir dir;
  const QString path = dir.filePath("tarvel.cfg");
  spit(path, newer);
  RecordFiles files(path, dir.filePath("hall.json"));
  Loaded l = start_up(files);
  EXPECT_EQ(l.store.config.size, "L");
  EXPECT_EQ(l.store.config.bots, 2);
  EXPECT_EQ(l.store.player.name, "Ира");
  l.store.config.fog = true;
  ASSERT_TRUE(files.save(l.store, l.hall));
  // Not damage: no copy is kept.
  EXPECT_FALSE(QFileInfo::exists(path + ".damaged"));

  const QByteArray written = slurp(path);
  const ini::Document doc = ini::parse(written);
  const auto raw = [&](const char* section, const char* key) -> QByteArray {
    for (const ini::Assignment& a : doc.assignments)
      if (a.section == section && a.key == key) return a.raw;
    return "(missing)";
  };
  EXPECT_EQ(raw("config", "theme"), "\"dark\"");
  EXPECT_EQ(raw("stats", "streak"), "4");
  EXPECT_EQ(raw("player", "avatar"), "7");
  EXPECT_EQ(raw("audio", "volume"), "0.5");
  EXPECT_EQ(raw("audio", "cues"), "attack, win");
  EXPECT_EQ(raw("later", "x"), "\"y\"");
  EXPECT_EQ(raw("config", "fog"), "true");
  EXPECT_EQ(doc.skipped_lines, 0);

  // Read back by the next start, they are written again unchanged.
  RecordFiles again(path, dir.filePath("hall.json"));
  const Loaded next = start_up(again);
  EXPECT_EQ(next.store, l.store);
  ASSERT_TRUE(again.save(next.store, next.hall));
  EXPECT_EQ(slurp(path), written);
}

TEST(RarePaths, NoLineBreakInTheFirstMebibyteIsKeptAside) {
  QTemporaryDir dir;
  const QString path = dir.filePath("tarvel.cfg");
  const QByteArray text = "[player]token=\"" + QByteArray((1 << 20) + 10, 'k') + "\"\nbots=3\n";
  spit(path, text);
  RecordFiles files(path, dir.filePath("hall.json"));
  Loaded l = start_up(files);
  EXPECT_EQ(l.store.config, Config{});
  EXPECT_EQ(slurp(path + ".damaged"), text);
  ASSERT_TRUE(files.save(l.store, l.hall));
  EXPECT_EQ(slurp(path + ".damaged"), text);
  EXPECT_EQ(load_store(path), l.store);
}

TEST(RarePaths, NothingButARegularFileIsOpened) {
  // A pipe in a file's place would hold the start for ever in open(); it is set aside like
  // any file that cannot be read, and the next save writes a plain file.
  struct Case {
    const char* what;
    const char* name;
    std::function<bool(const QByteArray&)> make;
  };
  const Case cases[] = {
      {"a pipe for the settings", "tarvel.cfg",
       [](const QByteArray& p) { return ::mkfifo(p.constData(), 0600) == 0; }},
      {"a pipe for the history", "hall.json",
       [](const QByteArray& p) { return ::mkfifo(p.constData(), 0600) == 0; }},
      {"a folder for the settings", "tarvel.cfg",
       [](const QByteArray& p) { return ::mkdir(p.constData(), 0700) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString path = dir.filePath(c.name);
    const QByteArray native = QFile::encodeName(path);
    ASSERT_TRUE(c.make(native));
    RecordFiles files(dir.filePath("tarvel.cfg"), dir.filePath("hall.json"));
    auto loading = std::async(std::launch::async, [&] { return start_up(files); });
    if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Let a reader stuck in open() go, so the test ends with a failure instead of a hang.
      const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      ADD_FAILURE() << "start-up waited on what stands in the file's place";
    }
    Loaded l = loading.get();
    EXPECT_EQ(l.store.config, Config{});
    EXPECT_TRUE(l.hall.isEmpty());
    struct stat aside {};
    ASSERT_EQ(::lstat(QFile::encodeName(path + ".damaged").constData(), &aside), 0);
    EXPECT_FALSE(S_ISREG(aside.st_mode));
    ASSERT_TRUE(files.record_match(l.store.config, l.store.stats, l.store.player, l.hall, true, 5));
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(load_hall(dir.filePath("hall.json")).size(), 1);
  }
}

TEST(RarePaths, AtAHundredCopiesTheOldestGivesWay) {
  struct Case {
    const char* what;
    const char* name;
    QByteArray damaged;
    // Loads, and saves when the copy is only made then.
    std::function<void(RecordFiles&)> trigger;
  };
  const Case cases[] = {
      {"a settings file that is not one", "tarvel.cfg", "\x89PNG not settings",
       [](RecordFiles& f) { f.load_store(); }},
      {"a history that is not one", "hall.json", "{not a history}",
       [](RecordFiles& f) {
         Stats s;
         f.load_hall(s);
       }},
      {"a settings file read in part", "tarvel.cfg", "[config]\nbots=\"two\"\n",
       [](RecordFiles& f) {
         Loaded l = start_up(f);
         ASSERT_TRUE(f.save(l.store, l.hall));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString path = dir.filePath(c.name);
    const auto copy = [&](int n) {
      return n == 1 ? path + ".damaged" : path + QString(".damaged-%1").arg(n);
    };
    for (int n = 1; n <= 100; ++n) spit(copy(n), "copy " + QByteArray::number(n));
    // Copy 37 was set aside longest ago: every other one is touched once the clock has moved
    // on (a change of mode changes the time a file's metadata changed).
    struct stat oldest {};
    ASSERT_EQ(::stat(QFile::encodeName(copy(37)).constData(), &oldest), 0);
    const QByteArray probe = QFile::encodeName(dir.filePath("probe"));
    spit(dir.filePath("probe"), "");
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      struct stat now {};
      ::chmod(probe.constData(), 0600 | (waited.elapsed() % 2 ? 0040 : 0));
      ::stat(probe.constData(), &now);
      if (now.st_ctim.tv_sec != oldest.st_ctim.tv_sec ||
          now.st_ctim.tv_nsec != oldest.st_ctim.tv_nsec)
        break;
      ASSERT_LT(waited.elapsed(), 2000) << "the file clock did not move";
    }
    ::unlink(probe.constData());
    for (int n = 1; n <= 100; ++n)
      if (n != 37) {
        ASSERT_TRUE(QFile::setPermissions(copy(n), OWNER_RW));
      }

    spit(path, c.damaged);
    RecordFiles files(dir.filePath("tarvel.cfg"), dir.filePath("hall.json"));
    c.trigger(files);
    EXPECT_EQ(slurp(copy(37)), c.damaged);
    for (int n = 1; n <= 100; ++n)
      if (n != 37) {
        EXPECT_EQ(slurp(copy(n)), "copy " + QByteArray::number(n)) << n;
      }
    EXPECT_FALSE(QFileInfo::exists(copy(101)));
  }
}

TEST(RarePaths, LeftoversOfInterruptedSavesAreRemovedAtStartUp) {
  QTemporaryDir dir;
  const QDateTime long_ago = QDateTime::currentDateTime().addSecs(-3600);
  const auto make = [&](const QString& name, bool old) {
    spit(dir.filePath(name), "[config]\nbots=2\n");
    if (old) {
      QFile f(dir.filePath(name));
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      ASSERT_TRUE(f.setFileTime(long_ago, QFileDevice::FileModificationTime));
    }
  };
  spit(dir.filePath("tarvel.cfg"), "[config]\nbots=3\n");
  make("tarvel.cfg.Ab12Cd", true);
  make("tarvel.cfg.xY9zQ0", true);
  make("hall.json.q1W2e3", true);
  make("outbox.json.Zz98Xw", true);
  // Not the game's own, or perhaps still being written by a second window.
  make("tarvel.cfg.Rt5Yu6", false);
  make("tarvel.cfg.backup", true);
  make("tarvel.cfg.damaged", true);
  make("tarvel.cfg.Ab12Cd7", true);
  make("tarvel.cfg.Ab-2Cd", true);
  make("other.cfg.Ab12Cd", true);
  make("target", true);
  ASSERT_TRUE(QFile::link(dir.filePath("target"), dir.filePath("tarvel.cfg.Ln12Kk")));
  ASSERT_TRUE(QDir(dir.path()).mkdir("tarvel.cfg.Dd11Ee"));

  RecordFiles files(dir.filePath("tarvel.cfg"), dir.filePath("hall.json"));
  EXPECT_EQ(files.load_store().config.bots, 3);
  QStringList left =
      QDir(dir.path())
          .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
  left.sort();
  EXPECT_EQ(left, (QStringList{"other.cfg.Ab12Cd", "target", "tarvel.cfg", "tarvel.cfg.Ab-2Cd",
                               "tarvel.cfg.Ab12Cd7", "tarvel.cfg.Dd11Ee", "tarvel.cfg.Ln12Kk",
                               "tarvel.cfg.Rt5Yu6", "tarvel.cfg.backup", "tarvel.cfg.damaged"}));
  EXPECT_EQ(slurp(dir.filePath("target")), "[config]\nbots=2\n");
}

// The window's place is the files' own memory: the records the game saves never carry it, and
// no save of them forgets it, also the two writes of a match end.
TEST(WindowPlaceKept, EverySaveWritesTheLastPlace) {
  QTemporaryDir dir;
  const QString path = dir.filePath("tarvel.cfg");
  Store before;
  before.config.bots = 3;
  before.window = WindowPlace{10, 20, 1200, 800, true};
  spit(path, format_store(before));

  RecordFiles files(path, dir.filePath("hall.json"));
  Loaded l = start_up(files);
  EXPECT_EQ(files.window(), before.window);
  l.store.window.reset();
  l.store.config.fog = true;
  ASSERT_TRUE(files.save(l.store, l.hall));
  EXPECT_EQ(load_store(path).window, before.window);
  EXPECT_TRUE(load_store(path).config.fog);

  files.remember_window({-5, 0, 700, 500, false});
  ASSERT_TRUE(
      files.record_match(l.store.config, l.store.stats, l.store.player, l.hall, true, 1767225600));
  const Store after = load_store(path);
  EXPECT_EQ(after.window, (WindowPlace{-5, 0, 700, 500, false}));
  EXPECT_EQ(after.stats.wins, 1);

  // A file from before the window was remembered gets the section only once there is a place.
  QTemporaryDir older_dir;
  const QString older = older_dir.filePath("tarvel.cfg");
  spit(older, format_store(Store{}));
  RecordFiles older_files(older, older_dir.filePath("hall.json"));
  Loaded o = start_up(older_files);
  EXPECT_EQ(older_files.window(), std::nullopt);
  ASSERT_TRUE(older_files.save(o.store, o.hall));
  EXPECT_FALSE(slurp(older).contains("[window]"));
  older_files.remember_window({0, 0, 640, 480, false});
  ASSERT_TRUE(older_files.save(o.store, o.hall));
  EXPECT_EQ(load_store(older).window, (WindowPlace{0, 0, 640, 480, false}));
}
