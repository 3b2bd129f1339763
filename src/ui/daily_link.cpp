/*
 * Runs an attempt as a loop of requests and answers: start() asks the portal for it, _on_started
 * builds or replays the match, and gate() then holds each human decision back until _on_decided
 * has the answer and passes it on through flow_.act(). One decision is on its way at a time in
 * flight_; later actions wait in queued_ and are put into notation only when their turn comes. The
 * menu works apart from this on read_: _fetch asks, _on_read stores overview_, and _tell works out
 * the button from it and mark_. Until keep_mark gives a path, the mark lives in memory alone.
 */
#include "ui/daily_link.h"

#include <QFile>
#include <QLabel>
#include <QWidget>
#include <algorithm>

#include "clock/scheduler.h"
#include "records/history.h"
#include "records/store.h"
#include "rules/daily.h"
#include "rules/proof.h"
#include "rules/vocabulary.h"
#include "ui/theme.h"

namespace ui {

namespace {

QString result_word(PlayerResult result) {
  return result == PlayerResult::win ? QStringLiteral("победа") : QStringLiteral("поражение");
}

// "12 раундов", "1 раунд", "3 раунда".
QString rounds_text(int n) {
  // The last two digits decide, because 11 to 14 take the third form whatever their last digit:
  // 111 gives tens = 11 and "раундов", while 21 gives "раунд" and 22 "раунда".
  const int tens = n % 100;
  const char* word = (tens / 10 != 1 && n % 10 == 1)                  ? "раунд"
                     : (tens / 10 != 1 && n % 10 >= 2 && n % 10 <= 4) ? "раунда"
                                                                      : "раундов";
  return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

}  // namespace

// The scheduler, window, profile, files and flow are kept by reference and must outlive this
// object; the destructor still uses the flow and the scheduler. hooks.open_modal has to be set,
// while the other hooks are tested before each call and may be empty.
DailyLink::DailyLink(clk::Scheduler& scheduler, QWidget& window, records::Profile& player,
                     records::RecordFiles& files, MatchFlow& flow, Hooks hooks, QObject* parent)
    : QObject(parent),
      scheduler_(scheduler),
      window_(window),
      player_(player),
      files_(files),
      flow_(flow),
      hooks_(std::move(hooks)),
      read_(scheduler, this),
      play_(scheduler, this) {
  connect(&read_, &portal::Client::finished, this, &DailyLink::_on_read);
  connect(&play_, &portal::Client::finished, this, &DailyLink::_on_play);
  // A small word over the top of the window, calm and out of the board's way.
  wait_ = make_label(QStringLiteral("Ждём ответа портала…"), 15, false, &window_);
  wait_->setObjectName("daily_wait");
  wait_->setAttribute(Qt::WA_StyledBackground);
  wait_->setAlignment(Qt::AlignCenter);
  wait_->setStyleSheet(QStringLiteral("QLabel#daily_wait { background: %1; border-radius: 8px;"
                                      " padding: 6px 12px; }")
                           .arg(hex(QColor::fromRgb(palette::BORDER))));
  wait_->hide();
  // The lambda holds a bare pointer to this object, so the destructor has to take the gate off the
  // flow again.
  flow_.gate = [this](const HumanAction& a) { return gate(a); };
}

DailyLink::~DailyLink() {
  flow_.gate = nullptr;
  if (tick_) scheduler_.cancel(tick_);
  if (wait_timer_) scheduler_.cancel(wait_timer_);
}

QString DailyLink::_base() const {
  const QString address =
      player_.portal.isEmpty() ? QString(records::DEFAULT_PORTAL) : player_.portal;
  // Blanks go first, so that a slash followed by a blank is at the end by the time slashes are
  // stripped.
  return portal::strip_slashes(records::trim_blanks(address));
}

// ---------------------------------------------------------------------------------------------
// The mark.

void DailyLink::keep_mark(const QString& path) {
  mark_path_ = path;
  mark_.reset();
  QFile f(path);
  if (!f.exists()) return;
  // Reads at most 65536 bytes. A file that cannot be opened leaves mark_ empty just as an
  // unparsable one does, so both reach keep_damaged; a file that is not there returned earlier and
  // counts as no attempt.
  if (f.open(QIODevice::ReadOnly)) mark_ = daily::parse_mark(f.read(64 * 1024));
  // A mark that does not read is no attempt: the portal still has it, and says so.
  if (!mark_) records::keep_damaged(path);
}

void DailyLink::_write_mark() {
  if (attempt_id_.isEmpty()) return;
  // Day and step come from the live fields, the decisions from the mark held so far. The new value
  // is complete before it replaces the old one, so reading mark_ here is sound.
  mark_ = daily::Mark{attempt_id_, day_, step_, mark_ ? mark_->decisions : QString()};
  if (mark_path_.isEmpty()) return;
  files_.write_file(mark_path_, daily::format_mark(*mark_));
}

// Memory and file go together; a file left behind would be read back by the next keep_mark.
void DailyLink::_drop_mark() {
  mark_.reset();
  if (!mark_path_.isEmpty()) files_.remove_file(mark_path_, false);
}

// ---------------------------------------------------------------------------------------------
// The menu's button and line.

void DailyLink::menu_shown() {
  // A repeated call replaces the pending tick, so one timer at most is running.
  if (tick_) scheduler_.cancel(tick_);
  // life_ is destroyed with this object; an expired pointer tells the callback to leave the
  // members alone.
  std::weak_ptr<int> life = life_;
  tick_ = scheduler_.after(LINE_SECONDS, [this, life] {
    if (!life.expired()) _tick();
  });
  // Told first from what is already known, so the button is not blank while the portal is asked.
  // _fetch and _on_read tell it again as the state changes.
  _tell();
  _fetch();
}

void DailyLink::_tick() {
  // This timer has fired, so its id is cleared before menu_shown() could cancel it. If the menu is
  // gone the chain ends here, until menu_shown() is called again.
  tick_ = 0;
  if (hooks_.menu_shown && !hooks_.menu_shown()) return;
  menu_shown();
}

void DailyLink::_fetch() {
  // A read already under way is left to finish; its answer will serve this call too.
  if (player_.token.isEmpty() || read_.busy()) return;
  read_state_ = Read::asking;
  if (!read_.start({"GET", _base(), portal::daily_path(), {}, player_.token})) {
    read_state_ = Read::failed;
  }
  _tell();
}

void DailyLink::_on_read(const portal::Completion& c) {
  std::optional<portal::DailyOverview> read =
      c.completed ? portal::parse_daily(c.status, c.body) : std::nullopt;
  // A failed read leaves the older overview_ in place, and the menu goes on counting down from it.
  // read_state_ picks the text only while there is no overview at all.
  if (read) {
    overview_ = std::move(read);
    told_at_ = scheduler_.now_ms();
    read_state_ = Read::none;
  } else {
    read_state_ = c.completed && c.status == 404 ? Read::absent : Read::failed;
  }
  _tell();
}

void DailyLink::_tell() {
  QString caption = QStringLiteral("Карта дня");
  QString line;
  bool enabled = true;
  // The order of the cases matters: a missing name comes before anything about the portal, and
  // stays pressable because press() then opens the name gate. With no overview, a read not yet
  // begun shows the same text as one under way.
  if (player_.token.isEmpty()) {
    line = QStringLiteral("Карта дня играется под именем на портале: нажмите, чтобы записать его.");
  } else if (!overview_ && read_state_ == Read::absent) {
    line = QStringLiteral("На этом портале карты дня нет.");
    enabled = false;
  } else if (!overview_ && read_state_ != Read::failed) {
    line = QStringLiteral("Узнаю у портала карту дня…");
    enabled = false;
  } else if (!overview_) {
    line = QStringLiteral(
        "Портал не ответил: карта дня появится, когда он ответит. Нажмите, "
        "чтобы спросить ещё раз.");
  } else if (overview_->engine != QLatin1String(ENGINE_SIGNATURE)) {
    line = QStringLiteral(
        "Портал играет карту дня другой версией игры: обновите игру, чтобы её "
        "сыграть.");
    enabled = false;
  } else {
    const portal::DailyOverview& o = *overview_;
    // seconds_left was true at told_at_, so the time since is taken off. With 90 seconds told and
    // 35400 ms gone, gone is 35 and left is 55, which reads as less than a minute.
    const std::int64_t gone = (scheduler_.now_ms() - told_at_) / 1000;
    const std::int64_t left = std::max<std::int64_t>(0, o.seconds_left - gone);
    const QString next =
        left < 60 ? QStringLiteral("новая карта меньше чем через минуту")
                  : QStringLiteral("новая карта через %1").arg(daily::duration_text(left));
    if (o.attempt == QLatin1String("done") && o.result) {
      // Finished, here or on another device: nothing is left to continue.
      if (mark_ && mark_->day == o.day) _drop_mark();
      caption = QStringLiteral("Доска дня");
      line = QStringLiteral("Сыграно: %1 · %2 · место %3")
                 .arg(result_word(*o.result), rounds_text(o.round))
                 .arg(o.place);
    } else {
      if (o.attempt == QLatin1String("open") || (mark_ && mark_->day == o.day))
        caption = QStringLiteral("Продолжить карту дня");
      line = daily::setup_text(o.day);
    }
    if (o.streak > 0) line += QStringLiteral(" · серия %1").arg(o.streak);
    // The time on a line of its own: a duration broken over two lines reads badly.
    line += u'\n' + next;
    // The countdown ran out: the next day's map is asked for.
    // (Once per day told: a portal that says no time is left at all is not asked on and on.)
    if (left == 0 && o.seconds_left > 0 && read_state_ == Read::none && !read_.busy()) {
      // Put off to the scheduler because _fetch calls _tell itself: run from here, the inner
      // call's text would be overwritten by this one's older text. The timer's id is not kept, so
      // life is its only guard.
      std::weak_ptr<int> life = life_;
      scheduler_.after(0, [this, life] {
        if (!life.expired()) _fetch();
      });
    }
  }
  // An attempt of yesterday still open is continued before the day's own: it may be finished
  // until today's map gives way to tomorrow's. An older one the portal no longer takes.
  if (mark_ && overview_ && !player_.token.isEmpty()) {
    // Days are consecutive numbers. With day 100 told, a mark of 99 takes over the button, one of
    // 98 is dropped, and one of 100 keeps the text chosen above.
    if (mark_->day == overview_->day - 1) {
      caption = QStringLiteral("Продолжить карту дня");
      const std::int64_t gone = (scheduler_.now_ms() - told_at_) / 1000;
      line =
          QStringLiteral("Вчерашняя карта дня не доиграна: её можно доиграть ещё %1.")
              .arg(daily::duration_text(std::max<std::int64_t>(0, overview_->seconds_left - gone)));
      enabled = true;
    } else if (mark_->day < overview_->day - 1) {
      _drop_mark();
    }
  }
  caption_ = caption;
  line_ = line;
  enabled_ = enabled;
  if (hooks_.show_button) hooks_.show_button(caption_, line_, enabled_);
}

bool DailyLink::press() {
  if (player_.token.isEmpty()) {
    if (hooks_.show_gate) hooks_.show_gate();
    return false;
  }
  if (!overview_) {
    _fetch();
    return false;
  }
  if (overview_->engine != QLatin1String(ENGINE_SIGNATURE)) return false;
  // An open attempt of an earlier day goes before today's finished one, in step with the caption
  // from _tell: the press continues it instead of opening the board.
  const bool yesterday = mark_ && mark_->day < overview_->day;
  if (overview_->attempt == QLatin1String("done") && !yesterday) {
    if (hooks_.open_board) hooks_.open_board();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Starting and continuing.

void DailyLink::start() {
  // A request still out is left alone, since clearing flight_ under it would leave _on_decided
  // without the decision its answer belongs to.
  if (player_.token.isEmpty() || play_.busy()) return;
  queued_.clear();
  flight_.reset();
  result_.reset();
  place_ = 0;
  // A mark of a day gone by names its date: the portal lets it be finished within its time.
  const bool named = mark_ && overview_ && mark_->day < overview_->day;
  const QByteArray body = named ? portal::daily_start_body(mark_->day) : QByteArray();
  // Set before the request goes out, because _on_play tells a start's answer from a decision's by
  // this flag alone; taken back if nothing was sent.
  starting_ = true;
  if (!play_.start({"POST", _base(), portal::daily_start_path(), body, player_.token})) {
    starting_ = false;
    _unanswered(QStringLiteral("Портал не отвечает"),
                QStringLiteral("Адрес портала не годится для запроса."));
    return;
  }
  _wait_begins();
}

void DailyLink::_on_play(const portal::Completion& c) {
  _wait_ends();
  if (starting_) {
    starting_ = false;
    _on_started(c);
  } else {
    _on_decided(c);
  }
}

void DailyLink::_on_started(const portal::Completion& c) {
  if (!c.completed) {
    _unanswered(QStringLiteral("Портал не отвечает"),
                QStringLiteral("Карта дня ждёт на портале: попробуйте ещё раз."));
    return;
  }
  std::optional<portal::DailyStart> s = portal::parse_daily_start(c.status, c.body);
  if (!s) {
    // Past its time, or no attempt of that day on the portal: nothing is left to continue.
    if (c.status == 410 || c.status == 404) _drop_mark();
    QString why = portal::error_text(c.body);
    // A 200 gets here only when its body did not parse. Such cases may pass, so a retry is
    // offered, and with flight_ empty it runs start() again. Other statuses, 410 among them, end
    // in _stop.
    if (c.status == 429 || c.status == 503 || c.status == 200 || c.status >= 500) {
      _unanswered(QStringLiteral("Портал не ответил как надо"),
                  why.isEmpty() ? QStringLiteral("Попробуйте ещё раз чуть позже.") : why);
      return;
    }
    if (why.isEmpty()) why = QStringLiteral("Портал не дал начать карту дня.");
    _stop(QStringLiteral("Карта дня"), why);
    return;
  }
  // The seed is worked out here as well and compared, so that play never begins on a map other
  // than the one the portal has.
  if (s->engine != QLatin1String(ENGINE_SIGNATURE) || s->map_seed != daily_setup(s->day).seed) {
    _stop(QStringLiteral("Карта дня"),
          QStringLiteral("Портал играет карту дня другой версией игры: обновите игру."));
    return;
  }
  attempt_id_ = s->attempt_id;
  day_ = s->day;
  step_ = s->step;
  if (s->over) {
    _drop_mark();
    result_ = s->result;
    round_ = s->round;
    place_ = s->place;
    // Brings the menu behind the dialog up to date, now that the mark is gone.
    menu_shown();
    hooks_.open_modal(QStringLiteral("Карта дня сыграна"), _result_lines(),
                      {{QStringLiteral("Понятно"), DialogAct::close}});
    return;
  }
  std::optional<Match> match;
  const bool fresh = s->decisions.empty();
  if (fresh) {
    // Nothing decided yet: the computer turns before the human's first are shown at the game's
    // pace, from the draws the answer brought.
    draws_->waiting.clear();
    draws_->starved = false;
    draws_->feed(s->draws);
    match.emplace(daily::make_match(day_, draws_));
  } else {
    match = daily::resume_match(day_, s->decisions, s->draws, draws_);
  }
  if (!match) {
    _stop(QStringLiteral("Карта дня"),
          QStringLiteral("Эта версия игры не сходится с порталом в этой попытке: обновите игру."));
    return;
  }
  // The decisions come from the portal's answer, not from the saved mark, so moves made on another
  // device are included. This has to precede _write_mark, which carries over whatever decisions
  // mark_ holds.
  mark_ =
      daily::Mark{attempt_id_, day_, step_, QString::fromStdString(encode_decisions(s->decisions))};
  _write_mark();
  std::weak_ptr<int> life = life_;
  // The callback may outlive this object, and then gives an empty list.
  flow_.begin_daily(std::move(*match), !fresh,
                    {[this, life] { return life.expired() ? QStringList() : _result_lines(); }});
}

QStringList DailyLink::_result_lines() const {
  // start() clears result_ and place_, so an earlier attempt's outcome is not shown here. A place
  // of 0 means none is known.
  if (!result_) return {QStringLiteral("Попытка записана на портале.")};
  QStringList lines;
  if (place_ > 0)
    lines << QStringLiteral("Место на доске дня: %1.").arg(place_);
  else
    lines << QStringLiteral("Попытка записана на доске дня.");
  return lines;
}

// ---------------------------------------------------------------------------------------------
// The decisions.

bool DailyLink::gate(const HumanAction& action) {
  // True lets the action go on, false holds it back. passing_ is set while _on_decided carries out
  // an answered action; without it that action would be sent to the portal a second time.
  if (passing_ || !flow_.daily() || !flow_.match()) return true;
  // A new match leaves the attempt as it stands on the portal.
  if (action.kind == HumanAction::Kind::start) return true;
  const Match& match = *flow_.match();
  // A waiting queue counts even with nothing in flight, or a new action would overtake older ones.
  if (flight_ || !queued_.empty()) {
    // The speed-up is the game's own; everything else waits its turn behind the answer.
    if (action.kind == HumanAction::Kind::request_end && match.phase() == Phase::ai) return true;
    queued_.push_back(action);
    return false;
  }
  const QString decision = daily::notation(action, match);
  // The action has no notation on this board, so there is nothing to send: the speed-up passes and
  // anything else is dropped.
  if (decision.isEmpty()) {
    return action.kind == HumanAction::Kind::request_end && match.phase() == Phase::ai;
  }
  _send(action, decision);
  return false;
}

void DailyLink::_send(const HumanAction& action, const QString& decision) {
  // The step is fixed together with the decision, so retry() repeats the same pair and the answer
  // is checked against that step.
  flight_ = Flight{action, decision, step_};
  _send_flight();
}

void DailyLink::_send_flight() {
  if (!flight_) return;
  if (!play_.start({"POST", _base(), portal::daily_decide_path(attempt_id_),
                    portal::decide_body(flight_->step, flight_->decision), player_.token})) {
    // flight_ stays set, which is what lets retry() send this decision again.
    _unanswered(QStringLiteral("Портал не отвечает"),
                QStringLiteral("Ход не ушёл на портал: попробуйте ещё раз."));
    return;
  }
  _wait_begins();
}

void DailyLink::_send_next() {
  // Each action is put into notation against the board as it is now, and one that gives nothing is
  // dropped. With A, B and C queued and A empty, A is discarded, B is sent and C stays, since
  // _send fills flight_ and ends the loop.
  while (!flight_ && !queued_.empty() && flow_.daily() && flow_.match()) {
    const HumanAction next = queued_.front();
    queued_.pop_front();
    const QString decision = daily::notation(next, *flow_.match());
    if (!decision.isEmpty()) _send(next, decision);
  }
}

void DailyLink::_on_decided(const portal::Completion& c) {
  if (!flight_) return;
  // The player left the attempt meanwhile: the portal keeps what it recorded, and the next
  // start goes on from there.
  if (!flow_.daily() || flow_.phase() == Phase::menu) {
    flight_.reset();
    queued_.clear();
    return;
  }
  // The decision stays in flight_ for retry(). Only the time since sent_at_ tells a late answer
  // from a lost connection.
  if (!c.completed) {
    // Out of time, or no connection at all: the player is told which.
    const bool late =
        scheduler_.now_ms() - sent_at_ >= std::int64_t(portal::REQUEST_SECONDS * 1000);
    _unanswered(QStringLiteral("Портал не отвечает"),
                late ? QStringLiteral("Ответа на ход нет уже %1 с. Ход не потерян: попробуйте ещё "
                                      "раз.")
                           .arg(int(portal::REQUEST_SECONDS))
                     : QStringLiteral("Связи с порталом нет. Ход не потерян: попробуйте ещё раз."));
    return;
  }
  // step_ and the draws stay as they were, so the next queued decision goes out under the same
  // step.
  if (c.status == 422) {
    // A decision that changes nothing: not recorded, not carried out.
    flight_.reset();
    _send_next();
    return;
  }
  if (c.status == 409) {
    // The portal has gone further than this game knows (another device played on): the game
    // goes on from where the portal has it.
    flight_.reset();
    // The queued actions were chosen on a board that is now out of date, so they go too.
    queued_.clear();
    start();
    return;
  }
  if (c.status == 429 || c.status == 503 || (c.status >= 500 && c.status != 0)) {
    _unanswered(QStringLiteral("Портал занят"),
                QStringLiteral("Портал просит подождать. Ход не потерян: попробуйте ещё раз."));
    return;
  }
  const std::optional<portal::DailyDecided> d =
      portal::parse_daily_decided(c.status, c.body, flight_->step);
  if (!d) {
    if (c.status == 200) {
      _unanswered(QStringLiteral("Портал ответил непонятно"),
                  QStringLiteral("Ход не потерян: попробуйте ещё раз."));
      return;
    }
    QString why = portal::error_text(c.body);
    // Only here does a refusal drop the mark; after the others the menu can still offer to
    // continue the attempt.
    if (c.status == 410) {
      _drop_mark();
      if (why.isEmpty()) why = QStringLiteral("Время этой карты дня вышло.");
    }
    if (why.isEmpty()) why = QStringLiteral("Портал не принял ход.");
    _stop(QStringLiteral("Карта дня"), why);
    return;
  }
  // The draws have to be in place before flow_.act() below, since the action and the computer
  // turns after it take from them. starved is looked at only after that.
  draws_->feed(d->draws);
  step_ = d->next;
  const Flight done = *flight_;
  flight_.reset();
  if (mark_) {
    // Decisions are joined by single blanks with none in front: an empty string becomes "x", then
    // "x y".
    mark_->decisions +=
        (mark_->decisions.isEmpty() ? QString() : QStringLiteral(" ")) + done.decision;
  }
  if (d->over) {
    // The outcome is stored before the action is carried out, because that action ends the match
    // and _result_lines() may be asked for it at once.
    result_ = d->result;
    round_ = d->round;
    place_ = d->place;
    queued_.clear();
    _drop_mark();
  } else {
    _write_mark();
  }
  passing_ = true;
  flow_.act(done.action);
  passing_ = false;
  if (draws_->starved) {
    _stop(QStringLiteral("Карта дня"),
          QStringLiteral("Эта версия игры не сходится с порталом в этой попытке: обновите игру."));
    return;
  }
  // Only now does the board include the answered action, so the next queued one can be put into
  // notation.
  _send_next();
}

void DailyLink::retry() {
  // The dialog is closed first, because a request that fails to start opens a new one at once.
  if (hooks_.close_modal) hooks_.close_modal();
  if (flight_)
    _send_flight();
  else
    start();
}

// ---------------------------------------------------------------------------------------------
// The wait and what is said.

void DailyLink::_wait_begins() {
  sent_at_ = scheduler_.now_ms();
  if (wait_timer_) scheduler_.cancel(wait_timer_);
  std::weak_ptr<int> life = life_;
  wait_timer_ = scheduler_.after(WAIT_SHOWN_SECONDS, [this, life] {
    // This test has to come before any member is touched, wait_timer_ included.
    if (life.expired()) return;
    wait_timer_ = 0;
    wait_->adjustSize();
    // At least 16 pixels stay free on each side: a label 450 wide in a window of 400 is cut to 368
    // and starts at 16. A top inset of 40 puts it at 40, none puts it at 12.
    const int w = std::min(wait_->sizeHint().width(), window_.width() - 32);
    const int top = hooks_.top_inset ? hooks_.top_inset() : 0;
    wait_->setGeometry((window_.width() - w) / 2, std::max(12, top), w, wait_->sizeHint().height());
    wait_->show();
    wait_->raise();
  });
}

void DailyLink::_wait_ends() {
  // An answer that comes before WAIT_SHOWN_SECONDS is up cancels the timer, so the label does not
  // flash on quick answers.
  if (wait_timer_) scheduler_.cancel(wait_timer_);
  wait_timer_ = 0;
  wait_->hide();
}

bool DailyLink::wait_shown() const {
  // isHidden() reads the label's own state, so this holds even while the window itself is not on
  // screen.
  return !wait_->isHidden();
}

// Leaves flight_ and queued_ as they are, so a retry goes on with nothing lost.
void DailyLink::_unanswered(const QString& title, const QString& line) {
  _wait_ends();
  hooks_.open_modal(title, {line},
                    {{QStringLiteral("Повторить"), DialogAct::retry},
                     {QStringLiteral("В меню"), DialogAct::menu}});
}

// Clears the decision and the queue, so nothing is left to resend. The mark is not touched:
// callers for whom the attempt is over drop it themselves.
void DailyLink::_stop(const QString& title, const QString& line) {
  _wait_ends();
  flight_.reset();
  queued_.clear();
  hooks_.open_modal(title, {line}, {{QStringLiteral("В меню"), DialogAct::menu}});
}

}  // namespace ui
