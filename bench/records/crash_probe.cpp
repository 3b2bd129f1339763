// The end of a match killed between its two writes, the way a power cut or a killed process
// would stop the game, and what the next start makes of the files.
//   tarvel-crash-probe prepare DIR KIND SEED   the files an earlier run left: KIND "fresh"
//                                              (none), "older" (a build before the running
//                                              numbers) or "full" (an older history at its cap)
//   tarvel-crash-probe play DIR SEED           starts as the game does, ends a few matches,
//                                              and is killed by SIGKILL at the settings write of
//                                              the last one, after its history was written
//   tarvel-crash-probe check DIR [plain]       starts as the game does (or, with "plain", reads
//                                              the files without counting anything in) and
//                                              prints "equal" when the counters are those of
//                                              every match the history took, else "apart ..."
// The counters the last match should leave are written to DIR/expected before it ends.
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <cstdio>
#include <cstring>
#include <random>

#include "records/record_files.h"

using namespace records;

namespace {

const char* const LEVELS[] = {"easy", "medium", "hard"};

QString store_in(const QString& dir) {
  return dir + "/data/" + STORE_FILE;
}
QString hall_in(const QString& dir) {
  return dir + "/data/" + HALL_FILE;
}

QByteArray counters_line(const Stats& s) {
  return QByteArray::number(s.wins) + " " + QByteArray::number(s.losses) + " " +
         QByteArray::number(s.easy_wins) + " " + QByteArray::number(s.easy_losses) + " " +
         QByteArray::number(s.medium_wins) + " " + QByteArray::number(s.medium_losses) + " " +
         QByteArray::number(s.hard_wins) + " " + QByteArray::number(s.hard_losses);
}

bool write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
         f.flush();
}

// Files as a build before the running numbers left them: counters that agree with the history.
int prepare(const QString& dir, const QString& kind, unsigned seed) {
  QDir().mkpath(dir + "/data");
  if (kind == "fresh") return 0;
  std::mt19937 random(seed);
  const int records = kind == "full" ? HALL_CAP : int(random() % 30);
  Stats stats;
  HallEntries hall;
  for (int i = 0; i < records; ++i) {
    const bool won = random() % 2;
    const char* level = LEVELS[random() % 3];
    count_result(stats, level, won);
    remember_hall(hall, hall_record(won, level, 1767225600 + i));
  }
  Store store;
  store.stats = stats;
  return save_store(store_in(dir), store) && save_hall(hall_in(dir), hall) ? 0 : 1;
}

int play(const QString& dir, unsigned seed) {
  std::mt19937 random(seed);
  RecordFiles files(store_in(dir), hall_in(dir));
  Store store = files.load_store();
  HallEntries hall = files.load_hall(store.stats);
  const int clean = int(random() % 6);
  for (int match = 0; match <= clean; ++match) {
    const bool won = random() % 2;
    store.config.level = LEVELS[random() % 3];
    if (match == clean) {
      Stats expected = store.stats;
      count_result(expected, store.config.level, won);
      if (!write(dir + "/expected", counters_line(expected))) return 1;
      bool history_written = false;
      files.before_commit = [&](const QString& path, QFileDevice&) {
        if (path == files.hall_path()) history_written = true;
        if (path == files.store_path() && history_written) ::kill(::getpid(), SIGKILL);
        return true;
      };
    }
    if (!files.record_match(store.config, store.stats, store.player, hall, won, 1767300000 + match))
      return 1;
  }
  std::fprintf(stderr, "crash-probe: the kill never came\n");
  return 3;
}

int check(const QString& dir, bool plain) {
  Store store;
  HallEntries hall;
  if (plain) {
    store = load_store(store_in(dir));
    hall = load_hall(hall_in(dir));
  } else {
    RecordFiles files(store_in(dir), hall_in(dir));
    store = files.load_store();
    hall = files.load_hall(store.stats);
  }
  QFile f(dir + "/expected");
  if (!f.open(QIODevice::ReadOnly)) return 2;
  const QByteArray expected = f.readAll().trimmed();
  const QByteArray loaded = counters_line(store.stats);
  // Below the cap every match the counters count is also in the history.
  Stats from_history;
  for (const QJsonValue& e : hall) {
    const QJsonObject r = e.toObject();
    count_result(from_history, r.value("level").toString(), r.value("result").toString() == "win");
  }
  const bool whole = hall.size() < HALL_CAP;
  if (loaded == expected && (!whole || counters_line(from_history) == loaded)) {
    std::printf("equal\n");
    return 0;
  }
  std::printf("apart: counters %s, history %s, expected %s\n", loaded.constData(),
              whole ? counters_line(from_history).constData() : "(at its cap)",
              expected.constData());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto usage = [] {
    std::fprintf(stderr,
                 "usage: tarvel-crash-probe prepare DIR fresh|older|full SEED | play DIR SEED | "
                 "check DIR [plain]\n");
    return 2;
  };
  if (argc < 3) return usage();
  const QString dir = QString::fromLocal8Bit(argv[2]);
  if (!std::strcmp(argv[1], "prepare") && argc == 5)
    return prepare(dir, QString::fromLocal8Bit(argv[3]),
                   unsigned(std::strtoul(argv[4], nullptr, 10)));
  if (!std::strcmp(argv[1], "play") && argc == 4)
    return play(dir, unsigned(std::strtoul(argv[3], nullptr, 10)));
  if (!std::strcmp(argv[1], "check") &&
      (argc == 3 || (argc == 4 && !std::strcmp(argv[3], "plain"))))
    return check(dir, argc == 4);
  return usage();
}
