// tarvel-portal-attempts: players of the map of the day beside whatever load runs meanwhile.
// CLIENTS players each claim a name, start their attempt and send one decision every 50 ms over
// a connection of their own (ending turn after turn, which makes the computers move), timing
// every decide; a player whose attempt is over claims a new name and plays on.
//   tarvel-portal-attempts HOST PORT CLIENTS SECONDS
// Prints one line: decisions, p50, p99 and max in milliseconds, and the ones refused or unanswered.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Filled in by main before the first thread starts and only read afterwards, so the players need
// no lock for it.
sockaddr_in g_address{};

class Connection {
 public:
  ~Connection() { drop(); }
  // One request on the kept connection (reopened when the server closed it); the status, or 0.
  int request(const std::string& method, const std::string& path, const std::string& body,
              const std::string& token, std::string& reply) {
    // A failed send or read drops the connection and the request goes out once more on a new one;
    // a failed connect gives up at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (fd_ < 0 && !open()) return 0;
      std::string req = method + " " + path + " HTTP/1.1\r\nHost: bench\r\n";
      if (!token.empty()) req += "Authorization: Bearer " + token + "\r\n";
      req += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\n\r\n" + body;
      // MSG_NOSIGNAL turns a write to a closed connection into an error here instead of a SIGPIPE
      // that would end the process.
      if (send(fd_, req.data(), req.size(), MSG_NOSIGNAL) != ssize_t(req.size())) {
        drop();
        continue;
      }
      const int status = read_reply(reply);
      if (status > 0) return status;
      drop();
    }
    return 0;
  }

 private:
  bool open() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    const int one = 1;
    // Small requests leave at once instead of waiting to be merged, which would add to the
    // measured times.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval limit{5, 0};
    // The limit holds for each recv, not for the whole reply; when it runs out, more() returns
    // false.
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&g_address), sizeof g_address) != 0) {
      drop();
      return false;
    }
    // Bytes left from the previous connection would otherwise be read as the start of the next
    // reply.
    buffer_.clear();
    return true;
  }
  void drop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int read_reply(std::string& body) {
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!more()) return 0;
    const std::string head = buffer_.substr(0, end);
    std::size_t length = 0;
    const std::size_t at = head.find("Content-Length: ");
    // 16 is the length of "Content-Length: "; without that header the body counts as empty.
    if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 16, nullptr, 10);
    while (buffer_.size() < end + 4 + length)
      if (!more()) return 0;
    body = buffer_.substr(end + 4, length);
    buffer_.erase(0, end + 4 + length);
    if (head.find("Connection: close") != std::string::npos) drop();
    // The status follows the nine characters of "HTTP/1.1 ", so "HTTP/1.1 201 Created" gives 201.
    return head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
  }
  bool more() {
    char chunk[16384];
    const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer_.append(chunk, std::size_t(got));
    return true;
  }
  int fd_ = -1;
  std::string buffer_;
};

// Finds string values only and leaves escapes as they are; a missing name gives an empty string.
// In {"token":"ab"} the key starts at 1 and is 9 long, the closing quote is at 12, so 2 characters
// are taken.
std::string field(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  const std::size_t at = json.find(key);
  if (at == std::string::npos) return {};
  const std::size_t end = json.find('"', at + key.size());
  return json.substr(at + key.size(), end - at - key.size());
}

std::atomic<int> g_serial{0};
std::mutex g_mutex;
std::vector<double> g_times;
std::atomic<int> g_refused{0}, g_lost{0};

void player(int index, Clock::time_point until) {
  Connection c;
  std::string reply, token, id;
  int step = 0;
  auto begin = [&] {
    // The serial is shared by all threads, so no name repeats within a run; the process id sets
    // runs apart. Process 41234, player 3, serial 7 gives Day234x3x7.
    const std::string name = "Day" + std::to_string(getpid() % 1000) + "x" + std::to_string(index) +
                             "x" + std::to_string(++g_serial);
    if (c.request("POST", "/api/players",
                  "{\"name\":\"" + name + "\",\"client\":\"bench\",\"version\":\"2.2\"}", "",
                  reply) != 201)
      return false;
    token = field(reply, "token");
    if (c.request("POST", "/api/daily/start", "", token, reply) != 200) return false;
    id = field(reply, "attempt_id");
    step = 0;
    return !id.empty();
  };
  if (!begin()) {
    ++g_lost;
    return;
  }
  auto next = Clock::now();
  // Kept per thread and merged at the end, so players don't wait for each other's lock while
  // timing.
  std::vector<double> times;
  while (Clock::now() < until) {
    // Targets stay 50 ms apart however long a reply takes. If the decision due at 50 ms takes 120
    // ms, those due at 100 and 150 follow without a pause, each timed from its own send.
    next += std::chrono::milliseconds(50);
    std::this_thread::sleep_until(next);
    const auto t0 = Clock::now();
    const int status =
        c.request("POST", "/api/daily/" + id + "/decide",
                  "{\"step\":" + std::to_string(step) + ",\"decision\":\"e\"}", token, reply);
    // Recorded before the status is looked at, so refused and unanswered decisions count in the
    // percentiles too.
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (status == 0) {
      ++g_lost;
    } else if (status != 200) {
      ++g_refused;
    }
    ++step;
    // Anything but a 200 also ends the attempt here; begin() sets step back to 0 for the new one.
    if (status != 200 || reply.find("\"over\":true") != std::string::npos) {
      if (!begin()) ++g_lost;
    }
  }
  std::lock_guard lock(g_mutex);
  g_times.insert(g_times.end(), times.begin(), times.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: tarvel-portal-attempts HOST PORT CLIENTS SECONDS\n");
    return 2;
  }
  g_address.sin_family = AF_INET;
  g_address.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
  // Takes a numeric IPv4 address only; a host name ends the program with 2.
  if (inet_pton(AF_INET, argv[1], &g_address.sin_addr) != 1) return 2;
  const int clients = std::atoi(argv[3]);
  // One deadline for all players, fixed before the threads start; fractions of a second count.
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(std::atof(argv[4])));
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) threads.emplace_back(player, i, until);
  // After the joins no thread touches g_times, so the rest reads it without the mutex.
  for (std::thread& t : threads) t.join();
  std::sort(g_times.begin(), g_times.end());
  if (g_times.empty()) {
    std::printf("no decisions (%d lost)\n", g_lost.load());
    return 1;
  }
  // Rounds the position down: with 200 times, p99 is index 197 (0.99 * 199 = 197.01). Needs the
  // sorted, non-empty list ensured above.
  auto at = [](double q) { return g_times[std::size_t(q * double(g_times.size() - 1))]; };
  std::printf("%zu decisions, p50 %.2f ms, p99 %.2f ms, max %.2f ms, refused %d, unanswered %d\n",
              g_times.size(), at(0.5), at(0.99), g_times.back(), g_refused.load(), g_lost.load());
  return 0;
}
