#pragma once
// A PulseAudio server of the test's own: a null sink (it mixes into nothing, at the pace of a
// real card) in a throw-away folder, which the test process then plays to. The test can stop the
// server dead (SIGSTOP) and let it go on (SIGCONT), the way a hung sound daemon behaves.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace sound::testing {

class PulseServer {
 public:
  // Starts the server and points this process's PulseAudio clients at it. Call before anything
  // in the process asks Qt for an audio device: Qt connects once and keeps that server.
  PulseServer();
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // False where no server could be started (no pulseaudio here, or it would not run); then
  // why_not() says what happened and the test should skip.
  bool running() const { return running_; }
  const QString& why_not() const { return why_not_; }

  void stop();    // SIGSTOP: the server takes connections but answers nothing
  void resume();  // SIGCONT

 private:
  QTemporaryDir dir_;
  QProcess process_;
  bool running_ = false;
  QString why_not_;
};

}  // namespace sound::testing
