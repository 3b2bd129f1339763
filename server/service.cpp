#include "service.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/random.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "names.h"
#include "proofs.h"
#include "replays.h"
#include "replies.h"
#include "rules/proof.h"
#include "rules/vocabulary.h"
#include "schema.h"

namespace portal {

namespace {

constexpr std::int64_t kDay = 24 * 3600;
// The week of the week board and of the week history alike: the last seven UTC days, today
// among them, from the midnight that begins the first.
constexpr std::int64_t kWeekDays = 7;
// A cached leaderboard is reused while nothing was written here; other instances sharing a
// PostgreSQL database are caught up with after this many seconds.
constexpr double kBoardMaxAge = 2.0;

const char* status_text(int status) {
  switch (status) {
    case 400:
      return "Неверный запрос";
    case 401:
      return "Нужен действующий ключ игрока";
    case 404:
      return "Нет такого адреса";
    case 405:
      return "Этот метод здесь не поддерживается";
    case 408:
      return "Запрос шёл слишком долго";
    case 413:
      return "Слишком большой запрос";
    case 422:
      return "Отчёт не подтверждается";
    case 414:
      return "Слишком длинный адрес";
    case 415:
      return "Сжатые и перекодированные запросы не принимаются";
    case 431:
      return "Слишком большие заголовки запроса";
    case 429:
      return "Слишком много запросов, подождите";
    case 503:
      return "Портал сейчас занят, попробуйте чуть позже";
    default:
      return status >= 500 ? "Ошибка портала, попробуйте позже" : "Неверный запрос";
  }
}

std::optional<QJsonObject> parse_object(const std::string& body) {
  QJsonParseError error{};
  const QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray(body.data(), static_cast<qsizetype>(body.size())), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

// A string field, present and of string type.
std::optional<QString> text_field(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

// Version and client words: short and printable, so they can never smuggle control characters
// into a reply or a terminal.
bool short_word(const QString& text) {
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern("[A-Za-z0-9._+-]{1,32}"));
  return pattern.match(text).hasMatch();
}

// Whether `text` is a key word of the vocabulary of `Value`, exactly as the game writes it.
template <class Value>
bool names(const QString& text) {
  return Vocabulary::parse<Value>(text.toStdString()).has_value();
}

std::optional<std::int64_t> parse_seed(const QString& text) {
  static const QRegularExpression digits(QRegularExpression::anchoredPattern("[0-9]{1,10}"));
  if (!digits.match(text).hasMatch()) return std::nullopt;
  const std::int64_t value = text.toLongLong();
  if (value > 4294967295LL) return std::nullopt;
  return value;
}

std::optional<std::string> bearer(const http::Request& req) {
  if (!req.has_header("Authorization")) return std::nullopt;
  const std::string value = req.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  if (value.size() <= prefix.size() || value.compare(0, prefix.size(), prefix) != 0) {
    return std::string();  // present but garbled
  }
  return value.substr(prefix.size());
}

bool plausible_token(const std::string& token) {
  if (token.size() != 43) return false;
  for (char c : token) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<Player> lookup(Store& store, const std::optional<std::string>& token) {
  if (!token || !plausible_token(*token)) return std::nullopt;
  return store.player_by_token(token_hash(*token));
}

std::int64_t week_start(double now) {
  const auto today = static_cast<std::int64_t>(std::floor(now / static_cast<double>(kDay)));
  return (today - (kWeekDays - 1)) * kDay;
}

std::optional<bool> parse_period(const http::Request& req) {
  // Exactly one: with two, a filter in front could see another value than the one we read.
  if (req.get_param_value_count("period") != 1) return std::nullopt;
  const std::string period = req.get_param_value("period");
  if (period == "week") return true;
  if (period == "all") return false;
  return std::nullopt;
}

}  // namespace

std::string new_token() {
  std::array<unsigned char, 32> bytes{};
  size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no secure random source");
    }
    filled += static_cast<size_t>(got);
  }
  const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

QString token_hash(const std::string& token) {
  return QString::fromLatin1(
      QCryptographicHash::hash(QByteArray::fromStdString(token), QCryptographicHash::Sha256)
          .toHex());
}

Service::Service(Store& store, Clock& clock, ServiceSettings settings)
    : store_(store),
      clock_(clock),
      settings_(std::move(settings)),
      pool_(settings_.replay_threads, settings_.replay_queue),
      budget_(settings_.replay_budget),
      metrics_({"/api/players", "/api/matches", "/api/leaderboard", "/api/history", "/healthz",
                "/readyz", "/metrics", "/api/daily", "/api/daily/start", "/api/daily/*/decide",
                "/api/daily/board", "/api/replays/*", "/api/replays/*/frames", "/watch/*"}),
      daily_(store_, clock_, pool_, budget_, settings_.daily),
      replays_(store_, clock_, pool_, budget_, daily_,
               {settings_.replay_cache, settings_.replay_cache_bytes, settings_.no_limits,
                settings_.hooks}) {}

std::optional<Player> bearer_player(Store& store, const http::Request& req) {
  return lookup(store, bearer(req));
}

void Service::install(http::Server& server, bool metrics_here) {
  auto guarded = [this](void (Service::*handler)(const http::Request&, http::Response&)) {
    return [this, handler](const http::Request& req, http::Response& res) {
      try {
        (this->*handler)(req, res);
      } catch (const std::exception& e) {
        log_failure(req.method + " " + req.path + " failed: " + e.what());
        metrics_.database_error();
        // A dropped database connection stays "open" to Qt; start this thread afresh.
        store_.release_thread_connection();
        res = http::Response{};
        fail(res, 500, status_text(500));
      }
    };
  };
  server.Post("/api/players", guarded(&Service::claim), kClaimBodyLimit);
  server.Post("/api/matches", guarded(&Service::report), kReportBodyLimit, true);
  server.Get("/api/leaderboard", guarded(&Service::leaderboard));
  server.Get("/api/history", guarded(&Service::history));
  // Alive while the process serves, whatever the database does.
  server.Get("/healthz", [](const http::Request&, http::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content("ok\n", "text/plain; charset=utf-8");
  });
  server.Get("/readyz",
             [this](const http::Request& req, http::Response& res) { readiness(req, res); });
  if (metrics_here) install_metrics(server);
  server.set_observer([this](const http::Served& served) {
    metrics_.request(served.route, served.status, served.seconds);
    if (settings_.access_log) log_access(served);
  });
  daily_.open();
  daily_.set_address_of([this](const http::Request& req) { return client_address(req); });
  daily_.install(server, [this](void (Daily::*handler)(const http::Request&, http::Response&)) {
    return [this, handler](const http::Request& req, http::Response& res) {
      try {
        (daily_.*handler)(req, res);
      } catch (const std::exception& e) {
        log_failure(req.method + " " + req.path + " failed: " + e.what());
        store_.release_thread_connection();
        res = http::Response{};
        fail(res, 500, status_text(500));
      }
    };
  });
  replays_.install(server, [this](void (Replays::*handler)(const http::Request&, http::Response&)) {
    return [this, handler](const http::Request& req, http::Response& res) {
      try {
        (replays_.*handler)(req, res);
      } catch (const std::exception& e) {
        log_failure(req.method + " " + req.path + " failed: " + e.what());
        store_.release_thread_connection();
        res = http::Response{};
        fail(res, 500, status_text(500));
      }
    };
  });
  // Every reply the layer makes by itself (404, 413, 400 for broken framing) gets the same
  // error object as ours.
  server.set_error_handler(
      [](http::Response& res) { fail(res, res.status, status_text(res.status)); });
}

void Service::install_metrics(http::Server& server) {
  server.Get("/metrics",
             [this](const http::Request& req, http::Response& res) { scrape(req, res); });
}

void Service::log_access(const http::Served& served) {
  // The path only: the query and the headers (where the token travels) are never written.
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  std::string path = served.request->path;
  for (char& c : path) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) c = '?';
  }
  std::lock_guard lock(log_mutex_);
  std::fprintf(settings_.access_log, "%s.%03dZ %s %s %s %d %.6f %zu\n", stamp,
               static_cast<int>(millis), client_address(*served.request).c_str(),
               served.request->method.c_str(), path.c_str(), served.status, served.seconds,
               served.bytes);
  std::fflush(settings_.access_log);
}

void Service::readiness(const http::Request&, http::Response& res) {
  res.set_header("Cache-Control", "no-store");
  std::string reason;
  if (store_.ready(reason)) {
    res.set_content("ready\n", "text/plain; charset=utf-8");
    return;
  }
  res.status = 503;
  res.set_content("not ready: " + reason + "\n", "text/plain; charset=utf-8");
}

void Service::scrape(const http::Request&, http::Response& res) {
  res.set_header("Cache-Control", "no-store");
  const Metrics::Info info{TARVEL_PORTAL_VERSION, latest_schema_version(), ENGINE_SIGNATURE};
  res.set_content(metrics_.render(counted_ ? counted_->open_connections() : 0, info),
                  "text/plain; version=0.0.4; charset=utf-8");
}

void Service::log_failure(const std::string& what) {
  std::lock_guard lock(log_mutex_);
  const double now = clock_.now();
  // A full disk or a lost database fails every request alike: one line a minute tells the host
  // as much as thousands would, and keeps the log from filling what is left of the disk.
  if (now >= logged_at_ && now - logged_at_ < 60) {
    ++unlogged_;
    return;
  }
  if (unlogged_ > 0) {
    std::fprintf(stderr, "tarvel-portal: %s (and %d more failed requests in the minute before)\n",
                 what.c_str(), unlogged_);
  } else {
    std::fprintf(stderr, "tarvel-portal: %s\n", what.c_str());
  }
  logged_at_ = now;
  unlogged_ = 0;
}

std::string Service::client_address(const http::Request& req) const {
  // Only a trusted proxy's word is taken, and only X-Forwarded-For: a client's own Forwarded
  // header, or the entries it put into X-Forwarded-For before the proxies added theirs, would
  // let it pick whatever address it likes.
  const auto peer = parse_address(req.remote_addr);
  if (!peer || !in_ranges(settings_.trusted_proxies, *peer)) return req.remote_addr;
  std::vector<std::string> fields;
  for (const auto& [name, value] : req.headers) {
    if (strcasecmp(name.c_str(), "X-Forwarded-For") == 0) fields.push_back(value);
  }
  return forwarded_client(address_text(*peer), fields, settings_.trusted_proxies);
}

void Service::claim(const http::Request& req, http::Response& res) {
  const double now = clock_.now();
  if (!store_.take_claim(client_address(req), now, settings_.limits)) {
    fail(res, 429, "Слишком много попыток записать имя, попробуйте через несколько минут");
    return;
  }
  const auto body = parse_object(req.body);
  if (!body) return fail(res, 400, "Неверный запрос");
  const auto name = text_field(*body, "name");
  const auto client = text_field(*body, "client");
  const auto version = text_field(*body, "version");
  if (!client || !version || !short_word(*client) || !short_word(*version)) {
    return fail(res, 400, "Неверный запрос: нужны поля client и version");
  }
  if (!name) return fail(res, 400, "Укажите имя");
  switch (check_name(*name)) {
    case NameVerdict::malformed:
      return fail(res, 400,
                  "Имя: от 2 до 20 знаков — буквы, цифры, «_» и «-», с буквы в начале и буквой "
                  "или цифрой в конце");
    case NameVerdict::reserved:
      return fail(res, 409, "Это имя зарезервировано");
    case NameVerdict::ok:
      break;
  }
  const std::string token = new_token();
  const auto player =
      store_.create_player(*name, name_keys(*name), token_hash(token), std::llround(now));
  if (!player) return fail(res, 409, "Это имя занято");
  send(res, 201,
       QJsonObject{{"name", player->name},
                   {"token", QString::fromStdString(token)},
                   {"rating", static_cast<int>(std::lround(player->standing.rating))}});
}

void Service::report(const http::Request& req, http::Response& res) {
  const auto player = lookup(store_, bearer(req));
  if (!player) return unauthorized(res);
  const auto body = parse_object(req.body);
  if (!body) return fail(res, 400, "Неверный запрос");

  Report report;
  const auto result = text_field(*body, "result");
  const auto version = text_field(*body, "version");
  const auto match_id = text_field(*body, "match_id");
  const auto seed = text_field(*body, "seed");
  const auto size = text_field(*body, "size");
  const auto level = text_field(*body, "level");
  const auto client = text_field(*body, "client");
  static const QRegularExpression safe_id(
      QRegularExpression::anchoredPattern("[A-Za-z0-9._:-]{1,64}"));
  std::optional<std::int64_t> seed_value = seed ? parse_seed(*seed) : std::nullopt;
  const char* wrong = nullptr;
  if (!result || !names<PlayerResult>(*result)) {
    wrong = "result";
  } else if (!version || !short_word(*version)) {
    wrong = "version";
  } else if (!match_id || !safe_id.match(*match_id).hasMatch()) {
    wrong = "match_id";
  } else if (!seed_value) {
    wrong = "seed";
  } else if (!size || !names<Size>(*size)) {
    wrong = "size";
  } else if (!level || !names<Level>(*level)) {
    wrong = "level";
  } else if (!client || !short_word(*client)) {
    wrong = "client";
  }
  if (wrong) {
    const std::string text = std::string("Неверное поле ") + wrong;
    return fail(res, 400, text.c_str());
  }
  report.result = *result;
  report.version = *version;
  report.match_id = *match_id;
  report.seed = *seed_value;
  report.size = *size;
  report.level = *level;
  report.client = *client;
  const QJsonValue proof = body->value(QLatin1String("proof"));
  const bool proved = !proof.isUndefined();
  if (!proved && settings_.require_proof) {
    metrics_.report(Verdict::refused);
    return fail(res, 422, "Нужно доказательство партии");
  }
  // The fingerprint takes a pass over the whole proof, so it is made only when it is needed: for
  // a report whose match_id is stored, and for one that is about to be played and stored. False
  // (with the reply made) for a proof that cannot be read.
  const auto fingerprint = [&] {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QStringList{report.result, report.version, report.match_id,
                             QString::number(report.seed), report.size, report.level, report.client}
                     .join('\n')
                     .toUtf8());
    // A report without a proof keeps the fingerprint it always had, so its retries still match.
    if (proved) {
      const QJsonValue decisions = proof.toObject().value(QLatin1String("decisions"));
      const QByteArray text = decisions.isString() ? decisions.toString().toUtf8() : QByteArray();
      if (static_cast<size_t>(text.size()) > kProofCap) {
        fail(res, 413, "Слишком длинное доказательство партии");
        return false;
      }
      const std::optional<QString> canonical = proof_canonical(proof);
      if (!canonical) {
        metrics_.report(Verdict::refused);
        fail(res, 422, "Доказательство партии повреждено");
        return false;
      }
      hash.addData((QStringLiteral("\nproof ") + *canonical).toUtf8());
      hash.addData(text);
    }
    report.fingerprint = QString::fromLatin1(hash.result().toHex());
    return true;
  };

  auto answer = [&](const ReportReply& reply) {
    switch (reply.kind) {
      case ReportReply::Kind::conflict:
        return fail(res, 409, "Эта партия уже записана с другими данными");
      case ReportReply::Kind::burst_limit:
        return fail(res, 429, "Слишком много отчётов подряд, подождите");
      case ReportReply::Kind::daily_limit:
        return fail(res, 429, "На сегодня партий достаточно, приходите завтра");
      case ReportReply::Kind::recorded:
        metrics_.report(reply.standing == ReportStanding::practice ? Verdict::practice
                        : reply.standing == ReportStanding::copy   ? Verdict::copy
                        : reply.standing == ReportStanding::counted && report.verified
                            ? Verdict::verified
                            : Verdict::unverified);
        [[fallthrough]];
      case ReportReply::Kind::replayed: {
        QJsonObject body{{"rating_before", reply.rating_before},
                         {"rating", reply.rating},
                         {"rated", reply.standing == ReportStanding::counted}};
        if (reply.standing != ReportStanding::counted) body["reason"] = reason_word(reply.standing);
        if (!reply.replay_id.isEmpty()) body["replay_id"] = reply.replay_id;
        return send(res, 200, body);
      }
    }
  };
  // The cheap checks come first, the replay last: a retry of a stored report is answered from
  // the store, and the allowance is taken before the proof is played, so a report refused after
  // its replay still costs its sender.
  // A proof's fingerprint is a pass over up to a quarter of a megabyte: it waits for the
  // replays' threads like a replay, so retries of a stored report cannot take every core either.
  const auto busy = [&](ReplayPool::Outcome ran) {
    res.set_header("Retry-After", ran == ReplayPool::Outcome::full ? "1" : "5");
    fail(res, 503, status_text(503));
  };
  if (store_.known_report(player->id, report)) {
    bool read = false;
    ReplayPool::Outcome ran = ReplayPool::Outcome::done;
    if (proved) {
      ran = pool_.run([&] { read = fingerprint(); });
    } else {
      read = fingerprint();
    }
    if (ran != ReplayPool::Outcome::done) return busy(ran);
    if (!read) return;
    if (auto known = store_.known_report(player->id, report)) return answer(*known);
  }
  const double now = clock_.now();
  if (!settings_.no_limits) {
    switch (store_.take_report_allowance(player->id, now, settings_.limits)) {
      case Allowance::granted:
        break;
      case Allowance::burst_spent:
        return answer({ReportReply::Kind::burst_limit, 0, 0, ReportStanding::counted, {}});
      case Allowance::day_spent:
        return answer({ReportReply::Kind::daily_limit, 0, 0, ReportStanding::counted, {}});
    }
  }
  if (!proved && !fingerprint()) return;
  if (proved) {
    if (!settings_.no_limits && !budget_.allows(player->id, now)) {
      res.set_header("Retry-After", "10");
      return fail(res, 429, "Слишком много партий на проверке, подождите");
    }
    ProofJudgement judged;
    bool read = !report.fingerprint.isEmpty();
    const ReplayPool::Outcome ran = pool_.run([&] {
      if (!read && !(read = fingerprint())) return;
      replay_gate();
      const auto began = std::chrono::steady_clock::now();
      judged = judge_proof(proof, report.result, report.seed, report.size, report.level,
                           report.match_id);
      metrics_.replay(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    });
    if (ran != ReplayPool::Outcome::done) return busy(ran);
    if (!read) return;
    replay_logged(judged.steps);
    if (!settings_.no_limits) budget_.charge(player->id, judged.steps, clock_.now());
    switch (judged.kind) {
      case ProofJudgement::Kind::too_large:
        metrics_.report(Verdict::refused);
        return fail(res, 413, "Слишком длинное доказательство партии");
      case ProofJudgement::Kind::refused:
        metrics_.report(Verdict::refused);
        return send(res, 422, QJsonObject{{"error", judged.error}});
      case ProofJudgement::Kind::verified:
        report.verified = true;
        report.identity = judged.identity;
        break;
      case ProofJudgement::Kind::unverified:
        if (settings_.require_proof) {
          metrics_.report(Verdict::refused);
          return send(res, 422, QJsonObject{{"error", judged.error}});
        }
        break;
    }
    report.proof = proof.toObject();
    report.replay_id = QString::fromStdString(new_replay_id());
    report.colours = judged.colours;
    report.symmetry = judged.symmetry;
  }
  answer(store_.record_report(*player, report, clock_.now()));
}

void Service::stop_replays() {
  pool_.stop();
}

void Service::replay_gate() {
  if (settings_.hooks.gate.empty()) return;
  // Opening a FIFO waits for its writer, and the byte lets this one replay go.
  const int fd = ::open(settings_.hooks.gate.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char byte = 0;
  while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(fd);
}

void Service::replay_logged(int steps) {
  if (settings_.hooks.log.empty()) return;
  std::lock_guard lock(log_mutex_);
  if (FILE* log = std::fopen(settings_.hooks.log.c_str(), "a")) {
    std::fprintf(log, "%d\n", steps);
    std::fclose(log);
  }
}

void Service::leaderboard(const http::Request& req, http::Response& res) {
  const auto week = parse_period(req);
  if (!week) return fail(res, 400, "Неверный период: week или all");
  const double now = clock_.now();
  const std::int64_t since = *week ? week_start(now) : INT64_MIN;
  CachedBoard& slot = cache_[*week ? 0 : 1];
  const std::uint64_t generation = store_.generation();
  res.set_header("Cache-Control", "no-store");
  {
    std::lock_guard lock(cache_mutex_);
    const bool fresh = slot.generation == generation && slot.since == since && now >= slot.at &&
                       now - slot.at < kBoardMaxAge;
    // While one request rebuilds the board, the others get the one before it rather than all
    // running the same query at once.
    if (fresh || (slot.rebuilding && !slot.body.empty())) {
      res.set_content(slot.body, kJson);
      return;
    }
    slot.rebuilding = true;
  }
  std::string body;
  try {
    const QJsonArray players = store_.leaderboard(since, *week, settings_.leaderboard_size);
    body = QJsonDocument(QJsonObject{{"players", players}})
               .toJson(QJsonDocument::Compact)
               .toStdString();
  } catch (...) {
    std::lock_guard lock(cache_mutex_);
    slot.rebuilding = false;
    throw;
  }
  {
    std::lock_guard lock(cache_mutex_);
    slot = CachedBoard{generation, since, now, body, false};
  }
  res.set_content(body, kJson);
}

void Service::history(const http::Request& req, http::Response& res) {
  const auto week = parse_period(req);
  if (!week) return fail(res, 400, "Неверный период: week или all");
  // The counted matches, or with all=1 every stored one (practice, copies, unverified reports).
  bool everything = false;
  if (req.get_param_value_count("all") > 0) {
    const std::string all = req.get_param_value("all");
    if (req.get_param_value_count("all") != 1 || (all != "0" && all != "1")) {
      return fail(res, 400, "Неверный параметр all: 0 или 1");
    }
    everything = all == "1";
  }
  // A stale or foreign token reads as no token: the game then shows the shared board alone.
  const auto player = lookup(store_, bearer(req));
  if (!player) {
    send(res, 200, QJsonObject{{"matches", QJsonArray()}, {"name", ""}});
    return;
  }
  const double now = clock_.now();
  const std::int64_t since = *week ? week_start(now) : INT64_MIN;
  send(res, 200,
       QJsonObject{
           {"matches", store_.history(player->id, since, settings_.history_size, everything)},
           {"name", player->name}});
}

}  // namespace portal
