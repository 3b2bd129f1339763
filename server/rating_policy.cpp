/*
 * Decides whether a match report counts, and rebuilds everything derived from the stored matches
 * under one policy. judge_standing gives the verdict and reason_word turns it into the stored
 * word. recount sends every match through them in id order while it keeps a tally per player in
 * memory, then writes the players, the per-day rows, the proof identities and last the policy. It
 * opens no transaction of its own, so when a StoreError ends it part way, the caller has to roll
 * back what was already written.
 */
#include "rating_policy.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store.h"

namespace portal {

namespace {

// wins and losses per level, then verified wins per level: the order of the counting columns.
constexpr const char* kCountColumns[] = {
    "wins_easy",   "losses_easy",        "wins_medium",          "losses_medium",     "wins_hard",
    "losses_hard", "verified_wins_easy", "verified_wins_medium", "verified_wins_hard"};
using Counts = std::array<long long, 9>;

// Rounds to the nearest whole number, halves away from zero: 1499.5 gives 1500. Only the columns
// of a match get the rounded value; the tally keeps the double, so rounding never builds up from
// match to match.
int whole(double rating) {
  return static_cast<int>(std::lround(rating));
}

// Forward-only is set before the statement runs, since Qt takes it only then; callers may step
// with next() but not go back.
QSqlQuery prepared(QSqlDatabase& db, const QString& sql) {
  QSqlQuery query(db);
  query.setForwardOnly(true);
  if (!query.prepare(sql)) {
    throw StoreError("cannot prepare: " + query.lastError().text().toStdString());
  }
  return query;
}

// For a prepared query with its values bound. After it the next addBindValue starts at the first
// placeholder again, which lets the loops of recount use one query for many rows.
void run(QSqlQuery& query) {
  if (!query.exec()) throw StoreError(query.lastError().text().toStdString());
}

// For whole statements without placeholders; the error names the statement as well.
void run(QSqlDatabase& db, const QString& sql) {
  QSqlQuery query(db);
  if (!query.exec(sql)) {
    throw StoreError(sql.toStdString() + ": " + query.lastError().text().toStdString());
  }
}

// A stored match as the recount reads it. `rated`, `reason`, `before` and `after` are the old
// decision, used just to see whether the row has to be written again.
struct MatchRow {
  qint64 id = 0;
  qint64 player = 0;
  bool win = false;
  QString level;
  QString size;
  qint64 seed = 0;
  QString version;
  bool verified = false;
  std::optional<int> colours;
  std::optional<bool> symmetry;
  QString identity;
  bool rated = false;
  bool voided = false;
  QString reason;
  int before = 0;
  int after = 0;
  qint64 played_at = 0;
};

// What a report states of its map beyond seed and size, which are the key it is filed under. Empty
// means not stated.
struct MapSeen {
  std::optional<int> colours;
  std::optional<bool> symmetry;
};

// A player as rebuilt so far, starting from a newcomer's standing: 350 and 0.06 are the usual
// Glicko-2 starting deviation and volatility. A player without a counted match is written back
// with exactly these.
struct PlayerTally {
  Standing standing{kNewPlayerRating, 350.0, 0.06};
  Counts counts{};
  long long rated_matches = 0;
  std::map<std::pair<qint64, QString>, std::vector<MapSeen>> maps;
};

// Whether matches have the column of the operators' voids: the recount that an older step of
// the layout runs comes before it.
bool has_voids(QSqlDatabase& db) {
  const bool sqlite = db.driverName() == u"QSQLITE";
  QSqlQuery query = prepared(db, sqlite ? "SELECT 1 FROM pragma_table_info('matches')"
                                          " WHERE name = 'voided'"
                                        : "SELECT 1 FROM information_schema.columns"
                                          " WHERE table_schema = current_schema()"
                                          " AND table_name = 'matches' AND column_name = 'voided'");
  run(query);
  return query.next();
}

}  // namespace

// These words are stored, so policy_from_word must go on reading each one written here.
const char* policy_word(RatingPolicy policy) {
  return policy == RatingPolicy::verified_only ? "verified" : "every";
}

// The match is exact, case included. An unknown word gives nothing, which recorded_policy passes
// on just as it does a missing row.
std::optional<RatingPolicy> policy_from_word(const QString& word) {
  if (word == u"verified") return RatingPolicy::verified_only;
  if (word == u"every") return RatingPolicy::every_report;
  return std::nullopt;
}

const char* policy_option(RatingPolicy policy) {
  return policy == RatingPolicy::verified_only ? "verified reports only"
                                               : "every report (--rate-unverified)";
}

// The order of the tests picks the reason when several hold: under verified_only an unverified
// report is `unverified` even if it is also practice, and a verified one that is both copy and
// practice is a `copy`.
ReportStanding judge_standing(RatingPolicy policy, bool verified, bool copy, bool practice) {
  if (!verified && policy == RatingPolicy::verified_only) return ReportStanding::unverified;
  if (copy) return ReportStanding::copy;
  if (practice) return ReportStanding::practice;
  return ReportStanding::counted;
}

// The empty string of `counted` is what recount stores as NULL.
QString reason_word(ReportStanding standing) {
  switch (standing) {
    case ReportStanding::counted:
      return {};
    case ReportStanding::practice:
      return QStringLiteral("practice");
    case ReportStanding::copy:
      return QStringLiteral("copy");
    case ReportStanding::unverified:
      return QStringLiteral("unverified");
    case ReportStanding::voided:
      return QStringLiteral("voided");
  }
  return {};
}

// `counted` is left out of the list because its word is empty; an empty reason therefore gives
// nothing, not `counted`.
std::optional<ReportStanding> standing_from_reason(const QString& reason) {
  for (ReportStanding s : {ReportStanding::practice, ReportStanding::copy,
                           ReportStanding::unverified, ReportStanding::voided}) {
    if (reason_word(s) == reason) return s;
  }
  return std::nullopt;
}

// Seed and size are not compared, so the caller must have matched them already. The relation does
// not carry over: a report without colours agrees with one of 4 and with one of 5, though those
// two differ. That is why recount compares with each earlier report on the map, not just the last.
bool same_map(const std::optional<int>& colours_a, const std::optional<bool>& symmetry_a,
              const std::optional<int>& colours_b, const std::optional<bool>& symmetry_b) {
  if (colours_a && colours_b && *colours_a != *colours_b) return false;
  if (symmetry_a && symmetry_b && *symmetry_a != *symmetry_b) return false;
  return true;
}

// Treats the match as a rating period of one game, scored 1 or 0, against the fixed anchor for
// that version and level; only the player's standing changes.
Standing rate_against_computer(const Standing& before, const QString& version, const QString& level,
                               bool win) {
  const Anchor anchor = computer_anchor(version, level);
  const Outcome game{anchor.rating, anchor.deviation, win ? 1.0 : 0.0};
  return glicko2_update(before, std::span(&game, 1));
}

// A lost medium match gives 2 + 1 = 3, the place of losses_medium in kCountColumns. A level that
// is neither hard nor medium counts as easy.
int count_index(const QString& level, bool win) {
  const int base = level == u"hard" ? 4 : level == u"medium" ? 2 : 0;
  return base + (win ? 0 : 1);
}

std::optional<RatingPolicy> recorded_policy(QSqlDatabase& db) {
  QSqlQuery query(db);
  if (!query.exec("SELECT policy FROM rating_policy")) {
    throw StoreError("cannot read the rating policy: " + query.lastError().text().toStdString());
  }
  if (!query.next()) return std::nullopt;
  return policy_from_word(query.value(0).toString());
}

// Works in two halves: all matches and players are read into memory first, then each match is
// judged again and the tables are written. Old ratings and counts are never a starting point, so
// running it twice under one policy gives the same result.
void recount(QSqlDatabase& db, RatingPolicy policy) {
  // In the order the portal took the reports in: a match's row number is drawn inside the
  // transaction that decided it, behind its player's lock and after any earlier report of the
  // same match, so this order makes every decision again as it was made (the clock that stamped
  // played_at may have stepped back in between).
  std::vector<MatchRow> rows;
  {
    // Where the column is missing, a literal 0 takes its place, so index 16 can be read either way
    // and no match is voided.
    QSqlQuery read = prepared(db, QString("SELECT id, player_id, result, level, size, seed,"
                                          " version, verified, colours, symmetry, proof_identity,"
                                          " rated, reason, rating_before, rating_after, played_at,"
                                          " %1 FROM matches ORDER BY id")
                                      .arg(has_voids(db) ? "voided" : "0"));
    run(read);
    while (read.next()) {
      MatchRow row;
      row.id = read.value(0).toLongLong();
      row.player = read.value(1).toLongLong();
      row.win = read.value(2).toString() == u"win";
      row.level = read.value(3).toString();
      row.size = read.value(4).toString();
      row.seed = read.value(5).toLongLong();
      row.version = read.value(6).toString();
      row.verified = read.value(7).toInt() != 0;
      // A NULL has to stay empty here: toInt would make it 0, and same_map would then take it for
      // a known value that differs.
      if (!read.value(8).isNull()) row.colours = read.value(8).toInt();
      if (!read.value(9).isNull()) row.symmetry = read.value(9).toInt() != 0;
      row.identity = read.value(10).toString();
      row.rated = read.value(11).toInt() != 0;
      row.reason = read.value(12).toString();
      row.before = read.value(13).toInt();
      row.after = read.value(14).toInt();
      row.played_at = read.value(15).toLongLong();
      row.voided = read.value(16).toInt() != 0;
      rows.push_back(std::move(row));
    }
  }

  std::unordered_map<qint64, PlayerTally> players;
  {
    // Gives every player a tally, so one without any match is also set back to the starting
    // values.
    QSqlQuery read = prepared(db, "SELECT id FROM players");
    run(read);
    while (read.next()) players[read.value(0).toLongLong()];
  }
  std::map<std::pair<qint64, qint64>, Counts> days;
  std::set<QString> identities;

  QSqlQuery update = prepared(db,
                              "UPDATE matches SET rated = ?, reason = ?, rating_before = ?,"
                              " rating_after = ? WHERE id = ?");
  for (const MatchRow& row : rows) {
    PlayerTally& tally = players[row.player];
    // insert both asks and remembers: `second` is false once any player's earlier row had the same
    // identity. A row without an identity is never a copy and is not entered.
    const bool copy = !row.identity.isEmpty() && !identities.insert(row.identity).second;
    std::vector<MapSeen>& seen = tally.maps[{row.seed, row.size}];
    bool practice = false;
    // Runs before this row is added to `seen`, or each match would be practice against itself.
    for (const MapSeen& earlier : seen) {
      practice = practice || same_map(earlier.colours, earlier.symmetry, row.colours, row.symmetry);
    }
    seen.push_back({row.colours, row.symmetry});
    // A voided match still took its identity and its map when it came, as the live path does.
    const ReportStanding standing =
        row.voided ? ReportStanding::voided : judge_standing(policy, row.verified, copy, practice);
    const bool counted = standing == ReportStanding::counted;
    const Standing before = tally.standing;
    if (counted) {
      tally.standing = rate_against_computer(before, row.version, row.level, row.win);
      // Days are whole days since the epoch in UTC: second 86399 falls on day 0, second 86400 on
      // day 1.
      Counts& day = days[{row.player, row.played_at / 86400}];
      const int index = count_index(row.level, row.win);
      ++tally.counts[static_cast<size_t>(index)];
      ++day[static_cast<size_t>(index)];
      if (row.win && row.verified) {
        // A win's index is even, so halving it gives the level: a hard win has index 4 and counts
        // at 6 + 2 = 8, verified_wins_hard.
        ++tally.counts[static_cast<size_t>(6 + index / 2)];
        ++day[static_cast<size_t>(6 + index / 2)];
      }
      ++tally.rated_matches;
    }
    const QString reason = reason_word(standing);
    const int rating_before = whole(before.rating);
    const int rating_after = whole(tally.standing.rating);
    // Rows that already hold this decision are left alone. A NULL reason reads as a null QString,
    // which equals the empty word of a counted match.
    if (row.rated == counted && row.reason == reason && row.before == rating_before &&
        row.after == rating_after) {
      continue;
    }
    update.addBindValue(counted ? 1 : 0);
    update.addBindValue(reason.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : reason);
    update.addBindValue(rating_before);
    update.addBindValue(rating_after);
    update.addBindValue(row.id);
    run(update);
  }
  update.finish();

  QString set_counts;
  // The columns come from the same array that orders Counts, so the values bound below meet their
  // own columns. A reordering there has to be followed in count_index.
  for (const char* column : kCountColumns) set_counts += QString(", ") + column + " = ?";
  QSqlQuery player_update =
      prepared(db, "UPDATE players SET rating = ?, deviation = ?, volatility = ?" + set_counts +
                       ", rated_matches = ? WHERE id = ?");
  for (const auto& [id, tally] : players) {
    player_update.addBindValue(tally.standing.rating);
    player_update.addBindValue(tally.standing.deviation);
    player_update.addBindValue(tally.standing.volatility);
    for (long long count : tally.counts) player_update.addBindValue(static_cast<qint64>(count));
    player_update.addBindValue(static_cast<qint64>(tally.rated_matches));
    player_update.addBindValue(static_cast<qint64>(id));
    run(player_update);
  }
  player_update.finish();

  // Emptied first because a day whose matches no longer count gets no entry in `days`, and its old
  // row would stay.
  run(db, "DELETE FROM player_days");
  QString names;
  QString marks;
  for (const char* column : kCountColumns) {
    names += QString(", ") + column;
    marks += ", ?";
  }
  QSqlQuery day_insert = prepared(
      db, "INSERT INTO player_days (player_id, day" + names + ") VALUES (?, ?" + marks + ")");
  for (const auto& [key, counts] : days) {
    day_insert.addBindValue(static_cast<qint64>(key.first));
    day_insert.addBindValue(static_cast<qint64>(key.second));
    for (long long count : counts) day_insert.addBindValue(static_cast<qint64>(count));
    run(day_insert);
  }
  day_insert.finish();

  run(db, "DELETE FROM proof_identities");
  // Takes each identity the matches hold, whatever their standing; DISTINCT is needed because
  // copies share one.
  run(db,
      "INSERT INTO proof_identities (identity) SELECT DISTINCT proof_identity FROM matches"
      " WHERE proof_identity IS NOT NULL");
  // Leaves a single row, the one recorded_policy reads.
  run(db, "DELETE FROM rating_policy");
  QSqlQuery record = prepared(db, "INSERT INTO rating_policy (policy) VALUES (?)");
  record.addBindValue(QString::fromLatin1(policy_word(policy)));
  run(record);
}

}  // namespace portal
