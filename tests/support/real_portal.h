#pragma once
// The project's own tarvel-portal, started by the test on 127.0.0.2 with a throw-away SQLite
// file and a clock file the test moves. (127.0.0.2, not 127.0.0.1: the settings file keeps a
// portal address only when it does not look like this machine's usual loopback.)
#include <QString>
#include <filesystem>
#include <memory>
#include <string>

namespace portal_test {
class PortalProcess;
class TestClock;
}  // namespace portal_test

namespace test_support {

class RealPortal {
 public:
  RealPortal();
  ~RealPortal();

  // Starts the server; false (with the reason in `errors()`) when it did not come up. After a
  // stop() it comes back on the same port, over the same database, as a restarted portal does.
  bool start();
  // Stops the server as its operator would (SIGTERM); its database stays.
  void stop();
  QString base() const;
  std::string errors() const;
  // The server's Unix time, in seconds.
  void set_time(double unix_seconds);
  void advance(double seconds);
  double time() const;

 private:
  std::filesystem::path dir_;
  std::unique_ptr<portal_test::TestClock> clock_;
  std::unique_ptr<portal_test::PortalProcess> process_;
  int port_ = 0;  // 0 until the first start
};

}  // namespace test_support
