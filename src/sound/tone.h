#pragma once
// The game's sounds are computed, not loaded: a sine tone whose volume falls in a straight line
// to silence, as 16-bit mono samples at 22050 per second.
#include <QByteArray>

namespace sound {

inline constexpr int SAMPLE_RATE = 22050;

// Samples in a tone of `duration` seconds: never fewer than one.
int tone_samples(double duration);

// The tone's samples, two bytes each, low byte first. Pure: the same arguments give the same
// bytes.
QByteArray tone_buffer(double freq, double duration, double volume);

// Sample `i` of a buffer (two's complement, little-endian).
int sample_at(const QByteArray& buffer, int i);

}  // namespace sound
