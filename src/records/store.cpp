#include "records/store.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <limits>

#include "records/atomic_file.h"
#include "records/history.h"
#include "records/ini.h"
#include "rules/vocabulary.h"

namespace records {
namespace {

// A real settings file is well under a kilobyte; this only keeps a runaway file from filling
// memory.
constexpr qint64 STORE_READ_LIMIT = 1 << 20;

const ini::Section* section(const ini::Document& doc, const char* name) {
  const auto it = doc.sections.find(name);
  return it == doc.sections.end() ? nullptr : &it->second;
}

// A section of the file, with the flag that learns of every known key it could not read.
struct Checked {
  const ini::Section* s;
  bool* damaged;
};

Checked checked(const ini::Document& doc, const char* name, bool& damaged) {
  return {section(doc, name), &damaged};
}

bool has(Checked c, const char* key) {
  return c.s && c.s->count(key) != 0;
}

// The stored value when it is of the field's type; otherwise the field keeps what it has, and
// the file counts as damaged: the next save would lose what it held there.
template <typename T>
void read(Checked c, const char* key, T& field) {
  if (!c.s) return;
  const auto it = c.s->find(key);
  if (it == c.s->end()) return;
  if (const T* value = std::get_if<T>(&it->second))
    field = *value;
  else
    *c.damaged = true;
}

// The keys of the three sections, in the order they are written.
const char* const CONFIG_KEYS[] = {"size",  "humans",       "bots",      "difficulty",
                                   "level", "fog",          "symmetry",  "pass",
                                   "mute",  "size_touched", "fast_bots", "owner_marks"};
const char* const STATS_KEYS[] = {"wins",        "losses",      "easy_wins",
                                  "easy_losses", "medium_wins", "medium_losses",
                                  "hard_wins",   "hard_losses", "counted"};
const char* const PLAYER_KEYS[] = {"name", "token", "rating", "portal"};
const char* const WINDOW_KEYS[] = {"x", "y", "width", "height", "maximized"};
const char* const SECTIONS[] = {"config", "stats", "player", "window"};
constexpr int SECTION_COUNT = int(std::size(SECTIONS));

template <std::size_t N>
bool listed(const char* const (&keys)[N], const std::string& key) {
  for (const char* k : keys)
    if (key == k) return true;
  return false;
}

bool known(const std::string& section, const std::string& key) {
  if (section == "config") return listed(CONFIG_KEYS, key);
  if (section == "stats") return listed(STATS_KEYS, key);
  if (section == "player") return listed(PLAYER_KEYS, key);
  if (section == "window") return listed(WINDOW_KEYS, key);
  return false;
}

// The assignments this build does not know, each once with its last value (as the reader takes
// it), in the order format_store writes them: those of the known sections first, then the other
// sections; each section's keys in the order they first came.
std::vector<ini::Assignment> unknown_of(const ini::Document& doc) {
  std::vector<ini::Assignment> found;
  for (const ini::Assignment& a : doc.assignments) {
    if (known(a.section, a.key)) continue;
    const auto same = std::find_if(found.begin(), found.end(), [&](const ini::Assignment& b) {
      return b.section == a.section && b.key == a.key;
    });
    if (same == found.end())
      found.push_back(a);
    else
      same->raw = a.raw;
  }
  const auto rank = [](const std::string& section) {
    for (int i = 0; i < SECTION_COUNT; ++i)
      if (section == SECTIONS[i]) return i;
    return SECTION_COUNT;
  };
  std::vector<std::string> order;
  for (const ini::Assignment& a : found)
    if (std::find(order.begin(), order.end(), a.section) == order.end()) order.push_back(a.section);
  std::stable_sort(order.begin(), order.end(),
                   [&](const std::string& x, const std::string& y) { return rank(x) < rank(y); });
  std::vector<ini::Assignment> out;
  for (const std::string& section : order)
    for (const ini::Assignment& a : found)
      if (a.section == section) out.push_back(a);
  return out;
}

void unknown_lines(QByteArray& out, const std::vector<ini::Assignment>& unknown,
                   const std::string& section) {
  for (const ini::Assignment& a : unknown) {
    if (a.section != section) continue;
    out += QByteArrayView(a.key.data(), qsizetype(a.key.size()));
    out += '=';
    out += a.raw;
    out += '\n';
  }
}

bool is_loopback(const QString& address) {
  return address.contains(QLatin1String("127.0.0.1")) ||
         address.contains(QLatin1String("localhost"));
}

void line(QByteArray& out, const char* key, const QByteArray& value) {
  out += key;
  out += '=';
  out += value;
  out += '\n';
}

// The first header of a file the game wrote; a file without any is not one of ours any more.
bool looks_like_ours(const ini::Document& doc) {
  return section(doc, "config") || section(doc, "stats") || section(doc, "player");
}

}  // namespace

Store parse_store(QByteArrayView text) {
  return read_store(text).store;
}

StoreText read_store(QByteArrayView text) {
  const ini::Document doc = ini::parse(text);
  StoreText out;
  Store& store = out.store;
  bool& damaged = out.damaged;
  damaged = doc.skipped_lines > 0;
  out.unknown = unknown_of(doc);

  Config& c = store.config;
  const Checked config = checked(doc, "config", damaged);
  read(config, "size", c.size);
  read(config, "humans", c.humans);
  read(config, "bots", c.bots);
  read(config, "difficulty", c.difficulty);
  read(config, "level", c.level);
  read(config, "fog", c.fog);
  read(config, "symmetry", c.symmetry);
  read(config, "pass", c.pass);
  read(config, "mute", c.mute);
  read(config, "size_touched", c.size_touched);
  read(config, "fast_bots", c.fast_bots);
  read(config, "owner_marks", c.owner_marks);

  Stats& s = store.stats;
  const Checked stats = checked(doc, "stats", damaged);
  read(stats, "wins", s.wins);
  read(stats, "losses", s.losses);
  if (has(stats, "easy_wins")) {
    read(stats, "easy_wins", s.easy_wins);
    read(stats, "easy_losses", s.easy_losses);
    read(stats, "medium_wins", s.medium_wins);
    read(stats, "medium_losses", s.medium_losses);
    read(stats, "hard_wins", s.hard_wins);
    read(stats, "hard_losses", s.hard_losses);
  } else {
    // Written before results were counted per level: everything so far was an easy match.
    s.easy_wins = s.wins;
    s.easy_losses = s.losses;
  }
  int counted = -1;
  read(stats, "counted", counted);
  if (counted >= 0)
    s.counted = counted;
  else if (has(stats, "counted"))
    damaged = true;

  Profile& p = store.player;
  const Checked player = checked(doc, "player", damaged);
  read(player, "name", p.name);
  read(player, "token", p.token);
  read(player, "rating", p.rating);
  QString portal = DEFAULT_PORTAL;
  read(player, "portal", portal);
  p.portal = profile_portal(portal);
  // A token belongs to the portal that issued it. One from a portal on this machine must not
  // travel to the default portal that replaces it: the gate asks for a name again instead.
  if (is_loopback(trim_blanks(portal))) p.token.clear();

  // A section of its own, so that a build from before it keeps it as a newer build's keys.
  const Checked window = checked(doc, "window", damaged);
  if (window.s) {
    WindowPlace& w = store.window.emplace();
    read(window, "x", w.x);
    read(window, "y", w.y);
    read(window, "width", w.width);
    read(window, "height", w.height);
    read(window, "maximized", w.maximized);
  }
  return out;
}

QString trim_blanks(const QString& text) {
  const auto blank = [](QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v';
  };
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.sliced(begin, end - begin);
}

QString profile_portal(const QString& address) {
  const QString portal = trim_blanks(address);
  // A portal on this machine was a developer's test set-up; a player's game talks to the real one.
  return portal.isEmpty() || is_loopback(portal) ? QString(DEFAULT_PORTAL) : portal;
}

QByteArray format_store(const Store& store, const std::vector<ini::Assignment>& unknown) {
  const Config& c = store.config;
  const Stats& s = store.stats;
  const Profile& p = store.player;
  QByteArray out;
  out += "[config]\n";
  line(out, "size", ini::quote(c.size));
  line(out, "humans", ini::format(c.humans));
  line(out, "bots", ini::format(c.bots));
  line(out, "difficulty", ini::quote(c.difficulty));
  line(out, "level", ini::quote(c.level));
  line(out, "fog", ini::format(c.fog));
  line(out, "symmetry", ini::format(c.symmetry));
  line(out, "pass", ini::format(c.pass));
  line(out, "mute", ini::format(c.mute));
  line(out, "size_touched", ini::format(c.size_touched));
  line(out, "fast_bots", ini::format(c.fast_bots));
  line(out, "owner_marks", ini::format(c.owner_marks));
  unknown_lines(out, unknown, "config");
  out += "\n[stats]\n";
  line(out, "wins", ini::format(s.wins));
  line(out, "losses", ini::format(s.losses));
  line(out, "easy_wins", ini::format(s.easy_wins));
  line(out, "easy_losses", ini::format(s.easy_losses));
  line(out, "medium_wins", ini::format(s.medium_wins));
  line(out, "medium_losses", ini::format(s.medium_losses));
  line(out, "hard_wins", ini::format(s.hard_wins));
  line(out, "hard_losses", ini::format(s.hard_losses));
  if (s.counted) line(out, "counted", ini::format(*s.counted));
  unknown_lines(out, unknown, "stats");
  out += "\n[player]\n";
  line(out, "name", ini::quote(p.name));
  line(out, "token", ini::quote(p.token));
  line(out, "rating", ini::format(p.rating));
  line(out, "portal", ini::quote(p.portal));
  unknown_lines(out, unknown, "player");
  // Unknown keys of the window section only come with a place: a file cannot hold them
  // without the header that also gives the place.
  if (const std::optional<WindowPlace>& w = store.window) {
    out += "\n[window]\n";
    line(out, "x", ini::format(w->x));
    line(out, "y", ini::format(w->y));
    line(out, "width", ini::format(w->width));
    line(out, "height", ini::format(w->height));
    line(out, "maximized", ini::format(w->maximized));
    unknown_lines(out, unknown, "window");
  }
  // Sections of a newer build, each once, in the order they came.
  std::vector<std::string> others;
  for (const ini::Assignment& a : unknown) {
    if (listed(SECTIONS, a.section)) continue;
    if (std::find(others.begin(), others.end(), a.section) != others.end()) continue;
    others.push_back(a.section);
    out += "\n[";
    out += QByteArrayView(a.section.data(), qsizetype(a.section.size()));
    out += "]\n";
    unknown_lines(out, unknown, a.section);
  }
  return out;
}

Store load_store(const QString& path) {
  return load_store_text(path).store;
}

StoreText load_store_text(const QString& path) {
  if (!QFileInfo::exists(path)) return {};
  QByteArray bytes;
  bool truncated = false;
  if (!read_file_capped(path, STORE_READ_LIMIT, bytes, truncated)) {
    // It exists but cannot be read: the next save would replace it, token and all.
    keep_damaged(path);
    return {};
  }
  if (truncated) {
    // Only whole lines count; the cut one would be read wrongly.
    const qsizetype last = bytes.lastIndexOf('\n');
    if (last < 0) {
      // Not one whole line in a mebibyte: nothing here can be read, and it is not empty.
      keep_damaged(path);
      return {};
    }
    bytes.truncate(last + 1);
  }
  if (!bytes.isEmpty() && !looks_like_ours(ini::parse(bytes))) {
    keep_damaged(path);
    return {};
  }
  StoreText text = read_store(bytes);
  text.damaged = text.damaged || truncated;
  return text;
}

bool save_store(const QString& path, const Store& store) {
  WriteOptions options;
  options.owner_only = true;
  return write_file_atomically(path, format_store(store), options);
}

QString level_key(const QString& level) {
  const std::string_view key = Vocabulary::level_key(level.toStdString());
  return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

void count_result(Stats& stats, const QString& level, bool won) {
  const auto bump = [](int& counter) {
    if (counter < std::numeric_limits<int>::max()) ++counter;
  };
  const Level key = Vocabulary::level_or_easy(level.toStdString());
  if (won) {
    bump(stats.wins);
    bump(key == Level::hard     ? stats.hard_wins
         : key == Level::medium ? stats.medium_wins
                                : stats.easy_wins);
  } else {
    bump(stats.losses);
    bump(key == Level::hard     ? stats.hard_losses
         : key == Level::medium ? stats.medium_losses
                                : stats.easy_losses);
  }
}

QString data_dir() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (dir.isEmpty()) return {};
  QDir().mkpath(dir);
  return dir;
}

namespace {
// Without a data directory there is no file: an empty path, which every read and write refuses,
// rather than a file in the root of the disk.
QString in_data_dir(const char* file) {
  const QString dir = data_dir();
  return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + QLatin1String(file);
}
}  // namespace

QString store_path() {
  return in_data_dir(STORE_FILE);
}
QString hall_path() {
  return in_data_dir(HALL_FILE);
}

}  // namespace records
