#include "app/match_flow.h"

#include <QRandomGenerator>
#include <algorithm>

#include "app/game_colors.h"

namespace {

// The key of a traded pair, smaller cell id first, as the mute remembers it.
QString pair_key(int a, int b) {
  return QStringLiteral("%1:%2").arg(std::min(a, b)).arg(std::max(a, b));
}

}  // namespace

QString phase_name(Phase phase) {
  switch (phase) {
    case Phase::menu:
      return QStringLiteral("menu");
    case Phase::play:
      return QStringLiteral("play");
    case Phase::spend:
      return QStringLiteral("spend");
    case Phase::ai:
      return QStringLiteral("ai");
    case Phase::over:
      return QStringLiteral("over");
  }
  return QString();
}

MatchFlow::MatchFlow(clk::Scheduler& scheduler, FlowScreens& screens, FlowRecords records,
                     RandomSource fresh)
    : config(records.config),
      stats(records.stats),
      player(records.player),
      hall_entries(records.hall_entries),
      scheduler_(scheduler),
      screens_(screens),
      files_(records.files),
      fresh_(std::move(fresh)) {
  if (!fresh_) fresh_ = [] { return QRandomGenerator::system()->generate(); };
}

MatchFlow::~MatchFlow() = default;

// ---------------------------------------------------------------------------------------------
// The one way in.

void MatchFlow::act(const HumanAction& action) {
  HumanAction a = action;
  if (a.kind == HumanAction::Kind::start) a.seed = a.seed < 0 ? _fresh_seed() : a.seed & 0xffffffff;
  if (on_act) on_act(a);
  switch (a.kind) {
    case HumanAction::Kind::start:
      _start_game(a.seed);
      break;
    case HumanAction::Kind::tap:
      _on_tap(a.cell);
      break;
    case HumanAction::Kind::hold:
      _on_hold(a.cell);
      break;
    case HumanAction::Kind::undo:
      _undo();
      break;
    case HumanAction::Kind::auto_spend:
      _auto_spend();
      break;
    case HumanAction::Kind::request_end:
      _request_end();
      break;
    case HumanAction::Kind::accept_stall:
      _accept_stall();
      break;
    case HumanAction::Kind::decline_stall:
      _decline_stall();
      break;
    case HumanAction::Kind::surrender:
      _surrender();
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Main's part.

void MatchFlow::_enter_menu() {
  ++ai_token;
  phase = Phase::menu;
}

void MatchFlow::_close_modal() {
  if (phase == Phase::over) return;
  if (stall_open) {
    act(HumanAction::decline_stall());
    return;
  }
  screens_._hide_modal();
  _offer_stall();
}

bool MatchFlow::_match_act(const QString& act_name) {
  if (act_name == QLatin1String("again")) {
    act(HumanAction::start());
  } else if (act_name == QLatin1String("same")) {
    if (state) act(HumanAction::start(state->setup.seed));
  } else if (act_name == QLatin1String("stall-yes")) {
    act(HumanAction::accept_stall());
  } else if (act_name == QLatin1String("stall-no")) {
    act(HumanAction::decline_stall());
  } else if (act_name == QLatin1String("surrender")) {
    _close_modal();
    act(HumanAction::surrender());
  } else if (act_name == QLatin1String("menu")) {
    screens_._show_menu();
  } else {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The match lifecycle.

std::int64_t MatchFlow::_fresh_seed() const {
  const auto wall = static_cast<std::uint64_t>(scheduler_.unix_ms());
  return static_cast<std::int64_t>((wall ^ fresh_()) & 0xffffffffu);
}

void MatchFlow::_start_game(std::int64_t seed) {
  ++ai_token;
  screens_._clamp_config();
  if (seed < 0) seed = _fresh_seed();

  MatchSetup setup;
  setup.size = config.size.toStdString();
  setup.player_count = config.humans + config.bots;
  setup.humans = config.humans;
  setup.difficulty = config.difficulty.toStdString();
  setup.level = _level_key().toStdString();
  setup.fog = config.fog;
  setup.symmetry = config.symmetry && config.bots == 1;
  setup.seed = seed & 0xffffffff;
  state = Sim::create(setup);
  state->setup = setup;

  selection = -1;
  const MapSize* size = Sim::size_of(state->size);
  if (!size) size = Sim::size_of("M");
  log_lines = {QStringLiteral("Карта %1 · %2")
                   .arg(_base36(setup.seed),
                        QString::fromUtf8(size->name.data(), qsizetype(size->name.size())))};

  holder = 0;
  for (const Player& p : state->players) {
    if (p.human) {
      holder = p.id;
      break;
    }
  }
  if (human_on_turn()) holder = state->turn;

  skip_ai = false;
  flips.clear();
  stall_muted.clear();
  stall_open = false;
  stall_leader = -1;
  stall_tied = false;
  points = 0;
  spent.clear();
  // Whatever the last match ended in, the new one begins its first turn afresh.
  phase = Phase::play;

  screens_._show_game();
  screens_._keep_awake(true);
  _begin_turn();
  screens_._queue_refit();
}

void MatchFlow::_begin_turn() {
  if (!state || phase == Phase::over) return;
  selection = -1;
  skip_ai = false;
  points = 0;
  spent.clear();

  const Census census = Sim::census(*state);
  if (std::find(census.alive.begin(), census.alive.end(), state->turn) == census.alive.end()) {
    _conclude(census.alive.empty() ? -1 : census.alive.front());
    return;
  }
  if (human_on_turn()) {
    holder = state->turn;
    phase = Phase::play;
    cue_dismissed.clear();
    screens_._render_hud();
    _offer_stall();
  } else {
    phase = Phase::ai;
    screens_._render_hud();
    _offer_stall();
    _run_ai();
  }
}

void MatchFlow::_request_end() {
  if (phase == Phase::ai) {
    skip_ai = true;
    return;
  }
  if (!state || !human_on_turn()) return;
  screens_._dismiss_cue();
  if (phase == Phase::play) {
    points = Sim::spend_budget(*state);
    spent.clear();
    selection = -1;
    phase = Phase::spend;
    if (!_handoff_if_full()) screens_._render_hud();
  } else if (phase == Phase::spend) {
    _finish_turn();
  }
}

void MatchFlow::_finish_turn() {
  if (!state || phase == Phase::over) return;
  const int colour = state->turn;
  const int budget = Sim::spend_budget(*state);
  const int extra = budget - Sim::census(*state).counts[colour];

  int gained = 0;
  if (state->players[colour].human) {
    if (points > 0) {
      const std::vector<int> cells = Ai::scatter(*state, points);
      spent.insert(spent.end(), cells.begin(), cells.end());
      points = 0;
    }
    gained = int(spent.size());
  } else {
    gained = int(Ai::place_spoils(*state, budget).size());
  }

  if (gained > 0 || extra > 0) {
    const QString name = GameColors::name_of(colour);
    if (state->fog && colour != holder)
      _log(QStringLiteral("%1 раскладывает очки").arg(name));
    else if (extra > 0)
      _log(QStringLiteral("%1 +%2 · фора %3").arg(name).arg(gained).arg(extra));
    else
      _log(QStringLiteral("%1 +%2").arg(name).arg(gained));
  }
  points = 0;
  spent.clear();

  Sim::advance(*state);
  if (_over_check()) return;
  _begin_turn();
}

bool MatchFlow::_over_check() {
  if (!state) return false;
  const Census census = Sim::census(*state);
  const bool human_alive = std::any_of(census.alive.begin(), census.alive.end(),
                                       [&](int seat) { return state->players[seat].human; });
  if (!human_alive) {
    _conclude(-1);
    return true;
  }
  if (census.alive.size() <= 1) {
    _conclude(census.alive.empty() ? -1 : census.alive.front());
    return true;
  }
  return false;
}

void MatchFlow::_conclude(int winner_id, const QString& how) {
  if (!state || phase == Phase::over) return;
  phase = Phase::over;
  ++ai_token;
  selection = -1;

  const bool draw = how == QLatin1String("draw");
  const bool stall = how == QLatin1String("stall");
  const bool won = winner_id >= 0 && winner_id == holder;
  const Census census = Sim::census(*state);
  const int winner_cells =
      winner_id >= 0 && winner_id < int(census.counts.size()) ? census.counts[winner_id] : 0;

  QString headline;
  QString detail;
  if (draw) {
    headline = QStringLiteral("Ничья");
    detail =
        QStringLiteral("Две соседние клетки только переходили из рук в руки, очки на поле равны.");
  } else if (won) {
    headline = QStringLiteral("Победа");
    detail = stall ? QStringLiteral("Две клетки ходили из рук в руки. Больше очков у вас: %1.")
                         .arg(winner_cells)
                   : QStringLiteral("Все чужие клетки ваши.");
  } else {
    headline = QStringLiteral("Поражение");
    if (winner_id < 0)
      detail = QStringLiteral("Ваши клетки закончились.");
    else if (stall)
      detail = QStringLiteral("Две клетки ходили из рук в руки. Больше очков у %1: %2.")
                   .arg(GameColors::name_of(winner_id))
                   .arg(winner_cells);
    else
      detail = QStringLiteral("%1 удержал поле.").arg(GameColors::name_of(winner_id));
  }
  if (!draw) {
    screens_._play_cue(won ? Cue::victory : Cue::lose);
    _remember_hall(won);  // counts the match too, and writes both files
  } else {
    _save_store();
  }
  screens_._render_hud();
  if (!draw && !player.token.isEmpty()) screens_._report_rating(won);

  QStringList lines = {
      detail, QStringLiteral("Карта %1 · ход %2").arg(_base36(state->setup.seed)).arg(state->round),
      screens_._record_line()};
  if (const QString failed = files_.failure_line(); !failed.isEmpty()) lines << failed;
  _open_modal(headline, lines,
              {{QStringLiteral("Новая карта"), QStringLiteral("again")},
               {QStringLiteral("Та же карта"), QStringLiteral("same")},
               {QStringLiteral("В меню"), QStringLiteral("menu")}});
}

void MatchFlow::_surrender() {
  if (!state || phase == Phase::over || phase == Phase::menu) return;
  _conclude(-1);
}

QString MatchFlow::_base36(std::int64_t n) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  auto v = static_cast<std::uint32_t>(static_cast<std::uint64_t>(n) & 0xffffffffu);
  if (v == 0) return QStringLiteral("0");
  QString out;
  while (v > 0) {
    out.prepend(QLatin1Char(digits[v % 36]));
    v /= 36;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Turn actions.

bool MatchFlow::human_on_turn() const {
  return state && state->turn >= 0 && state->turn < int(state->players.size()) &&
         state->players[state->turn].human;
}

void MatchFlow::_on_tap(int cell_id) {
  if (!state || !human_on_turn() || (phase != Phase::play && phase != Phase::spend)) return;
  if (cell_id < -1 || cell_id >= int(state->cells.size())) return;
  const bool own = cell_id >= 0 && state->cells[cell_id].owner == state->turn;

  if (phase == Phase::spend) {
    if (own) _place_spoil(cell_id);
    if (!_handoff_if_full()) screens_._render_hud();
    return;
  }
  if (cell_id < 0) {
    selection = -1;
    screens_._render_hud();
    return;
  }
  if (!own && selection >= 0) {
    const Cell& from = state->cells[selection];
    const auto& near = state->adj[selection];
    if (from.owner == state->turn && from.dice >= 2 &&
        std::find(near.begin(), near.end(), cell_id) != near.end()) {
      _try_attack(selection, cell_id);
      return;
    }
  }
  selection = own ? cell_id : -1;
  screens_._render_hud();
}

bool MatchFlow::_place_spoil(int cell_id) {
  if (!state || phase != Phase::spend || points <= 0) return false;
  if (!Sim::place_point(*state, cell_id)) return false;
  --points;
  spent.push_back(cell_id);
  screens_._play_cue(Cue::attack);
  return true;
}

void MatchFlow::_on_hold(int cell_id) {
  if (_fill_to_max(cell_id) == 0) return;
  if (!_handoff_if_full()) screens_._render_hud();
}

int MatchFlow::_fill_to_max(int cell_id) {
  if (!state || !human_on_turn() || phase != Phase::spend || points <= 0) return 0;
  if (cell_id < 0 || cell_id >= int(state->cells.size())) return 0;
  const Cell& cell = state->cells[cell_id];
  if (cell.owner != state->turn) return 0;
  const int need = Sim::MAX_DICE - cell.dice;
  if (need <= 0) return 0;
  const int placed = Sim::place_points(*state, cell_id, std::min(points, need));
  points -= placed;
  spent.insert(spent.end(), std::size_t(placed), cell_id);
  if (placed > 0) screens_._play_cue(Cue::attack);
  return placed;
}

void MatchFlow::_undo() {
  screens_._dismiss_cue();
  if (!state || phase != Phase::spend || spent.empty()) return;
  if (!Sim::take_point(*state, spent.back())) return;
  spent.pop_back();
  ++points;
  screens_._render_hud();
}

void MatchFlow::_auto_spend() {
  screens_._dismiss_cue();
  if (!state || !human_on_turn() || phase != Phase::spend || points <= 0) return;
  const std::vector<int> cells = Ai::scatter(*state, points);
  if (cells.empty()) {
    screens_._render_hud();
    return;
  }
  points -= int(cells.size());
  spent.insert(spent.end(), cells.begin(), cells.end());
  screens_._play_cue(Cue::attack);
  if (!_handoff_if_full()) screens_._render_hud();
}

bool MatchFlow::_has_room() const {
  if (!state) return false;
  return std::any_of(state->cells.begin(), state->cells.end(), [&](const Cell& c) {
    return c.owner == state->turn && c.dice < Sim::MAX_DICE;
  });
}

bool MatchFlow::_handoff_if_full() {
  if (phase != Phase::spend || _has_room()) return false;
  _finish_turn();
  return true;
}

void MatchFlow::_try_attack(int from_id, int to_id) {
  const bool visible = _battle_visible(from_id, to_id);
  const std::optional<AttackResult> result = Sim::attack(*state, from_id, to_id);
  if (!result) return;
  screens_._play_cue(result->win ? Cue::win : Cue::attack);
  screens_._vibrate(result->win ? VIBRATE_CAPTURE_MS : VIBRATE_STRIKE_MS);
  if (visible) {
    _log(_battle_line(*result));
    _show_banner(*result);
  }
  _keep_focus(*result);
  if (_over_check()) return;
  _note_flip(*result);
  screens_._render_hud();
}

void MatchFlow::_keep_focus(const AttackResult& result) {
  if (!_strike_on_map(result)) return;
  const Cell& target = state->cells[result.to_id];
  selection = target.owner == result.attacker && target.dice >= 2 ? result.to_id : result.from_id;
}

bool MatchFlow::_strike_on_map(const AttackResult& result) const {
  const int n = state ? int(state->cells.size()) : 0;
  return result.from_id >= 0 && result.from_id < n && result.to_id >= 0 && result.to_id < n;
}

bool MatchFlow::_battle_visible(int from_id, int to_id) const {
  if (!state || !state->fog) return true;
  const int n = int(state->cells.size());
  const bool from_seen = from_id >= 0 && from_id < n && Sim::known(*state, from_id, holder);
  const bool to_seen = to_id >= 0 && to_id < n && Sim::known(*state, to_id, holder);
  return from_seen || to_seen;
}

QString MatchFlow::_battle_line(const AttackResult& result) const {
  const QString name = GameColors::name_of(result.attacker);
  if (result.mode == "overrun")
    return QStringLiteral("%1 %2 взял %3: осталось %4")
        .arg(name)
        .arg(result.from_before)
        .arg(result.to_before)
        .arg(result.remaining);
  if (result.mode == "tie")
    return QStringLiteral("%1 %2 по %3: оба по 1")
        .arg(name)
        .arg(result.from_before)
        .arg(result.to_before);
  return QStringLiteral("%1 %2 по %3: осталось %4")
      .arg(name)
      .arg(result.from_before)
      .arg(result.to_before)
      .arg(result.remaining);
}

QStringList MatchFlow::_banner_text(const AttackResult& result) const {
  auto part = [](int before, int now) {
    return before == now ? QString::number(before) : QStringLiteral("%1→%2").arg(before).arg(now);
  };
  if (!_strike_on_map(result)) return {QString(), QString()};
  const QString from = part(result.from_before, state->cells[result.from_id].dice);
  const QString to = part(result.to_before, state->cells[result.to_id].dice);
  QString detail;
  if (result.mode == "tie")
    detail = QStringLiteral("Равные · оба по 1");
  else if (result.mode == "chip")
    detail = QStringLiteral("Ослаблена · осталось %1").arg(result.remaining);
  else
    detail = QStringLiteral("Захват · остаток %1").arg(result.remaining);
  return {QStringLiteral("%1 против %2").arg(from, to), detail};
}

void MatchFlow::_show_banner(const AttackResult& result) {
  if (!_strike_on_map(result)) return;
  const int token = ++_banner_token;
  const QStringList text = _banner_text(result);
  screens_._banner_show(text[0], text[1]);
  std::weak_ptr<int> life = life_;
  scheduler_.after(BANNER_SECONDS, [this, life, token] {
    if (!life.expired()) _hide_banner(token);
  });
}

void MatchFlow::_hide_banner(int token) {
  if (token == _banner_token) screens_._banner_hide();
}

void MatchFlow::_log(const QString& line) {
  log_lines.prepend(line);
  while (log_lines.size() > LOG_LIMIT) log_lines.removeLast();
}

void MatchFlow::_open_modal(const QString& title, const QStringList& lines,
                            const std::vector<ModalButton>& buttons) {
  stall_open = false;
  screens_._open_modal(title, lines, buttons);
}

QString MatchFlow::_level_key() const {
  return records::level_key(config.level);
}

void MatchFlow::_remember_hall(bool won) {
  files_.record_match(config, stats, player, hall_entries, won, scheduler_.unix_time());
}

void MatchFlow::_save_store() {
  files_.save({config, stats, player}, hall_entries);
}

// ---------------------------------------------------------------------------------------------
// The computer turn runner.

void MatchFlow::_run_ai() {
  const int token = ++ai_token;
  _ai_loop(token, state ? state->turn : -1);
}

bool MatchFlow::_ai_current(int token, int colour) const {
  return token == ai_token && phase == Phase::ai && state && state->turn == colour;
}

void MatchFlow::_ai_loop(int token, int colour) {
  std::weak_ptr<int> life = life_;
  while (_ai_current(token, colour)) {
    if (screens_._modal_shown()) {
      scheduler_.after(AI_DIALOG_CHECK_SECONDS, [this, life, token, colour] {
        if (!life.expired()) _ai_loop(token, colour);
      });
      return;
    }
    const AiAction action = Ai::choose(*state);
    if (action.type != "attack") {
      _finish_turn();
      return;
    }
    selection = action.from;
    const bool visible = _battle_visible(action.from, action.to);
    const std::optional<AttackResult> result = Sim::attack(*state, action.from, action.to);
    if (!result) {
      _finish_turn();
      return;
    }
    _keep_focus(*result);
    if (visible) {
      _log(_battle_line(*result));
      if (!skip_ai) {
        _show_banner(*result);
        screens_._play_cue(result->win ? Cue::win : Cue::attack);
      }
    }
    screens_._render_hud();
    if (_over_check()) return;
    _note_flip(*result);
    if (screens_._modal_shown()) continue;
    if (!skip_ai) {
      _ai_pause(token, colour, AI_PAUSE_SECONDS);
      return;
    }
  }
}

void MatchFlow::_ai_pause(int token, int colour, double left) {
  std::weak_ptr<int> life = life_;
  scheduler_.next_frame([this, life, token, colour, left](double dt) {
    if (life.expired() || token != ai_token) return;
    const double rest = left - dt;
    if (!skip_ai && rest > 1e-9)
      _ai_pause(token, colour, rest);
    else
      _ai_loop(token, colour);
  });
}

// ---------------------------------------------------------------------------------------------
// The stall offer.

void MatchFlow::_note_flip(const AttackResult& result) {
  if (phase == Phase::over || !result.win) return;
  flips.push_back({result.to_id, result.attacker});
  if (flips.size() > std::size_t(FLIP_LIMIT)) flips.erase(flips.begin(), flips.end() - FLIP_LIMIT);
  if (!stall_muted.isEmpty()) {
    const QStringList pair = stall_muted.split(QLatin1Char(':'));
    if (!pair.contains(QString::number(result.to_id))) stall_muted.clear();
  }
  _offer_stall();
}

void MatchFlow::_offer_stall() {
  if (stall_open || !state || phase == Phase::over || phase == Phase::menu ||
      screens_._modal_shown())
    return;
  const std::optional<TradePair> pair = Sim::repeated_trade(flips, state->adj);
  if (!pair) return;
  if (pair_key(pair->a, pair->b) == stall_muted) return;
  if (Sim::attacks_elsewhere(*state, pair->a, pair->b)) return;
  const Census census = Sim::census(*state);
  if (census.alive.empty()) return;

  int leader = census.alive.front();
  bool tied = false;
  for (int seat : census.alive) {
    if (census.counts[seat] > census.counts[leader]) {
      leader = seat;
      tied = false;
    } else if (seat != leader && census.counts[seat] == census.counts[leader]) {
      tied = true;
    }
  }
  stall_leader = leader;
  stall_tied = tied;

  QStringList scores;
  for (int seat : census.alive)
    scores << QStringLiteral("%1 — %2").arg(GameColors::name_of(seat)).arg(census.counts[seat]);
  const int lead = census.counts[leader];
  const QString verdict = tied ? QStringLiteral("Очки равны. Можно закончить партию вничью.")
                               : QStringLiteral("Можно закончить: победит %1, %2 %3.")
                                     .arg(GameColors::name_of(leader))
                                     .arg(lead)
                                     .arg(_points_word(lead));
  _open_modal(
      QStringLiteral("Поле остановилось"),
      {QStringLiteral("Две соседние клетки только переходят из рук в руки, других захватов нет."),
       verdict, scores.join(QStringLiteral(", "))},
      {{QStringLiteral("Закончить"), QStringLiteral("stall-yes")},
       {QStringLiteral("Играть дальше"), QStringLiteral("stall-no")}});
  stall_open = true;
}

void MatchFlow::_accept_stall() {
  // Only the offer's own button accepts; a stray accept must not end a match on a stale verdict.
  if (!stall_open) return;
  stall_open = false;
  if (stall_tied)
    _conclude(-1, QStringLiteral("draw"));
  else
    _conclude(stall_leader, QStringLiteral("stall"));
}

void MatchFlow::_decline_stall() {
  if (!stall_open) return;
  if (state) {
    if (const std::optional<TradePair> pair = Sim::repeated_trade(flips, state->adj))
      stall_muted = pair_key(pair->a, pair->b);
  }
  stall_open = false;
  screens_._hide_modal();
}

QString MatchFlow::_points_word(int n) {
  const int m10 = ((n % 10) + 10) % 10;
  const int m100 = ((n % 100) + 100) % 100;
  if (m10 == 1 && m100 != 11) return QStringLiteral("очко");
  if (m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14)) return QStringLiteral("очка");
  return QStringLiteral("очков");
}
