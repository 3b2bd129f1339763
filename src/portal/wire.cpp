/*
 * Turns the portal's HTTP replies into typed values, and builds the paths and JSON bodies of the
 * requests. Each reply parser first checks the status, then reads the body through parse_object
 * and picks fields with small helpers that report a missing or mistyped value. A bad required
 * field rejects the whole reply, while a bad optional one falls back to zero, an empty string or
 * the field's default. Recorded decisions pass through parse_decisions on the way in and
 * encode_decisions on the way out. No call leaves anything behind for the next, so the functions
 * can be used in any order.
 */
#include "portal/wire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "rules/vocabulary.h"

namespace portal {

namespace {

// A double holds 2147483647 exactly, so the comparison in whole_number is exact and its cast stays
// within int.
constexpr double LARGEST = std::numeric_limits<std::int32_t>::max();

// A value of the leaderboard as the list shows it: a string unchanged, a whole number in
// digits, anything else as `fallback`.
QString shown(const QJsonObject& row, const char* key, const QString& fallback) {
  const QJsonValue v = row.value(QLatin1String(key));
  if (v.isString()) return v.toString();
  // Goes through whole_number, so 12.7 is shown as "12", while -3 gives the fallback.
  if (const std::optional<int> n = whole_number(v)) return QString::number(*n);
  return fallback;
}

// The array under `key`: missing counts as empty; another type is no array at all.
std::optional<QJsonArray> array_or_empty(const QJsonObject& object, const char* key) {
  const QJsonValue v = object.value(QLatin1String(key));
  if (v.isUndefined()) return QJsonArray();
  // A JSON null is not undefined, so it is refused here like any other wrong type.
  if (!v.isArray()) return std::nullopt;
  return v.toArray();
}

// A missing key, a value of another type and an empty string all come back as an empty QString, so
// callers need only one isEmpty test.
QString non_empty_string(const QJsonObject& object, const char* key) {
  const QJsonValue v = object.value(QLatin1String(key));
  return v.isString() ? v.toString() : QString();
}

}  // namespace

std::optional<QJsonObject> parse_object(QByteArrayView body) {
  // Qt's JSON reader decodes each string with QString::fromUtf8, which drops a byte order mark
  // at the start of the string: a name or token beginning with U+FEFF would lose it. Written
  // as an escape it is the same JSON and is kept. (A mark outside a string is not JSON either
  // way; the one at the very start of the text Qt skips, and so does this.)
  QByteArray text = body.toByteArray();
  static const QByteArray mark = "\xEF\xBB\xBF";
  // The search starts at 1 to leave a mark at the very start alone, and goes on 6 bytes after each
  // hit, the length of the escape that has just replaced the 3-byte mark. It ends when indexOf
  // gives -1.
  for (qsizetype at = text.indexOf(mark, 1); at > 0; at = text.indexOf(mark, at + 6)) {
    text.replace(at, mark.size(), "\\ufeff");
  }
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  // Valid JSON whose top level is an array is refused as well, since the callers look up keys.
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

// The fraction is cut off before the range is checked: 3.9 gives 3, -0.5 gives 0, -1 gives
// nothing, and 2147483647.5 still fits. Callers that must refuse fractions use draw_of instead.
std::optional<int> whole_number(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double cut = std::trunc(value.toDouble());
  if (!std::isfinite(cut) || cut < 0 || cut > LARGEST) return std::nullopt;
  return static_cast<int>(cut);
}

// Removes all trailing slashes, so that a path beginning with "/" can be appended: "a//" becomes
// "a", and "//" becomes empty.
QString strip_slashes(const QString& address) {
  qsizetype end = address.size();
  while (end > 0 && address[end - 1] == u'/') --end;
  return address.left(end);
}

bool usable_base(const QString& address) {
  // The comparison is case-sensitive, so a scheme written in capitals is refused before QUrl sees
  // the address.
  if (!address.startsWith(QLatin1String("http://")) &&
      !address.startsWith(QLatin1String("https://"))) {
    return false;
  }
  const QUrl url(address, QUrl::StrictMode);
  // A query or fragment would swallow the path appended to it; a user name would have Qt send
  // credentials of its own.
  return url.isValid() && !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment() &&
         url.userInfo().isEmpty();
}

// Parsed in QUrl's tolerant mode, unlike usable_base, so a result here does not mean the address
// is usable; an address QUrl cannot read gives an empty string.
QString host_of(const QString& address) {
  return QUrl(address).host();
}

QByteArray claim_body(const QString& name, const QString& version) {
  // QJsonDocument does the escaping, so quotes or backslashes in the name need no care from the
  // caller.
  const QJsonObject body{{"name", name}, {"client", CLIENT_KIND}, {"version", version}};
  return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

std::optional<Claim> parse_claim(int status, QByteArrayView body) {
  if (status != 201) return std::nullopt;
  const std::optional<QJsonObject> o = parse_object(body);
  if (!o) return std::nullopt;
  Claim claim{non_empty_string(*o, "name"), non_empty_string(*o, "token"), 0};
  const std::optional<int> rating = whole_number(o->value(QLatin1String("rating")));
  // The rating is tested for presence, not value: a rating of 0 is accepted, while a missing or
  // negative one rejects the claim.
  if (claim.name.isEmpty() || claim.token.isEmpty() || !rating) return std::nullopt;
  claim.rating = *rating;
  return claim;
}

// Takes no status, since it serves replies of any kind; a body that is not a JSON object, such as
// an HTML error page, gives an empty string.
QString error_text(QByteArrayView body) {
  const std::optional<QJsonObject> o = parse_object(body);
  return o ? non_empty_string(*o, "error") : QString();
}

// The match id is built from the report's own values: seed 7, round 12 and 90500 ms give
// "7-12-90500". The same report therefore carries the same id each time it is built, and changing
// the format changes the id of a match already sent.
QByteArray report_body(const MatchReport& r) {
  const QString seed = QString::number(r.seed);
  const QString match_id =
      QStringLiteral("%1-%2-%3").arg(seed).arg(r.round).arg(qint64(r.elapsed_ms));
  const auto text = [](auto value) {
    // The key is a string_view, which need not end in a zero byte, so its length is passed along.
    const std::string_view key = Vocabulary::key(value);
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
  };
  QJsonObject body{{"result", text(r.won ? PlayerResult::win : PlayerResult::loss)},
                   {"version", r.version},
                   {"match_id", match_id},
                   {"seed", seed},
                   {"size", text(r.size)},
                   {"level", text(r.level)},
                   {"client", CLIENT_KIND}};
  // Without a proof the key is left out altogether rather than sent as null. The proof's
  // "character" is the setup's difficulty and "colours" its player count, the same pairing
  // setup_of reads back; the first turn, however, is "first" here and "first_turn" there. The map
  // seed is not repeated, as it stands in the outer object.
  if (r.proof) {
    const MatchSetup& s = r.proof->setup;
    body.insert(
        QLatin1String("proof"),
        QJsonObject{{"format", r.proof->format},
                    {"engine", QString::fromStdString(r.proof->engine)},
                    {"size", text(s.size)},
                    {"colours", s.player_count},
                    {"level", text(s.level)},
                    {"character", text(s.difficulty)},
                    {"fog", s.fog},
                    {"symmetry", s.symmetry},
                    {"first", s.first_turn},
                    {"decisions", QString::fromStdString(encode_decisions(r.proof->decisions))}});
  }
  return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Only a real false makes a report uncounted: the string "false" or a null still counts. With
// false, a reason of "copy" gives Reason::copy, and an unknown or missing reason gives
// Reason::none without turning the report back into a counted one.
Counting counting_of(const QJsonObject& object) {
  const QJsonValue rated = object.value(QLatin1String("rated"));
  // Anything but a plain boolean false is read as an older portal's silence: the report counted.
  if (!rated.isBool() || rated.toBool()) return {};
  static const std::pair<const char*, Counting::Reason> words[] = {
      {"practice", Counting::Reason::practice},
      {"copy", Counting::Reason::copy},
      {"unverified", Counting::Reason::unverified},
      {"voided", Counting::Reason::voided}};
  const QJsonValue reason = object.value(QLatin1String("reason"));
  for (const auto& [word, value] : words) {
    if (reason.isString() && reason.toString() == QLatin1String(word)) return {false, value};
  }
  return {false, Counting::Reason::none};
}

std::optional<RatingChange> parse_report(int status, QByteArrayView body) {
  if (status != 200) return std::nullopt;
  const std::optional<QJsonObject> o = parse_object(body);
  if (!o) return std::nullopt;
  const std::optional<int> before = whole_number(o->value(QLatin1String("rating_before")));
  const std::optional<int> after = whole_number(o->value(QLatin1String("rating")));
  // Both ratings are needed, because the result describes a change; 0 is a valid value for either.
  if (!before || !after) return std::nullopt;
  return RatingChange{*before, *after, counting_of(*o)};
}

std::optional<std::vector<BoardRow>> parse_board(int status, QByteArrayView body,
                                                 std::size_t most) {
  if (status != 200) return std::nullopt;
  const std::optional<QJsonObject> o = parse_object(body);
  if (!o) return std::nullopt;
  const std::optional<QJsonArray> players = array_or_empty(*o, "players");
  if (!players) return std::nullopt;
  std::vector<BoardRow> rows;
  // Bounded by both numbers, so neither a large limit nor a long reply reserves more than can be
  // used.
  rows.reserve(std::min(most, std::size_t(players->size())));
  for (const QJsonValue& v : *players) {
    if (rows.size() >= most) break;
    // An entry that is not an object is skipped and does not use up one of the `most` places.
    if (!v.isObject()) continue;
    const QJsonObject p = v.toObject();
    const QString zero = QStringLiteral("0");
    // Each count is capped at 2^29 = 536870912, so three of them add up to at most 1610612736,
    // which still fits an int.
    int verified = 0;
    for (const char* key : {"verified_wins_easy", "verified_wins_medium", "verified_wins_hard"}) {
      // Held below the largest int: three counts near it must not overflow their sum.
      verified += std::min(whole_number(p.value(QLatin1String(key))).value_or(0), 1 << 29);
    }
    // Filled by position, so the order must follow BoardRow's fields. A missing name or rating is
    // shown empty, a missing win or loss count as "0".
    rows.push_back({shown(p, "name", {}), shown(p, "rating", {}), shown(p, "wins_easy", zero),
                    shown(p, "losses_easy", zero), shown(p, "wins_medium", zero),
                    shown(p, "losses_medium", zero), shown(p, "wins_hard", zero),
                    shown(p, "losses_hard", zero), verified});
  }
  return rows;
}

std::optional<History> parse_history(int status, QByteArrayView body) {
  if (status != 200) return std::nullopt;
  const std::optional<QJsonObject> o = parse_object(body);
  if (!o) return std::nullopt;
  const std::optional<QJsonArray> matches = array_or_empty(*o, "matches");
  if (!matches) return std::nullopt;
  // An empty name does not reject the history, unlike in parse_claim. The matches are kept as the
  // JSON objects they came as, so whoever reads them must check their fields.
  History history{non_empty_string(*o, "name"), {}};
  history.matches.reserve(matches->size());
  for (const QJsonValue& v : *matches) {
    if (v.isObject()) history.matches.push_back(v.toObject());
  }
  return history;
}

// The period goes into the query as it is, so it must be a word that needs no escaping; the same
// holds for history_path.
QString board_path(const QString& period) {
  return QStringLiteral("/api/leaderboard?period=") + period;
}

QString history_path(const QString& period) {
  return QStringLiteral("/api/history?period=") + period;
}

namespace {

// A draw as the portal sends it: a whole number below 2^32.
std::optional<std::uint32_t> draw_of(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double d = value.toDouble();
  // Stricter than whole_number about fractions, and wider in range: 4294967295 passes, 7.5 and -1
  // do not. The range is tested before the cast, which would be undefined for a value outside 32
  // bits.
  if (!(d >= 0 && d < 4294967296.0) || std::trunc(d) != d) return std::nullopt;
  return static_cast<std::uint32_t>(d);
}

std::optional<std::vector<std::uint32_t>> draws_of(const QJsonObject& o) {
  const QJsonValue v = o.value(QLatin1String("draws"));
  // A missing list is an error here, where array_or_empty would take it for an empty one.
  if (!v.isArray()) return std::nullopt;
  const QJsonArray a = v.toArray();
  if (a.size() > MAX_DAILY_DRAWS) return std::nullopt;
  std::vector<std::uint32_t> out;
  out.reserve(std::size_t(a.size()));
  for (const QJsonValue& d : a) {
    const std::optional<std::uint32_t> n = draw_of(d);
    // One bad draw rejects the whole list; leaving it out would move every later draw one place
    // forward.
    if (!n) return std::nullopt;
    out.push_back(*n);
  }
  return out;
}

std::optional<std::int64_t> day_of(const QJsonObject& o) {
  const QJsonValue v = o.value(QLatin1String("date"));
  if (!v.isString()) return std::nullopt;
  return daily_parse_date(v.toString().toStdString());
}

// Held in 64 bits, as the setup's seed is, but limited by draw_of to what fits in 32.
std::optional<std::int64_t> map_seed_of(const QJsonObject& o) {
  const std::optional<std::uint32_t> seed = draw_of(o.value(QLatin1String("map_seed")));
  if (!seed) return std::nullopt;
  return std::int64_t(*seed);
}

std::optional<PlayerResult> result_of(const QJsonObject& o) {
  const QJsonValue v = o.value(QLatin1String("result"));
  if (!v.isString()) return std::nullopt;
  return Vocabulary::parse<PlayerResult>(v.toString().toStdString());
}

// The return value tells whether a boolean was there, not what it was. On failure `out` is left
// untouched, so the caller's default stands.
bool bool_of(const QJsonObject& o, const char* key, bool& out) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isBool()) return false;
  out = v.toBool();
  return true;
}

}  // namespace

std::optional<DailyOverview> parse_daily(int status, QByteArrayView body) {
  if (status != 200) return std::nullopt;
  const std::optional<QJsonObject> o = parse_object(body);
  if (!o) return std::nullopt;
  const std::optional<std::int64_t> day = day_of(*o);
  const std::optional<std::int64_t> seed = map_seed_of(*o);
  const QJsonValue engine = o->value(QLatin1String("engine"));
  const std::optional<int> left = whole_number(o->value(QLatin1String("seconds_left")));
  // These four fields are required. The ones read further down describe the player's own attempt
  // and may be missing without spoiling the reply.
  if (!day || !seed || !engine.isString() || !left) return std::nullopt;
  DailyOverview d;
  d.day = *day;
  d.map_seed = *seed;
  d.engine = engine.toString();
  d.seconds_left = *left;
  const QString attempt = non_empty_string(*o, "attempt");
  // An unknown word leaves the attempt at the struct's default instead of passing on a state the
  // game does not know.
  if (attempt == QLatin1String("none") || attempt == QLatin1String("open") ||
      attempt == QLatin1String("done"))
    d.attempt = attempt;
  const QString id = non_empty_string(*o, "attempt_id");
  // An id that could not stand in a path is dropped here, so daily_decide_path is not handed one
  // from this reply.
  if (attempt_id_valid(id)) d.attempt_id = id;
  d.result = result_of(*o);
  // A finished attempt the portal cannot describe is described as not finished.
  if (d.attempt == QLatin1String("done") && !d.result) d.attempt = QStringLiteral("open");
  // For the round, the place and the streak, 0 stands for a value that was not given as well as
  // for a real 0.
  d.round = whole_number(o->value(QLatin1String("round"))).value_or(0);
  d.place = whole_number(o->value(QLatin1String("place"))).value_or(0);
  d.streak = whole_number(o->value(QLatin1String("streak"))).value_or(0);
  return d;
}

std::optional<DailyStart> parse_daily_start(int status, QByteArrayView body) {
  if (status != 200) return std::nullopt;
  const std::optional<QJsonObject> o = parse_object(body);
  if (!o) return std::nullopt;
  DailyStart s;
  s.attempt_id = non_empty_string(*o, "attempt_id");
  const std::optional<std::int64_t> day = day_of(*o);
  const std::optional<std::int64_t> seed = map_seed_of(*o);
  const QJsonValue engine = o->value(QLatin1String("engine"));
  const std::optional<int> step = whole_number(o->value(QLatin1String("step")));
  const std::optional<int> left = whole_number(o->value(QLatin1String("seconds_left")));
  const QJsonValue decisions = o->value(QLatin1String("decisions"));
  std::optional<std::vector<std::uint32_t>> draws = draws_of(*o);
  // bool_of stands last and writes straight into s.over; if an earlier check fails it is not run,
  // which does no harm because s is then thrown away.
  if (!attempt_id_valid(s.attempt_id) || !day || !seed || !engine.isString() || !step || !left ||
      !decisions.isString() || !draws || !bool_of(*o, "over", s.over))
    return std::nullopt;
  std::optional<std::vector<RecordedAction>> parsed =
      parse_decisions(decisions.toString().toStdString());
  // The step must equal the number of decisions played so far: step 3 with two decisions is
  // refused, since the next decision would be sent under the wrong number.
  if (!parsed || int(parsed->size()) != *step) return std::nullopt;
  s.day = *day;
  s.map_seed = *seed;
  s.engine = engine.toString();
  s.step = *step;
  s.decisions = std::move(*parsed);
  s.draws = std::move(*draws);
  s.seconds_left = *left;
  // An attempt that is over must say how and in which round it ended; only the place may be
  // missing. For one still open these fields are not read and keep their defaults.
  if (s.over) {
    s.result = result_of(*o);
    const std::optional<int> round = whole_number(o->value(QLatin1String("round")));
    if (!s.result || !round) return std::nullopt;
    s.round = *round;
    s.place = whole_number(o->value(QLatin1String("place"))).value_or(0);
  }
  return s;
}

std::optional<DailyDecided> parse_daily_decided(int status, QByteArrayView body, int sent_step) {
  if (status != 200) return std::nullopt;
  const std::optional<QJsonObject> o = parse_object(body);
  if (!o) return std::nullopt;
  DailyDecided d;
  const std::optional<int> step = whole_number(o->value(QLatin1String("step")));
  const std::optional<int> next = whole_number(o->value(QLatin1String("next")));
  const std::optional<int> round = whole_number(o->value(QLatin1String("round")));
  std::optional<std::vector<std::uint32_t>> draws = draws_of(*o);
  // The reply must answer the very decision that was sent: after step 4 it has to carry step 4 and
  // next 5. A reply to another step is refused, so its draws are not taken for this one's.
  if (!step || *step != sent_step || !next || *next != sent_step + 1 || !round || !draws ||
      !bool_of(*o, "over", d.over))
    return std::nullopt;
  d.step = *step;
  d.next = *next;
  d.round = *round;
  d.draws = std::move(*draws);
  if (d.over) {
    // The result is required only once the attempt is over, while the round is required in every
    // reply.
    d.result = result_of(*o);
    if (!d.result) return std::nullopt;
    d.place = whole_number(o->value(QLatin1String("place"))).value_or(0);
  }
  return d;
}

std::optional<DailyBoard> parse_daily_board(int status, QByteArrayView body, std::size_t most) {
  if (status != 200) return std::nullopt;
  const std::optional<QJsonObject> o = parse_object(body);
  if (!o) return std::nullopt;
  DailyBoard b;
  const std::optional<std::int64_t> day = day_of(*o);
  const std::optional<QJsonArray> lines = array_or_empty(*o, "lines");
  if (!day || !lines) return std::nullopt;
  b.day = *day;
  // The return value is ignored on purpose of leniency: without a boolean "final", b.final keeps
  // its default.
  bool_of(*o, "final", b.final);
  // Serves both the listed lines and the player's own. It cannot fail: each bad field falls back
  // by itself, so one odd value does not cost the line.
  const auto line_of = [](const QJsonObject& l) {
    DailyLine out;
    out.place = whole_number(l.value(QLatin1String("place"))).value_or(0);
    out.name = shown(l, "name", {});
    const QString result = non_empty_string(l, "result");
    for (const char* word : {"win", "loss", "open", "unfinished"})
      if (result == QLatin1String(word)) out.result = result;
    // Reached when the result is missing or is none of the four words, so a line's result is never
    // empty.
    if (out.result.isEmpty()) out.result = QStringLiteral("open");
    out.round = whole_number(l.value(QLatin1String("round"))).value_or(0);
    out.streak = whole_number(l.value(QLatin1String("streak"))).value_or(0);
    const QString replay = non_empty_string(l, "replay_id");
    // An id that does not fit a path is dropped, and the line then stands without a replay.
    if (replay_id_valid(replay)) out.replay_id = replay;
    return out;
  };
  b.lines.reserve(std::min(most, std::size_t(lines->size())));
  for (const QJsonValue& v : *lines) {
    if (b.lines.size() >= most) break;
    if (v.isObject()) b.lines.push_back(line_of(v.toObject()));
  }
  const QJsonValue me = o->value(QLatin1String("me"));
  // Kept apart from the lines and not counted against `most`, so the player's own line is there
  // even when the list is cut before it.
  if (me.isObject()) b.me = line_of(me.toObject());
  return b;
}

namespace {
// 1 to 64 of [A-Za-z0-9_-]: what stands in a path as it is.
bool path_id_valid(const QString& id) {
  if (id.isEmpty() || id.size() > 64) return false;
  // Compares code units with the ASCII ranges rather than asking QChar for letters, which would
  // let accented ones through. The characters that would change a path's meaning, "/", "?", "#"
  // and "%", all fail.
  for (const QChar c : id) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                    u == '_' || u == '-';
    if (!ok) return false;
  }
  return true;
}
}  // namespace

bool attempt_id_valid(const QString& id) {
  return path_id_valid(id);
}

bool replay_id_valid(const QString& id) {
  return path_id_valid(id);
}

QString daily_path() {
  return QStringLiteral("/api/daily");
}

QString daily_start_path() {
  return QStringLiteral("/api/daily/start");
}

// The id is inserted without escaping, so it must have passed attempt_id_valid; parse_daily_start
// returns no other.
QString daily_decide_path(const QString& attempt_id) {
  return QStringLiteral("/api/daily/%1/decide").arg(attempt_id);
}

// Names no date and so leaves the choice of the day to the portal; the overload below asks for a
// given day.
QString daily_board_path() {
  return QStringLiteral("/api/daily/board?around=me");
}

QString daily_board_path(std::int64_t day) {
  return QStringLiteral("/api/daily/board?date=%1&around=me")
      .arg(QString::fromStdString(daily_date(day)));
}

// The step sent here is the one to pass to parse_daily_decided as sent_step.
QByteArray decide_body(int step, const QString& decision) {
  return QJsonDocument(QJsonObject{{"step", step}, {"decision", decision}})
      .toJson(QJsonDocument::Compact);
}

QByteArray daily_start_body(std::int64_t day) {
  return QJsonDocument(QJsonObject{{"date", QString::fromStdString(daily_date(day))}})
      .toJson(QJsonDocument::Compact);
}

bool ReplayRecord::foreign() const {
  // The match is exact: any difference in the signature makes the record foreign, and parse_replay
  // then reads no further.
  return engine != QLatin1String(ENGINE_SIGNATURE);
}

namespace {

template <class Value>
std::optional<Value> word_of(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isString()) return std::nullopt;
  return Vocabulary::parse<Value>(v.toString().toStdString());
}

// The map seed as the portal writes it, in decimal digits below 2^32 (or as such a number).
std::optional<std::int64_t> seed_of(const QJsonValue& v) {
  if (!v.isString()) {
    const std::optional<std::uint32_t> n = draw_of(v);
    return n ? std::optional<std::int64_t>(*n) : std::nullopt;
  }
  const QString text = v.toString();
  // 4294967295 has ten digits, so a longer text is refused before conversion and toLongLong cannot
  // overflow. Leading zeros count towards the ten.
  if (text.isEmpty() || text.size() > 10) return std::nullopt;
  // toLongLong would accept a sign or surrounding spaces, so the digits are checked first.
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return std::nullopt;
  const qint64 n = text.toLongLong();
  // Ten digits can still exceed the range: 4294967296 gets this far and is refused.
  if (n >= 4294967296LL) return std::nullopt;
  return n;
}

// The seed is passed in because it stands beside the "setup" object in the reply, not inside it.
std::optional<MatchSetup> setup_of(const QJsonObject& o, std::int64_t seed) {
  const QJsonValue v = o.value(QLatin1String("setup"));
  if (!v.isObject()) return std::nullopt;
  const QJsonObject s = v.toObject();
  const auto size = word_of<Size>(s, "size");
  const auto level = word_of<Level>(s, "level");
  const auto character = word_of<Character>(s, "character");
  const std::optional<int> colours = whole_number(s.value(QLatin1String("colours")));
  const std::optional<int> first = whole_number(s.value(QLatin1String("first_turn")));
  MatchSetup setup;
  if (!size || !level || !character || !colours || !first || !bool_of(s, "fog", setup.fog) ||
      !bool_of(s, "symmetry", setup.symmetry))
    return std::nullopt;
  setup.size = *size;
  setup.level = *level;
  setup.difficulty = *character;
  setup.player_count = *colours;
  // Not part of the reply: a replay is of one human against the computer. It has to be set before
  // proof_setup_valid, which judges the setup as a whole.
  setup.humans = 1;
  setup.first_turn = *first;
  setup.seed = seed;
  if (!proof_setup_valid(setup)) return std::nullopt;
  return setup;
}

}  // namespace

std::optional<ReplayRecord> parse_replay(int status, QByteArrayView body) {
  if (status != 200) return std::nullopt;
  const std::optional<QJsonObject> o = parse_object(body);
  if (!o) return std::nullopt;
  ReplayRecord r;
  // The kind and the engine are read before anything else, since they are all that is required of
  // a foreign record.
  const QString kind = non_empty_string(*o, "kind");
  if (kind == QLatin1String("daily"))
    r.kind = ReplayRecord::Kind::daily;
  else if (kind != QLatin1String("match"))
    return std::nullopt;
  r.engine = non_empty_string(*o, "engine");
  if (r.engine.isEmpty()) return std::nullopt;
  // Another engine's record may be anything beyond this: the viewer only says whose it is.
  if (r.foreign()) return r;

  const bool daily = r.kind == ReplayRecord::Kind::daily;
  const std::optional<int> format = whole_number(o->value(QLatin1String("format")));
  // The format selects the rules revision; one that proof_rules does not know yields none, and the
  // record is refused below.
  const std::optional<int> revision = format ? proof_rules(*format) : std::nullopt;
  const std::optional<std::int64_t> seed = seed_of(o->value(QLatin1String("seed")));
  const std::optional<MatchSetup> setup = seed ? setup_of(*o, *seed) : std::nullopt;
  const QJsonValue decisions = o->value(QLatin1String("decisions"));
  const std::optional<int> round = whole_number(o->value(QLatin1String("round")));
  if (!revision || !setup || !decisions.isString() || !round) return std::nullopt;
  std::optional<std::vector<RecordedAction>> actions =
      parse_decisions(decisions.toString().toStdString());
  if (!actions) return std::nullopt;
  const QString result = non_empty_string(*o, "result");
  // A match must have been won or lost. A daily may also be "unfinished", and r.result then stays
  // empty.
  if (result == QLatin1String("win") || result == QLatin1String("loss"))
    r.result = result_of(*o);
  else if (!daily || result != QLatin1String("unfinished"))
    return std::nullopt;
  if (daily) {
    // The day's own map and rules, as the game plays the day: a record of anything else is
    // none of the day's.
    const std::optional<std::int64_t> day = day_of(*o);
    std::optional<std::vector<std::uint32_t>> draws = draws_of(*o);
    // The whole setup is compared, the seed included, so a daily record with another map, level or
    // first turn is refused even if it is valid in itself.
    if (!day || !draws || *setup != daily_setup(*day) || *revision != RULES_REVISION)
      return std::nullopt;
    r.day = *day;
    r.draws = std::move(*draws);
  }
  r.name = non_empty_string(*o, "name");
  r.round = *round;
  // The revision travels with the record because ReplayCursor chooses the rules to play it by from
  // there.
  r.record = {*setup, std::move(*actions), *revision};
  return r;
}

// Appended as it is, so the id must have passed replay_id_valid first; parse_daily_board keeps
// only such ids.
QString replay_path(const QString& id) {
  return QStringLiteral("/api/replays/") + id;
}

}  // namespace portal
