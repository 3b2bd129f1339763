/*
 * Plays a cue's first tone at once and leaves later ones to the scheduler, keeping their ids so
 * that destruction can cancel them.
 */
#include "sound/sfx.h"

#include "sound/tone.h"

namespace sound {

Sfx::Sfx(clk::Scheduler& scheduler, QObject* parent)
    : Sfx(scheduler, std::make_unique<AudioVoice>(), parent) {}

Sfx::Sfx(clk::Scheduler& scheduler, std::unique_ptr<Voice> voice, QObject* parent)
    : QObject(parent), scheduler_(scheduler), voice_(std::move(voice)) {}

Sfx::~Sfx() {
  // The waiting callbacks hold a bare `this`, so none may fire once the object is gone.
  for (const clk::TimerId id : pending_) scheduler_.cancel(id);
}

void Sfx::attack() {
  _tone(220, 0.05, 0.15);
}

void Sfx::win() {
  _tone(523, 0.08, 0.18);
  // Due at 0.07 s, it cuts the last 0.01 s of the 0.08 s tone before it.
  _tone_later(659, 0.1, 0.18, 0.07);
}

void Sfx::lose() {
  _tone(146, 0.14, 0.18);
}

void Sfx::victory() {
  _tone(523, 0.16, 0.2);
  _tone_later(659, 0.16, 0.2, 0.11);
  _tone_later(784, 0.16, 0.2, 0.22);
}

void Sfx::_tone(double freq, double duration, double volume) {
  if (muted_ || !voice_) return;
  voice_->play(tone_buffer(freq, duration, volume));
}

void Sfx::_tone_later(double freq, double duration, double volume, double delay) {
  // The id is only known once after() returns; the shared slot lets the call forget itself.
  auto id = std::make_shared<clk::TimerId>(0);
  *id = scheduler_.after(delay, [this, id, freq, duration, volume] {
    pending_.erase(*id);
    _tone(freq, duration, volume);
  });
  pending_.insert(*id);
}

}  // namespace sound
