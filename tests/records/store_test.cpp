// The settings file: what it reads, what it writes, and that a write can never destroy it.
#include "records/store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "records/atomic_file.h"
#include "support/files.h"
#include "support/printers.h"

using namespace records;

namespace {

using test_files::slurp;
using test_files::spit;

constexpr auto OWNER_RW = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto ALL_PERMISSIONS =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

QFileDevice::Permissions mode_of(const QString& path) {
  return QFileInfo(path).permissions() & ALL_PERMISSIONS;
}

Store unusual_store() {
  Store s;
  s.config = {"XL", 1, 3, "master", "hard", true, false, true, true, true, true, true};
  s.stats = {12, 7, 4, 2, 5, 3, 3, 2};
  // Everything a hand, a portal or a keyboard might put into a text.
  s.player.name = QString::fromUtf8("Вася \"Гром\" \\ = [player] ; # “—”·→−");
  s.player.token = "tok\nen\r\twith\x01\x7f controls";
  s.player.rating = -12;
  s.player.portal = "https://example.org/tarvel?x=\"1\"";
  return s;
}

class StoreFile : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString path() const { return dir.filePath("tarvel.cfg"); }
};

}  // namespace

TEST(Store, DefaultsWithoutAFile) {
  QTemporaryDir dir;
  const Store s = load_store(dir.filePath("tarvel.cfg"));
  EXPECT_EQ(s.config.size, "M");
  EXPECT_EQ(s.config.humans, 1);
  EXPECT_EQ(s.config.bots, 1);
  EXPECT_EQ(s.config.difficulty, "firm");
  EXPECT_EQ(s.config.level, "easy");
  EXPECT_FALSE(s.config.fog || s.config.symmetry || s.config.pass || s.config.mute ||
               s.config.size_touched || s.config.fast_bots || s.config.owner_marks);
  EXPECT_EQ(s.stats, Stats{});
  EXPECT_EQ(s.stats.wins + s.stats.losses + s.stats.hard_losses, 0);
  EXPECT_EQ(s.player.name, "");
  EXPECT_EQ(s.player.token, "");
  EXPECT_EQ(s.player.rating, 1000);
  EXPECT_EQ(s.player.portal, DEFAULT_PORTAL);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("tarvel.cfg")));
}

TEST(Store, WritesTypedSectionsInTheirOrder) {
  Store s;
  s.config.fog = true;
  s.config.bots = 2;
  s.player.token = "abc";
  EXPECT_EQ(
      format_store(s),
      "[config]\nsize=\"M\"\nhumans=1\nbots=2\ndifficulty=\"firm\"\nlevel=\"easy\"\n"
      "fog=true\nsymmetry=false\npass=false\nmute=false\nsize_touched=false\nfast_bots=false\n"
      "owner_marks=false\n"
      "\n[stats]\nwins=0\nlosses=0\neasy_wins=0\neasy_losses=0\nmedium_wins=0\n"
      "medium_losses=0\nhard_wins=0\nhard_losses=0\n"
      "\n[player]\nname=\"\"\ntoken=\"abc\"\nrating=1000\n"
      "portal=\"https://portal.tarvel.games\"\n");
}

TEST_F(StoreFile, RoundTripKeepsEveryValueAndType) {
  const Store s = unusual_store();
  ASSERT_TRUE(save_store(path(), s));
  EXPECT_EQ(load_store(path()), s);
  // The same again from the text alone, and a second save is byte for byte the first.
  EXPECT_EQ(parse_store(format_store(s)), s);
  EXPECT_EQ(format_store(load_store(path())), slurp(path()));
  const QByteArray text = slurp(path());
  EXPECT_TRUE(text.contains("\nfog=true\n"));
  EXPECT_TRUE(text.contains("\nbots=3\n"));
  EXPECT_TRUE(text.contains("\nsize=\"XL\"\n"));
}

// Every text the game can hold in memory comes back from the file it writes: the reader once
// dropped a leading U+FEFF and could not take half a surrogate pair. The portal address alone is
// normalised (trimmed of blanks), the way it is at every load.
TEST(Store, EveryTextFieldReadsBackAsWritten) {
  const QChar lone_high(char16_t(0xD83D));
  const QChar lone_low(char16_t(0xDE00));
  const QString bom(QChar(char16_t(0xFEFF)));
  struct Case {
    const char* label;
    QString value;
    QString portal_loads_as;  // empty: unchanged
  };
  const Case cases[] = {
      {"leading mark", bom + "Вася", {}},
      {"only a mark", bom, {}},
      {"two marks", bom + bom + "x", {}},
      {"mark inside", "a" + bom + "b", {}},
      {"mark after blanks", "  " + bom + "http://x.example  ", bom + "http://x.example"},
      {"lone high surrogate", "a" + QString(lone_high) + "b", {}},
      {"lone low surrogate at the end", "ab" + QString(lone_low), {}},
      {"swapped pair", QString(lone_low) + QString(lone_high), {}},
      {"a real pair", QString::fromUtf8("ok \xF0\x9F\x98\x80"), {}},
      {"line separator at the end", "x" + QString(QChar(char16_t(0x2028))), {}},
      {"nul and controls", QString("a") + QChar(u'\0') + "\x01\x1f\x7f", {}},
      {"noncharacters", QString(QChar(char16_t(0xFFFE))) + QChar(char16_t(0xFFFF)), {}},
      {"blanks around", " \t\r\n\f\v mid \v\f\n\r\t ", "mid"},
      {"no-break space is not a blank", QString(QChar(char16_t(0xA0))) + "x", {}},
      {"escapes written out", "\\u0041 \\ufeff \\\"", {}},
  };
  for (const Case& c : cases) {
    Store s;
    s.config.size = c.value;
    s.config.difficulty = c.value;
    s.config.level = c.value;
    s.player.name = c.value;
    s.player.token = c.value;
    s.player.portal = c.value;
    const Store back = parse_store(format_store(s));
    EXPECT_EQ(back.config.size, c.value) << c.label;
    EXPECT_EQ(back.config.difficulty, c.value) << c.label;
    EXPECT_EQ(back.config.level, c.value) << c.label;
    EXPECT_EQ(back.player.name, c.value) << c.label;
    EXPECT_EQ(back.player.token, c.value) << c.label;
    const QString portal = c.portal_loads_as.isNull() ? c.value : c.portal_loads_as;
    EXPECT_EQ(back.player.portal, portal.isEmpty() ? QString(DEFAULT_PORTAL) : portal) << c.label;
    EXPECT_EQ(format_store(parse_store(format_store(back))), format_store(back)) << c.label;
  }
}

// Files written before the mark was escaped kept it raw; they read as they always did.
TEST(Store, RawMarksOfOlderFilesReadAsBefore) {
  const Store s = parse_store(
      "[player]\nname=\"\xEF\xBB\xBFВася\"\ntoken=\"a\xEF\xBB\xBF\"\nportal=\"\xEF\xBB\xBF\"\n");
  EXPECT_EQ(s.player.name, QString::fromUtf8("Вася"));
  EXPECT_EQ(s.player.token, "a" + QString(QChar(char16_t(0xFEFF))));
  EXPECT_EQ(s.player.portal, DEFAULT_PORTAL);
  // Escaped halves of a pair join up; invalid UTF-8 still makes the value unreadable.
  EXPECT_EQ(parse_store("[player]\nname=\"\\ud83d\\ude00\"\n").player.name,
            QString::fromUtf8("\xF0\x9F\x98\x80"));
  EXPECT_EQ(parse_store("[player]\nname=\"\xC3\"\n").player.name, "");
  EXPECT_EQ(parse_store("[player]\nname=\"\xED\xA0\xBD\"\n").player.name, "");
}

TEST(Store, LegacyCountersCountAsEasy) {
  const Store s = parse_store("[stats]\nwins=5\nlosses=2\n");
  EXPECT_EQ(s.stats, (Stats{5, 2, 5, 2, 0, 0, 0, 0}));
  const QByteArray again = format_store(s);
  for (const char* key : {"easy_wins=5", "easy_losses=2", "medium_wins=0", "medium_losses=0",
                          "hard_wins=0", "hard_losses=0"})
    EXPECT_TRUE(again.contains(key)) << key;
}

TEST(Store, PerLevelCountersMissingOneDefaultToZero) {
  // Once easy_wins is there the file has per-level counters; the absent ones are just 0.
  const Store s = parse_store(
      "[stats]\nwins=9\nlosses=4\neasy_wins=1\neasy_losses=1\nmedium_wins=3\nmedium_losses=1\n"
      "hard_wins=5\n");
  EXPECT_EQ(s.stats, (Stats{9, 4, 1, 1, 3, 1, 5, 0}));
  // Even an unreadable easy_wins marks the new layout.
  EXPECT_EQ(parse_store("[stats]\nwins=5\neasy_wins=\"x\"\n").stats,
            (Stats{5, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Store, PortalAddressAtLoad) {
  struct Case {
    const char* stored;
    const char* loaded;
  };
  const Case cases[] = {
      {R"("https://elsewhere.example")", "https://elsewhere.example"},
      {R"("  https://elsewhere.example/x  ")", "https://elsewhere.example/x"},
      {R"(" \t https://elsewhere.example\t")", "https://elsewhere.example"},
      {R"("")", DEFAULT_PORTAL},
      {R"("    ")", DEFAULT_PORTAL},
      {R"("http://127.0.0.1:8080")", DEFAULT_PORTAL},
      {R"("http://localhost")", DEFAULT_PORTAL},
      {R"("https://my-localhost-mirror.example")", DEFAULT_PORTAL},  // a plain substring test
      {R"("http://10.127.0.0.15")", DEFAULT_PORTAL},
      {R"(42)", DEFAULT_PORTAL},
  };
  for (const Case& c : cases) {
    const QByteArray text = QByteArray("[player]\nportal=") + c.stored + "\n";
    EXPECT_EQ(parse_store(text).player.portal, QString::fromUtf8(c.loaded)) << c.stored;
  }
}

TEST_F(StoreFile, LoopbackPortalReplacedAndDefaultReachesTheFile) {
  spit(path(), "[player]\ntoken=\"t\"\nportal=\"http://localhost:8000\"\n");
  const Store s = load_store(path());
  EXPECT_EQ(s.player.portal, DEFAULT_PORTAL);
  // The local portal's token would otherwise be sent to the default portal.
  EXPECT_EQ(s.player.token, "");
  // A token of the portal it names, or of a file that names none (the default), stays.
  EXPECT_EQ(parse_store("[player]\ntoken=\"t\"\nportal=\"https://x.example\"\n").player.token, "t");
  EXPECT_EQ(parse_store("[player]\ntoken=\"t\"\nportal=\"  \"\n").player.token, "t");
  EXPECT_EQ(parse_store("[player]\ntoken=\"t\"\n").player.token, "t");
  ASSERT_TRUE(save_store(path(), s));
  EXPECT_TRUE(slurp(path()).contains("portal=\"https://portal.tarvel.games\""));
}

TEST(Store, OlderConfigAndUnknownKeys) {
  const QByteArray text = "[config]\nsize=\"L\"\nbots=2\nfog=true\nspeed=\"fast\"\n[extra]\nx=1\n";
  const Store s = parse_store(text);
  EXPECT_EQ(s.config.size, "L");
  EXPECT_EQ(s.config.bots, 2);
  EXPECT_TRUE(s.config.fog);
  EXPECT_FALSE(s.config.size_touched);
  // The records alone know nothing of them; the file keeps them, for the build that wrote them.
  EXPECT_FALSE(format_store(s).contains("speed"));
  const StoreText read = read_store(text);
  EXPECT_EQ(read.store, s);
  EXPECT_FALSE(read.damaged);
  EXPECT_EQ(read.unknown,
            (std::vector<ini::Assignment>{{"config", "speed", "\"fast\""}, {"extra", "x", "1"}}));
  const QByteArray again = format_store(read.store, read.unknown);
  EXPECT_TRUE(again.contains("\nowner_marks=false\nspeed=\"fast\"\n\n[stats]\n"));
  EXPECT_TRUE(again.endsWith("\n\n[extra]\nx=1\n"));
  EXPECT_EQ(read_store(again).unknown, read.unknown);
  // Kept in the order they are written in, so a second reading finds them the same.
  const StoreText later_first = read_store("[later]\na=1\n[config]\nb=2\n[later]\nc=3\n");
  EXPECT_EQ(later_first.unknown,
            (std::vector<ini::Assignment>{
                {"config", "b", "2"}, {"later", "a", "1"}, {"later", "c", "3"}}));
  EXPECT_EQ(read_store(format_store(later_first.store, later_first.unknown)).unknown,
            later_first.unknown);
}

// The window's place has a section of its own after the three others. A file from before it has
// none and gives none; a file the game wrote with one reads back exactly, what the section
// lacks or cannot read keeps its default, and keys of a later build beside it are kept.
TEST(Store, WindowSection) {
  const QByteArray older = format_store(unusual_store());
  struct Case {
    const char* what;
    QByteArray text;
    std::optional<WindowPlace> expect;
    bool damaged;
  };
  const Case cases[] = {
      {"older file", older, std::nullopt, false},
      {"whole section", older + "\n[window]\nx=40\ny=-12\nwidth=1280\nheight=800\nmaximized=true\n",
       WindowPlace{40, -12, 1280, 800, true}, false},
      {"header alone", "[window]\n", WindowPlace{}, false},
      {"size only", "[window]\nwidth=900\nheight=700\n", WindowPlace{0, 0, 900, 700, false}, false},
      {"text for a number", "[window]\nwidth=\"900\"\nheight=700\n",
       WindowPlace{0, 0, 0, 700, false}, true},
      {"number for a flag", "[window]\nmaximized=1\n", WindowPlace{}, true},
      {"before the others", "[window]\nx=5\n[config]\nbots=2\n", WindowPlace{5, 0, 0, 0, false},
       false},
      {"extremes", "[window]\nx=-2147483648\nwidth=2147483647\n",
       WindowPlace{-2147483647 - 1, 0, 2147483647, 0, false}, false},
  };
  for (const Case& c : cases) {
    const StoreText read = read_store(c.text);
    EXPECT_EQ(read.store.window, c.expect) << c.what;
    EXPECT_EQ(read.damaged, c.damaged) << c.what;
    const QByteArray written = format_store(read.store, read.unknown);
    EXPECT_EQ(written.contains("[window]"), c.expect.has_value()) << c.what;
    EXPECT_EQ(parse_store(written), read.store) << c.what;
    EXPECT_EQ(format_store(parse_store(written)), format_store(read.store)) << c.what;
  }

  Store s = unusual_store();
  s.window = WindowPlace{-30, 20, 1400, 900, false};
  const StoreText later = read_store(format_store(s) + "snapped=\"left\"\n\n[later]\nz=1\n");
  EXPECT_EQ(later.store, s);
  EXPECT_EQ(later.unknown,
            (std::vector<ini::Assignment>{{"window", "snapped", "\"left\""}, {"later", "z", "1"}}));
  EXPECT_TRUE(format_store(later.store, later.unknown)
                  .endsWith("\n[player]\nname=" + ini::quote(s.player.name) +
                            "\ntoken=" + ini::quote(s.player.token) +
                            "\nrating=-12\nportal=" + ini::quote(s.player.portal) +
                            "\n\n[window]\nx=-30\ny=20\nwidth=1400\nheight=900\n"
                            "maximized=false\nsnapped=\"left\"\n\n[later]\nz=1\n"));
}

// The owners' marks: off in a file from before them, as written otherwise, and a value that is
// no flag leaves them off and the file counted as damaged (the next save would lose it).
TEST(Store, OwnerMarksKey) {
  struct Case {
    const char* what;
    QByteArray text;
    bool marks;
    bool damaged;
  };
  const Case cases[] = {
      {"file from before the key", "[config]\nsize=\"L\"\nfast_bots=true\n", false, false},
      {"on", "[config]\nowner_marks=true\n", true, false},
      {"off", "[config]\nowner_marks=false\n", false, false},
      {"a number", "[config]\nowner_marks=1\n", false, true},
      {"a text", "[config]\nowner_marks=\"true\"\n", false, true},
      {"in another section", "[config]\nsize=\"S\"\n[player]\nowner_marks=true\n", false, false},
  };
  for (const Case& c : cases) {
    const StoreText read = read_store(c.text);
    EXPECT_EQ(read.store.config.owner_marks, c.marks) << c.what;
    EXPECT_EQ(read.damaged, c.damaged) << c.what;
    const QByteArray written = format_store(read.store, read.unknown);
    EXPECT_TRUE(written.contains(c.marks ? "\nowner_marks=true\n" : "\nowner_marks=false\n"))
        << c.what;
    EXPECT_EQ(read_store(written).store, read.store) << c.what;
  }
}

TEST(Store, ValuesOfTheWrongTypeKeepTheirDefault) {
  struct Case {
    const char* line;
    Store expect;
  };
  const auto with = [](auto change) {
    Store s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"[config]\nbots=\"3\"", Store{}},
      {"[config]\nbots=2.5", Store{}},
      {"[config]\nbots=99999999999", Store{}},
      {"[config]\nbots=0x3", Store{}},
      {"[config]\nbots=", Store{}},
      {"[config]\nfog=1", Store{}},
      {"[config]\nfog=True", Store{}},
      {"[config]\nfog=\"true\"", Store{}},
      {"[config]\nsize=5", Store{}},
      {"[config]\nsize=L", Store{}},  // text needs its quotes
      {"[player]\nrating=\"1200\"", Store{}},
      {"[player]\nname=\"unterminated", Store{}},
      {"[player]\nname=\"bad \\q escape\"", Store{}},
      {"[player]\nname=\"a\" trailing", Store{}},
      {"[stats]\nwins=-2147483649", Store{}},
      // Right types are taken as they stand; keeping them legal is the menu's clamp.
      {"[config]\nbots=9", with([](Store& s) { s.config.bots = 9; })},
      {"[config]\nlevel=\"nightmare\"", with([](Store& s) { s.config.level = "nightmare"; })},
      {"[stats]\nwins=-3", with([](Store& s) { s.stats.wins = s.stats.easy_wins = -3; })},
      {"[stats]\nwins=+2147483647",
       with([](Store& s) { s.stats.wins = s.stats.easy_wins = 2147483647; })},
      // Half a pair is what the writer gives for one held in memory.
      {"[player]\nname=\"half \\ud83d surrogate\"", with([](Store& s) {
         s.player.name = "half " + QString(QChar(char16_t(0xD83D))) + " surrogate";
       })},
      {"[player]\nname=\"\\u0041\\u00e9\\u0416\"",
       with([](Store& s) { s.player.name = QString::fromUtf8("AéЖ"); })},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_store(c.line), c.expect) << c.line;
}

TEST(Store, DamagedTextKeepsWhatCanBeRead) {
  const QByteArray good = format_store(unusual_store());
  struct Case {
    const char* what;
    QByteArray text;
    Store expect;
  };
  const auto with = [](auto change) {
    Store s;
    change(s);
    return s;
  };
  const Store unusual = unusual_store();
  const QByteArray huge = "[config]\n" + QByteArray(4 << 20, 'x') + "\nbots=4\nsize=\"" +
                          QByteArray(1 << 20, 'y') + "\n";
  QByteArray binary;
  for (int i = 0; i < 4096; ++i) binary += char((i * 7919) & 0xFF);
  QByteArray crlf = good;
  crlf.replace("\n", "\r\n");
  const Case cases[] = {
      {"empty", "", Store{}},
      {"binary", binary, Store{}},
      {"zeros", QByteArray(1000, '\0'), Store{}},
      {"as written, with BOM", "\xEF\xBB\xBF" + good, unusual},
      {"windows line ends", crlf, unusual},
      {"cut inside the token", good.left(good.indexOf("token=") + 9), with([&](Store& s) {
         s.config = unusual.config;
         s.stats = unusual.stats;
         s.player.name = unusual.player.name;
       })},
      {"zeros over the first header", QByteArray(4, '\0') + good.mid(4), with([&](Store& s) {
         // Without its header the "config" lines belong nowhere; the later sections survive.
         s = unusual;
         s.config = Config{};
       })},
      {"invalid UTF-8 in one value", "[player]\nname=\"\xC3\x28\"\ntoken=\"ok\"\n",
       with([](Store& s) { s.player.token = "ok"; })},
      {"overlong UTF-8", "[player]\nname=\"\xC0\xAF\"\n", Store{}},
      {"huge line", huge, with([](Store& s) { s.config.bots = 4; })},
      {"keys before any section", "bots=3\n[config]\nfog=true\n",
       with([](Store& s) { s.config.fog = true; })},
      {"broken header", "[config\nbots=3\n[config]\nbots=2\n",
       with([](Store& s) { s.config.bots = 2; })},
      {"key given twice", "[config]\nbots=2\nbots=3\n", with([](Store& s) { s.config.bots = 3; })},
      {"spaces and comments", "; mine\n  [ config ]  \n# x\n  bots =  4  \n\t fog\t=\ttrue\n",
       with([](Store& s) {
         s.config.bots = 4;
         s.config.fog = true;
       })},
      {"sections repeated", "[config]\nbots=2\n[stats]\nwins=1\n[config]\nfog=true\n",
       with([](Store& s) {
         s.config.bots = 2;
         s.config.fog = true;
         s.stats.wins = s.stats.easy_wins = 1;
       })},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_store(c.text), c.expect) << c.what;
}

TEST_F(StoreFile, OwnerOnlyFromCreationAndAfterEveryRewrite) {
  Store s;
  s.player.token = "secret";
  QByteArray bytes = format_store(s);
  int checked = 0;
  WriteOptions options;
  options.owner_only = true;
  options.before_commit = [&](QFileDevice& temporary) {
    // The token is already in the temporary file: others must not be able to read it there
    // either, and no other file beside the target may hold it.
    EXPECT_EQ(temporary.permissions() & ALL_PERMISSIONS, OWNER_RW);
    EXPECT_EQ(temporary.size(), bytes.size());
    for (const QFileInfo& f : QDir(dir.path()).entryInfoList(QDir::Files | QDir::Hidden)) {
      if (f.fileName() != "tarvel.cfg") {
        EXPECT_EQ(f.permissions() & ALL_PERMISSIONS, OWNER_RW) << f.fileName().toStdString();
      }
    }
    ++checked;
    return true;
  };
  ASSERT_TRUE(write_file_atomically(path(), bytes, options));
  EXPECT_EQ(mode_of(path()), OWNER_RW);
  ASSERT_TRUE(save_store(path(), s));
  EXPECT_EQ(mode_of(path()), OWNER_RW);

  // Someone loosened it; the next rewrite tightens it again, before the new token is written.
  ASSERT_TRUE(
      QFile::setPermissions(path(), OWNER_RW | QFileDevice::ReadGroup | QFileDevice::ReadOther));
  s.player.token = "other";
  bytes = format_store(s);
  ASSERT_TRUE(write_file_atomically(path(), bytes, options));
  EXPECT_EQ(mode_of(path()), OWNER_RW);
  EXPECT_EQ(checked, 2);
  EXPECT_EQ(load_store(path()).player.token, "other");
}

TEST_F(StoreFile, InterruptedWriteLeavesTheOldFileWhole) {
  Store before;
  before.player.token = "old-token";
  before.stats.wins = before.stats.easy_wins = 3;
  ASSERT_TRUE(save_store(path(), before));
  const QByteArray old_bytes = slurp(path());

  Store after = before;
  after.player.token = "new-token";
  const QByteArray new_bytes = format_store(after);
  bool interrupted = false;
  WriteOptions options;
  options.owner_only = true;
  options.before_commit = [&](QFileDevice& temporary) {
    // Every new byte is on disk in the temporary file; the target has not been touched.
    EXPECT_EQ(temporary.size(), new_bytes.size());
    EXPECT_NE(temporary.fileName(), QString());
    EXPECT_EQ(slurp(path()), old_bytes);
    interrupted = true;
    return false;  // the crash: the temporary file never takes the target's place
  };
  EXPECT_FALSE(write_file_atomically(path(), new_bytes, options));
  EXPECT_TRUE(interrupted);
  EXPECT_EQ(slurp(path()), old_bytes);
  EXPECT_EQ(load_store(path()), before);
  // Nor is anything left lying about.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"tarvel.cfg"});
}

TEST_F(StoreFile, FailedWriteIsReportedAndHarmless) {
  // The target's place is taken by a folder: nothing can be renamed over it.
  ASSERT_TRUE(QDir(dir.path()).mkdir("tarvel.cfg"));
  EXPECT_FALSE(save_store(path(), Store{}));
  EXPECT_TRUE(QFileInfo(path()).isDir());
  // A folder that does not exist.
  EXPECT_FALSE(save_store(dir.filePath("missing/tarvel.cfg"), Store{}));
  EXPECT_FALSE(save_store(QString(), Store{}));
}

TEST_F(StoreFile, FileThatIsNotOursIsKeptAside) {
  const QByteArray garbage("\x89PNG\r\n\x1a\n\0\0\0\rIHDR token", 22);
  spit(path(), garbage);
  EXPECT_EQ(load_store(path()), Store{});
  EXPECT_FALSE(QFileInfo::exists(path()));
  EXPECT_EQ(slurp(path() + ".damaged"), garbage);
  ASSERT_TRUE(save_store(path(), Store{}));
  EXPECT_EQ(slurp(path() + ".damaged"), garbage);

  // A partly readable file is read, not moved: what it holds is rewritten at the next save.
  spit(path(), "[config]\nbots=3\n\x01\x02garbage\n");
  EXPECT_EQ(load_store(path()).config.bots, 3);
  EXPECT_TRUE(QFileInfo::exists(path()));
  // An empty file holds nothing to lose.
  spit(path(), "");
  EXPECT_EQ(load_store(path()), Store{});
  EXPECT_TRUE(QFileInfo::exists(path()));
}

TEST(Store, CountingResults) {
  struct Case {
    const char* level;
    bool won;
    Stats expect;
  };
  const Case cases[] = {
      {"easy", true, {1, 0, 1, 0, 0, 0, 0, 0}},   {"easy", false, {0, 1, 0, 1, 0, 0, 0, 0}},
      {"medium", true, {1, 0, 0, 0, 1, 0, 0, 0}}, {"medium", false, {0, 1, 0, 0, 0, 1, 0, 0}},
      {"hard", true, {1, 0, 0, 0, 0, 0, 1, 0}},   {"hard", false, {0, 1, 0, 0, 0, 0, 0, 1}},
      {"", true, {1, 0, 1, 0, 0, 0, 0, 0}},       {"Hard", false, {0, 1, 0, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Stats s;
    count_result(s, c.level, c.won);
    EXPECT_EQ(s, c.expect) << c.level << " " << c.won;
  }
  // A hand-edited counter at the top stays there instead of wrapping to a negative count.
  Stats top;
  top.wins = top.hard_wins = std::numeric_limits<int>::max();
  count_result(top, "hard", true);
  EXPECT_EQ(top.wins, std::numeric_limits<int>::max());
  EXPECT_EQ(top.hard_wins, std::numeric_limits<int>::max());
}

TEST(Store, DataDirectoryIsCreated) {
  const QString dir = data_dir();
  ASSERT_FALSE(dir.isEmpty());
  EXPECT_EQ(dir, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  EXPECT_TRUE(QFileInfo(dir).isDir());
  EXPECT_EQ(store_path(), dir + "/tarvel.cfg");
  EXPECT_EQ(hall_path(), dir + "/hall.json");
}

TEST_F(StoreFile, RunawayFileIsReadUpToAWholeLine) {
  // Only the first mebibyte is read. A line cut there is dropped rather than misread: "bots=34"
  // cut after its 3 must not become 3.
  const int limit = 1 << 20;
  const QByteArray head = "[config]\nfog=true\n;";
  const QByteArray padding(limit - head.size() - 1 - 6, 'x');
  const QByteArray text = head + padding + "\nbots=34\nsize=\"S\"\n";
  ASSERT_EQ(text.indexOf("bots=34") + 6, limit);
  spit(path(), text);
  const Store s = load_store(path());
  EXPECT_TRUE(s.config.fog);
  EXPECT_EQ(s.config.bots, 1);
  EXPECT_EQ(s.config.size, "M");
}
