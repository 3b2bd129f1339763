#include "app/match_flow.h"

#include <QRandomGenerator>
#include <algorithm>

#include "app/game_colors.h"
#include "app/match_texts.h"
#include "records/settings_rules.h"
#include "rules/vocabulary.h"

namespace {

// The key of a traded pair, smaller cell id first, as the mute remembers it.
QString pair_key(const TradePair& pair) {
  return QStringLiteral("%1:%2").arg(std::min(pair.a, pair.b)).arg(std::max(pair.a, pair.b));
}

bool strike_on_map(const MatchState& state, const AttackResult& result) {
  const int n = int(state.cells.size());
  return result.from_id >= 0 && result.from_id < n && result.to_id >= 0 && result.to_id < n;
}

}  // namespace

// The engine's news, passed on to the flow that shows it.
class MatchFlow::Listener final : public MatchListener {
 public:
  explicit Listener(MatchFlow& flow) : flow_(flow) {}

  void placed(int) override { flow_.screens_.play_cue(Cue::attack); }
  void struck(const AttackResult& result, bool seen, bool by_human) override {
    flow_._on_struck(result, seen, by_human);
  }
  void journal(const JournalEvent& event) override { flow_._log(match_texts::journal_line(event)); }
  void changed() override { flow_.screens_.render_hud(); }
  void turn_begun(bool human) override { flow_._on_turn_begun(human); }
  void computer_to_move() override { flow_._run_ai(); }
  void offer_opened(const StallWatch::Offer& offer) override { flow_._on_offer(offer); }
  void offer_declined() override { flow_._on_declined(); }
  void concluded(const MatchResult& result) override {
    match_texts::Ending ending = match_texts::Ending::taken;
    if (result.how == MatchResult::How::stall)
      ending = result.tied ? match_texts::Ending::draw : match_texts::Ending::stall;
    flow_._conclude(result.winner, ending, result.full);
  }
  bool offers_held() const override { return flow_.dialog_shown_; }

 private:
  MatchFlow& flow_;
};

MatchFlow::MatchFlow(clk::Scheduler& scheduler, FlowScreens& screens, FlowRecords records,
                     RandomSource fresh)
    : config_(records.config),
      scheduler_(scheduler),
      screens_(screens),
      files_(records.files),
      fresh_(std::move(fresh)),
      listener_(std::make_unique<Listener>(*this)),
      end_(scheduler, records),
      saves_(scheduler, records.files) {
  if (!fresh_) fresh_ = [] { return QRandomGenerator::system()->generate(); };
}

MatchFlow::~MatchFlow() = default;

// ---------------------------------------------------------------------------------------------
// The one way in.

void MatchFlow::act(const HumanAction& action) {
  const int steps_before = match_ ? match_->steps() : -1;
  HumanAction a = action;
  if (a.kind == HumanAction::Kind::start) a.seed = a.seed < 0 ? _fresh_seed() : a.seed & 0xffffffff;
  if (gate && !gate(a)) return;
  if (on_act) on_act(a);
  // A decision after the player left the match belongs to no match.
  if (a.kind != HumanAction::Kind::start) _note(RecordedAction::Kind::act, a);
  switch (a.kind) {
    case HumanAction::Kind::start:
      _start_game(a.seed);
      break;
    case HumanAction::Kind::request_end:
      _request_end();
      break;
    case HumanAction::Kind::undo:
      _undo();
      break;
    case HumanAction::Kind::auto_spend:
      _auto_spend();
      break;
    default:
      if (match_) match_->act(a);
      break;
  }
  // A decision that handed the turn to the computer was anchored where that turn began.
  if (a.kind != HumanAction::Kind::start && match_ && match_->steps() == steps_before) _mark();
}

// ---------------------------------------------------------------------------------------------
// What the screens read.

std::optional<MatchEndReport> MatchFlow::report(bool won) const {
  if (!match_) return std::nullopt;
  return MatchEnd::report(record_, match_->state(), won);
}

MatchView MatchFlow::view() const {
  MatchView v;
  v.log_lines = log_lines_;
  v.human_turns = human_turns_;
  v.speeding = skip_ai_;
  if (followed_) {
    v.struck_from = followed_->from_id;
    v.struck_to = followed_->to_id;
    v.striker = followed_->attacker;
  }
  v.dialog_shown = dialog_shown_;
  v.symmetric_allowed = symmetry_allowed(config_.bots);
  if (!match_) return v;
  const Match& m = *match_;
  const MatchState& st = m.state();
  v.state = &st;
  v.phase = m.phase();
  v.selection = m.selection();
  v.holder = m.holder();
  v.human_on_turn = m.human_on_turn();
  v.points = m.points();
  v.spent = m.spent();
  const bool playing = v.phase == Phase::play || v.phase == Phase::spend;
  v.stock_shown = v.human_on_turn && playing;
  v.stock_free = v.phase == Phase::spend;
  if (v.phase == Phase::spend)
    v.stock = v.points;
  else if (v.phase == Phase::play)
    v.stock = Sim::spend_budget(st);
  v.auto_shown = v.phase == Phase::spend && v.points > 0 && m.has_room();
  v.undo_shown = v.phase == Phase::spend && !v.spent.empty();
  v.no_strikes =
      v.human_on_turn && v.phase == Phase::play && Sim::list_attacks(st, st.turn).empty();
  v.opening_bonus = Turn::opening_bonus(st, m.tally());
  v.stall_open = m.offer_open();
  if (m.offer()) {
    v.stall_leader = m.offer()->leader.seat;
    v.stall_tied = m.offer()->leader.tied;
  }
  if (m.watch().muted()) v.stall_muted = pair_key(*m.watch().muted());
  v.flips.assign(m.watch().flips().begin(), m.watch().flips().end());

  const int n = int(st.cells.size());
  v.targets = MatchView::targets_of(st, v.phase, v.selection);
  v.placeable.assign(st.cells.size(), 0);
  for (int id = 0; id < n; ++id) v.placeable[id] = m.may_fill(id) ? 1 : 0;
  v.visible = MatchView::visible_of(st, v.holder);
  // The cells come from the match's running tally; only the dice are added up here.
  v.cell_counts = m.tally().counts();
  v.cell_counts.resize(st.players.size(), 0);
  v.dice_counts.assign(st.players.size(), 0);
  for (const Cell& c : st.cells)
    if (c.owner >= 0 && c.owner < int(v.dice_counts.size())) v.dice_counts[c.owner] += c.dice;
  v.seat_shown.assign(st.players.size(), 1);
  if (st.fog)
    for (std::size_t seat = 0; seat < v.seat_shown.size(); ++seat)
      v.seat_shown[seat] = int(seat) == v.holder;
  if (v.selection >= 0 && v.selection < n)
    v.pick = st.cells[v.selection].dice < 2 ? MatchView::Pick::lone : MatchView::Pick::armed;
  return v;
}

// ---------------------------------------------------------------------------------------------
// Main's part.

void MatchFlow::leave_match() {
  ++ai_token_;
  followed_.reset();
  dialog_shown_ = false;
  if (!match_) return;
  // Leaving a match for the menu gives it up.
  if (match_->phase() != Phase::menu) _drop_save();
  match_->leave();
}

void MatchFlow::to_menu() {
  leave_match();
  screens_.show_menu();
}

void MatchFlow::close_modal() {
  if (match_ && match_->phase() == Phase::over) return;
  if (match_ && match_->offer_open()) {
    act(HumanAction::decline_stall());
    return;
  }
  _note(RecordedAction::Kind::dialog_closed);
  _hide_dialog();
  if (match_) match_->recheck();
  _mark();
}

bool MatchFlow::match_act(DialogAct act_chosen) {
  switch (act_chosen) {
    case DialogAct::again:
      act(HumanAction::start());
      return true;
    case DialogAct::same:
      // A match with a play seed of its own (the day's map as practice) plays its map again
      // with fresh dice; the others their seed with the menu's settings.
      if (match_ && (daily_ || record_.setup.play_seed)) {
        MatchSetup setup = record_.setup;
        setup.play_seed = _fresh_seed();
        start_setup(setup);
      } else if (match_) {
        act(HumanAction::start(match_->state().setup.seed));
      }
      return true;
    case DialogAct::stall_yes:
      act(HumanAction::accept_stall());
      return true;
    case DialogAct::stall_no:
      act(HumanAction::decline_stall());
      return true;
    case DialogAct::surrender:
      close_modal();
      act(HumanAction::surrender());
      return true;
    case DialogAct::menu:
      to_menu();
      return true;
    case DialogAct::close:
    case DialogAct::rules:
    case DialogAct::mute:
    case DialogAct::start_new:
    case DialogAct::watch:
    case DialogAct::retry:
    case DialogAct::keys:
      break;
  }
  return false;
}

void MatchFlow::open_modal(const QString& title, const QStringList& lines,
                           const std::vector<ModalButton>& buttons) {
  _note(RecordedAction::Kind::dialog_opened);
  _show_dialog(title, lines, buttons);
  _mark();
}

void MatchFlow::_note(RecordedAction::Kind kind, const HumanAction& action) {
  // What comes after the player left the match belongs to no match.
  if (!match_ || match_->phase() == Phase::menu) return;
  record_.actions.push_back({kind, action, match_->steps()});
  _save_soon();
}

void MatchFlow::_show_dialog(const QString& title, const QStringList& lines,
                             const std::vector<ModalButton>& buttons) {
  if (match_) match_->offer_replaced();
  dialog_shown_ = true;
  screens_.open_modal(title, lines, buttons);
}

void MatchFlow::_hide_dialog() {
  dialog_shown_ = false;
  screens_.hide_modal();
}

// ---------------------------------------------------------------------------------------------
// The match lifecycle.

std::int64_t MatchFlow::_fresh_seed() const {
  const auto wall = static_cast<std::uint64_t>(scheduler_.unix_ms());
  return static_cast<std::int64_t>((wall ^ fresh_()) & 0xffffffffu);
}

void MatchFlow::_start_game(std::int64_t seed) {
  records::clamp_config(config_);
  if (seed < 0) seed = _fresh_seed();

  MatchSetup setup;
  setup.size = Vocabulary::size_or_middle(config_.size.toStdString());
  setup.player_count = config_.humans + config_.bots;
  setup.humans = config_.humans;
  setup.difficulty = Vocabulary::character_or_firm(config_.difficulty.toStdString());
  setup.level = Vocabulary::level_or_easy(config_.level.toStdString());
  setup.fog = config_.fog;
  setup.symmetry = config_.symmetry && symmetry_allowed(config_.bots);
  setup.seed = seed & 0xffffffff;
  _drop_save();
  record_ = {setup, {}};
  replayable_ = true;
  daily_.reset();
  _begin(Match(setup));
}

void MatchFlow::start_setup(const MatchSetup& setup) {
  _drop_save();
  record_ = {setup, {}};
  replayable_ = false;
  daily_.reset();
  _begin(Match(setup));
}

void MatchFlow::begin_daily(Match match, bool begun, DailyEnd end) {
  _drop_save();
  record_ = {match.state().setup, {}};
  replayable_ = false;
  daily_ = std::move(end);
  _begin(std::move(match), begun);
}

void MatchFlow::begin_prepared(MatchState state, std::vector<Flip> flips) {
  _drop_save();
  record_ = {state.setup, {}};
  replayable_ = false;
  daily_.reset();
  _begin(Match(std::move(state), std::move(flips)));
}

void MatchFlow::begin_prepared(Match match, MatchRecord record) {
  record_ = std::move(record);
  replayable_ = true;
  daily_.reset();
  _begin(std::move(match), true);
}

void MatchFlow::_begin(Match match, bool begun) {
  ++ai_token_;
  match_.emplace(std::move(match));
  match_->set_listener(listener_.get());
  log_lines_.clear();
  followed_.reset();
  // The day's match is made from its map and the portal's draws, not from a setup alone: its
  // journal opens with the map's line all the same, so its code can be read off as any map's.
  if (daily_) {
    JournalEvent map;
    map.seed = match_->state().setup.seed;
    map.size = match_->state().size;
    _log(match_texts::journal_line(map));
  }
  for (const JournalEvent& e : match_->journal()) _log(match_texts::journal_line(e));
  skip_ai_ = false;
  // Showing the game closes any dialog.
  dialog_shown_ = false;

  screens_.show_game();
  screens_.keep_awake(true);
  if (begun)
    _go_on();
  else
    match_->begin();
  screens_.queue_refit();
}

void MatchFlow::_go_on() {
  _mark();
  if (match_->human_on_turn()) ++human_turns_;
  screens_.render_hud();
  if (match_->offer_open() && match_->offer()) _on_offer(*match_->offer());
  if (match_->phase() != Phase::ai) return;
  // The computer goes on after a pause, as after any strike: the person had that moment to
  // decide in before the game was left, and has it again.
  const int token = ++ai_token_;
  if (dialog_shown_)
    _ai_loop(token, match_->state().turn);
  else
    _ai_pause(token, match_->state().turn, AI_PAUSE_SECONDS);
}

void MatchFlow::_on_turn_begun(bool human) {
  // "Быстрые соперники" presses the speed-up for the player at every computer turn's start.
  skip_ai_ = !human && config_.fast_bots;
  if (human) ++human_turns_;
  screens_.render_hud();
  _mark();
  save_now();
}

void MatchFlow::_request_end() {
  if (!match_) return;
  if (match_->phase() == Phase::ai) {
    skip_ai_ = true;
    return;
  }
  if (!match_->human_on_turn()) return;
  screens_.dismiss_cue();
  match_->request_end();
}

void MatchFlow::_undo() {
  screens_.dismiss_cue();
  if (match_) match_->undo();
}

void MatchFlow::_auto_spend() {
  screens_.dismiss_cue();
  if (match_) match_->auto_spend();
}

void MatchFlow::_conclude(int winner_id, match_texts::Ending ending, bool full) {
  ++ai_token_;
  const MatchState& state = match_->state();
  const int holder = match_->holder();
  const bool draw = ending == match_texts::Ending::draw;
  const bool won = winner_id >= 0 && winner_id == holder;
  const Census census = Sim::census(state);
  const int winner_cells =
      winner_id >= 0 && winner_id < int(census.counts.size()) ? census.counts[winner_id] : 0;

  const match_texts::ResultText text =
      match_texts::result_text(ending, won, winner_id, winner_cells, full);
  if (!draw) screens_.play_cue(won ? Cue::victory : Cue::lose);
  // The day's map counts at the day's level, not the menu's (the portal rates it so too).
  const bool own_level = daily_ || state.setup.play_seed;
  end_.keep(!draw, won,
            own_level ? std::optional<Level>(state.setup.level) : std::optional<Level>());
  if (!draw && replayable_) end_.keep_replay(record_, *match_);
  // Only once the result is on disk.
  _drop_save(true);
  screens_.render_hud();
  if (!daily_ && end_.reported(!draw)) screens_.report_rating(won);
  QStringList lines = end_.result_lines(text.detail, state);
  if (daily_ && daily_->result_lines) lines << daily_->result_lines();
  _show_dialog(text.headline, lines, _result_buttons());
}

std::vector<ModalButton> MatchFlow::_result_buttons() const {
  std::vector<ModalButton> buttons = {{QStringLiteral("Новая карта"), DialogAct::again},
                                      {QStringLiteral("Та же карта"), DialogAct::same},
                                      {QStringLiteral("В меню"), DialogAct::menu}};
  // A prepared board has no record that plays it from its setup.
  if (replayable_) buttons.push_back({QStringLiteral("Смотреть партию"), DialogAct::watch});
  return buttons;
}

// ---------------------------------------------------------------------------------------------
// Strikes and the journal.

void MatchFlow::_on_struck(const AttackResult& result, bool seen, bool by_human) {
  if (by_human) {
    screens_.play_cue(result.win ? Cue::win : Cue::attack);
    screens_.vibrate(result.win ? VIBRATE_CAPTURE_MS : VIBRATE_STRIKE_MS);
    if (seen) _show_banner(result, true);
  } else if (seen && !skip_ai_) {
    _show_banner(result, false);
    screens_.play_cue(result.win ? Cue::win : Cue::attack);
  }
}

void MatchFlow::_show_banner(const AttackResult& result, bool by_human) {
  if (!strike_on_map(match_->state(), result)) return;
  const int token = ++banner_token_;
  // The cells go with the banner: the screens draw them at the render that follows the strike.
  if (by_human)
    followed_.reset();
  else
    followed_ = result;
  const QStringList text = match_texts::banner_text(match_->state(), result);
  screens_.banner_show(text[0], text[1]);
  std::weak_ptr<int> life = life_;
  scheduler_.after(BANNER_SECONDS, [this, life, token] {
    if (!life.expired()) _hide_banner(token);
  });
}

void MatchFlow::_hide_banner(int token) {
  if (token != banner_token_) return;
  screens_.banner_hide();
  if (followed_) {
    followed_.reset();
    screens_.render_hud();
  }
}

void MatchFlow::_log(const QString& line) {
  log_lines_.prepend(line);
  while (log_lines_.size() > LOG_LIMIT) log_lines_.removeLast();
}

QString MatchFlow::_level_key() const {
  return records::level_key(config_.level);
}

// ---------------------------------------------------------------------------------------------
// The computer turn runner: the engine takes each step; the flow only decides when.

void MatchFlow::_run_ai() {
  const int token = ++ai_token_;
  _ai_loop(token, match_ ? match_->state().turn : -1);
}

bool MatchFlow::_ai_current(int token, int colour) const {
  return token == ai_token_ && match_ && match_->phase() == Phase::ai &&
         match_->state().turn == colour;
}

void MatchFlow::_ai_loop(int token, int colour) {
  std::weak_ptr<int> life = life_;
  while (_ai_current(token, colour)) {
    if (dialog_shown_) {
      scheduler_.after(AI_DIALOG_CHECK_SECONDS, [this, life, token, colour] {
        if (!life.expired()) _ai_loop(token, colour);
      });
      return;
    }
    if (match_->computer_step() != Match::Step::struck) return;
    if (!_ai_current(token, colour)) return;
    if (dialog_shown_) continue;
    if (!skip_ai_) {
      _ai_pause(token, colour, AI_PAUSE_SECONDS);
      return;
    }
  }
}

void MatchFlow::_ai_pause(int token, int colour, double left) {
  std::weak_ptr<int> life = life_;
  scheduler_.next_frame([this, life, token, colour, left](double dt) {
    if (life.expired() || token != ai_token_) return;
    const double rest = left - dt;
    if (!skip_ai_ && rest > 1e-9)
      _ai_pause(token, colour, rest);
    else
      _ai_loop(token, colour);
  });
}

// ---------------------------------------------------------------------------------------------
// The stall offer.

void MatchFlow::_on_offer(const StallWatch::Offer& offer) {
  const Census census = Sim::census(match_->state());
  const match_texts::OfferText text = match_texts::offer_text(
      offer.full, offer.leader.seat, offer.leader.tied, census.counts, census.alive);
  // Not through _show_dialog: this dialog is the offer, which must stay open (a resumed match
  // shows an offer that is open already).
  dialog_shown_ = true;
  _mark();
  screens_.open_modal(text.title, text.lines,
                      {{QStringLiteral("Закончить"), DialogAct::stall_yes},
                       {QStringLiteral("Играть дальше"), DialogAct::stall_no}});
}

void MatchFlow::_on_declined() {
  _hide_dialog();
}

// ---------------------------------------------------------------------------------------------
// The saved match: the flow says when a match is under way; the saves keep it.

void MatchFlow::keep_saves(const QString& path) {
  saves_.keep(path);
}

void MatchFlow::resume_saved() {
  std::optional<std::pair<Match, MatchRecord>> saved = saves_.take_resumable();
  if (!saved) return;
  const MatchSetup& setup = saved->second.setup;
  const auto text_of = [](std::string_view key) {
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
  };
  config_.size = text_of(Vocabulary::key(setup.size));
  config_.bots = setup.player_count - setup.humans;
  config_.difficulty = text_of(Vocabulary::key(setup.difficulty));
  config_.level = text_of(Vocabulary::key(setup.level));
  config_.fog = setup.fog;
  if (symmetry_allowed(config_.bots)) config_.symmetry = setup.symmetry;
  begin_prepared(std::move(saved->first), std::move(saved->second));
}

void MatchFlow::_mark() {
  if (match_) saves_.mark(*match_);
}

void MatchFlow::save_now() {
  saves_.cancel();
  if (!replayable_ || !match_) return;
  if (match_->phase() == Phase::menu || match_->phase() == Phase::over) return;
  saves_.write(record_);
}

void MatchFlow::_save_soon() {
  if (!replayable_) return;
  saves_.soon([this] { save_now(); });
}

void MatchFlow::_drop_save(bool once_saved) {
  saves_.drop(once_saved);
}
