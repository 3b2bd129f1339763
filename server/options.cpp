#include "options.h"

#include <charconv>
#include <cstdlib>
#include <map>
#include <vector>

namespace portal {

namespace {

struct OptionInfo {
  const char* flag;
  const char* env;
  bool takes_value;
  bool may_take_value = false;  // a bare flag, or FLAG=VALUE
};

constexpr OptionInfo kOptions[] = {
    {"--listen", "TARVEL_PORTAL_LISTEN", true},
    {"--database", "TARVEL_PORTAL_DATABASE", true},
    {"--threads", "TARVEL_PORTAL_THREADS", true},
    {"--read-timeout", "TARVEL_PORTAL_READ_TIMEOUT", true},
    {"--request-timeout", "TARVEL_PORTAL_REQUEST_TIMEOUT", true},
    {"--stop-grace", "TARVEL_PORTAL_STOP_GRACE", true},
    {"--trust-proxy", "TARVEL_PORTAL_TRUST_PROXY", false, true},
    {"--connections-per-address", "TARVEL_PORTAL_CONNECTIONS_PER_ADDRESS", true},
    {"--clock-file", "TARVEL_PORTAL_CLOCK_FILE", true},
    {"--no-limits", "TARVEL_PORTAL_NO_LIMITS", false},
    {"--require-proof", "TARVEL_PORTAL_REQUIRE_PROOF", false},
    {"--rate-unverified", "TARVEL_PORTAL_RATE_UNVERIFIED", false},
    {"--replay-threads", "TARVEL_PORTAL_REPLAY_THREADS", true},
    {"--replay-queue", "TARVEL_PORTAL_REPLAY_QUEUE", true},
    {"--replay-budget", "TARVEL_PORTAL_REPLAY_BUDGET", true},
    {"--replay-log", "TARVEL_PORTAL_REPLAY_LOG", true},
    {"--replay-gate", "TARVEL_PORTAL_REPLAY_GATE", true},
    {"--metrics-listen", "TARVEL_PORTAL_METRICS_LISTEN", true},
    {"--access-log", "TARVEL_PORTAL_ACCESS_LOG", true},
    {"--daily-secret", "TARVEL_PORTAL_DAILY_SECRET", true},
    {"--replay-cache", "TARVEL_PORTAL_REPLAY_CACHE", true},
    {"--replay-cache-size", "TARVEL_PORTAL_REPLAY_CACHE_SIZE", true},
    {"--help", nullptr, false},
};

bool parse_int(const std::string& text, long long low, long long high, long long& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && out >= low && out <= high;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool percent_decode(const std::string& in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return false;
    const int hi = hex_value(in[i + 1]);
    const int lo = hex_value(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

bool parse_listen(const std::string& text, const std::string& flag, std::string& host_out,
                  int& port_out, std::string& error) {
  std::string host;
  std::string port;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      error = flag + " wants HOST:PORT or [IPV6]:PORT, got '" + text + "'";
      return false;
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || text.find(':') != colon) {
      error = flag + " wants HOST:PORT or [IPV6]:PORT, got '" + text + "'";
      return false;
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  long long number = 0;
  if (host.empty() || !parse_int(port, 0, 65535, number)) {
    error = flag + " wants HOST:PORT with a port from 0 to 65535, got '" + text + "'";
    return false;
  }
  host_out = host;
  port_out = static_cast<int>(number);
  return true;
}

// The bare flag and "1" mean the machine itself, as they always have: a proxy on loopback.
bool parse_trusted(const std::string& value, Options& options, std::string& error) {
  options.trusted_proxies.clear();
  if (value.empty() || value == "1" || value == "true" || value == "yes") {
    options.trusted_proxies = loopback_ranges();
    return true;
  }
  if (value == "0" || value == "false" || value == "no") return true;
  size_t start = 0;
  for (;;) {
    const auto comma = value.find(',', start);
    const std::string item = value.substr(start, comma - start);
    const auto range = parse_range(item);
    if (!range) {
      error =
          "--trust-proxy wants addresses or CIDR ranges separated by commas, e.g. "
          "127.0.0.1,10.0.0.0/8,::1 (or 1 for loopback, 0 for none); '" +
          item + "' is none of them";
      options.trusted_proxies.clear();
      return false;
    }
    options.trusted_proxies.push_back(*range);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

bool apply(const std::string& flag, const std::string& value, Options& options,
           std::string& error) {
  if (flag == "--listen") return parse_listen(value, flag, options.host, options.port, error);
  if (flag == "--metrics-listen") {
    options.metrics_listen = true;
    return parse_listen(value, flag, options.metrics_host, options.metrics_port, error);
  }
  if (flag == "--access-log") {
    if (value.empty()) {
      error = "--access-log wants a file, or - for the standard output";
      return false;
    }
    options.access_log = value;
    return true;
  }
  if (flag == "--database") {
    auto database = parse_database_url(value, error);
    if (!database) return false;
    options.database = *database;
    return true;
  }
  if (flag == "--threads") {
    long long number = 0;
    if (!parse_int(value, 1, 4096, number)) {
      error = "--threads wants a whole number from 1 to 4096, got '" + value + "'";
      return false;
    }
    options.threads = static_cast<int>(number);
    return true;
  }
  if (flag == "--read-timeout" || flag == "--request-timeout" || flag == "--stop-grace") {
    char* end = nullptr;
    const double seconds = value.empty() ? 0.0 : std::strtod(value.c_str(), &end);
    const double low = flag == "--stop-grace" ? 0.0 : 0.05;
    if (value.empty() || end != value.c_str() + value.size() || !(seconds >= low) ||
        !(seconds <= 3600.0)) {
      error = flag + " wants seconds from " + (low > 0 ? "0.05" : "0") + " to 3600, got '" + value +
              "'";
      return false;
    }
    (flag == "--read-timeout"      ? options.read_timeout
     : flag == "--request-timeout" ? options.request_timeout
                                   : options.stop_grace) = seconds;
    return true;
  }
  if (flag == "--trust-proxy") return parse_trusted(value, options, error);
  if (flag == "--connections-per-address") {
    long long number = 0;
    if (!parse_int(value, 1, 1000000, number)) {
      error =
          "--connections-per-address wants a whole number from 1 to 1000000, got '" + value + "'";
      return false;
    }
    options.connections_per_address = static_cast<int>(number);
    return true;
  }
  if (flag == "--no-limits" || flag == "--require-proof" || flag == "--rate-unverified") {
    bool on = false;
    if (value == "1" || value == "true" || value == "yes" || value.empty()) {
      on = true;
    } else if (value != "0" && value != "false" && value != "no") {
      error = flag + " wants 1 or 0, got '" + value + "'";
      return false;
    }
    (flag == "--no-limits"       ? options.no_limits
     : flag == "--require-proof" ? options.require_proof
                                 : options.rate_unverified) = on;
    return true;
  }
  if (flag == "--replay-threads" || flag == "--replay-queue") {
    long long number = 0;
    const long long low = flag == "--replay-threads" ? 1 : 0;
    if (!parse_int(value, low, 4096, number)) {
      error = flag + " wants a whole number from " + std::to_string(low) + " to 4096, got '" +
              value + "'";
      return false;
    }
    (flag == "--replay-threads" ? options.replay_threads : options.replay_queue) =
        static_cast<int>(number);
    return true;
  }
  if (flag == "--replay-budget") {
    long long number = 0;
    if (!parse_int(value, 1, 1000000000000LL, number)) {
      error =
          "--replay-budget wants engine steps a minute, a whole number from 1, got '" + value + "'";
      return false;
    }
    options.replay_budget = static_cast<double>(number);
    return true;
  }
  if (flag == "--replay-log" || flag == "--replay-gate") {
    (flag == "--replay-log" ? options.replay_log : options.replay_gate) = value;
    return true;
  }
  if (flag == "--daily-secret") {
    if (value.size() < 16) {
      error = "--daily-secret wants at least 16 characters";
      return false;
    }
    options.daily_secret = value;
    return true;
  }
  if (flag == "--clock-file") {
    options.clock_file = value;
    return true;
  }
  if (flag == "--replay-cache") {
    options.replay_cache = value;
    return true;
  }
  if (flag == "--replay-cache-size") {
    if (!parse_int(value, 1, 1 << 20, options.replay_cache_mib)) {
      error = "--replay-cache-size wants MiB, a whole number from 1, got '" + value + "'";
      return false;
    }
    return true;
  }
  if (flag == "--help") {
    options.help = true;
    return true;
  }
  error = "unknown option " + flag;
  return false;
}

}  // namespace

std::optional<DatabaseConfig> parse_database_url(const std::string& url, std::string& error) {
  DatabaseConfig config;
  const std::string sqlite = "sqlite:";
  if (url.rfind(sqlite, 0) == 0) {
    config.driver = "QSQLITE";
    config.path = url.substr(sqlite.size());
    if (config.path.rfind("//", 0) == 0) config.path = config.path.substr(2);
    if (config.path.empty() || config.path == ":memory:" || config.path.rfind("file:", 0) == 0) {
      error = "--database sqlite: wants a file name, e.g. sqlite:tarvel-portal.db";
      return std::nullopt;
    }
    config.display = "sqlite:" + config.path;
    return config;
  }
  std::string rest;
  for (const char* scheme : {"postgresql://", "postgres://"}) {
    const std::string prefix = scheme;
    if (url.rfind(prefix, 0) == 0) rest = url.substr(prefix.size());
  }
  if (rest.empty()) {
    error = "--database wants sqlite:FILE or postgresql://user:password@host:port/dbname";
    return std::nullopt;
  }
  config.driver = "QPSQL";
  const auto slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  std::string dbname = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
  if (dbname.find_first_of("?#/") != std::string::npos) {
    error = "--database: the PostgreSQL address takes no parameters after the database name";
    return std::nullopt;
  }
  const auto at = authority.rfind('@');
  std::string userinfo;
  if (at != std::string::npos) {
    userinfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
  }
  std::string user = userinfo;
  std::string password;
  if (const auto colon = userinfo.find(':'); colon != std::string::npos) {
    user = userinfo.substr(0, colon);
    password = userinfo.substr(colon + 1);
  }
  std::string host = authority;
  long long port = 5432;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string::npos) {
      error = "--database: unclosed [ in the PostgreSQL host";
      return std::nullopt;
    }
    host = authority.substr(1, close - 1);
    const std::string tail = authority.substr(close + 1);
    if (!tail.empty() && (tail.front() != ':' || !parse_int(tail.substr(1), 1, 65535, port))) {
      error = "--database: bad port in the PostgreSQL address";
      return std::nullopt;
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string::npos) {
    host = authority.substr(0, colon);
    if (!parse_int(authority.substr(colon + 1), 1, 65535, port)) {
      error = "--database: bad port in the PostgreSQL address";
      return std::nullopt;
    }
  }
  if (!percent_decode(user, config.user) || !percent_decode(password, config.password) ||
      !percent_decode(dbname, config.name) || !percent_decode(host, config.host)) {
    error = "--database: bad %-escape in the PostgreSQL address";
    return std::nullopt;
  }
  if (config.name.empty()) {
    error = "--database: the PostgreSQL address needs a database name after the host";
    return std::nullopt;
  }
  if (config.host.empty()) config.host = "localhost";
  config.port = static_cast<int>(port);
  config.display = "postgresql://" + (user.empty() ? std::string() : user + "@") + host + ":" +
                   std::to_string(config.port) + "/" + dbname;
  return config;
}

std::optional<Options> parse_options(int argc, char** argv, std::string& error) {
  Options options;
  std::map<std::string, std::string> given;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool has_value = false;
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    const OptionInfo* info = nullptr;
    for (const OptionInfo& candidate : kOptions) {
      if (arg == candidate.flag) info = &candidate;
    }
    if (!info) {
      error = "unknown option '" + arg + "' (try --help)";
      // "--trust-proxy 10.0.0.0/8": the bare flag has a meaning of its own, so a list is only
      // ever taken after "=".
      if (i > 1 && std::string(argv[i - 1]) == "--trust-proxy") {
        error = "--trust-proxy takes its list after '=': --trust-proxy=" + arg;
      }
      return std::nullopt;
    }
    if (info->takes_value && !has_value) {
      if (i + 1 >= argc) {
        error = arg + " needs a value (try --help)";
        return std::nullopt;
      }
      value = argv[++i];
    } else if (!info->takes_value && !info->may_take_value && has_value) {
      error = arg + " takes no value";
      return std::nullopt;
    }
    given[arg] = value;
  }
  std::vector<std::pair<std::string, std::string>> settings;
  if (!given.count("--database")) settings.emplace_back("--database", "sqlite:tarvel-portal.db");
  for (const OptionInfo& option : kOptions) {
    if (auto it = given.find(option.flag); it != given.end()) {
      settings.emplace_back(option.flag, it->second);
    } else if (option.env) {
      if (const char* env = std::getenv(option.env); env && *env) {
        settings.emplace_back(option.flag, env);
      }
    }
  }
  for (const auto& [flag, value] : settings) {
    if (!apply(flag, value, options, error)) return std::nullopt;
  }
  return options;
}

const char* usage_text() {
  return "usage: tarvel-portal [options]\n"
         "The reference rating portal of Тарвель: HTTP with JSON bodies, meant to sit behind a\n"
         "TLS reverse proxy. Each option can also be set by the environment variable shown.\n"
         "\n"
         "  --listen HOST:PORT     address to serve (TARVEL_PORTAL_LISTEN, default "
         "127.0.0.1:8787;\n"
         "                         port 0 picks a free port; [::1]:PORT for IPv6)\n"
         "  --database URL         sqlite:FILE or postgresql://user:password@host:port/dbname\n"
         "                         (TARVEL_PORTAL_DATABASE, default sqlite:tarvel-portal.db)\n"
         "  --threads N            threads that serve the connections, each any number of them\n"
         "                         (TARVEL_PORTAL_THREADS, default 64)\n"
         "  --read-timeout SEC     close a connection that stays silent this long, counted in\n"
         "                         whole seconds (TARVEL_PORTAL_READ_TIMEOUT, default 5)\n"
         "  --request-timeout SEC  close a connection whose request is not in whole this long\n"
         "                         after it opened or after the previous reply\n"
         "                         (TARVEL_PORTAL_REQUEST_TIMEOUT, default 10)\n"
         "  --stop-grace SEC       on SIGTERM, time left to the requests in flight\n"
         "                         (TARVEL_PORTAL_STOP_GRACE, default 5)\n"
         "  --trust-proxy[=LIST]   behind a proxy: take the client's address from X-Forwarded-For\n"
         "                         when the connection comes from one of LIST (addresses and CIDR\n"
         "                         ranges, e.g. 127.0.0.1,10.0.0.0/8,::1; bare or =1: loopback)\n"
         "                         (TARVEL_PORTAL_TRUST_PROXY)\n"
         "  --connections-per-address N\n"
         "                         connections one address may hold open at once; trusted\n"
         "                         proxies are exempt (TARVEL_PORTAL_CONNECTIONS_PER_ADDRESS,\n"
         "                         default 256)\n"
         "  --replay-threads N     proofs played again at once (TARVEL_PORTAL_REPLAY_THREADS,\n"
         "                         default half the cores)\n"
         "  --replay-queue N       reports that may wait for a replay; past them a report gets\n"
         "                         503 (TARVEL_PORTAL_REPLAY_QUEUE; replay threads and queue\n"
         "                         together stay within half of --threads, which the queue\n"
         "                         fills by default)\n"
         "  --replay-budget STEPS  engine steps a player's proofs may take a minute, past which\n"
         "                         their reports get 429 (TARVEL_PORTAL_REPLAY_BUDGET, default\n"
         "                         300000)\n"
         "  --metrics-listen HOST:PORT\n"
         "                         serve /metrics on a listener of its own rather than beside\n"
         "                         the game's routes (TARVEL_PORTAL_METRICS_LISTEN)\n"
         "  --access-log FILE|-    one line per request: time, client, method, path, status,\n"
         "                         seconds, bytes; - for the standard output; off by default\n"
         "                         (TARVEL_PORTAL_ACCESS_LOG)\n"
         "  --daily-secret TEXT    the secret the map of the day's play seeds come from, the same\n"
         "                         on every instance (TARVEL_PORTAL_DAILY_SECRET; default one\n"
         "                         made at the first start and kept in the database)\n"
         "  --replay-cache DIR     where the frames of watched matches are kept\n"
         "                         (TARVEL_PORTAL_REPLAY_CACHE; default beside a SQLite file as\n"
         "                         FILE.replays, else ./tarvel-portal-replays)\n"
         "  --replay-cache-size MIB\n"
         "                         the most they may take; the least recently watched go first\n"
         "                         (TARVEL_PORTAL_REPLAY_CACHE_SIZE, default 512)\n"
         "  --clock-file FILE      tests only: read the current Unix time from FILE\n"
         "                         (TARVEL_PORTAL_CLOCK_FILE)\n"
         "  --replay-log FILE      tests only: a line for each replay, with its engine steps\n"
         "  --replay-gate FIFO     tests only: each replay first waits for a byte from FIFO\n"
         "  --no-limits            benchmarks only: no rate limits, no replay budget and no cap "
         "on\n"
         "                         connections per address (the replays' threads and queue stay)\n"
         "                         (TARVEL_PORTAL_NO_LIMITS=1)\n"
         "  --require-proof        refuse (422) a match report whose proof does not verify: none,\n"
         "                         another build's, or past the rounds checked\n"
         "                         (TARVEL_PORTAL_REQUIRE_PROOF=1)\n"
         "  --rate-unverified      count reports that are not verified too, as builds before\n"
         "                         proofs did; anyone can then climb the board with made-up\n"
         "                         wins (TARVEL_PORTAL_RATE_UNVERIFIED=1)\n"
         "  --help                 this text\n"
         "\n"
         "usage: tarvel-portal admin COMMAND [--database URL] ...\n"
         "  void --player NAME [--since YYYY-MM-DD]   the player's matches stop counting\n"
         "  erase --player NAME                       the player and all their data go\n"
         "  export --player NAME                      their data as JSON lines\n"
         "  disable-scoring --player NAME             their later reports count nowhere\n"
         "  enable-scoring --player NAME              they count again\n"
         "  backup FILE                               a copy of a SQLite database\n"
         "  check                                     integrity check and schema version\n"
         "  audit                                     every admin command run, oldest first\n";
}

}  // namespace portal
