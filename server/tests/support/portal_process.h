#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <QJsonObject>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace portal_test {

// One real tarvel-portal process, started with the given options; it listens on a free loopback
// port that it reports on its first line of output.
class PortalProcess {
 public:
  PortalProcess() = default;
  ~PortalProcess();
  PortalProcess(const PortalProcess&) = delete;
  PortalProcess& operator=(const PortalProcess&) = delete;

  // Starts the server; false (with the server's error output in `errors()`) when it did not
  // come up.
  bool start(const std::vector<std::string>& args, const std::string& log_file = "");
  // The two halves of `start`, for servers that are to start at the same moment: launch each,
  // then wait for each.
  bool launch(const std::vector<std::string>& args, const std::string& log_file = "");
  bool wait_until_listening();
  // Sends a signal and waits for the process; returns its exit code, or 128 + signal.
  int stop(int signal);
  // Runs the server to completion (for options that make it exit) and returns the exit code;
  // with `as`, under that user and group (the tests may run as root, whom no mode stops).
  struct User {
    uid_t uid;
    gid_t gid;
  };
  static int run_to_exit(const std::vector<std::string>& args, std::string& output,
                         std::optional<User> as = std::nullopt);

  int port() const { return port_; }
  int metrics_port() const { return metrics_port_; }
  pid_t pid() const { return pid_; }
  const std::string& errors() const { return errors_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int metrics_port_ = 0;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string log_file_;
  std::string errors_;
};

struct Reply {
  int status = 0;  // 0: no reply at all
  std::string body;
  std::optional<QJsonObject> json;  // the body, when it parses to an object
  std::string header(const std::string& name) const;
  httplib::Headers headers;
};

// A client that speaks to the server the way the game does: JSON bodies with Content-Type and
// Accept, the token in a bearer header.
class GameClient {
 public:
  explicit GameClient(int port);
  Reply post(const std::string& path, const std::string& body, const std::string& token = "");
  Reply post_json(const std::string& path, const QJsonObject& body, const std::string& token = "");
  Reply get(const std::string& path, const std::string& token = "");
  Reply del(const std::string& path, const std::string& token = "");

 private:
  Reply wrap(const httplib::Result& result);
  httplib::Client client_;
};

// A raw TCP connection to the server, for requests no well-behaved client would send.
class RawConnection {
 public:
  explicit RawConnection(int port);
  // From a source address of the loopback network other than 127.0.0.1.
  RawConnection(int port, const std::string& from);
  ~RawConnection();
  bool send_all(const std::string& data);
  // Ends the sending side only, as a client does that has said all it has to say.
  bool shut_sending();
  // Reads until the peer closes or `seconds` pass; `closed` tells which.
  std::string read_until_close(double seconds, bool& closed);
  // Reads one whole reply (its header block and as much body as it declares); empty when the
  // connection ends first or `seconds` pass.
  std::string read_reply(double seconds);

 private:
  // Waits until `deadline` for bytes and appends them to `out`: 1 when some came, 0 when the
  // peer closed or failed, -1 when the time ran out.
  int receive(std::chrono::steady_clock::time_point deadline, std::string& out);
  int fd_ = -1;
};

// The server's time, which tests move by rewriting its clock file.
class TestClock {
 public:
  explicit TestClock(std::filesystem::path file, double start = 1800000000.0);
  void set(double unix_seconds);
  void advance(double seconds) { set(now_ + seconds); }
  double now() const { return now_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  double now_ = 0;
};

std::filesystem::path make_temp_dir(const std::string& stem);

// A match report as the game builds it.
QJsonObject match_body(const std::string& match_id, const std::string& seed = "12345",
                       const std::string& result = "win", const std::string& level = "easy",
                       const std::string& size = "M");

}  // namespace portal_test
