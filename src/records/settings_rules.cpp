/*
 * Forces a Config into the allowed ranges and words the per-level results as one line of text.
 */
#include "records/settings_rules.h"

#include <QStringList>
#include <algorithm>

#include "rules/vocabulary.h"

namespace records {

void clamp_config(Config& config) {
  config.humans = 1;
  config.pass = false;
  config.bots = std::clamp(config.bots, 1, 4);
  // Asked after the clamp, so symmetry_allowed sees only 1 to 4 bots.
  if (!symmetry_allowed(config.bots)) config.symmetry = false;
}

QString record_line(const Stats& s) {
  // Wide enough for six counters at the largest int (a hand-edited file may hold such values).
  const qint64 total = qint64(s.easy_wins) + s.easy_losses + s.medium_wins + s.medium_losses +
                       s.hard_wins + s.hard_losses;
  // Only the level counters decide this; `wins` and `losses` are not consulted.
  if (total == 0) return QStringLiteral("Партий пока не было");
  // Both arrays must follow the order of Vocabulary::LEVELS, which indexes them: 3 wins and 1 loss
  // read "3/1" after the level's word.
  const int wins[] = {s.easy_wins, s.medium_wins, s.hard_wins};
  const int losses[] = {s.easy_losses, s.medium_losses, s.hard_losses};
  QStringList parts;
  for (std::size_t i = 0; i < Vocabulary::LEVELS.size(); ++i) {
    const std::string_view word = Vocabulary::LEVELS[i].word;
    parts << QStringLiteral("%1 %2/%3")
                 .arg(QString::fromUtf8(word.data(), qsizetype(word.size())))
                 .arg(wins[i])
                 .arg(losses[i]);
  }
  return parts.join(QStringLiteral(" · "));
}

}  // namespace records
