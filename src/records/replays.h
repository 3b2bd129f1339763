#pragma once
// The finished matches kept to be watched again, beside the history: a JSON array, oldest
// first, of at most REPLAYS_CAP entries, each the match's record in the saved match's own text
// with the engine signature it was played by. The history's records stay as they are; an entry
// names the history record it belongs to by its running number.
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>

#include "records/match_save.h"
#include "rules/replay.h"

namespace records {

inline constexpr char REPLAYS_FILE[] = "replays.json";
// The newest matches kept: as many as the hall of fame lists on this device.
inline constexpr int REPLAYS_CAP = 30;
// A file longer than this is none of ours: thirty of the longest matches the save reads.
inline constexpr qint64 REPLAYS_READ_LIMIT = REPLAYS_CAP * MATCH_SAVE_READ_LIMIT;

// A fingerprint of where a match landed: its cells, the turn, the round and the computer steps.
// Unlike the saved match's digest it leaves the journal out, which a replay need not keep.
std::uint64_t landing_digest(const MatchState& state, int steps);

// The entry of a match that ended as `end` after `steps` computer steps; `n` is the running
// number of its history record.
QJsonObject replay_entry(int n, qint64 unix_seconds, const MatchRecord& record,
                         const MatchState& end, int steps);

// What an entry holds for a viewer.
struct ReplayRead {
  enum class Is {
    read,     // a record of this engine
    foreign,  // recorded by another engine: it would not play the same match
    damaged,  // no record could be read from it
  };
  Is is = Is::damaged;
  MatchSave save{};  // `steps` and `digest`: where the record claims to land
};
ReplayRead read_replay(const QJsonObject& entry);

// The entry of the history record numbered `n`; none without one.
std::optional<QJsonObject> replay_numbered(const QJsonArray& entries, int n);

std::optional<QJsonArray> parse_replays(QByteArrayView text);
QByteArray format_replays(const QJsonArray& entries);
// A missing file gives no entries; one that cannot be read or is no JSON array is set aside
// (keep_damaged) and gives none.
QJsonArray load_replays(const QString& path);
// Appends `entry`, dropping the oldest beyond REPLAYS_CAP.
void remember_replay(QJsonArray& entries, const QJsonObject& entry);

}  // namespace records
