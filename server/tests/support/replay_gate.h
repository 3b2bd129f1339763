#pragma once
// Holding the server's replays where a test wants them: the FIFO its --replay-gate opens before
// each replay, and reports sent from threads of their own for the ones that wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonObject>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "portal_process.h"

namespace portal_test {

// The FIFO the server's replays wait at. Opening it for writing returns once a replay has opened
// it for reading, so `await_replay` shows that one replay has started and waits there.
class Gate {
 public:
  explicit Gate(std::filesystem::path path) : path_(std::move(path)) {
    EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
  }
  ~Gate() {
    if (fd_ >= 0) close(fd_);
  }
  void await_replay() {
    fd_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }
  // Lets the waiting replay go on.
  void release() {
    ASSERT_EQ(write(fd_, "x", 1), 1);
    close(fd_);
    fd_ = -1;
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// A report sent from a thread of its own, for the ones that wait.
class Pending {
 public:
  Pending(int port, QJsonObject body, std::string token)
      : thread_([this, port, body = std::move(body), token = std::move(token)] {
          reply_ = GameClient(port).post_json("/api/matches", body, token);
          answered_ = true;
        }) {}
  ~Pending() {
    if (thread_.joinable()) thread_.join();
  }
  bool answered() const { return answered_; }
  const Reply& wait() {
    if (thread_.joinable()) thread_.join();
    return reply_;
  }

 private:
  Reply reply_;
  std::atomic<bool> answered_{false};
  std::thread thread_;
};

// The lines of the server's --replay-log: one for each replay so far.
inline size_t replay_count(const std::filesystem::path& log) {
  std::ifstream in(log);
  size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

}  // namespace portal_test
