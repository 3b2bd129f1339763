#include "pulse_server.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include "sound/server_probe.h"

namespace sound::testing {

namespace {

bool write_file(const QString& path, const QByteArray& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

}  // namespace

PulseServer::PulseServer() {
  const QString exe = QStandardPaths::findExecutable("pulseaudio");
  if (exe.isEmpty()) {
    why_not_ = "pulseaudio is not installed";
    return;
  }
  if (!dir_.isValid()) {
    why_not_ = "no temporary folder";
    return;
  }
  const QString root = dir_.path();
  const QString socket = root + "/native";
  // Anonymous access on a socket in our own folder: no cookie, nothing outside the folder.
  const QByteArray script =
      "load-module module-null-sink sink_name=tarvel_null\n"
      "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
      socket.toUtf8() +
      "\n"
      "set-default-sink tarvel_null\n";
  if (!write_file(root + "/server.pa", script) || !write_file(root + "/client.conf", "")) {
    why_not_ = "cannot write the server's configuration";
    return;
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", root);
  env.insert("XDG_RUNTIME_DIR", root);
  env.insert("XDG_CONFIG_HOME", root + "/config");
  env.insert("XDG_STATE_HOME", root + "/state");
  env.remove("DBUS_SESSION_BUS_ADDRESS");
  process_.setProcessEnvironment(env);
  process_.setProcessChannelMode(QProcess::MergedChannels);
  // The server must not outlive a test that crashes (it would never exit by itself, stopped or
  // not).
  process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
  // As root the server runs with a warning ("not intended to be run as root"), which is fine for
  // a private one like this.
  process_.start(exe, {"-n", "-F", root + "/server.pa", "--daemonize=no", "--system=false",
                       "--exit-idle-time=-1", "--use-pid-file=false", "--realtime=false",
                       "--high-priority=false", "--disallow-exit", "--log-target=stderr",
                       "--log-level=error"});
  if (!process_.waitForStarted(5000)) {
    why_not_ = "pulseaudio did not start: " + process_.errorString();
    return;
  }
  // This process's clients (Qt's and the voice's probe) find the server here; the cookie and the
  // client configuration stay in the folder too.
  qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
  qputenv("PULSE_CLIENTCONFIG", (root + "/client.conf").toUtf8());
  qputenv("PULSE_COOKIE", (root + "/cookie").toUtf8());
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 10'000) {
    if (process_.state() == QProcess::NotRunning) break;
    if (probe_server(200) == Server::alive) {
      running_ = true;
      return;
    }
    QThread::msleep(20);
  }
  process_.kill();
  process_.waitForFinished(2000);
  why_not_ = "pulseaudio would not run: " + QString::fromUtf8(process_.readAll()).trimmed();
}

PulseServer::~PulseServer() {
  if (process_.state() == QProcess::NotRunning) return;
  resume();
  process_.terminate();
  if (!process_.waitForFinished(3000)) {
    process_.kill();
    process_.waitForFinished(3000);
  }
}

void PulseServer::stop() {
  if (process_.processId() > 0) ::kill(pid_t(process_.processId()), SIGSTOP);
}

void PulseServer::resume() {
  if (process_.processId() > 0) ::kill(pid_t(process_.processId()), SIGCONT);
}

}  // namespace sound::testing
