// tarvel-portal: the reference rating portal the game's online features talk to.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "admin.h"
#include "clock.h"
#include "http.h"
#include "options.h"
#include "service.h"
#include "store.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "admin") {
    QCoreApplication app(argc, argv);
    return portal::run_admin(argc - 1, argv + 1);
  }
  std::string error;
  const auto options = portal::parse_options(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "tarvel-portal: %s\n", error.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(portal::usage_text(), stdout);
    return 0;
  }

  // SIGTERM and SIGINT are taken by sigwait on the main thread, so the stop runs outside a
  // signal handler; blocked here, they stay blocked in every thread made from here on.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);

  QCoreApplication app(argc, argv);
  portal::Store store(options->database, options->rate_unverified
                                             ? portal::RatingPolicy::every_report
                                             : portal::RatingPolicy::verified_only);
  QString why;
  if (!store.open(why)) {
    std::fprintf(stderr, "tarvel-portal: cannot open the database %s: %s\n",
                 options->database.display.c_str(), why.toUtf8().constData());
    return 1;
  }

  std::unique_ptr<portal::Clock> clock;
  if (options->clock_file.empty()) {
    clock = std::make_unique<portal::SystemClock>();
  } else {
    clock = std::make_unique<portal::FileClock>(options->clock_file);
  }
  portal::ServiceSettings settings;
  settings.trusted_proxies = options->trusted_proxies;
  settings.require_proof = options->require_proof;
  if (options->no_limits) {
    settings.no_limits = true;
    settings.limits.report_burst = 1e12;
    settings.limits.claims_per_window = 0;
    settings.limits.reports_per_day = 0;
  }
  // Replays and the reports waiting for one hold workers of the HTTP layer: together they keep
  // within half of them, so the leaderboard, the history and the claims always find one free.
  const int cores = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
  const int room = std::max(1, options->threads / 2);
  settings.replay_threads =
      std::min(room, options->replay_threads > 0 ? options->replay_threads : cores / 2);
  settings.replay_queue = std::min(room - settings.replay_threads,
                                   options->replay_queue >= 0 ? options->replay_queue : room);
  if (options->replay_budget > 0) settings.replay_budget = options->replay_budget;
  settings.hooks = {options->replay_log, options->replay_gate};
  FILE* access_log = nullptr;
  if (options->access_log == "-") {
    access_log = stdout;
  } else if (!options->access_log.empty()) {
    access_log = std::fopen(options->access_log.c_str(), "ae");
    if (!access_log) {
      std::fprintf(stderr, "tarvel-portal: cannot open the access log %s: %s\n",
                   options->access_log.c_str(), std::strerror(errno));
      return 1;
    }
  }
  settings.access_log = access_log;
  settings.daily.secret = options->daily_secret;
  settings.daily.no_limits = options->no_limits;
  settings.replay_cache = !options->replay_cache.empty() ? options->replay_cache
                          : options->database.driver == "QSQLITE"
                              ? options->database.path + ".replays"
                              : std::string("tarvel-portal-replays");
  settings.replay_cache_bytes = static_cast<std::uint64_t>(options->replay_cache_mib) << 20;
  portal::Service service(store, *clock, settings);

  portal::http::Server server;
  service.install(server, !options->metrics_listen);
  service.count_connections_of(server);
  portal::http::Settings http;
  http.host = options->host;
  http.port = options->port;
  http.threads = options->threads;
  http.idle_timeout = options->read_timeout;
  http.request_timeout = options->request_timeout;
  // A benchmark's thousands of clients all come from loopback.
  http.connections_per_address =
      options->no_limits ? std::numeric_limits<int>::max() : options->connections_per_address;
  http.exempt = options->trusted_proxies;
  if (!server.start(http, error)) {
    std::fprintf(stderr, "tarvel-portal: cannot listen on %s:%d: %s\n", options->host.c_str(),
                 options->port, error.c_str());
    return 1;
  }
  // The metrics' own listener: a few threads, never reachable from where the players are.
  portal::http::Server metrics_server;
  if (options->metrics_listen) {
    service.install_metrics(metrics_server);
    portal::http::Settings own;
    own.host = options->metrics_host;
    own.port = options->metrics_port;
    own.threads = 2;
    own.event_loops = 1;
    own.idle_timeout = options->read_timeout;
    own.request_timeout = options->request_timeout;
    if (!metrics_server.start(own, error)) {
      std::fprintf(stderr, "tarvel-portal: cannot listen on %s:%d: %s\n",
                   options->metrics_host.c_str(), options->metrics_port, error.c_str());
      return 1;
    }
  }
  const auto url = [](const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    return "http://" + std::string(v6 ? "[" : "") + host + (v6 ? "]" : "") + ":" +
           std::to_string(port);
  };
  if (options->metrics_listen) {
    std::printf("tarvel-portal: metrics on %s/metrics\n",
                url(options->metrics_host, metrics_server.port()).c_str());
  }
  std::printf("tarvel-portal: listening on %s (%s)\n", url(options->host, server.port()).c_str(),
              options->database.display.c_str());
  std::fflush(stdout);

  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
  // New connections are refused at once, and so is every request that has not started (503);
  // the requests in flight get the grace to finish, and whatever is still open after it is
  // closed, slow clients included. A handler still at work a second later is not waited for:
  // the reply it owes was never sent, so nothing acknowledged is lost.
  server.stop_accepting();
  metrics_server.stop_accepting();
  service.stop_replays();
  server.wait_for_requests(std::chrono::milliseconds(std::lround(options->stop_grace * 1000)));
  if (!server.stop(std::chrono::seconds(1)) || !metrics_server.stop(std::chrono::seconds(1))) {
    std::printf("tarvel-portal: stopped with requests unfinished\n");
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
  }
  store.close();
  store.release_thread_connection();
  std::printf("tarvel-portal: stopped\n");
  std::fflush(stdout);
  return 0;
}
