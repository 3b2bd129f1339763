#pragma once
// The report, with the proof the game would attach, of a real match on a small easy map played by
// a scripted human: the body alone, for tests that only post it.
#include <QJsonObject>
#include <cstdint>
#include <optional>

#include "played_reports.h"

namespace portal_test {

// None for a draw, which the game never reports.
inline std::optional<QJsonObject> played_report(std::int64_t seed) {
  const std::optional<PlayedReport> played = played_report(small_map(seed, "easy"));
  if (!played) return std::nullopt;
  return played->body;
}

}  // namespace portal_test
