#pragma once

#include <string>

namespace portal {

// The server's notion of now, in Unix seconds. Rate limits and the "week" period read it, so a
// test can move time instead of waiting for it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() = 0;
};

class SystemClock final : public Clock {
 public:
  double now() override;
};

// Reads the time from a file that a test rewrites (atomically, by rename) whenever it wants the
// server's time to move. An unreadable file falls back to the system clock.
class FileClock final : public Clock {
 public:
  explicit FileClock(std::string path) : path_(std::move(path)) {}
  double now() override;

 private:
  std::string path_;
  SystemClock fallback_;
};

}  // namespace portal
