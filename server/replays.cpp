/*
 * Turns a stored match or daily attempt into frames that a viewer can step through, and serves
 * them as JSON or as a page. The handlers look an id up with find, which refuses hidden replays
 * before the cache is touched. frames_of then takes the frames from disk or has build_frames play
 * the decisions again in the shared pool, with one lock per id and a step budget per player. When
 * it fails it has already filled in the response, so its callers just return, except page, which
 * turns the error into HTML.
 */
#include "replays.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "daily.h"
#include "replies.h"
#include "rules/daily.h"
#include "rules/proof.h"
#include "rules/vocabulary.h"
#include "service.h"
#include "watch.h"

namespace portal {

namespace {

// What the frames' layout is; a kept file of another layout is played again.
constexpr int kFramesFormat = 1;

// The game viewer's own words for a record it cannot show.
constexpr const char* kOtherEngine =
    "Эту партию записала другая версия игры: её ходы здесь легли бы иначе, и показать её нельзя.";
// Sent before anything is played: when the proof or its decisions cannot be read, its format has
// no rules, or its setup fails the check.
constexpr const char* kDamaged =
    "Запись этой партии повреждена: её ходы не приводят туда, где партия закончилась.";
// One answer for an unknown id, a hidden replay and an attempt whose day is not final, so the API
// does not tell them apart.
constexpr const char* kNoReplay = "Нет такой записи партии";

void number(std::string& out, long long n) {
  out += std::to_string(n);
}

// A seed as the journal writes it: base 36 of its low 32 bits.
std::string map_code(std::int64_t seed) {
  // A negative seed wraps: -1 becomes 4294967295, written 1z141z3. Digits come out lowest first
  // and so go in at the front; the do loop makes seed 0 give "0" and not an empty string.
  std::uint32_t n = std::uint32_t(std::uint64_t(seed) & 0xffffffffu);
  std::string out;
  do {
    out.insert(out.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
    n /= 36;
  } while (n > 0);
  return out;
}

// Hears what each moment did, in numbers: a strike [1, from, to, dice before on each, how it
// went (0 captured, 1 weakened, 2 equal), dice left, attacker, defender], a colour's spread
// [2, colour, points placed, of them the opening bonus], the human's placing [3, points] and the
// end [4, how (0 elimination, 1 stall, 2 rounds), winner, tied].
class Told final : public MatchListener {
 public:
  // Five dice on cell 3 taking cell 7 with its two, four left, colour 1 against colour 2, reads
  // [1,3,7,5,2,0,4,1,2]. The mode goes out as the enumerator's number, so reordering that enum
  // changes what kept frames mean.
  void struck(const AttackResult& r, bool, bool) override {
    open();
    events += "[1,";
    for (const int n :
         {r.from_id, r.to_id, r.from_before, r.to_before, int(r.mode), r.remaining, r.attacker}) {
      number(events, n);
      events += ',';
    }
    number(events, r.defender);
    events += ']';
  }
  // Of the journal only the spreads are told; other kinds are dropped before open, which would
  // otherwise leave a stray comma.
  void journal(const JournalEvent& e) override {
    if (e.kind != JournalEvent::Kind::spread) return;
    open();
    events += "[2,";
    number(events, e.colour);
    events += ',';
    number(events, e.gained);
    events += ',';
    number(events, e.extra);
    events += ']';
  }
  void placed(int count) override {
    open();
    events += "[3,";
    number(events, count);
    events += ']';
  }
  void concluded(const MatchResult& r) override {
    open();
    events += "[4,";
    number(events, int(r.how));
    events += ',';
    number(events, r.winner);
    events += r.tied ? ",1]" : ",0]";
  }
  // Hands over the events since the last call. The clear is needed because a moved-from string may
  // hold anything, and open tells the first event by the string being empty.
  std::string take() {
    std::string out = std::move(events);
    events.clear();
    return out;
  }

 private:
  // Must come before each event is written: it puts the comma between two events, so a list never
  // ends with one.
  void open() {
    if (!events.empty()) events += ',';
  }
  std::string events;
};

// A stored proof read back into what a replay needs; none when it cannot be played here, with
// `foreign` set for another engine's.
struct ReadProof {
  MatchSetup setup;
  // Carried as stored; frames_of compares the engine and looks up the rules for the format.
  int format = 0;
  QString engine;
  std::string decisions;
};

// Gives nothing when the text is no JSON object or when size, level or character is an unknown
// word. Other missing fields take defaults (format and first turn -1, colours 0), left for the
// checks in frames_of to judge.
std::optional<ReadProof> read_proof(const QString& text, std::int64_t seed) {
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  if (!doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  ReadProof out;
  out.format = o.value("format").toInt(-1);
  out.engine = o.value("engine").toString();
  out.decisions = o.value("decisions").toString().toStdString();
  const auto size = Vocabulary::parse<Size>(o.value("size").toString().toStdString());
  const auto level = Vocabulary::parse<Level>(o.value("level").toString().toStdString());
  const auto character =
      Vocabulary::parse<Character>(o.value("character").toString().toStdString());
  if (!size || !level || !character) return std::nullopt;
  out.setup.size = *size;
  out.setup.level = *level;
  out.setup.difficulty = *character;
  out.setup.player_count = o.value("colours").toInt(0);
  out.setup.humans = 1;
  out.setup.fog = o.value("fog").toBool();
  out.setup.symmetry = o.value("symmetry").toBool();
  out.setup.first_turn = o.value("first").toInt(-1);
  // The seed comes from the match's row, not from the proof, and is cut to its low 32 bits: -1
  // becomes 4294967295.
  out.setup.seed = seed & 0xffffffff;
  return out;
}

// The day gives the setup that its attempts share; only play_seed belongs to the one attempt.
MatchSetup attempt_setup(std::int64_t day, std::int64_t play_seed) {
  MatchSetup setup = daily_setup(day);
  setup.play_seed = play_seed;
  return setup;
}

// The date is the one in UTC, whatever the server's time zone.
std::string date_of(std::int64_t second) {
  return QDateTime::fromSecsSinceEpoch(second, Qt::UTC).date().toString(Qt::ISODate).toStdString();
}

// The round the game put in a report's match_id ("<seed>-<round>-<ms>").
int round_of(const QString& match_id) {
  // "77-12-90500" gives 12. Anything that does not split into three parts, or has no number in the
  // middle, gives 0.
  const QStringList parts = match_id.split('-');
  return parts.size() == 3 ? parts[1].toInt() : 0;
}

}  // namespace

// The length has to agree with replay_id_valid, which refuses every other one.
std::string new_replay_id() {
  return new_token().substr(0, 22);
}

// The id becomes part of a file name in the cache folder, so no slash or dot may pass.
bool replay_id_valid(const std::string& id) {
  if (id.size() != 22) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

// Plays the whole match once and writes the JSON by hand as it goes: the opening map, then one
// entry per moment, then the result. Besides the text it returns the steps to charge and the final
// state of the match and its generator.
Frames build_frames(const MatchSetup& setup, const MatchRules& rules,
                    const std::vector<RecordedAction>& decisions, int last_round) {
  Frames out;
  Match match(setup, rules);
  Told told;
  ReplayDriver driver(match, &told, last_round);
  match.begin();
  // A reference to the live state: the lambdas below see every move of the driver through it.
  const MatchState& s = match.state();
  const MapSize* size = Sim::size_of(s.size);
  std::string& j = out.json;
  j.reserve(64 * 1024);
  j += "{\"format\":";
  number(j, kFramesFormat);
  j += ",\"engine\":\"";
  j += ENGINE_SIGNATURE;
  j += "\",\"size\":\"";
  j += size ? size->key : "M";
  j += "\",\"size_name\":\"";
  j += size ? size->name : "";
  j += "\",\"map\":\"";
  j += map_code(s.setup.seed);
  j += "\",\"colours\":";
  number(j, long(s.players.size()));
  j += ",\"human\":";
  number(j, match.holder());
  j += ",\"cells\":[";
  for (const Cell& c : s.cells) {
    // Cell ids start at 0, so id 0 marks the first entry. The steps name cells by these ids.
    if (c.id > 0) j += ',';
    j += '[';
    for (const int n : {c.q, c.r, c.owner}) {
      number(j, n);
      j += ',';
    }
    number(j, c.dice);
    j += ']';
  }
  j += "],\"adj\":[";
  for (std::size_t i = 0; i < s.adj.size(); ++i) {
    if (i > 0) j += ',';
    j += '[';
    for (std::size_t k = 0; k < s.adj[i].size(); ++k) {
      if (k > 0) j += ',';
      number(j, s.adj[i][k]);
    }
    j += ']';
  }
  j += "],\"steps\":[";
  // Owner and dice as the viewer last got them; `moment` writes only the cells that differ and
  // then brings this copy up to date.
  std::vector<Cell> before = s.cells;
  // Counts the decisions handed to the driver, with or without effect.
  std::size_t applied = 0;
  // Appends [turn, round, [changes], [events]]. Changes are flat triples of id, owner and dice: if
  // cell 5 drops to one die and cell 8 goes to colour 1 with three, the list is 5,1,1,8,1,3.
  // Taking the events here ties them to the moment in which they happened.
  const auto moment = [&] {
    if (out.moments > 0) j += ',';
    j += '[';
    number(j, s.turn);
    j += ',';
    number(j, s.round);
    j += ",[";
    bool first = true;
    for (std::size_t i = 0; i < s.cells.size(); ++i) {
      const Cell& c = s.cells[i];
      if (c.owner == before[i].owner && c.dice == before[i].dice) continue;
      if (!first) j += ',';
      first = false;
      for (const int n : {c.id, c.owner}) {
        number(j, n);
        j += ',';
      }
      number(j, c.dice);
      before[i] = c;
    }
    j += "],[";
    j += told.take();
    j += "]]";
    ++out.moments;
  };
  // The opening entry: no cell has changed yet, but it carries any events told since begin.
  moment();
  // One moment at a time as the game's viewer walks them: a computer step, or a decision that
  // took effect.
  const auto advance = [&] {
    // Each pass moves the engine one step or uses up one decision, so the loop ends. With the
    // first decision at step 3, steps 1, 2 and 3 each make a moment, and only then is the decision
    // applied. Once the decisions run out the target has no bound, and the engine runs until it no
    // longer moves or the last round is over.
    while (s.round <= last_round) {
      const int target =
          applied < decisions.size() ? decisions[applied].step : std::numeric_limits<int>::max();
      const int steps = match.steps();
      if (steps < target) driver.run_to(steps + 1);
      if (match.steps() != steps) return true;
      if (applied >= decisions.size()) return false;
      // The index moves on even when the decision had no effect, so it is not tried again and
      // makes no moment.
      if (driver.apply(decisions[applied++])) return true;
    }
    return false;
  };
  while (advance()) moment();
  j += "],\"result\":";
  if (const auto& r = match.result()) {
    j += "{\"how\":";
    number(j, int(r->how));
    j += ",\"winner\":";
    number(j, r->winner);
    j += r->tied ? ",\"tied\":true}" : ",\"tied\":false}";
  } else {
    j += "null";
  }
  j += '}';
  // Decisions are charged like steps: 120 engine steps with 30 decisions cost 150.
  out.steps = match.steps() + int(applied);
  out.final_state = match.state();
  out.result = match.result();
  if (const Rng* rng = match.state().rand.rng()) out.end_rng = *rng;
  return out;
}

FramesCache::FramesCache(std::filesystem::path dir, std::uint64_t limit)
    : dir_(std::move(dir)), limit_(limit) {}

// Looks at the disk and not at sizes_, so files from before a restart are served even when no put
// has scanned the folder yet.
std::optional<std::string> FramesCache::get(const std::string& name) {
  std::lock_guard lock(mutex_);
  const std::filesystem::path file = dir_ / name;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (!in.good() && !in.eof()) return std::nullopt;
  // Read now: the last to go when the folder is trimmed.
  std::error_code ignored;
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now(), ignored);
  return text.str();
}

// Fails silently at every point: the caller already holds the text, and the replay is simply
// played again next time.
void FramesCache::put(const std::string& name, const std::string& text) {
  std::lock_guard lock(mutex_);
  std::error_code error;
  // The first put takes stock of what is in the folder already, so that the limit covers files of
  // earlier runs too.
  if (!ready_) {
    std::filesystem::create_directories(dir_, error);
    if (error) return;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, error)) {
      if (!entry.is_regular_file()) continue;
      const std::uint64_t bytes = entry.file_size();
      sizes_[entry.path().filename().string()] = bytes;
      total_ += bytes;
    }
    ready_ = true;
  }
  // A text larger than the whole limit would make trim empty the folder, itself included.
  if (text.size() > limit_) return;
  // Written aside and moved into place, so a reader never sees half of it.
  const std::filesystem::path file = dir_ / name;
  const std::filesystem::path part = dir_ / (name + ".part");
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    if (!out) {
      out.close();
      std::filesystem::remove(part, error);
      return;
    }
  }
  std::filesystem::rename(part, file, error);
  if (error) {
    std::filesystem::remove(part, error);
    return;
  }
  // A new name starts at 0, so one line serves both cases: with a total of 1000, replacing 300
  // bytes by 500 gives 1200.
  auto& kept = sizes_[name];
  total_ = total_ - kept + text.size();
  kept = text.size();
  trim();
}

// Before the first put sizes_ is empty and there is nothing to subtract; the later scan will not
// find the file.
void FramesCache::drop(const std::string& name) {
  std::lock_guard lock(mutex_);
  std::error_code ignored;
  std::filesystem::remove(dir_ / name, ignored);
  const auto found = sizes_.find(name);
  if (found == sizes_.end()) return;
  total_ -= found->second;
  sizes_.erase(found);
}

// The caller must hold mutex_. Files go in order of their last write time, which get renews on
// each read.
void FramesCache::trim() {
  if (total_ <= limit_) return;
  // Down to nine tenths, so the next few replays need no trimming of their own.
  std::vector<std::pair<std::filesystem::file_time_type, std::string>> by_age;
  std::error_code error;
  for (const auto& [name, bytes] : sizes_) {
    const auto at = std::filesystem::last_write_time(dir_ / name, error);
    // A file whose time cannot be read counts as the oldest, so its entry is among the first to
    // leave the total.
    by_age.emplace_back(error ? std::filesystem::file_time_type::min() : at, name);
  }
  std::sort(by_age.begin(), by_age.end());
  for (const auto& [at, name] : by_age) {
    // With a limit of 1000 it stops at 900 or below.
    if (total_ <= limit_ / 10 * 9) break;
    std::filesystem::remove(dir_ / name, error);
    total_ -= sizes_[name];
    sizes_.erase(name);
  }
}

Replays::Replays(Store& store, Clock& clock, ReplayPool& pool, ReplayBudget& budget, Daily& daily,
                 ReplaySettings settings)
    : store_(store),
      clock_(clock),
      pool_(pool),
      budget_(budget),
      daily_(daily),
      settings_(std::move(settings)) {
  // Without a folder cache_ stays null and every request for frames plays the match again. The
  // other members are references, so what they refer to must outlive this object.
  if (!settings_.cache_dir.empty())
    cache_ = std::make_unique<FramesCache>(settings_.cache_dir, settings_.cache_bytes);
}

void Replays::install(http::Server& server, const std::function<http::Handler(void (Replays::*)(
                                                const http::Request&, http::Response&))>& guard) {
  // The routes do not hand over the id; each handler cuts it from the path with id_of.
  server.Get("/api/replays/*", guard(&Replays::show));
  server.Delete("/api/replays/*", guard(&Replays::hide));
  server.Get("/api/replays/*/frames", guard(&Replays::frames));
  server.Get("/watch/*", guard(&Replays::page));
}

// Cuts by length without comparing, so prefix and suffix must be those of the route:
// "/api/replays/" and "/frames" leave just the id between them. A path too short gives an empty
// id, which find refuses.
std::string Replays::id_of(const http::Request& req, const char* prefix, const char* suffix) const {
  const std::string p = prefix, s = suffix;
  if (req.path.size() < p.size() + s.size()) return {};
  return req.path.substr(p.size(), req.path.size() - p.size() - s.size());
}

// Looks among the matches first, then among the daily attempts. `any_day` lifts only the wait for
// the day's final board; hidden replays stay out of reach either way.
std::optional<Replays::Found> Replays::find(const std::string& id, bool any_day) {
  if (!replay_id_valid(id)) return std::nullopt;
  QSqlDatabase db = store_.connection();
  {
    Statement q = store_.prepare(
        db,
        "SELECT m.player_id, p.name, m.result, m.match_id, m.played_at, m.seed, m.proof,"
        " m.replay_hidden FROM matches m JOIN players p ON p.id = m.player_id"
        " WHERE m.replay_id = ?");
    q.addBindValue(QString::fromStdString(id));
    store_.exec(q);
    if (q.next()) {
      // A match without a proof has no decisions to play, so it is treated as not there.
      if (q.value(7).toInt() != 0 || q.value(6).isNull()) return std::nullopt;
      Found f;
      f.id = id;
      f.player = q.value(0).toLongLong();
      f.name = q.value(1).toString();
      f.result = q.value(2).toString();
      f.round = round_of(q.value(3).toString());
      f.at = q.value(4).toLongLong();
      f.seed = q.value(5).toLongLong();
      f.proof = q.value(6).toString();
      return f;
    }
  }
  Statement q = store_.prepare(
      db,
      "SELECT a.player_id, p.name, a.result, a.round, a.ended, a.id, a.day, a.decisions,"
      " a.replay_hidden FROM daily_attempts a JOIN players p ON p.id = a.player_id"
      " WHERE a.replay_id = ?");
  q.addBindValue(QString::fromStdString(id));
  store_.exec(q);
  if (!q.next() || q.value(8).toInt() != 0) return std::nullopt;
  Found f;
  f.attempt = true;
  f.id = id;
  f.player = q.value(0).toLongLong();
  f.name = q.value(1).toString();
  f.result = q.value(2).isNull() ? QString("unfinished") : q.value(2).toString();
  f.round = q.value(3).toInt();
  f.attempt_id = q.value(5).toString().toStdString();
  f.day = q.value(6).toLongLong();
  // An attempt never finished has no end time, so it gets the first second after its day: day 10
  // gives 11 * DAILY_SECONDS.
  f.at = q.value(2).isNull() ? (f.day + 1) * DAILY_SECONDS : q.value(4).toLongLong();
  f.decisions = q.value(7).toString().toStdString();
  // Until the day's board is final, an attempt's moves would show the others the day's dice.
  if (!any_day && !daily_final(f.day, clock_.now())) return std::nullopt;
  return f;
}

// The lock keeps the threads of this process from appending at the same time.
void Replays::logged(int steps) {
  if (settings_.hooks.log.empty()) return;
  std::lock_guard lock(log_mutex_);
  if (FILE* log = std::fopen(settings_.hooks.log.c_str(), "a")) {
    std::fprintf(log, "%d\n", steps);
    std::fclose(log);
  }
}

// Gives the frames, and for an attempt its draws if `draws` is not null. On false `res` already
// holds the error and its status.
bool Replays::frames_of(const Found& found, std::string& frames, std::string* draws,
                        http::Response& res) {
  const std::string frames_name = found.id + ".frames.json";
  const std::string draws_name = found.id + ".draws.json";
  // An attempt needs both files: if trimming took one of them, it is played again. On a miss
  // neither output has been touched.
  const auto from_cache = [&] {
    if (!cache_) return false;
    auto kept = cache_->get(frames_name);
    if (!kept) return false;
    std::optional<std::string> kept_draws;
    if (found.attempt && !(kept_draws = cache_->get(draws_name))) return false;
    frames = std::move(*kept);
    if (draws && kept_draws) *draws = std::move(*kept_draws);
    return true;
  };
  // Kept frames cost nothing: no lock on the id, no budget, no place in the pool.
  if (from_cache()) return true;
  // The last one out of an id's lock forgets it (after the lock and the share below are let go).
  struct Forget {
    Replays& self;
    const std::string& id;
    ~Forget() {
      std::lock_guard lock(self.building_mutex_);
      const auto slot = self.building_.find(id);
      if (slot != self.building_.end() && slot->second.expired()) self.building_.erase(slot);
    }
  } forget{*this, found.id};
  // Declared after `forget` and so destroyed before it; otherwise this thread's own share would
  // keep the slot from looking expired, and it would stay in the map.
  std::shared_ptr<std::mutex> own;
  {
    std::lock_guard lock(building_mutex_);
    // The map holds weak pointers: the first to come makes the mutex and the others share it.
    // building_mutex_ covers only this lookup, so replays of other ids are not held up.
    auto& slot = building_[found.id];
    own = slot.lock();
    if (!own) slot = own = std::make_shared<std::mutex>();
  }
  std::lock_guard one(*own);
  // Whoever played it while this one waited has kept it.
  if (from_cache()) return true;

  MatchSetup setup;
  MatchRules rules;
  std::vector<RecordedAction> decisions;
  if (found.attempt) {
    setup = attempt_setup(found.day, daily_.play_seed(found.attempt_id));
    rules.max_rounds = PROOF_MAX_ROUND;
    rules.keep_journal = false;
    const auto parsed = parse_decisions(found.decisions);
    if (!parsed) {
      fail(res, 422, kDamaged);
      return false;
    }
    decisions = *parsed;
  } else {
    const auto proof = read_proof(found.proof, found.seed);
    // Checked before format, setup and decisions, so a readable record of another engine gets 409
    // and is not called damaged.
    if (proof && proof->engine != QLatin1String(ENGINE_SIGNATURE)) {
      fail(res, 409, kOtherEngine);
      return false;
    }
    const auto revision = proof ? proof_rules(proof->format) : std::nullopt;
    MatchSetup valid = proof ? proof->setup : MatchSetup{};
    // A fixed seed in the copy keeps the match's own out of the check; the setup that is played
    // keeps its real one.
    valid.seed = 1;
    const auto parsed = proof ? parse_decisions(proof->decisions) : std::nullopt;
    if (!revision || !proof_setup_valid(valid) || !parsed) {
      fail(res, 422, kDamaged);
      return false;
    }
    setup = proof->setup;
    rules = MatchRules::of_revision(*revision);
    rules.keep_journal = false;
    decisions = *parsed;
  }
  // The player whose match it is pays for it, from a budget beside the one of their reports:
  // watching their matches never holds up what they send.
  const std::int64_t payer = -1 - found.player;
  const double now = clock_.now();
  if (!settings_.no_limits && !budget_.allows(payer, now)) {
    res.set_header("Retry-After", "10");
    fail(res, 429, "Слишком много партий на просмотре, подождите");
    return false;
  }
  // run blocks until the job is over, so the reference capture holds, and `built` is filled only
  // on `done`. The id's lock is held all the while, so others asking for this replay wait on it
  // and take no place in the queue.
  Frames built;
  const ReplayPool::Outcome ran =
      pool_.run([&] { built = build_frames(setup, rules, decisions, PROOF_MAX_ROUND); });
  if (ran != ReplayPool::Outcome::done) {
    res.set_header("Retry-After", ran == ReplayPool::Outcome::full ? "1" : "5");
    fail(res, 503, "Портал сейчас занят, попробуйте чуть позже");
    return false;
  }
  logged(built.steps);
  // The clock is read again because waiting and playing took time since `now`.
  if (!settings_.no_limits) budget_.charge(payer, built.steps, clock_.now());
  frames = std::move(built.json);
  if (found.attempt) {
    // The low 32 bits of the play seed are the generator's first state; draws_between goes from
    // there to the state in which the replay ended. attempt_setup has always set play_seed here.
    const Rng first{static_cast<std::int32_t>(static_cast<std::uint32_t>(*setup.play_seed))};
    const std::string text = QJsonDocument(draws_between(first, built.end_rng))
                                 .toJson(QJsonDocument::Compact)
                                 .toStdString();
    // The draws are written before the frames, so whoever finds an attempt's frames can expect its
    // draws beside them.
    if (cache_) cache_->put(draws_name, text);
    if (draws) *draws = text;
  }
  if (cache_) cache_->put(frames_name, frames);
  return true;
}

// An attempt goes through frames_of because its draws come out of the replay, so this call can
// also answer 429 or 503. A match only has its proof quoted and nothing is played.
void Replays::show(const http::Request& req, http::Response& res) {
  const auto found = find(id_of(req, "/api/replays/"));
  if (!found) return fail(res, 404, kNoReplay);
  QJsonObject body{{"replay_id", QString::fromStdString(found->id)},
                   {"kind", found->attempt ? "daily" : "match"},
                   {"name", found->name},
                   {"result", found->result},
                   {"round", found->round},
                   {"at", static_cast<qint64>(found->at)},
                   {"date", QString::fromStdString(found->attempt ? daily_date(found->day)
                                                                  : date_of(found->at))}};
  if (found->attempt) {
    std::string frames, draws;
    if (!frames_of(*found, frames, &draws, res)) return;
    const MatchSetup setup = daily_setup(found->day);
    // Seeds go out as text, since many JSON readers keep numbers as doubles and lose digits above
    // 2^53.
    body["seed"] = QString::number(setup.seed);
    body["engine"] = QString::fromLatin1(ENGINE_SIGNATURE);
    body["format"] = proof_format_of(RULES_REVISION);
    body["setup"] = setup_json(setup);
    body["decisions"] = QString::fromStdString(found->decisions);
    body["draws"] = QJsonDocument::fromJson(QByteArray::fromStdString(draws)).array();
  } else {
    const QJsonObject proof = QJsonDocument::fromJson(found->proof.toUtf8()).object();
    body["seed"] = QString::number(found->seed);
    body["engine"] = proof.value("engine");
    body["format"] = proof.value("format");
    body["setup"] =
        QJsonObject{{"size", proof.value("size")},       {"colours", proof.value("colours")},
                    {"level", proof.value("level")},     {"character", proof.value("character")},
                    {"fog", proof.value("fog")},         {"symmetry", proof.value("symmetry")},
                    {"first_turn", proof.value("first")}};
    body["decisions"] = proof.value("decisions");
  }
  send(res, 200, body);
}

void Replays::frames(const http::Request& req, http::Response& res) {
  const auto found = find(id_of(req, "/api/replays/", "/frames"));
  if (!found) return fail(res, 404, kNoReplay);
  std::string frames;
  if (!frames_of(*found, frames, nullptr, res)) return;
  // Never kept by a cache on the way: a replay its player hides answers 404 at once.
  res.status = 200;
  res.set_header("Cache-Control", "no-store");
  res.set_content(std::move(frames), kJson);
}

// Answers 401 without a known player, 404 when there is no such replay and 403 when it is
// another's. Since find passes over hidden ones, hiding a replay twice gives 404 the second time.
void Replays::hide(const http::Request& req, http::Response& res) {
  const auto player = bearer_player(store_, req);
  if (!player) return unauthorized(res);
  // Its player may hide an attempt before the day's board is final too.
  const auto found = find(id_of(req, "/api/replays/"), true);
  if (!found) return fail(res, 404, kNoReplay);
  if (found->player != player->id) return fail(res, 403, "Это чужая запись партии");
  store_.write([&](QSqlDatabase& db) {
    // A table name cannot be bound, so it is put into the text, from two fixed words and nothing
    // of the request.
    Statement put = store_.prepare(
        db, QString("UPDATE %1 SET replay_hidden = 1 WHERE replay_id = ? AND player_id = ?")
                .arg(found->attempt ? "daily_attempts" : "matches"));
    put.addBindValue(QString::fromStdString(found->id));
    put.addBindValue(static_cast<qint64>(player->id));
    store_.exec(put);
    return true;
  });
  // Follows the write, when find already refuses the id.
  if (cache_) {
    cache_->drop(found->id + ".frames.json");
    cache_->drop(found->id + ".draws.json");
  }
  send(res, 200, QJsonObject{{"replay_id", QString::fromStdString(found->id)}, {"hidden", true}});
}

void Replays::page(const http::Request& req, http::Response& res) {
  const auto found = find(id_of(req, "/watch/"));
  if (!found) {
    res.status = 404;
    res.set_header("Content-Security-Policy", watch_policy());
    res.set_header("Cache-Control", "no-store");
    res.set_content(watch_message_page(kNoReplay,
                                       "Её не было, её скрыл игрок, или день этой карты ещё не "
                                       "закончился."),
                    "text/html; charset=utf-8");
    return;
  }
  std::string frames;
  // frames_of has set the status and any Retry-After, and both stay. The error text must be read
  // from the body before set_content replaces it.
  if (!frames_of(*found, frames, nullptr, res)) {
    // The reason the API would give, as a page of its own.
    const QJsonObject why = QJsonDocument::fromJson(QByteArray::fromStdString(res.body)).object();
    res.set_header("Content-Security-Policy", watch_policy());
    res.set_content(watch_message_page(why.value("error").toString().toStdString()),
                    "text/html; charset=utf-8");
    return;
  }
  WatchInfo info;
  info.name = found->name.toStdString();
  info.result = found->result.toStdString();
  info.round = found->round;
  info.date = found->attempt ? daily_date(found->day) : date_of(found->at);
  info.daily = found->attempt;
  res.status = 200;
  res.set_header("Content-Security-Policy", watch_policy());
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Cache-Control", "no-store");
  res.set_content(watch_page(info, frames), "text/html; charset=utf-8");
}

}  // namespace portal
