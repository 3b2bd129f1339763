// tarvel-portal: the reference rating portal the game's online features talk to.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

#include "clock.h"
#include "options.h"
#include "service.h"
#include "store.h"

namespace {

// SIGTERM and SIGINT are taken by one thread with sigwait, so the stop runs outside a signal
// handler: the server stops accepting, the workers finish the requests they hold, and main
// closes the database.
std::thread watch_signals(httplib::Server& server, sigset_t set, std::atomic<bool>& finished) {
  return std::thread([&server, set, &finished] {
    int sig = 0;
    while (sigwait(&set, &sig) == 0) {
      if (sig == SIGUSR2) return;  // main is done and wants this thread back
      // A stop that comes before the accept loop runs would be lost: wait for it first.
      while (!server.is_running() && !finished) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      server.stop();
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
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

  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // inherited by every thread made from here on
  signal(SIGPIPE, SIG_IGN);

  QCoreApplication app(argc, argv);
  portal::Store store(options->database);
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
  settings.trust_proxy = options->trust_proxy;
  if (options->no_limits) {
    settings.limits.report_burst = 1e12;
    settings.limits.claims_per_window = 0;
    settings.limits.reports_per_day = 0;
  }
  portal::Service service(store, *clock, settings);

  httplib::Server server;
  const int threads = options->threads;
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  const double timeout = options->read_timeout;
  const auto whole = static_cast<time_t>(timeout);
  const auto micro = static_cast<time_t>(std::lround((timeout - whole) * 1e6));
  server.set_read_timeout(whole, micro);
  server.set_write_timeout(whole, micro);
  server.set_keep_alive_timeout(std::max<time_t>(1, static_cast<time_t>(std::ceil(timeout))));
  server.set_keep_alive_max_count(10000);
  // The library listens with a backlog of 5, which overflows when a few dozen clients reconnect
  // at once (their retries come a second later). Linux lets a second listen() on the same socket
  // raise it, so keep the socket at hand; this replaces the library's own options, so set
  // SO_REUSEADDR here as it would.
  int listening = -1;
  server.set_socket_options([&listening](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listening = sock;
  });
  server.set_payload_max_length(16 * 1024);
  server.set_tcp_nodelay(true);
  service.install(server);

  int port = options->port;
  const bool bound = port == 0 ? (port = server.bind_to_any_port(options->host)) > 0
                               : server.bind_to_port(options->host, port);
  if (!bound) {
    std::fprintf(stderr, "tarvel-portal: cannot listen on %s:%d\n", options->host.c_str(),
                 options->port);
    return 1;
  }
  if (listening >= 0) ::listen(listening, 1024);
  const bool v6 = options->host.find(':') != std::string::npos;
  std::printf("tarvel-portal: listening on http://%s%s%s:%d (%s)\n", v6 ? "[" : "",
              options->host.c_str(), v6 ? "]" : "", port, options->database.display.c_str());
  std::fflush(stdout);

  std::atomic<bool> finished{false};
  std::thread watcher = watch_signals(server, set, finished);
  const bool served = server.listen_after_bind();
  finished = true;
  pthread_kill(watcher.native_handle(), SIGUSR2);
  watcher.join();
  store.close();
  store.release_thread_connection();
  std::printf("tarvel-portal: stopped\n");
  std::fflush(stdout);
  return served ? 0 : 1;
}
