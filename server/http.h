#pragma once

// The portal's HTTP layer: libmicrohttpd's event loops underneath, so an open connection costs a
// little memory rather than a thread, and the strict framing rules of the portal on top.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "addresses.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace portal::http {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  std::string path;
  std::string remote_addr;
  std::string body;
  Fields headers;  // as received, names in the client's spelling
  Fields params;   // the query, decoded, in order

  bool has_header(const std::string& name) const;
  std::string get_header_value(const std::string& name) const;
  size_t get_param_value_count(const std::string& key) const;
  std::string get_param_value(const std::string& key) const;
};

struct Response {
  int status = 200;
  Fields headers;
  std::string body;
  std::string content_type;

  void set_header(const std::string& name, const std::string& value);
  void set_content(std::string text, const std::string& type);
};

using Handler = std::function<void(const Request&, Response&)>;

// One request as it ended, for the access log and the metrics.
struct Served {
  const Request* request = nullptr;
  std::string route;  // the route it was sent to; empty when none matched
  int status = 0;     // 0: no reply was made (the client left, or the stop came first)
  double seconds = 0;
  size_t bytes = 0;  // of the reply's body
};

struct Settings {
  std::string host = "127.0.0.1";
  int port = 0;                 // 0: any free port
  int threads = 64;             // threads that run the handlers
  int event_loops = 4;          // threads that watch the connections
  double idle_timeout = 5.0;    // seconds a connection may stay silent (whole seconds, at least 1)
  double request_timeout = 10;  // seconds for a whole request, from the connection's opening or
                                // the previous reply to its last byte
  size_t header_limit = 8192;   // request line and header fields together
  size_t field_limit = 100;     // header fields
  int connections_per_address = 256;  // open connections from one client address
  std::vector<AddressRange> exempt;   // addresses the cap leaves alone (trusted proxies)
};

class Server {
 public:
  Server() = default;
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Routes; a POST route reads at most `body_limit` bytes of body, whatever its framing. A
  // `costly` route's requests wait behind every other one for a worker, and never take the
  // last quarter of the workers, so the cheap routes are answered beside any number of them.
  // A "*" segment of `path` matches one segment of an id's letters, digits, '-' and '_'.
  void Get(const std::string& path, Handler handler);
  void Post(const std::string& path, Handler handler, size_t body_limit, bool costly = false);
  void Delete(const std::string& path, Handler handler);
  // Fills in the body of every reply the layer makes by itself (400, 404, 413, ...).
  void set_error_handler(std::function<void(Response&)> handler) {
    error_handler_ = std::move(handler);
  }

  // Called as each request's reply is made (on a worker or an event loop), or as it ends without
  // one; it must be quick.
  void set_observer(std::function<void(const Served&)> observer) {
    observer_ = std::move(observer);
  }
  int open_connections();

  // Binds and starts serving; false with `error` set when the address cannot be had.
  bool start(const Settings& settings, std::string& error);
  int port() const { return port_; }

  // The stop in three steps: refuse new connections at once, and answer every request that has
  // not started with 503; wait up to `grace` for the requests in flight (each is answered with
  // "Connection: close"); then close every connection. `stop` waits up to `wait` for the
  // handlers still running and is false when one is still at work (the process should then
  // exit without waiting for it).
  void stop_accepting();
  void wait_for_requests(std::chrono::milliseconds grace);
  bool stop(std::chrono::milliseconds wait = std::chrono::hours(1));

  struct Route {
    std::string path;
    std::string method;
    Handler handler;
    size_t body_limit = 0;
    bool costly = false;
  };
  struct Connection;
  struct Exchange;

 private:
  friend struct Callbacks;
  void accept_loop();
  void sweep_loop();
  void work_loop();

  std::vector<Route> routes_;
  std::function<void(Response&)> error_handler_;
  std::function<void(const Served&)> observer_;
  Settings settings_;
  std::vector<MHD_Daemon*> daemons_;  // one per event loop
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};  // tells the accepting thread to stop
  std::thread acceptor_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};

  // Every open connection, for the whole-request deadline and the count of requests in flight.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::unordered_set<Connection*> connections_;
  // Connections whose request line has been read and whose headers have not yet reached us.
  std::unordered_set<Connection*> awaiting_;
  std::map<Address, int> per_address_;  // open connections by client address, if capped
  std::map<int, Address> pending_;      // accepted sockets the library has yet to confirm
  int in_flight_ = 0;
  bool sweeping_ = false;
  std::thread sweeper_;

  // A request read in whole is handed to these threads, and its connection waits aside meanwhile,
  // so a slow database answer never holds up the event loop that watches other connections.
  // Each job is called with true when it is to be refused (the stop came before it started).
  struct Job {
    std::function<void(bool refuse)> run;
    bool before_stop = true;  // queued before the stop began: refused once it does
  };
  std::mutex work_mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_idle_;
  std::deque<Job> work_;
  std::deque<Job> costly_work_;
  int busy_ = 0;          // workers running a job
  int costly_busy_ = 0;   // of them, on a costly route
  int costly_limit_ = 1;  // workers that may run costly jobs at once
  bool working_ = false;
  bool refusing_ = false;  // the stop began: what has not started is answered 503
  std::vector<std::thread> workers_;
};

}  // namespace portal::http
