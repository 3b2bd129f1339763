#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "clock.h"
#include "rate_limiter.h"
#include "store.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace portal {

struct ServiceSettings {
  bool trust_proxy = false;
  int leaderboard_size = 100;  // players in one leaderboard reply
  int history_size = 1000;     // newest matches in one history reply
  LimitSettings limits;
};

// The four endpoints the game talks to, on top of the store.
class Service {
 public:
  Service(Store& store, Clock& clock, ServiceSettings settings);

  // Routes, error and exception handlers; the caller sets the server's timeouts.
  void install(httplib::Server& server);

 private:
  void claim(const httplib::Request& req, httplib::Response& res);
  void report(const httplib::Request& req, httplib::Response& res);
  void leaderboard(const httplib::Request& req, httplib::Response& res);
  void history(const httplib::Request& req, httplib::Response& res);
  std::string client_address(const httplib::Request& req) const;

  struct CachedBoard {
    std::uint64_t generation = ~std::uint64_t{0};
    std::int64_t since = 0;  // the week's first second, which moves on with the clock
    double at = 0;
    std::string body;
    bool rebuilding = false;
  };

  Store& store_;
  Clock& clock_;
  ServiceSettings settings_;
  std::mutex cache_mutex_;
  CachedBoard cache_[2];  // "week", "all"
};

// A fresh credential: 32 bytes of the system's secure random source, base64url without padding.
std::string new_token();
// What the database keeps of a credential: the SHA-256 of its text, in hex.
QString token_hash(const std::string& token);

}  // namespace portal
