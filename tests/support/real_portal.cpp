/*
 * Runs the portal as a child process whose database, clock file and log lie in one temporary
 * directory. The directory lasts as long as the object, so stop() followed by start() resumes the
 * same data.
 */
#include "support/real_portal.h"

#include <signal.h>

#include <string>

#include "portal_process.h"

namespace test_support {

// The clock file's path is built from dir_, so dir_ must stay declared before clock_ in the class.
RealPortal::RealPortal()
    : dir_(portal_test::make_temp_dir("tarvel-game-portal")),
      clock_(std::make_unique<portal_test::TestClock>(dir_ / "clock", 1767225600.0)),
      process_(std::make_unique<portal_test::PortalProcess>()) {}

RealPortal::~RealPortal() {
  if (process_->pid() > 0) process_->stop(SIGKILL);
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

bool RealPortal::start() {
  const std::string database = "sqlite:" + (dir_ / "portal.db").string();
  // On the first start port_ is 0, which lets the system pick a free port; the one the process
  // reports is kept below for later starts.
  const std::string listen = "127.0.0.2:" + std::to_string(port_);
  if (!process_->start({"--listen", listen, "--database", database, "--clock-file",
                        clock_->file().string(), "--read-timeout", "2", "--threads", "4"},
                       (dir_ / "server.log").string()))
    return false;
  port_ = process_->port();
  return true;
}

void RealPortal::stop() {
  if (process_->pid() > 0) process_->stop(SIGTERM);
}

QString RealPortal::base() const {
  return QStringLiteral("http://127.0.0.2:%1").arg(port_);
}

std::string RealPortal::errors() const {
  return process_->errors();
}

void RealPortal::set_time(double unix_seconds) {
  clock_->set(unix_seconds);
}

void RealPortal::advance(double seconds) {
  clock_->advance(seconds);
}

double RealPortal::time() const {
  return clock_->now();
}

}  // namespace test_support
