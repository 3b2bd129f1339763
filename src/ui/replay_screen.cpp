/*
 * Shows a recorded match moment by moment over the screen it was opened from. The open overloads
 * check a record, then hand a cursor to _start or a message to _fail, so cursor_ being null is
 * what marks the message state for the rest of the code. Buttons, keys, the slider and the
 * playback timer move that cursor, and _show_moment then redraws the board and captions from it.
 * Sizes are settled later: a resize or a start queues an end-of-frame step that places the camera
 * and redraws once the layout is done.
 */
#include "ui/replay_screen.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>

#include "app/daily_play.h"
#include "app/game_colors.h"
#include "app/match_texts.h"
#include "app/match_view.h"
#include "records/replays.h"
#include "ui/board.h"
#include "ui/theme.h"

namespace ui {
namespace {

constexpr QRgb SCREEN_FILL = palette::WINDOW;
constexpr int JOURNAL_LINES = 14;
// Serves twice on a phone: as the number of lines told and as the height kept for them.
constexpr int PHONE_JOURNAL_LINES = 3;
constexpr int LANDSCAPE_RAIL = 300;
constexpr int CYRILLIC_A_KEY = 0x0410;  // «А», where F is on a Latin layout, as in the game

// A control that never takes the keyboard's focus: Space and the arrows stay the screen's.
QPushButton* control(const QString& text, const QString& name, const QString& spoken,
                     QWidget* parent) {
  QPushButton* b = make_button(text, parent);
  b->setObjectName(name);
  b->setAccessibleName(spoken);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// Whether a record plays on this map at all: every cell it names lies on it.
bool cells_fit(const MatchRecord& record) {
  // Building a Sim from the setup is how the number of cells is learned. With 100 cells, actions
  // may name -1 to 99; 100 or -2 rejects the record. The open overloads ask this before they build
  // a cursor from the same actions.
  const int cells = int(Sim::create(record.setup).cells.size());
  for (const RecordedAction& a : record.actions)
    if (a.action.cell < -1 || a.action.cell >= cells) return false;
  return true;
}

// Whether the match played again ended as the portal has it: the same result at the same round,
// or, for an attempt its day left unfinished, no end at all.
bool lands(const ReplayCursor& cursor, const portal::ReplayRecord& record) {
  const std::optional<MatchResult>& end = cursor.result();
  // An unfinished attempt matches only if the replay has no result either.
  if (!record.result) return !end;
  if (!end || cursor.final_state().round != record.round) return false;
  // A winner below 0 is not a win for the holder, so it matches any portal result other than win.
  const bool won = end->winner >= 0 && end->winner == cursor.match().holder();
  return won == (*record.result == PlayerResult::win);
}

}  // namespace

ReplayScreen::ReplayScreen(clk::Scheduler& scheduler, QWidget* parent)
    : Overlay(QColor::fromRgb(SCREEN_FILL), parent), scheduler_(scheduler) {
  setObjectName("replay_screen");
  setFocusPolicy(Qt::StrongFocus);
  _build();
  hide();
}

ReplayScreen::~ReplayScreen() {
  // The pending timer's callback holds a bare this, so it must be cancelled before the screen
  // goes.
  _stop();
}

QString ReplayScreen::foreign_message() {
  return QStringLiteral(
      "Эту партию записала другая версия игры: её ходы здесь легли бы иначе, и показать её "
      "нельзя.");
}

QString ReplayScreen::damaged_message() {
  return QStringLiteral(
      "Запись этой партии повреждена: её ходы не приводят туда, где партия закончилась.");
}

void ReplayScreen::_build() {
  root_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  root_->setSpacing(10);
  board_ = new Board(scheduler_, this);
  board_->setObjectName("replay_board");
  board_->setFocusPolicy(Qt::NoFocus);
  // A message in place of the match takes the board's room.
  QSizePolicy board_policy = board_->sizePolicy();
  board_policy.setRetainSizeWhenHidden(false);
  board_->setSizePolicy(board_policy);
  side_ = new QWidget(this);
  message_label_ = make_label({}, DEFAULT_FONT_PX, true, side_);
  message_label_->setObjectName("replay_message");
  message_label_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  message_label_->hide();

  side_box_ = new QVBoxLayout(side_);
  side_box_->setContentsMargins(0, 0, 0, 0);
  side_box_->setSpacing(8);

  auto* head = new QHBoxLayout();
  close_btn_ = control(QStringLiteral("Назад"), "replay_close", QStringLiteral("Назад"), side_);
  title_ = make_label(QStringLiteral("Запись партии"), 20, false, side_);
  title_->setObjectName("replay_title");
  head->addWidget(close_btn_);
  head->addWidget(title_, 1);
  side_box_->addLayout(head);
  // In place of everything below the heading when the match cannot be shown.
  side_box_->addWidget(message_label_, 1);

  turn_ = make_label({}, DEFAULT_FONT_PX, true, side_);
  turn_->setObjectName("replay_turn");
  side_box_->addWidget(turn_);

  auto* rounds = new QHBoxLayout();
  slider_ = new QSlider(Qt::Horizontal, side_);
  slider_->setObjectName("replay_slider");
  slider_->setAccessibleName(QStringLiteral("Раунд"));
  slider_->setFocusPolicy(Qt::NoFocus);
  slider_->setMinimumHeight(36);
  round_label_ = make_label({}, 16, false, side_);
  round_label_->setObjectName("replay_round");
  tint(round_label_, QColor::fromRgb(palette::TINT_CAPTION));
  rounds->addWidget(slider_, 1);
  rounds->addWidget(round_label_);
  side_box_->addLayout(rounds);

  // A widget of its own, so that _start and _fail can show or hide the five buttons in one call.
  controls_ = new QWidget(side_);
  auto* row = new QHBoxLayout(controls_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  start_btn_ = control(QStringLiteral("«"), "replay_start", QStringLiteral("В начало"), controls_);
  back_btn_ = control(QStringLiteral("‹"), "replay_back", QStringLiteral("Шаг назад"), controls_);
  play_btn_ = control(QStringLiteral("▶"), "replay_play", QStringLiteral("Смотреть"), controls_);
  forward_btn_ =
      control(QStringLiteral("›"), "replay_forward", QStringLiteral("Шаг вперёд"), controls_);
  end_btn_ = control(QStringLiteral("»"), "replay_end", QStringLiteral("В конец"), controls_);
  for (QPushButton* b : {start_btn_, back_btn_, play_btn_, forward_btn_, end_btn_}) {
    b->setMinimumWidth(44);
    set_font_px(b, 22);
    row->addWidget(b, 1);
  }
  side_box_->addWidget(controls_);

  auto* options = new QHBoxLayout();
  options->setSpacing(6);
  unit_btn_ = control(QStringLiteral("По шагу"), "replay_unit", QStringLiteral("Шаг"), side_);
  speed_btn_ = control(QStringLiteral("1×"), "replay_speed", QStringLiteral("Скорость"), side_);
  fog_btn_ = control(QStringLiteral("Снять туман"), "replay_fog", QStringLiteral("Туман"), side_);
  options->addWidget(unit_btn_, 1);
  options->addWidget(speed_btn_, 1);
  side_box_->addLayout(options);
  // A row of its own: beside the other two its caption would not fit a rail.
  side_box_->addWidget(fog_btn_);

  journal_ = make_label({}, 15, true, side_);
  journal_->setObjectName("replay_journal");
  journal_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // Its height is what the column leaves it, never what its lines ask for.
  journal_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  tint(journal_, QColor::fromRgb(palette::TINT_SECONDARY));
  // The journal and the message both have stretch 1 but are never shown together, so whichever is
  // visible gets the column's free height.
  side_box_->addWidget(journal_, 1);

  connect(close_btn_, &QPushButton::clicked, this, &ReplayScreen::close_screen);
  // Playback is not stopped here: a running timer carries on from the first moment.
  connect(start_btn_, &QPushButton::clicked, this, [this] {
    if (cursor_ && cursor_->to_start()) _show_moment();
  });
  connect(end_btn_, &QPushButton::clicked, this, [this] {
    _stop();
    if (cursor_ && cursor_->to_end()) _show_moment();
  });
  connect(back_btn_, &QPushButton::clicked, this, &ReplayScreen::step_back);
  connect(forward_btn_, &QPushButton::clicked, this, &ReplayScreen::step_forward);
  connect(play_btn_, &QPushButton::clicked, this, &ReplayScreen::toggle_play);
  connect(unit_btn_, &QPushButton::clicked, this, [this] {
    by_turn_ = !by_turn_;
    _show_moment();
  });
  // The index wraps round: from 16× at index 4, (4 + 1) % 5 gives 0, which is 1× again.
  connect(speed_btn_, &QPushButton::clicked, this,
          [this] { _set_speed((speed_ + 1) % int(SPEEDS.size())); });
  connect(fog_btn_, &QPushButton::clicked, this, [this] {
    fog_lifted_ = !fog_lifted_;
    _show_moment();
  });
  // Only the viewer's own moves of the slider get here; the code that sets its range or value
  // blocks its signals first.
  connect(slider_, &QSlider::valueChanged, this, [this](int round) {
    if (cursor_ && cursor_->to_round(round)) _show_moment();
  });
  // Puts the board and the side column into the root layout for the first time; the first resize
  // picks the real arrangement. There is no cursor yet, so the redraw at its end does nothing.
  _arrange(Layout::Arrangement::tablet);
}

void ReplayScreen::set_insets(const QMargins& insets) {
  insets_ = insets;
  root_->setContentsMargins(insets_);
}

// Rebuilds the root layout only when the arrangement changes. Deleting the items taken out frees
// just the layout's wrappers; board_ and side_ are children of the screen and go straight back in.
void ReplayScreen::_arrange(Layout::Arrangement arrangement) {
  if (arranged_ == arrangement) return;
  arranged_ = arrangement;
  while (QLayoutItem* item = root_->takeAt(0)) delete item;
  const bool column = arrangement == Layout::Arrangement::phone;
  root_->setDirection(column ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  root_->addWidget(board_, 1);
  root_->addWidget(side_, 0);
  _fit_side();
  _show_moment();
}

// Reads cursor_ to choose between match and message, so it must run after cursor_ has been set or
// reset, and again whenever the width changes.
void ReplayScreen::_fit_side() {
  root_->setStretchFactor(side_, cursor_ ? 0 : 1);
  root_->setStretchFactor(board_, cursor_ ? 1 : 0);
  // A message takes the whole screen; a phone's column is as wide as the screen.
  if (!cursor_ || arranged_ == Layout::Arrangement::phone) {
    // A fixed width pins both the minimum and the maximum, so both have to be released here.
    side_->setMinimumWidth(0);
    side_->setMaximumWidth(QWIDGETSIZE_MAX);
  } else {
    side_->setFixedWidth(arranged_ == Layout::Arrangement::tablet ? Layout::rail_width(width())
                                                                  : LANDSCAPE_RAIL);
  }
  // On a phone the journal keeps a few lines under the controls; in a rail it takes the rest.
  journal_->setMinimumHeight(arranged_ == Layout::Arrangement::phone
                                 ? PHONE_JOURNAL_LINES * journal_->fontMetrics().lineSpacing()
                                 : 0);
}

void ReplayScreen::resizeEvent(QResizeEvent* event) {
  Overlay::resizeEvent(event);
  _arrange(Layout::arrangement(width(), height()));
  // Needed even when _arrange returned early: a tablet's rail width follows the screen's width.
  _fit_side();
  _refit_soon();
}

void ReplayScreen::_refit_soon() {
  // Once the layout has given the board and the journal their sizes.
  scheduler_.end_of_frame([screen = QPointer<ReplayScreen>(this)] {
    // The screen may be destroyed before the frame ends; the guarded pointer is then null.
    if (!screen) return;
    Board& board = *screen->board_;
    // A camera handed over comes first, then a pending fit. With neither, the board's own camera
    // is set again, so a later resize keeps the place the viewer had moved to.
    if (screen->taken_)
      board.set_camera(*screen->taken_);
    else if (screen->fit_pending_)
      board.fit();
    else
      board.set_camera(board.camera());
    // Both requests are used up once. If a start and its resize each queued a call, the second
    // finds nothing pending and keeps the camera the first one set.
    screen->taken_.reset();
    screen->fit_pending_ = false;
    // The number of journal lines depends on the label's height, which is final only now.
    screen->_show_moment();
  });
}

void ReplayScreen::open(const MatchRecord& record, std::optional<BoardCamera> camera) {
  if (!cells_fit(record)) {
    _fail(damaged_message());
    return;
  }
  _start(std::make_unique<ReplayCursor>(record), camera);
}

void ReplayScreen::open(const QJsonObject& entry) {
  const records::ReplayRead read = records::read_replay(entry);
  // Tested before anything else, so a record from another engine gets its own message and is not
  // called damaged.
  if (read.is == records::ReplayRead::Is::foreign) {
    _fail(foreign_message());
    return;
  }
  if (read.is != records::ReplayRead::Is::read || !cells_fit(read.save.record)) {
    _fail(damaged_message());
    return;
  }
  auto cursor = std::make_unique<ReplayCursor>(read.save.record);
  // The last moment's step count is the length of the whole replay. It must equal the saved count,
  // and the digest of the final state must equal the saved digest; a difference in either refuses
  // the record.
  const int steps = cursor->moments().back().steps;
  if (steps != read.save.steps ||
      records::landing_digest(cursor->final_state(), steps) != read.save.digest) {
    _fail(damaged_message());
    return;
  }
  _start(std::move(cursor), std::nullopt);
}

void ReplayScreen::open(const portal::ReplayRecord& record) {
  if (record.foreign()) {
    _fail(foreign_message());
    return;
  }
  if (!cells_fit(record.record)) {
    _fail(damaged_message());
    return;
  }
  // A daily attempt is rebuilt from its day, actions and draws, and may yield no cursor, hence the
  // null test below. Other kinds play from the record itself.
  std::unique_ptr<ReplayCursor> cursor =
      record.kind == portal::ReplayRecord::Kind::daily
          ? daily::watch_attempt(record.day, record.record.actions, record.draws)
          : std::make_unique<ReplayCursor>(record.record);
  if (!cursor || !lands(*cursor, record)) {
    _fail(damaged_message());
    return;
  }
  _start(std::move(cursor), std::nullopt);
}

// Takes ownership of a cursor that must not be null. An earlier match's timer is stopped first, or
// it would go on stepping the new one.
void ReplayScreen::_start(std::unique_ptr<ReplayCursor> cursor, std::optional<BoardCamera> camera) {
  _stop();
  message_.clear();
  cursor_ = std::move(cursor);
  // Exactly one of the two is set: the given camera, or a request to fit the whole map.
  // _refit_soon acts on it.
  taken_ = camera;
  fit_pending_ = !camera;
  // Fog and step unit start afresh with each match, while speed_ keeps the viewer's last choice.
  fog_lifted_ = false;
  by_turn_ = false;
  // The match is watched from its end, as it was left; Home goes to its start.
  {
    // Setting the range can clamp the value and emit valueChanged. A new slider stands at 0, so a
    // range of 1 to 12 would move it to 1 and throw the cursor back to round 1.
    const QSignalBlocker block(slider_);
    slider_->setRange(1, cursor_->last_round());
  }
  message_label_->hide();
  board_->show();
  _fit_side();
  for (QWidget* w : std::initializer_list<QWidget*>{controls_, slider_, unit_btn_, speed_btn_,
                                                    fog_btn_, round_label_, journal_})
    w->setVisible(true);
  // Without fog in the setup there is nothing to lift.
  fog_btn_->setEnabled(cursor_->record().setup.fog);
  setGeometry(parentWidget() ? parentWidget()->rect() : rect());
  show();
  raise();
  // The buttons and the slider refuse focus, so the screen must hold it for the keys to work.
  setFocus();
  _show_moment();
  _refit_soon();
}

void ReplayScreen::_fail(const QString& message) {
  _stop();
  // With no cursor the steps, playback and redraws return at once; only closing still has an
  // effect.
  cursor_.reset();
  message_ = message;
  message_label_->setText(message);
  message_label_->show();
  board_->hide();
  _fit_side();
  for (QWidget* w : std::initializer_list<QWidget*>{controls_, slider_, unit_btn_, speed_btn_,
                                                    fog_btn_, round_label_, journal_})
    w->setVisible(false);
  // _show_moment does nothing without a cursor, so the text of a match shown earlier has to be
  // cleared here.
  turn_->setText({});
  setGeometry(parentWidget() ? parentWidget()->rect() : rect());
  show();
  raise();
  setFocus();
}

void ReplayScreen::close_screen() {
  // Stopped before hiding, so that playback does not run on unseen. The cursor stays until the
  // next open replaces or drops it.
  _stop();
  hide();
  emit closed();
}

void ReplayScreen::step_forward() {
  if (!cursor_) return;
  // The cursor's move returns whether there is something new to show; on false the screen is left
  // as it is.
  if (by_turn_ ? cursor_->forward_turn() : cursor_->forward()) _show_moment();
}

void ReplayScreen::step_back() {
  if (!cursor_) return;
  if (by_turn_ ? cursor_->back_turn() : cursor_->back()) _show_moment();
}

void ReplayScreen::toggle_play() {
  if (!cursor_) return;
  // There is no separate playing flag: a pending timer is what playing means.
  if (playing()) {
    _stop();
  } else {
    // Play at the end starts the match over.
    if (cursor_->at() == cursor_->size() - 1) cursor_->to_start();
    // One shot only, re-armed by _tick. The wait is 0.5 s divided by the speed, so 0.125 s at 4×.
    timer_ = scheduler_.after(STEP_SECONDS / speed(), [this] { _tick(); });
  }
  _show_moment();
}

void ReplayScreen::_tick() {
  // The timer has fired and its id is spent. If the step below reaches the last moment, nothing
  // re-arms it and playback has ended.
  timer_ = 0;
  if (!cursor_) return;
  // Goes by moment or by whole turn, as the unit button says.
  step_forward();
  if (cursor_->at() < cursor_->size() - 1)
    timer_ = scheduler_.after(STEP_SECONDS / speed(), [this] { _tick(); });
  // The redraw inside step_forward ran while timer_ was 0 and so drew the play sign; this one puts
  // the pause sign back if the timer was armed again.
  _show_moment();
}

void ReplayScreen::_stop() {
  if (timer_ != 0) scheduler_.cancel(timer_);
  timer_ = 0;
}

void ReplayScreen::_set_speed(int index) {
  speed_ = index;
  // The pending timer was armed with the old wait, so it is replaced and a full new wait begins.
  if (playing()) {
    _stop();
    timer_ = scheduler_.after(STEP_SECONDS / speed(), [this] { _tick(); });
  }
  _show_moment();
}

QStringList ReplayScreen::journal_lines() const {
  QStringList lines;
  if (!cursor_) return lines;
  // The moment's logged count marks how much of the whole journal had been written by then, so
  // later events are not given away.
  const std::size_t told = std::min(cursor_->moment().logged, cursor_->journal().size());
  // As many as the journal's room holds, the newest first.
  const int room = journal_->height() / std::max(1, journal_->fontMetrics().lineSpacing());
  // In a rail a height of 190 with 19 px lines gives 10 lines, 400 gives 21 cut to 14, and a
  // height of 0 still gives 1.
  const int limit = arranged_ == Layout::Arrangement::phone ? PHONE_JOURNAL_LINES
                                                            : std::clamp(room, 1, JOURNAL_LINES);
  // The index is unsigned, so i stays one above the entry read and the loop ends at 0 without
  // wrapping. With 5 told and a limit of 3 it reads entries 4, 3 and 2.
  for (std::size_t i = told; i > 0 && lines.size() < limit; --i)
    lines.append(match_texts::journal_line(cursor_->journal()[i - 1]));
  return lines;
}

QString ReplayScreen::turn_text() const {
  if (!cursor_) return {};
  const Match& m = cursor_->match();
  if (m.phase() == Phase::over)
    return QStringLiteral("Конец партии · раунд %1").arg(m.state().round);
  const int seat = m.state().turn;
  // The seat is checked against the player list before it is used as an index; one outside it
  // counts as not human.
  const bool human = seat >= 0 && seat < int(m.state().players.size()) &&
                     m.state().players[std::size_t(seat)].human;
  const QString who = human ? QStringLiteral("Ваш ход") : GameColors::name_of(seat);
  return QStringLiteral("%1 · раунд %2").arg(who).arg(m.state().round);
}

// Redraws everything that depends on the cursor or the playback options, so whatever changes
// either must end here.
void ReplayScreen::_show_moment() {
  if (!cursor_) return;
  const Match& m = cursor_->match();
  // The view keeps a pointer to this copy, so it has to be a member and not a local.
  shown_ = m.state();
  MatchView view;
  view.state = &shown_;
  view.phase = m.phase();
  view.selection = m.selection();
  view.holder = m.holder();
  view.targets = MatchView::targets_of(shown_, view.phase, view.selection);
  // All zeros: the viewer is offered no cell to place on.
  view.placeable.assign(shown_.cells.size(), 0);
  // Under fog the board shows what the record's holder could see, whoever's turn it is. Otherwise
  // every cell is marked visible.
  if (shown_.setup.fog && !fog_lifted_)
    view.visible = MatchView::visible_of(shown_, view.holder);
  else
    view.visible.assign(shown_.cells.size(), 1);
  board_->set_view(view);
  // A computer's strike the moment shows is ringed in its colour, as the game rings it.
  const std::size_t told = std::min(cursor_->moment().logged, cursor_->journal().size());
  // Compares with the moment just before, even after a jump of a whole turn. If 7 events were
  // logged then and 9 now, the last new one is entry 8. At the first moment both counts are equal
  // and nothing is ringed.
  const std::size_t before =
      cursor_->at() > 0 ? cursor_->moments()[std::size_t(cursor_->at() - 1)].logged : told;
  const JournalEvent* last = told > before ? &cursor_->journal()[told - 1] : nullptr;
  // Only the newest event counts, and only when the attacker is not the holder. In other cases -1
  // is passed for all three, so a ring from an earlier moment does not linger.
  if (last && last->kind == JournalEvent::Kind::strike && last->strike.attacker != view.holder)
    board_->set_strike_marks(last->strike.from_id, last->strike.to_id, last->strike.attacker);
  else
    board_->set_strike_marks(-1, -1, -1);

  turn_->setText(turn_text());
  round_label_->setText(QStringLiteral("%1 из %2").arg(m.state().round).arg(cursor_->last_round()));
  {
    // Without the block, stepping into a new round would emit valueChanged, and to_round could
    // move the cursor off the moment just reached.
    const QSignalBlocker block(slider_);
    slider_->setValue(m.state().round);
  }
  journal_->setText(journal_lines().join(QLatin1Char('\n')));
  play_btn_->setText(playing() ? QStringLiteral("❚❚") : QStringLiteral("▶"));
  play_btn_->setAccessibleName(playing() ? QStringLiteral("Пауза") : QStringLiteral("Смотреть"));
  unit_btn_->setText(by_turn_ ? QStringLiteral("По ходу") : QStringLiteral("По шагу"));
  speed_btn_->setText(QStringLiteral("%1×").arg(speed()));
  fog_btn_->setText(fog_lifted_ ? QStringLiteral("Вернуть туман") : QStringLiteral("Снять туман"));
  const bool at_start = cursor_->at() == 0;
  const bool at_end = cursor_->at() == cursor_->size() - 1;
  // The play button is left enabled at the end, where it starts the match over.
  start_btn_->setEnabled(!at_start);
  back_btn_->setEnabled(!at_start);
  forward_btn_->setEnabled(!at_end);
  end_btn_->setEnabled(!at_end);
}

void ReplayScreen::keyPressEvent(QKeyEvent* event) {
  // On the arrows Shift alone chooses whole turns; the unit button has no say here.
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  switch (event->key()) {
    case Qt::Key_Escape:
      close_screen();
      break;
    case Qt::Key_Space:
      // A held Space repeats, which would flip between play and pause; the repeats are swallowed.
      if (!event->isAutoRepeat()) toggle_play();
      break;
    case Qt::Key_Left:
      if (cursor_ && (shift ? cursor_->back_turn() : cursor_->back())) _show_moment();
      break;
    case Qt::Key_Right:
      if (cursor_ && (shift ? cursor_->forward_turn() : cursor_->forward())) _show_moment();
      break;
    case Qt::Key_Home:
      if (cursor_ && cursor_->to_start()) _show_moment();
      break;
    case Qt::Key_End:
      // Playback stops first, as with the end button, while Home lets it run on.
      _stop();
      if (cursor_ && cursor_->to_end()) _show_moment();
      break;
    case Qt::Key_F:
    case CYRILLIC_A_KEY:
      // The viewer's own board; the game's beneath stays as the match left it.
      if (cursor_) board_->fit();
      break;
    default:
      Overlay::keyPressEvent(event);
      return;
  }
  // Handled keys are accepted even when they moved nothing, so they do not pass on to the parent
  // widget.
  event->accept();
}

}  // namespace ui
