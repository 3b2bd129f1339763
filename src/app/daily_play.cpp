/*
 * Turns a day number and a list of 32-bit draws into a playable or watchable match, and turns
 * player actions and saved attempts into text and back. The map comes from the day alone, while
 * the dice come from a function over the supplied draws. Live play takes them from a shared queue
 * that can be fed later; watching reads a fixed list with a position of its own. Both ways of
 * rebuilding a match accept it only if the decisions use up the draws exactly, with none missing
 * and none left over.
 */
#include "app/daily_play.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>

#include "rules/daily.h"
#include "rules/proof.h"
#include "rules/vocabulary.h"

namespace daily {

namespace {

// A string_view need not end in a zero byte, so the length is passed along.
QString text_of(std::string_view s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// An attempt id as the portal makes them, so that it stands in a request's path as it is.
bool id_usable(const QString& id) {
  // 64 characters still pass, 65 do not. The ranges below are spelled out in ASCII because QChar's
  // own letter test would also admit letters of other alphabets.
  if (id.isEmpty() || id.size() > 64) return false;
  for (const QChar c : id) {
    const char16_t u = c.unicode();
    if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
          u == '-'))
      return false;
  }
  return true;
}

// A draw as the engine takes it, a real in [0, 1).
double real_of(std::uint32_t n) {
  // Divides by 2^32, so 2147483648 gives 0.5 and the largest value, 4294967295, stays just below
  // 1. A double holds every such quotient exactly, so nothing rounds up to 1.
  return double(n) / 4294967296.0;
}

// A draw asked for where none is left: the match goes on, and whoever holds the flag knows.
constexpr double STARVED = 0.5;

// The day's map and its rules, the dice from `rand`.
Match day_match(std::int64_t day, Generator rand, MatchRules rules = {}) {
  // The generator is put in after the state has been created, so making the map cannot use up any
  // of the supplied draws. The round limit is set last and overrides whatever the caller's rules
  // held.
  const MatchSetup setup = daily_setup(day);
  MatchState state = Sim::create(setup);
  state.setup = setup;
  state.rand = std::move(rand);
  rules.max_rounds = PROOF_MAX_ROUND;
  return Match(std::move(state), {}, rules);
}

}  // namespace

// The function shares ownership of the queue, so the caller can go on feeding it after the match
// is made. Copies of the function take from that same queue, and a draw used by one is gone for
// the others. `draws` must not be null.
Match make_match(std::int64_t day, std::shared_ptr<Draws> draws) {
  return day_match(day, Generator::from_function([draws] {
                     if (draws->waiting.empty()) {
                       // Stays set until someone clears it: draws fed later do not undo the fact
                       // that a made-up value has entered the match.
                       draws->starved = true;
                       return STARVED;
                     }
                     const std::uint32_t n = draws->waiting.front();
                     draws->waiting.pop_front();
                     return real_of(n);
                   }));
}

std::unique_ptr<ReplayCursor> watch_attempt(std::int64_t day, std::vector<RecordedAction> decisions,
                                            std::vector<std::uint32_t> draws) {
  // Shared by all copies of the generator, unlike the position, so that what any copy did can be
  // checked at the end.
  struct Taken {
    std::size_t furthest = 0;
    bool starved = false;
  };
  const auto all = std::make_shared<const std::vector<std::uint32_t>>(std::move(draws));
  const auto taken = std::make_shared<Taken>();
  // The place in the list is the function's own, copied with it.
  Generator rand = Generator::from_function([all, taken, at = std::size_t(0)]() mutable {
    if (at >= all->size()) {
      taken->starved = true;
      return STARVED;
    }
    const double drawn = real_of((*all)[at++]);
    // The position has already moved on, so this counts draws used: after the third of three it is
    // 3, equal to the list's size. The maximum keeps a copy that starts again from an earlier
    // position from lowering it.
    taken->furthest = std::max(taken->furthest, at);
    return drawn;
  });
  // Snapshots of a long attempt must not each copy the journal; the cursor keeps its own.
  MatchRules rules;
  rules.keep_journal = false;
  MatchRecord record{daily_setup(day), std::move(decisions), rules.revision};
  auto cursor =
      std::make_unique<ReplayCursor>(std::move(record), day_match(day, std::move(rand), rules));
  // Read right after construction, so it relies on the cursor having played the attempt through by
  // then. A fourth request on three draws sets `starved`; a play that needs just two leaves
  // `furthest` at 2. Either way there is no cursor.
  if (taken->starved || taken->furthest != all->size()) return nullptr;
  return cursor;
}

std::optional<Match> resume_match(std::int64_t day, const std::vector<RecordedAction>& decisions,
                                  const std::vector<std::uint32_t>& all_draws,
                                  std::shared_ptr<Draws> draws) {
  // Whatever an earlier use left behind would be counted as part of this attempt, so queue and
  // flag are reset first. When the function returns none, the queue stays as the failed run left
  // it.
  draws->waiting.clear();
  draws->starved = false;
  draws->feed(all_draws);
  Match match = make_match(day, draws);
  match.begin();
  {
    ReplayDriver driver(match);
    for (const RecordedAction& a : decisions) {
      // The match is first brought to the step at which the decision was made, then the decision
      // is applied; the list must therefore be in playing order.
      driver.run_to(a.step);
      if (!driver.apply(a)) return std::nullopt;
    }
    // Has to come before the check below, since play after the last decision can use draws too.
    driver.run_to(std::numeric_limits<int>::max());
  }
  if (draws->starved || !draws->waiting.empty()) return std::nullopt;
  return match;
}

// The order of the tests matters. Surrender comes before the others, so it counts while an offer
// is open or the computer is moving. An open offer then admits just its two answers, and only
// after that do the human's turn and the phase decide about the rest.
QString notation(const HumanAction& action, const Match& match) {
  using Kind = HumanAction::Kind;
  const Phase phase = match.phase();
  if (phase == Phase::over || phase == Phase::menu) return {};
  if (action.kind == Kind::surrender) return QStringLiteral("s");
  if (match.offer_open()) {
    if (action.kind == Kind::accept_stall) return QStringLiteral("y");
    if (action.kind == Kind::decline_stall) return QStringLiteral("n");
    return {};
  }
  // A tap or the end button while the computer moves is no decision: the speed-up is the
  // game's own, and a tap does nothing then.
  if (!match.human_on_turn() || (phase != Phase::play && phase != Phase::spend)) return {};
  switch (action.kind) {
    case Kind::tap:
      // Beside the map with nothing chosen, a tap changes nothing.
      if (action.cell < 0 && match.selection() < 0) return {};
      // Every negative cell is written as -1, so a tap at -5 with something selected gives "t-1".
      return QStringLiteral("t%1").arg(action.cell < 0 ? -1 : action.cell);
    case Kind::hold:
      return match.may_fill(action.cell) ? QStringLiteral("h%1").arg(action.cell) : QString();
    case Kind::undo:
      return phase == Phase::spend && !match.spent().empty() ? QStringLiteral("u") : QString();
    case Kind::auto_spend:
      return phase == Phase::spend ? QStringLiteral("a") : QString();
    case Kind::request_end:
      return QStringLiteral("e");
    case Kind::start:
    case Kind::accept_stall:
    case Kind::decline_stall:
    case Kind::surrender:
      break;
  }
  return {};
}

// Rounds down at each unit: 59 seconds is under a minute, 3599 gives 59 minutes, and 18779 gives 5
// hours 12 minutes.
QString duration_text(std::int64_t seconds) {
  if (seconds < 60) return QStringLiteral("меньше минуты");
  const std::int64_t minutes = seconds / 60;
  if (minutes < 60) return QStringLiteral("%1 мин").arg(minutes);
  return QStringLiteral("%1 ч %2 мин").arg(minutes / 60).arg(minutes % 60);
}

QString setup_text(std::int64_t day) {
  // Indexed by daily_weekday, which must give 0 for Monday up to 6 for Sunday.
  static const char* const days[] = {"Понедельник", "Вторник", "Среда",      "Четверг",
                                     "Пятница",     "Суббота", "Воскресенье"};
  const MatchSetup s = daily_setup(day);
  const int n = s.player_count;
  QStringList parts = {QString::fromUtf8(days[daily_weekday(day)]),
                       QStringLiteral("карта %1").arg(text_of(Vocabulary::key(s.size))),
                       QStringLiteral("%1 %2").arg(n).arg(n <= 4 ? "цвета" : "цветов"),
                       text_of(Vocabulary::word(s.level)).toLower() + QStringLiteral(" сложность")};
  if (s.fog) parts << QStringLiteral("туман войны");
  if (s.symmetry) parts << QStringLiteral("симметрия");
  if (s.first_turn > 0) parts << QStringLiteral("соперники ходят первыми");
  return parts.join(QStringLiteral(" · "));
}

// The day is written as a date, which parse_mark turns back into the day number.
QByteArray format_mark(const Mark& mark) {
  const QJsonObject o{{"attempt_id", mark.attempt_id},
                      {"date", QString::fromStdString(daily_date(mark.day))},
                      {"step", mark.step},
                      {"decisions", mark.decisions}};
  return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<Mark> parse_mark(QByteArrayView text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toByteArray(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  Mark mark;
  mark.attempt_id = o.value(QLatin1String("attempt_id")).toString();
  const QJsonValue date = o.value(QLatin1String("date"));
  const std::optional<std::int64_t> day =
      date.isString() ? daily_parse_date(date.toString().toStdString()) : std::nullopt;
  const QJsonValue step = o.value(QLatin1String("step"));
  const QJsonValue decisions = o.value(QLatin1String("decisions"));
  // A missing or non-string id reads as an empty string, which id_usable refuses. The step must be
  // a whole number from 0 to 1e9, which fits an int: for 3.5, toInt gives its default of 0, and
  // the comparison fails.
  if (!id_usable(mark.attempt_id) || !day || !step.isDouble() || step.toDouble() < 0 ||
      step.toDouble() > 1e9 || step.toDouble() != double(step.toInt()) || !decisions.isString() ||
      !decisions_readable(decisions.toString().toStdString()))
    return std::nullopt;
  mark.day = *day;
  mark.step = step.toInt();
  mark.decisions = decisions.toString();
  return mark;
}

}  // namespace daily
