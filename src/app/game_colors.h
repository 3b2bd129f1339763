#pragma once
// The palette of a match: each colour's display name and fill, the computer characters' labels,
// and the ink (dark or light text) that reads on any background. Pure functions, no state.
#include <QColor>
#include <QString>
#include <array>
#include <optional>

#include "rules/sim.h"

namespace GameColors {

inline constexpr int COUNT = 5;

// Indexed by colour id; 0 is the human.
inline constexpr std::array<const char*, COUNT> NAMES = {"Малахит", "Киноварь", "Бирюза", "Ирис",
                                                         "Лазурь"};
inline constexpr std::array<QRgb, COUNT> COLORS = {0x5fbf7a, 0xe15b5b, 0x3cbea8, 0xa78bf0,
                                                   0x60a5fa};

inline constexpr QRgb INK_DARK = 0x1a140c;
inline constexpr QRgb INK_LIGHT = 0xf6f3ec;

// The colour of `id`, the id clamped to the palette (below 0 gives id 0, above 4 gives id 4).
QColor color(int id);
// The name of `id`, or "Игрок" for an id outside the palette (names do not clamp).
QString name_of(int id);
// Rec. 709 luma of the stored components, 0..1; opacity plays no part.
double luma(const QColor& c);
// Dark ink on backgrounds with luma above 0.64, light ink otherwise.
QColor ink(const QColor& background);
// The label of a computer seat's character (Vocabulary::CHARACTERS), or an empty string for a
// seat without one (the caller picks its own fallback).
QString difficulty_label(std::optional<Character> character);

}  // namespace GameColors
