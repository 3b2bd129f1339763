#pragma once
// The game's four sound cues, each one to three short tones on a single voice. Later tones of a
// cue wait on the scheduler and look at the mute flag only when they fall due, so switching the
// sound off silences a cue that is still under way.
#include <QObject>
#include <memory>
#include <set>

#include "clock/scheduler.h"
#include "sound/voice.h"

namespace sound {

class Sfx final : public QObject {
  Q_OBJECT
 public:
  // Plays on the platform's default audio output (silently nothing where there is none).
  explicit Sfx(clk::Scheduler& scheduler, QObject* parent = nullptr);
  // Plays on `voice` (tests record what would be heard).
  Sfx(clk::Scheduler& scheduler, std::unique_ptr<Voice> voice, QObject* parent = nullptr);
  ~Sfx() override;

  void set_muted(bool value) { muted_ = value; }
  bool muted() const { return muted_; }

  // A strike that does not capture, a point placed, points spread automatically.
  void attack();
  // A strike that captures.
  void win();
  // The human player lost the match.
  void lose();
  // The human player won the match.
  void victory();

 private:
  void _tone(double freq, double duration, double volume);
  void _tone_later(double freq, double duration, double volume, double delay);

  clk::Scheduler& scheduler_;
  std::unique_ptr<Voice> voice_;
  bool muted_ = false;
  std::set<clk::TimerId> pending_;
};

}  // namespace sound
