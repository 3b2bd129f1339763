#include "ui/announcer.h"

#include <QAccessible>
#include <QRegularExpression>
#include <algorithm>

#include "app/game_colors.h"
#include "app/match_texts.h"

namespace speech {

namespace {

// The Russian form of a counted noun: one, a few, many.
QString form(int n, const char* one, const char* few, const char* many) {
  const int m10 = ((n % 10) + 10) % 10;
  const int m100 = ((n % 100) + 100) % 100;
  if (m10 == 1 && m100 != 11) return QString::fromUtf8(one);
  if (m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14)) return QString::fromUtf8(few);
  return QString::fromUtf8(many);
}

// "по 1 соседу", "по 2 соседям": the dative has one form for one and one for the rest.
QString neighbours_dative(int n) {
  const int m10 = n % 10, m100 = n % 100;
  return (m10 == 1 && m100 != 11) ? QStringLiteral("соседу") : QStringLiteral("соседям");
}

int count(const std::vector<char>& flags) {
  return int(std::count_if(flags.begin(), flags.end(), [](char x) { return x != 0; }));
}

}  // namespace

QString dice_word(int n) {
  return form(n, "кость", "кости", "костей");
}

QString cell_line(const board_paint::Scene& s, int id) {
  const MatchState* st = s.state;
  if (!st || id < 0 || id >= int(st->cells.size())) return {};
  const std::vector<char> seen = board_paint::visibility(s);
  if (!seen[std::size_t(id)]) return QStringLiteral("в тумане, чья и сколько костей — не видно");
  const Cell& c = st->cells[std::size_t(id)];
  const bool own = c.owner == s.holder;
  QString text = QStringLiteral("%1, %2 %3")
                     .arg(own ? QStringLiteral("ваша") : GameColors::name_of(c.owner))
                     .arg(c.dice)
                     .arg(dice_word(c.dice));
  if (id == s.selection) text += QStringLiteral(", выбрана");
  const bool holders_turn = st->turn == s.holder;
  if (s.phase == Phase::play && holders_turn) {
    if (own) {
      const int k = count(MatchView::targets_of(*st, Phase::play, id));
      if (c.dice < 2)
        text += QStringLiteral("; с одной костью ударить нельзя");
      else if (k == 0)
        text += QStringLiteral("; ударить некого");
      else
        text += QStringLiteral("; можно ударить по %1 %2").arg(k).arg(neighbours_dative(k));
    } else {
      const std::vector<char> tg = board_paint::targets(s);
      const int n = int(st->cells.size());
      if (tg[std::size_t(id)] && s.selection >= 0 && s.selection < n)
        text += QStringLiteral("; удар отсюда: %1 против %2")
                    .arg(st->cells[std::size_t(s.selection)].dice)
                    .arg(c.dice);
    }
  } else if (s.phase == Phase::spend && holders_turn && own) {
    if (board_paint::placeable(s, id))
      text += QStringLiteral("; можно положить очко");
    else if (c.dice >= Sim::MAX_DICE)
      text += QStringLiteral("; полна");
  }
  return text;
}

// ---- The news of a render.

QStringList News::hear(const MatchView& v, const QString& turn_label) {
  QStringList out;
  // The journal's new lines: those in front of what the last render had (newest first).
  const QStringList& now = v.log_lines;
  // The fewest lines in front that leave the rest as the start of the last render's journal.
  qsizetype fresh = 0;
  while (fresh < now.size() && now.mid(fresh) != journal_.mid(0, now.size() - fresh)) ++fresh;
  QStringList added;  // oldest first
  for (qsizetype i = fresh - 1; i >= 0; --i) added << now[i];
  journal_ = now;

  const int turn = v.state ? v.state->turn : -1;
  const bool fast_computer = v.phase == Phase::ai && v.speeding;
  // The lines of the gathered colour go into its summary; the rest (the human's own points,
  // spread as its turn ended) are said as they come.
  auto gather = [&](int colour) {
    const QString name = GameColors::name_of(colour) + QLatin1Char(' ');
    QStringList rest;
    for (const QString& line : added) (line.startsWith(name) ? gathered_ : rest) << line;
    added = rest;
  };
  // A gathered computer turn is told once it is over: its colour no longer on turn, or the
  // pace back to the usual one; its last lines (its points) come with the render that ends it.
  if (gathering_ >= 0 && (!fast_computer || turn != gathering_)) {
    gather(gathering_);
    out << summary(gathered_);
    gathered_.clear();
    gathering_ = -1;
  }
  if (fast_computer) {
    gathering_ = turn;
    gather(turn);
  }
  out << added;

  if (turn_label != turn_label_) {
    turn_label_ = turn_label;
    if (!turn_label.isEmpty()) out << turn_label;
  }
  QString stock;
  if (v.stock_shown)
    stock = QStringLiteral("%1: %2 %3")
                .arg(v.stock_free ? QStringLiteral("Свободно") : QStringLiteral("К раскладке"))
                .arg(v.stock)
                .arg(match_texts::points_word(v.stock));
  if (stock != stock_) {
    stock_ = stock;
    if (!stock.isEmpty()) out << stock;
  }
  out.removeAll(QString());
  return out;
}

QString News::summary(const QStringList& lines) {
  // The journal's own words tell each line's kind: "взял" a capture, "по" a strike that took
  // nothing, "+N" the points spread.
  static const QRegularExpression capture(QStringLiteral("^(\\S+) \\d+ взял \\d+"));
  static const QRegularExpression strike(QStringLiteral("^(\\S+) \\d+ по \\d+"));
  static const QRegularExpression spread(QStringLiteral("^(\\S+) \\+(\\d+)"));
  static const QRegularExpression hidden(QStringLiteral("^(\\S+) раскладывает очки"));
  QString who;
  int strikes = 0, captures = 0, gained = 0;
  bool spread_hidden = false, spread_seen = false;
  QStringList other;
  for (const QString& line : lines) {
    QRegularExpressionMatch m;
    if ((m = capture.match(line)).hasMatch()) {
      ++strikes;
      ++captures;
    } else if ((m = strike.match(line)).hasMatch()) {
      ++strikes;
    } else if ((m = spread.match(line)).hasMatch()) {
      gained += m.captured(2).toInt();
      spread_seen = true;
    } else if ((m = hidden.match(line)).hasMatch()) {
      spread_hidden = true;
    } else {
      other << line;
      continue;
    }
    if (who.isEmpty()) who = m.captured(1);
  }
  QStringList parts;
  if (strikes == 0)
    parts << QStringLiteral("без ударов");
  else
    parts << QStringLiteral("%1 %2, %3 %4")
                 .arg(strikes)
                 .arg(form(strikes, "удар", "удара", "ударов"))
                 .arg(captures)
                 .arg(form(captures, "захват", "захвата", "захватов"));
  if (spread_seen) parts << QStringLiteral("+%1").arg(gained);
  if (spread_hidden) parts << QStringLiteral("раскладывает очки");
  QString text = who.isEmpty()
                     ? parts.join(QStringLiteral(", "))
                     : QStringLiteral("%1: %2").arg(who, parts.join(QStringLiteral(", ")));
  if (!other.isEmpty()) text += QStringLiteral(". ") + other.join(QStringLiteral(". "));
  return text;
}

}  // namespace speech

namespace ui {

Announcer::Announcer(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("announcer"));
  setAccessibleName(QString::fromUtf8(NAME));
  setTextFormat(Qt::PlainText);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Shown, so that assistive technology reads it, but with no room and nothing drawn.
  setFixedSize(0, 0);
}

void Announcer::say(const QString& text) {
  if (text.isEmpty()) return;
  said_ << text;
  // The latest ones are what anyone asks for; a long match would keep every render's news.
  if (said_.size() > KEPT) said_.remove(0, said_.size() - KEPT);
  setText(text);
  if (accessibleDescription() == text) {
    // The same words again: the description stays, so the change is told by hand.
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
  } else {
    setAccessibleDescription(text);
  }
}

}  // namespace ui
