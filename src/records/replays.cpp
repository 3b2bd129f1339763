/*
 * Packs finished matches into JSON entries and reads them back. replay_entry stores the record
 * with its step count and a digest of the final state, which read_replay hands back along with
 * whether the engine signature matches. The array itself is loaded, extended and formatted here,
 * but writing it to disk is left to the caller.
 */
#include "records/replays.h"

#include <QFileInfo>
#include <QJsonDocument>

#include "records/atomic_file.h"
#include "records/history.h"
#include "rules/fnv1a.h"
#include "rules/proof.h"

namespace records {

std::uint64_t landing_digest(const MatchState& state, int steps) {
  Fnv1a d;
  d.add(steps);
  d.add(state.turn);
  d.add(state.round);
  d.add(std::int64_t(state.cells.size()));
  // Owner sits above the low eight bits, so owner 2 with 3 dice adds 2 * 256 + 3 = 515.
  for (const Cell& c : state.cells) d.add(std::int64_t(c.owner) << 8 | c.dice);
  return d.value();
}

QJsonObject replay_entry(int n, qint64 unix_seconds, const MatchRecord& record,
                         const MatchState& end, int steps) {
  MatchSave save{record, steps, landing_digest(end, steps)};
  return {{QStringLiteral("n"), n},
          {QStringLiteral("at"), unix_seconds},
          {QStringLiteral("engine"), QString::fromLatin1(ENGINE_SIGNATURE)},
          {QStringLiteral("match"), QString::fromLatin1(format_match_save(save))}};
}

ReplayRead read_replay(const QJsonObject& entry) {
  ReplayRead out;
  const QJsonValue engine = entry.value(QLatin1String("engine"));
  const QJsonValue match = entry.value(QLatin1String("match"));
  // A missing key is no string either, so `out` leaves as damaged, its default.
  if (!engine.isString() || !match.isString()) return out;
  const std::optional<MatchSave> save = parse_match_save(match.toString().toLatin1());
  if (!save) return out;
  out.save = *save;
  // A foreign entry still carries its save.
  out.is = engine.toString() == QLatin1String(ENGINE_SIGNATURE) ? ReplayRead::Is::read
                                                                : ReplayRead::Is::foreign;
  return out;
}

std::optional<QJsonObject> replay_numbered(const QJsonArray& entries, int n) {
  // toInt() gives 0 for a missing number, so 0 would match unnumbered entries.
  if (n <= 0) return std::nullopt;
  // Searched from the newest, so a repeated number finds its latest entry.
  for (qsizetype i = entries.size() - 1; i >= 0; --i) {
    const QJsonObject e = entries[i].toObject();
    if (e.value(QLatin1String("n")).toInt() == n) return e;
  }
  return std::nullopt;
}

// The same JSON array text as the history's.
std::optional<QJsonArray> parse_replays(QByteArrayView text) {
  return parse_hall(text);
}

QByteArray format_replays(const QJsonArray& entries) {
  return format_hall(entries);
}

QJsonArray load_replays(const QString& path) {
  QJsonArray entries;
  read_or_set_aside(path, REPLAYS_READ_LIMIT, parse_replays, entries);
  return entries;
}

void remember_replay(QJsonArray& entries, const QJsonObject& entry) {
  entries.append(entry);
  while (entries.size() > REPLAYS_CAP) entries.removeFirst();
}

}  // namespace records
