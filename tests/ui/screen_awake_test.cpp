// Keeping the screen awake over a real D-Bus: a private session bus daemon, with a stand-in
// screensaver service on it that records what it is asked. The waits below only wait for the
// bus's answers to arrive (bounded, never a fixed pause).
#include "ui/screen_awake.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QProcess>
#include <functional>

namespace {

class StandInScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
 public:
  int inhibits = 0;
  QString application;
  std::vector<uint> released;

 public slots:
  uint Inhibit(const QString& app, const QString&) {
    ++inhibits;
    application = app;
    return 40 + inhibits;
  }
  void UnInhibit(uint cookie) { released.push_back(cookie); }
};

// Processes events until `done` holds or the bus has been silent for too long.
bool until(const std::function<bool()>& done) {
  QDeadlineTimer deadline(10000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

class ScreenAwakeBus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    daemon = new QProcess;
    // The daemon dies with the test, also when the test itself dies.
    daemon->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    daemon->start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    if (!daemon->waitForStarted(10000) || !daemon->waitForReadyRead(10000)) return;
    const QByteArray address = daemon->readLine().trimmed();
    // Before anything asks for the session bus: the connection reads this once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    service = new StandInScreenSaver;
    registered =
        bus.registerService(ui::ScreenAwake::SERVICE) &&
        bus.registerObject(ui::ScreenAwake::PATH, service, QDBusConnection::ExportAllSlots);
  }
  static void TearDownTestSuite() {
    delete service;
    if (daemon) {
      daemon->kill();
      daemon->waitForFinished(10000);
    }
    delete daemon;
  }
  void SetUp() override {
    if (!registered) GTEST_SKIP() << "no dbus-daemon to run a private session bus";
    service->inhibits = 0;
    service->released.clear();
  }

  static inline QProcess* daemon = nullptr;
  static inline StandInScreenSaver* service = nullptr;
  static inline bool registered = false;
};

TEST_F(ScreenAwakeBus, InhibitsWhileOnAndGivesTheCookieBack) {
  ui::ScreenAwake awake;
  awake.set(true);
  ASSERT_TRUE(until([&] { return awake.cookie() != 0; }));
  EXPECT_EQ(service->inhibits, 1);
  EXPECT_EQ(service->application, "tarvel");
  const uint cookie = awake.cookie();
  awake.set(true);  // already on: asks nothing more
  awake.set(false);
  EXPECT_EQ(awake.cookie(), 0u);
  ASSERT_TRUE(until([&] { return !service->released.empty(); }));
  EXPECT_EQ(service->released, std::vector<uint>{cookie});
  EXPECT_EQ(service->inhibits, 1);
}

TEST_F(ScreenAwakeBus, SwitchedOffBeforeTheAnswerCameReleasesAtOnce) {
  ui::ScreenAwake awake;
  awake.set(true);
  awake.set(false);
  ASSERT_TRUE(until([&] { return !service->released.empty(); }));
  EXPECT_EQ(service->inhibits, 1);
  EXPECT_EQ(awake.cookie(), 0u);
  EXPECT_FALSE(awake.on());
}

TEST_F(ScreenAwakeBus, GoingAwayReleasesTheInhibition) {
  uint cookie = 0;
  {
    ui::ScreenAwake awake;
    awake.set(true);
    ASSERT_TRUE(until([&] { return awake.cookie() != 0; }));
    cookie = awake.cookie();
  }
  ASSERT_TRUE(until([&] { return !service->released.empty(); }));
  EXPECT_EQ(service->released, std::vector<uint>{cookie});
}

}  // namespace

#include "screen_awake_test.moc"
