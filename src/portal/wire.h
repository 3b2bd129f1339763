#pragma once
// The portal's replies read as plain values, and the bodies of the two requests the game
// sends. Pure functions of their arguments: the client, the hall, the fuzzer and the tests all
// read replies through these, so a hostile byte string is judged in one place.
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <vector>

#include "rules/daily.h"
#include "rules/proof.h"

namespace portal {

// The client kind, sent in the `client` field of every claim and match report.
inline constexpr char CLIENT_KIND[] = "qt";
// Seconds a whole request may take, from its start to its last byte.
inline constexpr double REQUEST_SECONDS = 8.0;
// The longest reply body read; a longer one is cut off and counts as a failure.
inline constexpr qsizetype MAX_REPLY_BYTES = 1 << 20;

// The body as UTF-8 JSON, when it is an object.
std::optional<QJsonObject> parse_object(QByteArrayView body);

// A number as the portal's whole numbers are read: finite, cut toward zero, 0..2^31-1. Anything
// else (a string, a bool, a negative or too large number) is no whole number.
std::optional<int> whole_number(const QJsonValue& value);

// A base address as the controller uses it: every trailing "/" removed.
QString strip_slashes(const QString& address);
// Whether an address can be a base address: "http://" or "https://", a host, nothing after the
// path (no query, no fragment, no user name or password).
bool usable_base(const QString& address);
// The host name of a base address, for the name gate's note ("" when it has none).
QString host_of(const QString& address);

// ---- Claiming a name: POST /api/players.
QByteArray claim_body(const QString& name, const QString& version);

struct Claim {
  QString name;
  QString token;
  int rating = 0;
  bool operator==(const Claim&) const = default;
};
// A successful claim: status 201 and an object with a non-empty string `name`, a non-empty
// string `token` and a whole-number `rating`. Anything else is a failure.
std::optional<Claim> parse_claim(int status, QByteArrayView body);
// The text to show for a failed request: the body's non-empty string `error`, else "".
QString error_text(QByteArrayView body);

// ---- Reporting a match: POST /api/matches.
struct MatchReport {
  bool won = false;
  QString version;
  std::uint32_t seed = 0;
  int round = 0;
  std::int64_t elapsed_ms = 0;  // since the program started
  Size size = Size::M;
  Level level = Level::easy;
  // The match's proof, so the portal can play it again; none for a match it could not check
  // (more than one human seat).
  std::optional<Proof> proof;
};
// The protocol's fields, and beside them an object `proof` when the report has one.
QByteArray report_body(const MatchReport& report);

// Whether a report (or a match of the history) moved the rating, and why not when it did not.
// An older portal says neither, and then every report it answers counts.
struct Counting {
  enum class Reason { none, practice, copy, unverified, voided };
  // False only when the portal sends `rated` as the boolean false.
  bool rated = true;
  // One of the portal's words when not rated; none for a word this build does not know, another
  // type, or no `reason` at all.
  Reason reason = Reason::none;
  bool operator==(const Counting&) const = default;
};
// `rated` and `reason` of a report's reply or of one match of the history.
Counting counting_of(const QJsonObject& object);

struct RatingChange {
  int before = 0;
  int after = 0;
  Counting counting{};
  bool operator==(const RatingChange&) const = default;
};
// A successful report: status 200 and an object with whole-number `rating_before` and `rating`;
// `rated` and `reason` beside them when the portal sends them.
std::optional<RatingChange> parse_report(int status, QByteArrayView body);

// ---- The leaderboard: GET /api/leaderboard?period=.
struct BoardRow {
  QString name;    // as text: a string unchanged, a whole number in digits, else ""
  QString rating;  // the same
  QString wins_easy, losses_easy, wins_medium, losses_medium, wins_hard, losses_hard;  // "0"
  // Wins whose match the portal played again from its proof, over the three levels; a count
  // that is no whole number counts 0 (an older portal sends none).
  int verified_wins = 0;
  bool operator==(const BoardRow&) const = default;
};
// Status 200 and an object whose `players` is an array or missing; elements that are not
// objects are skipped. A `players` of another type makes the reply a failure. Only the first
// `most` rows are read (a hostile reply can hold a third of a million in its megabyte, and
// turning each into text is what would cost); the rest are left unread.
std::optional<std::vector<BoardRow>> parse_board(int status, QByteArrayView body, std::size_t most);

// ---- A player's history: GET /api/history?period=.
struct History {
  QString name;                      // the player's name, "" when the token named nobody
  std::vector<QJsonObject> matches;  // in the order received; non-objects skipped
};
std::optional<History> parse_history(int status, QByteArrayView body);

// The path and query of the two reads for a period ("week" or "all").
QString board_path(const QString& period);
QString history_path(const QString& period);

// ---- The map of the day: GET /api/daily, POST /api/daily/start, POST …/decide, the day's board.

// GET /api/daily: the day, its map, the engine it is played with and, with a token, where the
// player's attempt stands.
struct DailyOverview {
  std::int64_t day = 0;  // from `date`
  std::int64_t map_seed = 0;
  QString engine;
  int seconds_left = 0;  // until the next day's map
  // "none", "open" or "done" with a token; "" without one (or from a portal that said nothing).
  QString attempt;
  QString attempt_id;
  std::optional<PlayerResult> result;
  int round = 0;
  int place = 0;
  int streak = 0;
};
// Status 200, a real `date`, a `map_seed` below 2^32, a string `engine` and a whole-number
// `seconds_left`; an `attempt` other than the three words counts as none said.
std::optional<DailyOverview> parse_daily(int status, QByteArrayView body);

// POST /api/daily/start: the attempt and everything its match needs so far.
struct DailyStart {
  QString attempt_id;
  std::int64_t day = 0;
  std::int64_t map_seed = 0;
  QString engine;
  int step = 0;  // the next decision's number
  std::vector<RecordedAction> decisions;
  std::vector<std::uint32_t> draws;
  bool over = false;
  int seconds_left = 0;
  std::optional<PlayerResult> result;
  int round = 0;
  int place = 0;
};
// Status 200 and every field as above; the decisions in the proof's notation, as many as
// `step` says, each draw a whole number below 2^32 (at most MAX_DAILY_DRAWS of them).
std::optional<DailyStart> parse_daily_start(int status, QByteArrayView body);

// A decision's answer.
struct DailyDecided {
  int step = 0;
  int next = 0;
  std::vector<std::uint32_t> draws;
  bool over = false;
  int round = 0;
  std::optional<PlayerResult> result;
  int place = 0;  // 0 when the portal named none
};
// Status 200; `next` one past `step`, which must be `sent_step`; a result when over.
std::optional<DailyDecided> parse_daily_decided(int status, QByteArrayView body, int sent_step);

// One line of a day's board. `result`: "win", "loss", "open" or "unfinished"; `round` 0 for
// none.
struct DailyLine {
  int place = 0;
  QString name;
  QString result;
  int round = 0;
  int streak = 0;
  // The link to the attempt watched again (see parse_replay); "" for none, or for one that
  // could not stand in a path.
  QString replay_id;
  bool operator==(const DailyLine&) const = default;
};
struct DailyBoard {
  std::int64_t day = 0;
  bool final = false;
  std::vector<DailyLine> lines;  // the first `most` only
  std::optional<DailyLine> me;
};
std::optional<DailyBoard> parse_daily_board(int status, QByteArrayView body, std::size_t most);

// The most draws a reply may carry: a long attempt on the largest map consumes a few hundred
// thousand; a reply past this is no reply of the real portal.
inline constexpr qsizetype MAX_DAILY_DRAWS = 2'000'000;

// An attempt id as the portal makes them: 1 to 64 of [A-Za-z0-9_-], so it stands in a path
// as it is.
bool attempt_id_valid(const QString& id);
QString daily_path();
QString daily_start_path();
QString daily_decide_path(const QString& attempt_id);
QString daily_board_path();
// The board of another day, the player's own line with it.
QString daily_board_path(std::int64_t day);
// {"step": N, "decision": "t12"}, and {"date": "YYYY-MM-DD"} to go on with a day's attempt.
QByteArray decide_body(int step, const QString& decision);
QByteArray daily_start_body(std::int64_t day);

// ---- A match watched again by its link: GET /api/replays/<id>.

// The longest reply of a record read: room for the most draws a reply may carry
// (MAX_DAILY_DRAWS, up to ten digits and a comma each) beside the longest proof. A real
// attempt carries far fewer (one played to the round limit on the largest map, about a
// thousand); the whole request for a long one may still take longer than the others.
inline constexpr qsizetype MAX_RECORD_REPLY_BYTES = 24 << 20;
inline constexpr double RECORD_REQUEST_SECONDS = 30.0;

// What the portal keeps of a match or of a day's attempt, to be played again here.
struct ReplayRecord {
  enum class Kind { match, daily };
  Kind kind = Kind::match;
  QString engine;
  // Nothing below is read from the record of another engine, which this build cannot play.
  bool foreign() const;
  QString name;
  // How it ended; none for a day's attempt left unfinished.
  std::optional<PlayerResult> result;
  int round = 0;
  std::int64_t day = 0;  // a day's attempt: its day
  // The setup (with the map seed), the decisions and the rules revision of the proof's format.
  MatchRecord record;
  // A day's attempt: every draw its play made, in order.
  std::vector<std::uint32_t> draws;
};
// Status 200, `kind` "match" or "daily" and a string `engine`. For this build's engine also a
// known `format`, a `setup` a portal match can have with the map `seed`, decisions in the
// proof's notation, a `result` ("win", "loss", or for a day's attempt "unfinished") and a
// whole-number `round`; a day's attempt's `date`, whose setup it must be, and its `draws`.
std::optional<ReplayRecord> parse_replay(int status, QByteArrayView body);

// A replay id as the portal makes them: 1 to 64 of [A-Za-z0-9_-], so it stands in a path as it
// is.
bool replay_id_valid(const QString& id);
QString replay_path(const QString& id);

}  // namespace portal
