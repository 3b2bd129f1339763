/*
 * Turns match events and outcomes into finished Russian strings, holding no state of its own.
 * Numbers come from the arguments as they were recorded, except in banner_text(), which sets the
 * strike's earlier dice against what the cells hold at the moment of the call. Colour names come
 * from GameColors, and map_code() and points_word() serve the longer texts here.
 */
#include "app/match_texts.h"

#include "app/game_colors.h"

namespace match_texts {

QString map_code(std::int64_t seed) {
  // Going through unsigned keeps a minus sign out of the code: seed -1 becomes 4294967295, written
  // 1z141z3. Seeds that differ only above the low 32 bits share a code.
  return QString::number(std::uint32_t(std::uint64_t(seed) & 0xffffffffu), 36);
}

QString points_word(int n) {
  // In C++ the result of % takes the dividend's sign, so adding the modulus and reducing again
  // brings negatives into 0 to 9 and 0 to 99. The last two digits then single out the teens: 21
  // takes the first form and 22 the second, but 11 and 112 take the third.
  const int m10 = ((n % 10) + 10) % 10;
  const int m100 = ((n % 100) + 100) % 100;
  if (m10 == 1 && m100 != 11) return QStringLiteral("очко");
  if (m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14)) return QStringLiteral("очка");
  return QStringLiteral("очков");
}

QString journal_line(const JournalEvent& e) {
  switch (e.kind) {
    case JournalEvent::Kind::map: {
      const MapSize* size = Sim::size_of(e.size);
      if (!size) size = Sim::size_of(Size::M);
      return QStringLiteral("Карта %1 · %2")
          .arg(map_code(e.seed),
               QString::fromUtf8(size->name.data(), qsizetype(size->name.size())));
    }
    case JournalEvent::Kind::spread: {
      const QString name = GameColors::name_of(e.colour);
      // Tested before the extra, so that a hidden spread gives away neither number.
      if (e.hidden) return QStringLiteral("%1 раскладывает очки").arg(name);
      if (e.extra > 0)
        return QStringLiteral("%1 +%2 · фора %3").arg(name).arg(e.gained).arg(e.extra);
      return QStringLiteral("%1 +%2").arg(name).arg(e.gained);
    }
    case JournalEvent::Kind::strike: {
      const AttackResult& r = e.strike;
      const QString name = GameColors::name_of(r.attacker);
      if (r.mode == StrikeMode::overrun)
        return QStringLiteral("%1 %2 взял %3: осталось %4")
            .arg(name)
            .arg(r.from_before)
            .arg(r.to_before)
            .arg(r.remaining);
      if (r.mode == StrikeMode::tie)
        return QStringLiteral("%1 %2 по %3: оба по 1")
            .arg(name)
            .arg(r.from_before)
            .arg(r.to_before);
      return QStringLiteral("%1 %2 по %3: осталось %4")
          .arg(name)
          .arg(r.from_before)
          .arg(r.to_before)
          .arg(r.remaining);
    }
  }
  return QString();
}

QStringList banner_text(const MatchState& state, const AttackResult& result) {
  auto part = [](int before, int now) {
    return before == now ? QString::number(before) : QStringLiteral("%1→%2").arg(before).arg(now);
  };
  const int n = int(state.cells.size());
  if (result.from_id < 0 || result.from_id >= n || result.to_id < 0 || result.to_id >= n)
    return {QString(), QString()};
  // The cells are read as they are now, so the banner must be worded before they change again. A
  // tie of 4 against 4 that left one die on each reads 4→1 on both sides.
  const QString from = part(result.from_before, state.cells[result.from_id].dice);
  const QString to = part(result.to_before, state.cells[result.to_id].dice);
  QString detail;
  if (result.mode == StrikeMode::tie)
    detail = QStringLiteral("Равные · оба по 1");
  else if (result.mode == StrikeMode::chip)
    detail = QStringLiteral("Ослаблена · осталось %1").arg(result.remaining);
  else
    detail = QStringLiteral("Захват · остаток %1").arg(result.remaining);
  return {QStringLiteral("%1 против %2").arg(from, to), detail};
}

// The order of the tests decides: a draw ignores won and winner, and a win ignores winner. Only
// the stall texts use winner_cells, while full also picks the draw's wording.
ResultText result_text(Ending ending, bool won, int winner, int winner_cells, bool full) {
  // The full board's stall says so in place of the traded pair.
  const QString cause = full ? QStringLiteral("Все клетки заполнены, никто не нападал.")
                             : QStringLiteral("Две клетки ходили из рук в руки.");
  if (ending == Ending::draw)
    return {QStringLiteral("Ничья"),
            full ? QStringLiteral("Все клетки заполнены, никто не нападал, очки на поле равны.")
                 : QStringLiteral("Две соседние клетки только переходили из рук в руки, очки на "
                                  "поле равны.")};
  const bool stall = ending == Ending::stall;
  if (won)
    return {QStringLiteral("Победа"),
            stall ? QStringLiteral("%1 Больше очков у вас: %2.").arg(cause).arg(winner_cells)
                  : QStringLiteral("Все чужие клетки ваши.")};
  QString detail;
  // A seat of -1 has no colour to name, so this comes before the branches that look one up, even
  // for a stall.
  if (winner < 0)
    detail = QStringLiteral("Ваши клетки закончились.");
  else if (stall)
    detail = QStringLiteral("%1 Больше очков у %2: %3.")
                 .arg(cause, GameColors::name_of(winner))
                 .arg(winner_cells);
  else
    detail = QStringLiteral("%1 удержал поле.").arg(GameColors::name_of(winner));
  return {QStringLiteral("Поражение"), detail};
}

QString result_place(std::int64_t seed, int round) {
  return QStringLiteral("Карта %1 · ход %2").arg(map_code(seed)).arg(round);
}

// On a tie the verdict names no leader. The scores follow the order of alive and leave out other
// seats: counts of 5, 3, 7 with alive 0, 2 list 5 and 7.
OfferText offer_text(bool full, int leader, bool tied, const std::vector<int>& counts,
                     const std::vector<int>& alive) {
  auto count_of = [&](int seat) {
    // A seat outside counts, such as a leader of -1, gives 0 instead of a read past the ends.
    return seat >= 0 && seat < int(counts.size()) ? counts[seat] : 0;
  };
  QStringList scores;
  for (int seat : alive)
    scores << QStringLiteral("%1 — %2").arg(GameColors::name_of(seat)).arg(count_of(seat));
  const int lead = count_of(leader);
  const QString verdict = tied ? QStringLiteral("Очки равны. Можно закончить партию вничью.")
                               : QStringLiteral("Можно закончить: победит %1, %2 %3.")
                                     .arg(GameColors::name_of(leader))
                                     .arg(lead)
                                     .arg(points_word(lead));
  return {QStringLiteral("Поле остановилось"),
          {full ? QStringLiteral("Все клетки заполнены, и никто не нападает.")
                : QStringLiteral("Две соседние клетки только переходят из рук в руки, других "
                                 "захватов нет."),
           verdict, scores.join(QStringLiteral(", "))}};
}

}  // namespace match_texts
