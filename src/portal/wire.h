#pragma once
// The portal's four replies read as plain values, and the bodies of the two requests the game
// sends. Pure functions of their arguments: the client, the hall, the fuzzer and the tests all
// read replies through these, so a hostile byte string is judged in one place.
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <vector>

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

}  // namespace portal
