/*
 * Synthesises a fading sine as 16-bit samples and reads single samples back.
 */
#include "sound/tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sound {

int tone_samples(double duration) {
  // The fraction is cut off: 0.05 s gives 1102.5, so 1102 samples. At least one keeps the division
  // by n valid.
  return std::max(1, static_cast<int>(SAMPLE_RATE * duration));
}

QByteArray tone_buffer(double freq, double duration, double volume) {
  const int n = tone_samples(duration);
  QByteArray out(2 * qsizetype(n), '\0');
  for (int i = 0; i < n; ++i) {
    const double envelope = 1.0 - double(i) / n;
    double value = std::sin(2.0 * std::numbers::pi * freq * i / SAMPLE_RATE) * envelope * volume;
    // Holds the scaled sample within ±32767, even for a volume above 1.
    value = std::clamp(value, -1.0, 1.0);
    const auto sample = static_cast<std::int16_t>(static_cast<int>(value * 32767.0));
    const auto bits = static_cast<std::uint16_t>(sample);
    out[2 * i] = char(bits & 0xFF);
    out[2 * i + 1] = char(bits >> 8);
  }
  return out;
}

int sample_at(const QByteArray& buffer, int i) {
  const auto lo = static_cast<unsigned char>(buffer.at(2 * i));
  const auto hi = static_cast<unsigned char>(buffer.at(2 * i + 1));
  // The signed cast restores the sign: bytes FF FF make 65535, which becomes -1.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

}  // namespace sound
