#pragma once
// The settings file: the next match's settings, the win and loss counters and the portal
// identity, in one small typed INI file ("config", "stats", "player"), and on the desktop where
// the window was ("window"). The file is rewritten
// whole from these records at every save, atomically, readable by its owner only (it holds the
// portal token).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

#include "records/constants.h"
#include "records/ini.h"

namespace records {

struct Config {
  QString size = "M";
  int humans = 1;
  int bots = 1;
  QString difficulty = "firm";
  QString level = "easy";
  bool fog = false;
  bool symmetry = false;
  bool pass = false;
  bool mute = false;
  bool size_touched = false;
  // Every computer turn runs as if its speed-up had been asked for.
  bool fast_bots = false;
  // Each colour's mark in the cells, the pips and the cards, for players who cannot tell the
  // fills apart.
  bool owner_marks = false;

  bool operator==(const Config&) const = default;
};

struct Stats {
  int wins = 0;
  int losses = 0;
  int easy_wins = 0;
  int easy_losses = 0;
  int medium_wins = 0;
  int medium_losses = 0;
  int hard_wins = 0;
  int hard_losses = 0;
  // The running number of the last history record these counters count (history.h). None in a
  // file from before the numbers; what the history holds above it was not counted yet.
  std::optional<int> counted = std::nullopt;

  bool operator==(const Stats&) const = default;
};

struct Profile {
  QString name = "";
  QString token = "";
  int rating = 1000;
  QString portal = DEFAULT_PORTAL;

  bool operator==(const Profile&) const = default;
};

// Where the game's window stood on the desktop when it last changed: its size and position as
// a normal window (also while maximised or full screen) and whether it was maximised. Taken as
// the file holds it; whether it still fits a screen is for the window to judge.
struct WindowPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;

  bool operator==(const WindowPlace&) const = default;
};

// The records as one value, the unit the file stores.
struct Store {
  Config config;
  Stats stats;
  Profile player;
  // None in a file from before the window was remembered, and on a handheld.
  std::optional<WindowPlace> window = std::nullopt;

  bool operator==(const Store&) const = default;
};

// `text` without the blanks at either end: space, tab, CR, LF, FF and VT, and nothing else (a
// no-break space or a byte-order mark is part of what the player typed).
QString trim_blanks(const QString& text);

// The portal address the profile takes for a stored or typed one: trimmed of blanks, and
// DEFAULT_PORTAL in place of a blank or loopback address.
QString profile_portal(const QString& address);

// Reads the records from the text of a settings file. Never fails: whatever cannot be read
// (a damaged line, a value of the wrong type, invalid UTF-8) keeps its default. A "stats"
// section without the per-level counters counts every earlier result as an easy one. The
// portal address is trimmed, and a blank or loopback address becomes DEFAULT_PORTAL.
Store parse_store(QByteArrayView text);

// What a settings file holds, read closely: the records, the keys this build does not know
// (a newer build wrote them), and whether anything else in it could not be read.
struct StoreText {
  Store store;
  // Each once, as it stood, in the order format_store writes them; written back unchanged.
  std::vector<ini::Assignment> unknown;
  // A line, a value or a type that could not be read: the records lack something the file holds.
  bool damaged = false;
};
StoreText read_store(QByteArrayView text);

// The full text of a settings file for these records and the unknown keys to keep; read_store
// reads it back unchanged. The "window" section follows the three others when there is a place.
// Unknown keys of the known sections follow the known keys; other sections come last.
QByteArray format_store(const Store& store, const std::vector<ini::Assignment>& unknown = {});

// Reads the settings file at `path`. A missing file gives the defaults. A file that exists but
// cannot be read at all is first moved aside (see keep_damaged in history.h) so that the next
// save does not destroy what the player may still recover from it.
Store load_store(const QString& path);

// load_store with the whole reading. `damaged` also when the file was too long to read whole.
StoreText load_store_text(const QString& path);

// Replaces the file at `path` atomically with format_store(store), mode 0600. Returns false
// when the write failed; the old file is then untouched. The game saves through RecordFiles
// (record_files.h), which keeps unknown keys, damaged originals and failures in mind.
bool save_store(const QString& path, const Store& store);

// "medium" and "hard" name themselves; every other level setting counts as "easy".
QString level_key(const QString& level);

// Counts one finished match that had a winner: `wins` or `losses`, and the same counter of the
// level (after level_key). Counters stop at the largest int instead of wrapping.
void count_result(Stats& stats, const QString& level, bool won);

// The per-user data directory (QStandardPaths::AppDataLocation, application name "tarvel", no
// organisation), created if missing. Empty when it cannot be determined.
QString data_dir();
// data_dir() + "/tarvel.cfg" and data_dir() + "/hall.json".
QString store_path();
QString hall_path();

}  // namespace records
