/*
 * Plays the daily match on the server: a player has one attempt a day, sends its decisions one by
 * one, and gets back the random draws that each of them used. start() creates or resumes the row
 * in daily_attempts; decide() brings the match to its recorded point through play(), tries the new
 * decision and stores it only if no other request was first. That row is the record, while live_
 * and boards_ hold copies that can be made again from it, each under its own mutex. open() must
 * have set the secret before play seeds are derived from it. A finished attempt is also recorded
 * as a rated match in the same transaction.
 */
#include "daily.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>

#include "replays.h"
#include "replies.h"
#include "rules/daily.h"
#include "rules/proof.h"
#include "rules/replay.h"
#include "rules/vocabulary.h"
#include "service.h"

namespace portal {

namespace {

// An attempt may be continued until this long after its day ends; then its board is final.
constexpr std::int64_t kGrace = DAILY_SECONDS;
// What the board's order reads first: wins by their rounds, then losses by theirs (more rounds
// first), then the open attempts.
constexpr std::int64_t kLossBase = 1000000;
// Larger than any win or loss gives, so open attempts sort last.
constexpr std::int64_t kOpenStanding = 2000000;
// A board of this instance's writes is read again at once; one other instances wrote to, after
// this many seconds.
constexpr double kBoardMaxAge = 2.0;

QString text_of(std::string_view v) {
  return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

// Smaller is better. A win in round 12 gives 12, a loss in round 30 gives 999970, an open attempt
// 2000000. The value is stored with the row and worked out again in place_of(), so a change to the
// formula would put old rows out of order.
std::int64_t standing_of(const std::optional<PlayerResult>& result, int round) {
  if (!result) return kOpenStanding;
  return *result == PlayerResult::win ? round : kLossBase - round;
}

// The multiplicative inverse of mulberry32's increment modulo 2^32: the number of draws
// between two states of the generator is their difference times it.
constexpr std::uint32_t inverse_of(std::uint32_t a) {
  std::uint32_t x = a;  // right to 3 bits for an odd a; each step doubles them
  // From 3 right bits the steps reach 6, 12, 24 and 48, so all 32 are right by the fourth; on a
  // finished inverse the factor is 1 and a step changes nothing. Unsigned arithmetic wraps modulo
  // 2^32, as the method needs.
  for (int i = 0; i < 5; ++i) x *= 2u - a * x;
  return x;
}
// Must be the amount the generator adds to its state at each draw, otherwise draws_between()
// counts wrongly.
constexpr std::uint32_t kIncrement = 0x6D2B79F5u;
constexpr std::uint32_t kStepsInverse = inverse_of(kIncrement);
static_assert(kIncrement * kStepsInverse == 1u);

// An attempt played on: again with the engine up to its recorded decisions (unless its match
// is at hand already), and then, when there is one, a new decision and the computer turns it
// leads to.
struct Played {
  // Stays true when play() is given no new decision, so that the draws are still filled in.
  bool took = true;        // the new decision took effect (otherwise nothing was recorded)
  QJsonArray draws;        // of the new decision and what follows it; of everything without one
  RecordedAction decided;  // the new decision, with the step it came at
  // Empty while the match is still open.
  std::optional<PlayerResult> result;
  int round = 0;
  int work = 0;  // engine steps this call took
};

// live goes in and out. If empty, a match is built and the recorded decisions are played into it;
// if it holds one, recorded is not read at all, so the caller must make sure that match stands
// exactly after those decisions, as take_live() does by their count. setup.play_seed must be set,
// since it is dereferenced.
Played play(const MatchSetup& setup, const std::vector<RecordedAction>& recorded,
            const std::optional<HumanAction>& next, std::optional<Match>& live) {
  Played out;
  // Taken before any replay, so that a kept match is not charged again for steps of earlier calls.
  const int kept_steps = live ? live->steps() : 0;
  if (!live) {
    MatchRules rules;
    // Past the round where proofs stop being checked the attempt ends: its work stays bounded.
    rules.max_rounds = PROOF_MAX_ROUND;
    // Nobody reads its journal here, and a kept match should stay small.
    rules.keep_journal = false;
    live.emplace(setup, rules);
    ReplayDriver driver(*live);
    live->begin();
    // INT_MAX sets no step limit: the driver goes on until it needs a decision or the match ends.
    driver.run_to(INT_MAX);
    for (const RecordedAction& a : recorded) {
      driver.run_to(a.step);
      driver.apply(a);
      driver.run_to(INT_MAX);
    }
    // Each replayed decision costs one unit on top of the engine's steps.
    out.work = int(recorded.size());
  }
  Match& match = *live;
  {
    ReplayDriver driver(match);
    // The play seed's generator before its first draw.
    const Rng first{static_cast<std::int32_t>(static_cast<std::uint32_t>(*setup.play_seed))};
    // A copy, not a reference: it has to keep the state from before the new decision while the
    // match draws on.
    const Rng before = *match.state().rand.rng();
    if (next) {
      out.decided = {RecordedAction::Kind::act, *next, match.steps()};
      // A match that is over takes no more decisions. The decision carries the step it came at,
      // which a later replay uses to put it in the same place.
      out.took = !match.result() && driver.apply(out.decided);
      if (out.took) driver.run_to(INT_MAX);
    }
    // With a new decision only the draws since then are returned; without one, all since the play
    // seed, which is what a client resuming the attempt needs.
    if (out.took) out.draws = draws_between(next ? before : first, *match.state().rand.rng());
  }
  // Winner 0 is the human's side; any other winner makes it a loss.
  if (match.result())
    out.result = match.result()->winner == 0 ? PlayerResult::win : PlayerResult::loss;
  out.round = match.state().round;
  // A kept match going from step 500 to 540 costs 540 - 500 + 1 = 41. Replayed from the start with
  // 20 decisions, the same turn costs 20 + 540 + 1 = 561.
  out.work += match.steps() - kept_steps + 1;
  return out;
}

// The day fixes the map and the rules for everyone; the play seed is the attempt's own.
MatchSetup attempt_setup(std::int64_t day, std::int64_t play_seed) {
  MatchSetup setup = daily_setup(day);
  setup.play_seed = play_seed;
  return setup;
}

// Checks length and alphabet, so that a malformed id is refused before the database is asked.
bool attempt_id_valid(const std::string& id) {
  if (id.size() != 22) return false;
  for (char c : id) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// A fresh attempt id: 16 bytes of the secure source (128 bits), base64url.
std::string new_attempt_id() {
  // The length has to agree with attempt_id_valid(), which accepts exactly 22 characters.
  return new_token().substr(0, 22);
}

// One decision of the human in the proof's notation: a tap, a hold, an undo, the automatic
// spending, the end of the turn, an answer to the stall offer, a surrender.
std::optional<HumanAction> decision_of(const QString& text) {
  // At most nine digits and no leading zeros: the largest cell, 999999999, still fits an int, and
  // each cell has one spelling. "t-1" is the only negative form.
  static const QRegularExpression form(
      QRegularExpression::anchoredPattern("t-1|[th](0|[1-9][0-9]{0,8})|[uaeyns]"));
  if (!form.match(text).hasMatch()) return std::nullopt;
  // The pattern only limits the form; the proof's own parser gives the meaning, and exactly one
  // decision of kind act may come out.
  const auto parsed = parse_decisions(text.toStdString());
  if (!parsed || parsed->size() != 1 || (*parsed)[0].kind != RecordedAction::Kind::act)
    return std::nullopt;
  return (*parsed)[0].action;
}

}  // namespace

// Finds how many draws lie between two states, then makes them again on a copy. Three draws move
// the state by 3 * 0x6D2B79F5, which wraps to 0x47826DDF; times the inverse that is 3 again. to
// must not lie behind from, or the count wraps to a huge number.
QJsonArray draws_between(Rng from, const Rng& to) {
  const std::uint32_t n =
      (static_cast<std::uint32_t>(to.a) - static_cast<std::uint32_t>(from.a)) * kStepsInverse;
  QJsonArray out;
  // next_value() gives a fraction of 2^32; multiplying turns it back into the whole 32-bit number,
  // which a double holds exactly.
  for (std::uint32_t i = 0; i < n; ++i)
    out.append(static_cast<qint64>(from.next_value() * 4294967296.0));
  return out;
}

// The grace is one day long, so day 100 is final when day 102 begins. start() and decide() refuse
// from that same moment, which is why a final board can be kept.
bool daily_final(std::int64_t day, double now) {
  return now >= double((day + 1) * DAILY_SECONDS + kGrace);
}

Daily::Daily(Store& store, Clock& clock, ReplayPool& pool, ReplayBudget& budget,
             DailySettings settings)
    : store_(store), clock_(clock), pool_(pool), budget_(budget), settings_(std::move(settings)) {}

// A configured secret is used without touching the database. Otherwise all instances share the one
// stored row: if two make a secret at once, DO NOTHING keeps the first, and the second read()
// gives both the same. Changing the secret changes the play seed of attempts already begun, and
// their recorded decisions would then meet other draws.
void Daily::open() {
  if (!settings_.secret.empty()) {
    secret_ = QByteArray::fromStdString(settings_.secret);
    return;
  }
  // Returns false when there is no row yet, and leaves secret_ as it was.
  auto read = [&]() -> bool {
    QSqlDatabase db = store_.connection();
    Statement q = store_.prepare(db, "SELECT secret FROM daily_secret WHERE id = 1");
    store_.exec(q);
    if (!q.next()) return false;
    secret_ = q.value(0).toString().toUtf8();
    return true;
  };
  if (read()) return;
  const std::string made = new_token();
  store_.write([&](QSqlDatabase& db) {
    Statement put = store_.prepare(
        db, "INSERT INTO daily_secret (id, secret) VALUES (1, ?) ON CONFLICT (id) DO NOTHING");
    put.addBindValue(QString::fromStdString(made));
    store_.exec(put);
    return true;
  });
  if (!read()) throw StoreError("the daily secret was not stored");
}

void Daily::install(http::Server& server,
                    const std::function<http::Handler(void (Daily::*)(const http::Request&,
                                                                      http::Response&))>& guard) {
  server.Get("/api/daily", guard(&Daily::overview));
  server.Get("/api/daily/board", guard(&Daily::board));
  server.Post("/api/daily/start", guard(&Daily::start), 4096);
  // decide() cuts the id out of the path by the lengths of the parts around the star, so the route
  // and that code have to change together.
  server.Post("/api/daily/*/decide", guard(&Daily::decide), 4096, true);
}

// Carries neither seed: the callers add the map's under its own name, and the play seed stays on
// the server.
QJsonObject setup_json(const MatchSetup& s) {
  return QJsonObject{{"size", text_of(Vocabulary::key(s.size))},
                     {"colours", s.player_count},
                     {"level", text_of(Vocabulary::key(s.level))},
                     {"character", text_of(Vocabulary::key(s.difficulty))},
                     {"fog", s.fog},
                     {"symmetry", s.symmetry},
                     {"first_turn", s.first_turn}};
}

// HMAC-SHA256 of the id under the secret: the same attempt gets the same seed on every instance,
// yet knowing the id does not give the seed away. The first four bytes are read high byte first,
// so 01 02 03 04 gives 16909060.
std::int64_t daily_play_seed(const QByteArray& secret, const std::string& attempt_id) {
  const QByteArray mac =
      QMessageAuthenticationCode::hash("tarvel play seed\n" + QByteArray::fromStdString(attempt_id),
                                       secret, QCryptographicHash::Sha256);
  std::uint32_t seed = 0;
  // The cast keeps bytes above 0x7f from being sign-extended and spilling over the others.
  for (int i = 0; i < 4; ++i) seed = seed << 8 | static_cast<unsigned char>(mac[i]);
  return seed;
}

// Hands the kept match over and removes it, so two requests never work on the same one. A match at
// another count is out of date and is dropped; the caller then replays from the stored decisions.
std::optional<Match> Daily::take_live(const std::string& id, int decided) {
  std::lock_guard lock(live_mutex_);
  const auto found = live_.find(id);
  if (found == live_.end()) return std::nullopt;
  std::optional<Match> out;
  if (found->second.decided == decided) out.emplace(std::move(found->second.match));
  live_.erase(found);
  return out;
}

// decided must be the number of decisions already in the match, since take_live() compares it with
// the stored row.
void Daily::put_live(const std::string& id, int decided, Match match) {
  std::lock_guard lock(live_mutex_);
  // A rough bound: the attempts played in the last minutes are few beside it, and one that was
  // dropped is only played again.
  if (live_.size() >= kLiveMatches) live_.clear();
  // emplace() does not replace an existing entry, so an older match of this attempt has to go
  // first.
  live_.erase(id);
  live_.emplace(id, Live{decided, std::move(match)});
}

// Keeps one number per key, the time when its allowance is full again. scale raises burst and rate
// alike: a burst of 10 at 2 per second becomes 40 at 8 with a scale of 4.
bool Daily::allowed(const std::string& key, double scale, double now) {
  if (settings_.no_limits) return true;
  const LimitSettings limits{settings_.decide_burst * scale, settings_.decide_per_second * scale, 0,
                             1, 0};
  std::lock_guard lock(allowance_mutex_);
  // Whole buckets are forgotten now and then, so the map holds only the recent senders.
  if (full_at_.size() > 100000) {
    for (auto it = full_at_.begin(); it != full_at_.end();)
      it = it->second <= now ? full_at_.erase(it) : std::next(it);
  }
  // A new key starts at now, which means full. That is why entries whose time has passed can be
  // dropped above without changing an answer.
  double& full_at = full_at_.try_emplace(key, now).first->second;
  return take_report(full_at, now, limits);
}

namespace {

// attempt_from() reads these columns by position, so both change together. Each caller appends its
// own condition.
constexpr const char* kColumns =
    "SELECT id, player_id, day, decisions, decided, result, round, streak, ended, replay_id,"
    " replay_hidden FROM daily_attempts WHERE ";

// The query must already stand on a row.
DailyAttempt attempt_from(const Statement& q) {
  DailyAttempt a;
  a.id = q.value(0).toString().toStdString();
  a.player = q.value(1).toLongLong();
  a.day = q.value(2).toLongLong();
  a.decisions = q.value(3).toString().toStdString();
  a.count = q.value(4).toInt();
  // NULL in the result column marks an attempt that is still open.
  if (!q.value(5).isNull())
    a.result = Vocabulary::parse<PlayerResult>(q.value(5).toString().toStdString());
  a.round = q.value(6).toInt();
  a.streak = q.value(7).toInt();
  a.ended = q.value(8).toLongLong();
  // A hidden replay leaves the id empty, and board() then leaves it out of the player's own line.
  if (q.value(10).toInt() == 0) a.replay_id = q.value(9).toString().toStdString();
  return a;
}

}  // namespace

std::optional<DailyAttempt> Daily::attempt(const std::string& id) {
  QSqlDatabase db = store_.connection();
  Statement q = store_.prepare(db, QString(kColumns) + "id = ?");
  q.addBindValue(QString::fromStdString(id));
  store_.exec(q);
  if (!q.next()) return std::nullopt;
  return attempt_from(q);
}

// There is at most one row, as start() inserts with player and day as the conflict key.
std::optional<DailyAttempt> Daily::attempt_of(std::int64_t player, std::int64_t day) {
  QSqlDatabase db = store_.connection();
  Statement q = store_.prepare(db, QString(kColumns) + "player_id = ? AND day = ?");
  q.addBindValue(static_cast<qint64>(player));
  q.addBindValue(static_cast<qint64>(day));
  store_.exec(q);
  if (!q.next()) return std::nullopt;
  return attempt_from(q);
}

// Returns the day's sorted keys and its top lines, from the cache when they are fresh. The
// database is queried without the mutex held, so a slow rebuild does not stop readers of other
// boards.
std::shared_ptr<const Daily::Standings> Daily::standings(std::int64_t day) {
  const double now = clock_.now();
  // Read before the queries: a write that comes in while the board is being built then makes it
  // look old, not current.
  const std::uint64_t generation = store_.generation();
  // A final board changes no more.
  const bool final = daily_final(day, now);
  {
    std::lock_guard lock(boards_mutex_);
    Cached& slot = boards_[day];
    // The test now >= slot.at matters when the clock is set back; otherwise the negative age would
    // pass as fresh until time caught up.
    const bool fresh =
        slot.standings && (final || (slot.generation == generation && now >= slot.at &&
                                     now - slot.at < kBoardMaxAge));
    // While one thread rebuilds, the others get the previous board. With no previous board, each
    // of them builds its own.
    if (fresh || (slot.rebuilding && slot.standings)) return slot.standings;
    slot.rebuilding = true;
  }
  auto made = std::make_shared<Standings>();
  try {
    QSqlDatabase db = store_.connection();
    {
      // All keys of the day are loaded, as place_of() must also rank players below the lines
      // shown. The second query fetches names and results for those lines only.
      Statement q = store_.prepare(db,
                                   "SELECT standing, ended, id FROM daily_attempts WHERE day = ?"
                                   " ORDER BY standing, ended, id");
      q.addBindValue(static_cast<qint64>(day));
      store_.exec(q);
      while (q.next())
        made->keys.emplace_back(q.value(0).toLongLong(), q.value(1).toLongLong(),
                                q.value(2).toString().toStdString());
    }
    Statement q = store_.prepare(db,
                                 "SELECT p.name, a.result, a.round, a.streak, a.replay_id,"
                                 " a.replay_hidden FROM daily_attempts a"
                                 " JOIN players p ON p.id = a.player_id WHERE a.day = ?"
                                 " ORDER BY a.standing, a.ended, a.id LIMIT ?");
    q.addBindValue(static_cast<qint64>(day));
    q.addBindValue(settings_.board_size);
    store_.exec(q);
    while (q.next()) {
      QJsonObject line{{"name", q.value(0).toString()}, {"streak", q.value(3).toInt()}};
      if (!q.value(1).isNull()) {
        line["result"] = q.value(1).toString();
        line["round"] = q.value(2).toInt();
      }
      if (!q.value(4).isNull() && q.value(5).toInt() == 0)
        line["replay_id"] = q.value(4).toString();
      made->lines.append(line);
    }
  } catch (...) {
    // Without this reset the flag would stay set, and later callers would be given the old board
    // with no new attempt to build it.
    std::lock_guard lock(boards_mutex_);
    boards_[day].rebuilding = false;
    throw;
  }
  std::lock_guard lock(boards_mutex_);
  // Replaces the whole slot, which also clears the rebuilding flag.
  boards_[day] = Cached{generation, now, made, false};
  // Only the last few days asked for are kept.
  while (boards_.size() > 4) {
    // The map is sorted by day, so the earliest day goes first, except the one just built.
    auto oldest = boards_.begin();
    if (oldest->first == day) ++oldest;
    boards_.erase(oldest);
  }
  return made;
}

// Counts the keys that sort before this attempt and adds one: three better attempts make it
// fourth. A key the cached board does not have yet gets the place where it would stand.
int Daily::place_of(const DailyAttempt& a) {
  const auto board = standings(a.day);
  const Key key{standing_of(a.result, a.round), a.ended, a.id};
  return int(std::lower_bound(board->keys.begin(), board->keys.end(), key) - board->keys.begin()) +
         1;
}

int Daily::streak_of(std::int64_t player, std::int64_t today) {
  // A streak lives on through the day after its last finished attempt: today may still be
  // played.
  for (const std::int64_t day : {today, today - 1}) {
    const auto a = attempt_of(player, day);
    if (a && a->result) return a->streak;
  }
  return 0;
}

void Daily::overview(const http::Request& req, http::Response& res) {
  const double now = clock_.now();
  const std::int64_t today = daily_day_of(now);
  const MatchSetup setup = daily_setup(today);
  // seconds_left runs to the end of the day here, while start() adds the grace, because an attempt
  // already begun may go on that long.
  QJsonObject body{
      {"date", QString::fromStdString(daily_date(today))},
      {"setup", setup_json(setup)},
      {"map_seed", static_cast<qint64>(setup.seed)},
      {"engine", QString::fromLatin1(ENGINE_SIGNATURE)},
      {"seconds_left", static_cast<qint64>(std::ceil(double((today + 1) * DAILY_SECONDS) - now))}};
  // The reply is the same for everybody up to this point; without a known player it is sent as it
  // is, not refused.
  if (const auto player = bearer_player(store_, req)) {
    const auto a = attempt_of(player->id, today);
    if (!a) {
      body["attempt"] = "none";
    } else {
      body["attempt"] = a->result ? "done" : "open";
      body["attempt_id"] = QString::fromStdString(a->id);
      if (a->result) {
        body["result"] = text_of(Vocabulary::key(*a->result));
        body["round"] = a->round;
        body["place"] = place_of(*a);
      }
    }
    body["streak"] = streak_of(player->id, today);
  }
  send(res, 200, body);
}

// Can be repeated: the first call creates the attempt, and each later one returns the same attempt
// with all its decisions and draws, so a client that lost its state can rebuild the match.
void Daily::start(const http::Request& req, http::Response& res) {
  const auto player = bearer_player(store_, req);
  if (!player) return unauthorized(res);
  const double now = clock_.now();
  const std::int64_t today = daily_day_of(now);
  std::int64_t day = today;
  // An attempt of yesterday is continued by naming its date; none is begun for a past day.
  if (!req.body.empty()) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
    if (!doc.isObject()) return fail(res, 400, "Неверный запрос");
    const QJsonValue date = doc.object().value(QLatin1String("date"));
    if (!date.isUndefined()) {
      const auto named =
          date.isString() ? daily_parse_date(date.toString().toStdString()) : std::nullopt;
      // A future date is refused here; a past one goes on to the checks below.
      if (!named || *named > today) return fail(res, 400, "Неверная дата");
      day = *named;
    }
  }
  if (now >= double((day + 1) * DAILY_SECONDS + kGrace))
    return fail(res, 410, "Время этой карты дня вышло");
  std::optional<DailyAttempt> a = attempt_of(player->id, day);
  if (!a) {
    if (day != today) return fail(res, 404, "Попытки этого дня нет");
    const std::string id = new_attempt_id();
    // Two starts at once can both find no attempt. The conflict clause keeps the first row, and
    // reading it back gives both the same id, so the id made here may go unused.
    store_.write([&](QSqlDatabase& db) {
      Statement put = store_.prepare(
          db,
          "INSERT INTO daily_attempts (id, player_id, day, started_at, decisions, decided, round,"
          " streak, standing, ended, replay_id) VALUES (?, ?, ?, ?, '', 0, 1, 0, ?, ?, ?)"
          " ON CONFLICT (player_id, day) DO NOTHING");
      put.addBindValue(QString::fromStdString(id));
      put.addBindValue(static_cast<qint64>(player->id));
      put.addBindValue(static_cast<qint64>(day));
      put.addBindValue(static_cast<qint64>(std::llround(std::floor(now))));
      // An open attempt stores the open standing and kOpenEnd instead of NULL, so the board can
      // sort all rows by the same columns.
      put.addBindValue(static_cast<qint64>(kOpenStanding));
      put.addBindValue(static_cast<qint64>(kOpenEnd));
      put.addBindValue(QString::fromStdString(new_replay_id()));
      store_.exec(put);
      return true;
    });
    a = attempt_of(player->id, day);
    if (!a) throw StoreError("the attempt was not stored");
  }
  const auto recorded = parse_decisions(a->decisions);
  if (!recorded) throw StoreError("a stored attempt does not read");
  const MatchSetup setup = attempt_setup(a->day, play_seed(a->id));
  Played played;
  // Left empty on purpose of a full replay: the reply needs every draw since the play seed. The
  // match kept in live_ is not touched.
  std::optional<Match> match;
  const ReplayPool::Outcome ran =
      pool_.run([&] { played = play(setup, *recorded, std::nullopt, match); });
  // A full pool is worth trying again after one second, any other failure after five. The attempt
  // itself is already stored, so a repeated call resumes it.
  if (ran != ReplayPool::Outcome::done) {
    res.set_header("Retry-After", ran == ReplayPool::Outcome::full ? "1" : "5");
    return fail(res, 503, "Портал сейчас занят, попробуйте чуть позже");
  }
  MatchSetup shown = setup;
  // The play seed would let a client work out the draws to come, so it is taken off before the
  // reply is built.
  shown.play_seed.reset();
  QJsonObject body{
      {"attempt_id", QString::fromStdString(a->id)},
      {"date", QString::fromStdString(daily_date(a->day))},
      {"setup", setup_json(shown)},
      {"map_seed", static_cast<qint64>(shown.seed)},
      {"engine", QString::fromLatin1(ENGINE_SIGNATURE)},
      {"step", a->count},
      {"decisions", QString::fromStdString(a->decisions)},
      {"draws", played.draws},
      {"over", a->result.has_value()},
      {"seconds_left",
       static_cast<qint64>(std::ceil(double((a->day + 1) * DAILY_SECONDS + kGrace) - now))}};
  if (a->result) {
    body["result"] = text_of(Vocabulary::key(*a->result));
    body["round"] = a->round;
    body["place"] = place_of(*a);
  }
  send(res, 200, body);
}

// step is the index of the decision being sent, so the next one equals the number already
// recorded. The cheap checks come first and the replay last; nothing is stored until the engine
// has accepted the decision.
void Daily::decide(const http::Request& req, http::Response& res) {
  const auto player = bearer_player(store_, req);
  if (!player) return unauthorized(res);
  // /api/daily/<id>/decide
  const std::string prefix = "/api/daily/";
  // Cuts off the 11 characters in front and the 7 of "/decide": a path of 40 characters leaves an
  // id of 22.
  const std::string id = req.path.substr(prefix.size(), req.path.size() - prefix.size() - 7);
  if (!attempt_id_valid(id)) return fail(res, 404, "Нет такой попытки");
  const double now = clock_.now();
  const std::string address = address_of_ ? address_of_(req) : req.remote_addr;
  // The player's allowance is asked first, and if it refuses, nothing is taken from the address's.
  if (!allowed("t" + std::to_string(player->id), 1, now) ||
      !allowed("a" + address, settings_.address_share, now)) {
    res.set_header("Retry-After", "1");
    return fail(res, 429, "Слишком много ходов подряд, подождите");
  }
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
  if (!doc.isObject()) return fail(res, 400, "Неверный запрос");
  const QJsonValue step_value = doc.object().value(QLatin1String("step"));
  const QJsonValue decision_value = doc.object().value(QLatin1String("decision"));
  // A value that is no number becomes -1 and is refused. The upper bound makes the cast to int
  // below fit.
  const double step_number = step_value.toDouble(-1);
  if (!step_value.isDouble() || step_number < 0 || step_number > 1e7 ||
      step_number != std::floor(step_number))
    return fail(res, 400, "Неверное поле step");
  const int step = static_cast<int>(step_number);
  const auto decision =
      decision_value.isString() ? decision_of(decision_value.toString()) : std::nullopt;
  if (!decision) return fail(res, 400, "Неверное поле decision");

  std::optional<DailyAttempt> a = attempt(id);
  if (!a) return fail(res, 404, "Нет такой попытки");
  if (a->player != player->id) return fail(res, 403, "Это чужая попытка");
  if (now >= double((a->day + 1) * DAILY_SECONDS + kGrace))
    return fail(res, 410, "Время этой карты дня вышло");
  auto recorded = parse_decisions(a->decisions);
  if (!recorded) throw StoreError("a stored attempt does not read");
  auto out_of_order = [&](const DailyAttempt& at) {
    send(res, 409,
         QJsonObject{{"error", at.result ? "Попытка уже закончена" : "Этот ход не следующий"},
                     {"next", at.count},
                     {"over", at.result.has_value()}});
  };
  // With five decisions stored, step 5 is the next, 3 is a resend and 6 is ahead of its turn.
  const bool resent = step < a->count;
  if (resent) {
    // A resend after a lost reply: the same decision gets the same answer, another is refused.
    const RecordedAction& kept = (*recorded)[std::size_t(step)];
    // Only a tap and a hold carry a cell. For the other kinds it is set to -1, so that a leftover
    // value cannot make equal decisions look different.
    if (!(kept.action == HumanAction{decision->kind,
                                     decision->kind == HumanAction::Kind::tap ||
                                             decision->kind == HumanAction::Kind::hold
                                         ? decision->cell
                                         : -1,
                                     -1}))
      return out_of_order(*a);
    // Cut back to the point before the resent decision, so that play() makes it again and returns
    // the same draws.
    recorded->resize(std::size_t(step));
  } else if (step > a->count || a->result) {
    return out_of_order(*a);
  }
  // Only asks whether something is left. The cost is known after the play and charged then, also
  // for a decision that turns out to change nothing.
  if (!settings_.no_limits && !budget_.allows(player->id, now)) {
    res.set_header("Retry-After", "10");
    return fail(res, 429, "Слишком много ходов на проверке, подождите");
  }
  const MatchSetup setup = attempt_setup(a->day, play_seed(a->id));
  Played played;
  // The match as this instance left it after the last decision, when nobody has decided since.
  std::optional<Match> match;
  // Not for a resend, as the kept match is already past that step. Once taken it is gone from
  // live_, so if this request fails later, the next one replays from the row.
  if (!resent) match = take_live(a->id, a->count);
  const ReplayPool::Outcome ran =
      pool_.run([&] { played = play(setup, *recorded, decision, match); });
  if (ran != ReplayPool::Outcome::done) {
    res.set_header("Retry-After", ran == ReplayPool::Outcome::full ? "1" : "5");
    return fail(res, 503, "Портал сейчас занят, попробуйте чуть позже");
  }
  // What this decision cost beyond the play it follows: a replay of the attempt so far is the
  // portal's own price of keeping no match in memory.
  if (!settings_.no_limits) budget_.charge(player->id, played.work, clock_.now());
  // Nothing was stored, so the same step is still the one expected.
  if (!played.took) return fail(res, 422, "Этот ход сейчас ничего не меняет");

  if (!resent) {
    // Stores the decision as play() made it, with the engine step the client does not send.
    recorded->push_back(played.decided);
    const std::string text = encode_decisions(*recorded);
    const std::int64_t second = std::llround(std::floor(clock_.now()));
    bool stored = false;
    store_.write([&](QSqlDatabase& db) {
      int streak = 0;
      // The streak is set only when the attempt ends: a finished attempt the day before with 4
      // gives 5, none gives 1.
      if (played.result) {
        Statement before =
            store_.prepare(db,
                           "SELECT streak FROM daily_attempts WHERE player_id = ? AND day = ?"
                           " AND result IS NOT NULL");
        before.addBindValue(static_cast<qint64>(player->id));
        before.addBindValue(static_cast<qint64>(a->day - 1));
        store_.exec(before);
        streak = (before.next() ? before.value(0).toInt() : 0) + 1;
      }
      // The condition on decided settles races: of two requests that both read 5, one moves the
      // row to 6, and the other then matches nothing and gets no id back.
      Statement put = store_.prepare(
          db,
          "UPDATE daily_attempts SET decisions = ?, decided = ?, result = ?, round = ?,"
          " streak = ?, standing = ?, ended = ? WHERE id = ? AND decided = ? RETURNING id");
      put.addBindValue(QString::fromStdString(text));
      put.addBindValue(a->count + 1);
      put.addBindValue(played.result ? QVariant(text_of(Vocabulary::key(*played.result)))
                                     : QVariant(QMetaType::fromType<QString>()));
      put.addBindValue(played.round);
      put.addBindValue(streak);
      put.addBindValue(static_cast<qint64>(standing_of(played.result, played.round)));
      put.addBindValue(static_cast<qint64>(played.result ? second : kOpenEnd));
      put.addBindValue(QString::fromStdString(a->id));
      put.addBindValue(a->count);
      store_.exec(put);
      stored = put.next();
      // Closes the statement and its returned row before more is written in the same transaction.
      put.finish();
      if (!stored) return false;
      if (played.result) {
        // Played here, so verified by construction: rated as any match at the day's level.
        Report report;
        report.result = text_of(Vocabulary::key(*played.result));
        report.version = "daily";
        report.match_id = QString::fromStdString("daily-" + a->id);
        report.seed = setup.seed;
        report.size = text_of(Vocabulary::key(setup.size));
        report.level = text_of(Vocabulary::key(setup.level));
        report.client = "portal";
        report.verified = true;
        report.fingerprint = report.match_id;
        report.identity = QString::fromStdString("daily:" + a->id);
        report.colours = setup.player_count;
        report.symmetry = setup.symmetry;
        ReportReply reply;
        // Uses the same db, so the finished attempt and its rating are stored together or not at
        // all.
        store_.record_in(db, *player, report, double(second), reply);
      }
      return true;
    });
    if (!stored) {
      // Another request recorded this step first: answer as a resend would, or say which is next.
      const auto now_stored = attempt(id);
      if (!now_stored) throw StoreError("the attempt vanished");
      const auto again = parse_decisions(now_stored->decisions);
      // If the request that came first stored this very decision, both get the normal answer;
      // otherwise this one is told which step is next.
      if (!again || int(again->size()) <= step || !((*again)[std::size_t(step)] == played.decided))
        return out_of_order(*now_stored);
    }
    // Kept only if this request stored the decision and the match goes on. The count is the new
    // one, which the next take_live() will look for.
    if (stored && match && !played.result) put_live(a->id, a->count + 1, std::move(*match));
    // place_of() needs the result and the end time as they are now stored.
    a = attempt(id);
    if (!a) throw StoreError("the attempt vanished");
  }
  // next follows from the step in the request, so a resend gets the same number as the first
  // answer did.
  QJsonObject body{{"step", step},
                   {"next", step + 1},
                   {"draws", played.draws},
                   {"over", played.result.has_value()},
                   {"round", played.round}};
  if (played.result) {
    body["result"] = text_of(Vocabulary::key(*played.result));
    if (a->result) body["place"] = place_of(*a);
  }
  send(res, 200, body);
}

void Daily::board(const http::Request& req, http::Response& res) {
  const double now = clock_.now();
  std::int64_t day = daily_day_of(now);
  if (req.get_param_value_count("date") > 0) {
    // A date given twice is refused rather than one of the two being picked.
    const auto named = req.get_param_value_count("date") == 1
                           ? daily_parse_date(req.get_param_value("date"))
                           : std::nullopt;
    if (!named) return fail(res, 400, "Неверная дата: ГГГГ-ММ-ДД");
    day = *named;
  }
  bool around = false;
  if (req.get_param_value_count("around") > 0) {
    if (req.get_param_value_count("around") != 1 || req.get_param_value("around") != "me")
      return fail(res, 400, "Неверный параметр around: me");
    around = true;
  }
  // Decides how attempts without a result are named: "open" while they can still be continued,
  // "unfinished" afterwards.
  const bool final = now >= double((day + 1) * DAILY_SECONDS + kGrace);
  auto line = [&](int place, const QString& name, const std::optional<PlayerResult>& result,
                  int round, int streak) {
    QJsonObject out{{"place", place}, {"name", name}, {"streak", streak}};
    out["result"] =
        result ? text_of(Vocabulary::key(*result)) : QString(final ? "unfinished" : "open");
    if (result) out["round"] = round;
    return out;
  };
  QJsonArray lines;
  int place = 0;
  for (const QJsonValue& stored : standings(day)->lines) {
    QJsonObject l = stored.toObject();
    // Places follow from the order of the cached lines, and are added to a copy because the board
    // is shared.
    l["place"] = ++place;
    // Worked out for each reply and not stored with the board, which may be cached from before the
    // day became final.
    if (!l.contains("result")) l["result"] = final ? "unfinished" : "open";
    lines.append(l);
  }
  QJsonObject body{
      {"date", QString::fromStdString(daily_date(day))}, {"final", final}, {"lines", lines}};
  // The player's own line is added even when it is below the lines shown. Without a known player
  // or an attempt that day, "me" is left out and the board is still sent.
  if (around) {
    if (const auto player = bearer_player(store_, req)) {
      if (const auto a = attempt_of(player->id, day)) {
        QJsonObject me = line(place_of(*a), player->name, a->result, a->round, a->streak);
        if (!a->replay_id.empty()) me["replay_id"] = QString::fromStdString(a->replay_id);
        body["me"] = me;
      }
    }
  }
  send(res, 200, body);
}

}  // namespace portal
