#include "app/game_colors.h"

#include <algorithm>

#include "rules/vocabulary.h"

namespace GameColors {

QColor color(int id) {
  return QColor::fromRgb(COLORS[std::clamp(id, 0, COUNT - 1)]);
}

QString name_of(int id) {
  if (id < 0 || id >= COUNT) return QStringLiteral("Игрок");
  return QString::fromUtf8(NAMES[id]);
}

double luma(const QColor& c) {
  // The stored 8-bit components as fractions, no gamma conversion: the threshold below was
  // tuned on these numbers.
  const QRgb rgb = c.rgb();
  return 0.2126 * qRed(rgb) / 255.0 + 0.7152 * qGreen(rgb) / 255.0 + 0.0722 * qBlue(rgb) / 255.0;
}

QColor ink(const QColor& background) {
  return QColor::fromRgb(luma(background) > 0.64 ? INK_DARK : INK_LIGHT);
}

QString difficulty_label(std::optional<Character> character) {
  const std::string_view word = character ? Vocabulary::word(*character) : std::string_view();
  return QString::fromUtf8(word.data(), qsizetype(word.size()));
}

}  // namespace GameColors
