#pragma once

// What an operator's Prometheus scrapes: counters kept as the requests end, written out in the
// text exposition format on demand.

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace portal {

// How a match report ended: stored and counted with a verified proof, stored and not counted
// (each reason), or refused as unreadable or false.
enum class Verdict { verified, unverified, practice, copy, refused };

class Metrics {
 public:
  // `routes`: the paths served; every other path is counted under "other", so a scanner's
  // made-up paths cannot grow the series without end.
  explicit Metrics(std::vector<std::string> routes);

  void request(const std::string& route, int status, double seconds);
  void report(Verdict verdict);
  void replay(double seconds);
  void database_error();

  struct Info {
    std::string version;
    int schema_version = 0;
    std::string engine;
  };
  std::string render(int open_connections, const Info& info);

  static constexpr std::array<double, 11> kRequestBuckets = {0.001, 0.005, 0.01, 0.025, 0.05, 0.1,
                                                             0.25,  0.5,   1,    2.5,   10};
  static constexpr std::array<double, 10> kReplayBuckets = {0.005, 0.01, 0.025, 0.05, 0.1,
                                                            0.25,  0.5,  1,     2.5,  10};

 private:
  template <size_t N>
  struct Histogram {
    std::array<std::uint64_t, N> below{};  // observations at or under each bound
    std::uint64_t count = 0;
    double sum = 0;
    void add(const std::array<double, N>& bounds, double value);
  };

  std::mutex mutex_;
  std::vector<std::string> routes_;
  std::map<std::pair<std::string, int>, std::uint64_t> requests_;
  std::map<std::string, Histogram<kRequestBuckets.size()>> durations_;
  std::array<std::uint64_t, 5> verdicts_{};
  Histogram<kReplayBuckets.size()> replays_;
  std::uint64_t database_errors_ = 0;
  std::uint64_t rate_limited_ = 0;
};

}  // namespace portal
