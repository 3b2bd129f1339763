/*
 * Shows past matches in three scopes: the device's own history, the portal's ranking with the
 * player's curve, and the board of one day's card. A choice of scope or period is stored and leads
 * to a full refresh, which either draws the local records at once or starts a portal request whose
 * reply is drawn later. One client loads boards and history, and the word kept in job_ tells which
 * reply is due; a second client fetches single match records, so the two kinds of request do not
 * cancel each other by starting. Replies that arrive while the hall is hidden are dropped, and
 * opening it again loads afresh. The button waiting for a record is remembered by pointer, so it
 * has to be forgotten before its line is deleted.
 */
#include "ui/hall.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "clock/scheduler.h"
#include "records/replays.h"
#include "records/store.h"
#include "rules/vocabulary.h"
#include "ui/chart.h"
#include "ui/layout.h"
#include "ui/theme.h"

namespace ui {

namespace {

constexpr QRgb HALL_FILL = 0x0e1218;
// The least margin on each side; set_insets takes the larger of this and the window's inset, so an
// inset of 0 gives 16 and one of 44 gives 44.
constexpr int INSET = 16;

// A record's time in whole seconds: `at`, else `created_at`, else 0. Out-of-range numbers are
// held at a bound rather than cast past one.
qint64 time_of(const QJsonObject& row) {
  // A key that is missing or holds no number passes the turn to the next one; the first number
  // found decides, cut towards zero (1.9 becomes 1).
  for (const char* key : {"at", "created_at"}) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (!v.isDouble()) continue;
    const double t = std::trunc(v.toDouble());
    if (std::isnan(t)) return 0;
    constexpr double bound = 9.0e15;  // far past any date, well inside qint64
    return qint64(std::clamp(t, -bound, bound));
  }
  return 0;
}

// The value a word of a record names in the game's vocabulary, as Vocabulary::parse reads it
// (the word exactly), without a copy of every word of a long reply: the keys are ASCII.
template <class Value>
std::optional<Value> value_of(const QJsonObject& record, const char* key) {
  // Gives nothing for a missing key, a value that is not a string or a word outside the table, and
  // leaves the default to the caller. The empty Value{} only picks the table by its type.
  const QJsonValue v = record.value(QLatin1String(key));
  if (!v.isString()) return std::nullopt;
  const QString word = v.toString();
  for (const auto& w : Vocabulary::table_of(Value{}))
    if (word == QLatin1String(w.key.data(), qsizetype(w.key.size()))) return w.value;
  return std::nullopt;
}

// The size is passed along because a string_view need not end in a zero byte.
QString text_of(std::string_view word) {
  return QString::fromUtf8(word.data(), qsizetype(word.size()));
}

bool is_win(const HallRow& row) {
  return row.result == PlayerResult::win;
}

}  // namespace

Hall::Hall(clk::Scheduler& scheduler, QWidget* parent)
    : Overlay(QColor::fromRgb(HALL_FILL), parent),
      scheduler_(scheduler),
      client_(scheduler, this),
      record_client_(scheduler, this) {
  setObjectName("hall");
  setAccessibleName("Зал славы");
  setFocusPolicy(Qt::StrongFocus);
  connect(&client_, &portal::Client::finished, this, &Hall::_on_http);
  // These limits apply to the record client alone; the board and history client keeps its own
  // defaults.
  record_client_.max_body = portal::MAX_RECORD_REPLY_BYTES;
  record_client_.deadline_seconds = portal::RECORD_REQUEST_SECONDS;
  connect(&record_client_, &portal::Client::finished, this, &Hall::_on_record);
  _build_hall();
  hide();
}

void Hall::_build_hall() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(INSET, INSET, INSET, INSET);
  scroll_ = make_scroll();
  outer->addWidget(scroll_);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  scroll_->setWidget(content);

  scroll_->setObjectName("hall_scroll");
  title_ = make_label("Зал славы", 28);
  title_->setObjectName("hall_title");
  note_ = make_label("Линия идёт от первой партии среза к последней.", DEFAULT_FONT_PX, true);
  note_->setObjectName("hall_note");
  tint(note_, QColor::fromRgb(palette::TINT_CAPTION));
  QWidget* scopes =
      _toggle_row({"local", "global"}, {"На устройстве", "Все игроки"}, "scope", scope_buttons_);
  // The day's board is a scope of its own, on its own row: two scopes side by side still fit a
  // phone's width, three would not.
  QWidget* day = _toggle_row({"daily"}, {"Карта дня"}, "scope", scope_buttons_);
  // One choice over both rows.
  QPushButton* daily = scope_buttons_.value("daily");
  // A button alone in an exclusive group cannot be unchecked by setChecked(false), so left in its
  // own row's group the day's button would stay lit after another scope was chosen. In the shared
  // group, checking one scope releases the other.
  daily->group()->removeButton(daily);
  scope_buttons_.value("local")->group()->addButton(daily);
  QWidget* periods =
      _toggle_row({"week", "all"}, {"Неделя", "За всё время"}, "period", period_buttons_);
  periods_ = periods;
  // The day's view goes from one day's board to another's: only a closed board opens its
  // matches, and today's closes a day after it ends.
  days_ = new QWidget;
  days_->setObjectName("hall_days");
  auto* days = new QHBoxLayout(days_);
  days->setContentsMargins(0, 0, 0, 0);
  days->setSpacing(8);
  day_back_ = make_button(QStringLiteral("‹ Раньше"));
  day_back_->setObjectName("hall_day_back");
  day_back_->setAccessibleName(QStringLiteral("Доска дня раньше"));
  day_forward_ = make_button(QStringLiteral("Позже ›"));
  day_forward_->setObjectName("hall_day_forward");
  day_forward_->setAccessibleName(QStringLiteral("Доска дня позже"));
  day_label_ = make_label({}, DEFAULT_FONT_PX, true);
  day_label_->setObjectName("hall_day");
  day_label_->setAlignment(Qt::AlignCenter);
  for (QPushButton* b : {day_back_, day_forward_}) b->setMinimumHeight(44);
  days->addWidget(day_back_);
  days->addWidget(day_label_, 1);
  days->addWidget(day_forward_);
  connect(day_back_, &QPushButton::clicked, this, &Hall::day_back);
  connect(day_forward_, &QPushButton::clicked, this, &Hall::day_forward);
  day_note_ = make_label({}, DEFAULT_FONT_PX, true);
  day_note_->setObjectName("hall_day_note");
  tint(day_note_, QColor::fromRgb(palette::TINT_CAPTION));
  day_note_->hide();
  summary_ = make_label("", DEFAULT_FONT_PX, true);
  summary_->setObjectName("hall_summary");
  chart_ = new Chart;
  status_ = make_label("", DEFAULT_FONT_PX, true);
  status_->setObjectName("hall_status");
  tint(status_, QColor::fromRgb(palette::TINT_CAPTION));
  list_ = new QWidget;
  list_->setObjectName("hall_list");
  list_box_ = new QVBoxLayout(list_);
  list_box_->setContentsMargins(0, 0, 0, 0);
  list_box_->setSpacing(4);
  close_ = make_button("Закрыть");
  close_->setObjectName("hall_close");
  connect(close_, &QPushButton::clicked, this, [this] {
    // Hidden first, so whoever hears closed() already finds the hall out of the way.
    hide();
    emit closed();
  });

  for (QWidget* w :
       std::initializer_list<QWidget*>{title_, note_, scopes, day, periods, days_, summary_, chart_,
                                       status_, day_note_, list_, close_}) {
    column->addWidget(w);
  }
  column->addStretch(1);
}

// `values` and `captions` run in parallel and must be equally long. A value serves as the key in
// `buttons`, as the end of the object name and as the argument choose() receives; the row's layout
// is also kept in rows_ so that _fit_rows can turn it.
QWidget* Hall::_toggle_row(const QStringList& values, const QStringList& captions,
                           const QString& kind, QMap<QString, QPushButton*>& buttons) {
  auto* row = new QWidget;
  auto* layout = new QBoxLayout(QBoxLayout::LeftToRight, row);
  rows_.push_back(layout);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* group = new QButtonGroup(row);
  group->setExclusive(true);
  for (qsizetype i = 0; i < values.size(); ++i) {
    QPushButton* b = make_button(captions[i]);
    b->setMinimumHeight(44);
    b->setCheckable(true);
    b->setObjectName(QStringLiteral("hall_%1_%2").arg(kind, values[i]));
    group->addButton(b);
    layout->addWidget(b, 1);
    buttons.insert(values[i], b);
    // On the state change, not the click: a screen reader's "toggle" never clicks.
    const QString value = values[i];
    // A switch toggles two buttons, off for the one left and on for the one taken; acting only on
    // the latter gives one refresh per choice.
    connect(b, &QPushButton::toggled, this, [this, kind, value](bool on) {
      if (on) choose(kind, value);
    });
  }
  return row;
}

// Turns each row of toggles between side by side and stacked. The widest button decides for its
// whole row, because the buttons share the width in equal parts and the longest caption is the
// first to run out of room.
void Hall::_fit_rows() {
  // The room as if the scroll bar showed, so that its coming or going never flips the rows.
  const QMargins m = layout()->contentsMargins();
  const int room =
      width() - m.left() - m.right() - scroll_->verticalScrollBar()->sizeHint().width();
  for (QBoxLayout* row : rows_) {
    int widest = 0;
    for (int i = 0; i < row->count(); ++i) {
      if (QWidget* w = row->itemAt(i)->widget()) widest = std::max(widest, w->sizeHint().width());
    }
    const auto direction = Layout::side_by_side(room, row->count(), widest)
                               ? QBoxLayout::LeftToRight
                               : QBoxLayout::TopToBottom;
    // Rows that already lie the right way are left alone, so an ordinary resize costs no new
    // layout.
    if (row->direction() == direction) continue;
    row->setDirection(direction);
    // The new height counts at once, from the inside out, not the row's old one.
    row->activate();
    scroll_->widget()->layout()->activate();
  }
}

void Hall::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _fit_rows();
}

// Scope and period stay as they were at the last opening; only the day goes back to the present
// one.
void Hall::open(const QJsonArray& history, const QString& portal_url, const QString& player_token) {
  entries_ = history;
  portal_ = portal_url;
  token_ = player_token;
  // Each opening starts from today's board.
  day_wanted_.reset();
  // Shown before the refresh, since the reply handlers ignore what arrives while the hall is
  // hidden.
  show();
  raise();
  // Keys go to the hall, not to the menu's button beneath it.
  setFocus();
  refresh();
}

void Hall::set_insets(const QMargins& insets) {
  layout()->setContentsMargins(std::max(INSET, insets.left()), std::max(INSET, insets.top()),
                               std::max(INSET, insets.right()), std::max(INSET, insets.bottom()));
  // New margins change the room for the toggles without any resize event, so the rows are measured
  // again here.
  _fit_rows();
}

void Hall::choose(const QString& kind, const QString& value) {
  (kind == QLatin1String("scope") ? scope_ : period_) = value;
  refresh();
}

// Brings the buttons, the visible parts and the content in line with scope_ and period_. The chart
// is shown first because the day's scope hides it, and the other two need it back.
void Hall::refresh() {
  chart_->show();
  for (auto* buttons : {&scope_buttons_, &period_buttons_}) {
    const QString& current = buttons == &scope_buttons_ ? scope_ : period_;
    for (auto it = buttons->begin(); it != buttons->end(); ++it) {
      // Without the blocker, checking a button here would emit toggled, go through choose() and
      // start a second refresh inside this one. The group still unchecks the former button, as it
      // does not depend on that signal.
      const QSignalBlocker quiet(it.value());
      it.value()->setChecked(it.key() == current);
    }
  }
  // A day's board has no period and no curve.
  periods_->setVisible(scope_ != QLatin1String("daily"));
  note_->setVisible(scope_ != QLatin1String("daily"));
  days_->setVisible(scope_ == QLatin1String("daily"));
  day_note_->hide();
  record_client_.cancel();
  // The old list stays on screen while a portal scope loads, so a button left at "Загружаю…" by
  // the cancelled fetch has to be made pressable again.
  _record_done({});
  if (scope_ == QLatin1String("local")) {
    client_.cancel();
    // With the request cancelled and the job forgotten, nothing from the portal is awaited while
    // the local history shows.
    job_.clear();
    _show_local();
  } else if (scope_ == QLatin1String("daily")) {
    chart_->plot({});
    chart_->hide();
    _load_daily();
    return;
  } else {
    _load_global();
  }
}

// Also called straight from the day buttons, without refresh(). The caption and the buttons move
// to the wanted day at once, while the former day's lines stay until the reply replaces them.
void Hall::_load_daily() {
  _show_days();
  if (_base().isEmpty()) {
    _set_status(QStringLiteral("Укажите адрес портала на экране имени."));
    _clear_list();
    return;
  }
  // Requests for two different days share the same job word, so the earlier one must be cancelled;
  // otherwise quick presses of the day buttons could show a day that is no longer wanted.
  client_.cancel();
  summary_->setText(QStringLiteral("Карта дня"));
  _set_status(QStringLiteral("Загружаю доску дня…"));
  // With no day wanted the path carries no date, and the portal itself decides which day is today.
  _request(QStringLiteral("daily"),
           day_wanted_ ? portal::daily_board_path(*day_wanted_) : portal::daily_board_path());
}

void Hall::_show_days() {
  // Until a board came, the portal's today is not known, nor the day before it.
  const bool known = today_ != 0;
  // An empty day_wanted_ stands for today. With today_ at 100, a wanted day of 99 enables the
  // forward button, while an empty one gives 100 and disables it.
  const std::int64_t day = day_wanted_.value_or(today_);
  day_label_->setText(known ? day_caption(day, today_) : QString());
  day_back_->setEnabled(known);
  day_forward_->setEnabled(known && day < today_);
}

void Hall::day_back() {
  if (today_ == 0) return;
  // The first step back counts from today: with today_ at 100 and nothing wanted, the wanted day
  // becomes 99, then 98.
  day_wanted_ = day_wanted_.value_or(today_) - 1;
  _load_daily();
}

void Hall::day_forward() {
  // An empty day_wanted_ reads as today_ and returns here, so the dereference below has a value.
  if (today_ == 0 || day_wanted_.value_or(today_) >= today_) return;
  day_wanted_ = *day_wanted_ + 1;
  // Today's board is asked for as today's: the portal's day may have moved on meanwhile.
  if (*day_wanted_ >= today_) day_wanted_.reset();
  _load_daily();
}

// Builds the caption from the date's text and adds the year only when it differs from today's.
// Seen from 2024-01-01, the day before reads "Вчера, 31 декабря 2023"; seen from 2024-03-06, it
// reads "Вчера, 5 марта".
QString Hall::day_caption(std::int64_t day, std::int64_t today) {
  static const char* const months[] = {"января",   "февраля", "марта",  "апреля",
                                       "мая",      "июня",    "июля",   "августа",
                                       "сентября", "октября", "ноября", "декабря"};
  const std::string date = daily_date(day);  // "YYYY-MM-DD"
  // The fixed positions rely on a four-digit year and two-digit month and day; stoi drops the
  // leading zero, so "03" gives 3, the third name in the table.
  const int month = std::stoi(date.substr(5, 2));
  QString text = QStringLiteral("%1 %2")
                     .arg(std::stoi(date.substr(8, 2)))
                     .arg(QString::fromUtf8(months[std::clamp(month, 1, 12) - 1]));
  if (date.substr(0, 4) != daily_date(today).substr(0, 4))
    text += QStringLiteral(" %1").arg(QString::fromStdString(date.substr(0, 4)));
  if (day == today) return QStringLiteral("Сегодня, ") + text;
  if (day == today - 1) return QStringLiteral("Вчера, ") + text;
  return text;
}

QString Hall::records_later_text() {
  return QStringLiteral(
      "Партии с этой доски можно будет посмотреть, когда она закроется: через сутки после конца "
      "её дня.");
}

// A record that cannot be fully read still makes a row: an unknown result counts as a loss, an
// unknown level as easy, and a missing match number becomes 0, which gives the line no watch
// button.
HallRow Hall::row_of(const QJsonObject& record) {
  return {time_of(record), value_of<PlayerResult>(record, "result").value_or(PlayerResult::loss),
          value_of<Level>(record, "level").value_or(Level::easy),
          record.value(QLatin1String("n")).toInt()};
}

// Neither filters nor sorts, unlike rows_from: the portal was asked for the period already, and
// its order is kept for the curve.
std::vector<HallRow> Hall::rows_of(const std::vector<QJsonObject>& records) {
  std::vector<HallRow> rows;
  rows.reserve(records.size());
  for (const QJsonObject& record : records) rows.push_back(row_of(record));
  return rows;
}

std::vector<HallRow> Hall::rows_from(const QJsonArray& source, const QString& period, qint64 now) {
  const bool week = period == QLatin1String("week");
  std::vector<HallRow> rows;
  for (const QJsonValue& v : source) {
    if (!v.isObject()) continue;
    const HallRow row = row_of(v.toObject());
    // A match exactly one WEEK old still counts. A record without a time has 0 here, so it falls
    // out of the week but comes first in the whole history.
    if (week && row.at < now - WEEK) continue;
    rows.push_back(row);
  }
  // Oldest first, as the curve is drawn; the stable sort leaves matches of the same second in the
  // order they were stored.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const HallRow& a, const HallRow& b) { return a.at < b.at; });
  return rows;
}

QString Hall::summary_text(const std::vector<HallRow>& rows, const QString& title) {
  // Returning here for an empty slice also keeps the share below from dividing by zero.
  if (rows.empty()) return QStringLiteral("%1: партий в этом срезе нет.").arg(title);
  const qint64 n = qint64(rows.size());
  const qint64 wins = std::count_if(rows.begin(), rows.end(), is_win);
  // Halves round up: 1 of 8 is 13%.
  const qint64 share = (wins * 200 + n) / (2 * n);
  return QStringLiteral("%1: %2 партий, %3 побед, %4 поражений, %5% побед.")
      .arg(title)
      .arg(n)
      .arg(wins)
      .arg(n - wins)
      .arg(share);
}

QString Hall::level_name(Level level) {
  // The menu's word for the level, in the middle of a line.
  return text_of(Vocabulary::word(Vocabulary::known(level) ? level : Level::easy)).toLower();
}

// Wins stand before the slash and losses after it, for easy, medium and hard in turn. One arg call
// fills all the places in a single pass, so a player's name that itself contains "%3" is shown as
// it is.
QString Hall::board_line(int position, const portal::BoardRow& r) {
  const QString line =
      QStringLiteral("%1. %2 · %3 · Л %4/%5 · С %6/%7 · Т %8/%9")
          .arg(QString::number(position), r.name, r.rating, r.wins_easy, r.losses_easy,
               r.wins_medium, r.losses_medium, r.wins_hard, r.losses_hard);
  // The wins the portal played again and found true.
  return r.verified_wins > 0 ? line + QStringLiteral(" · ✓ %1").arg(r.verified_wins) : line;
}

// The summary and the curve come from the same rows, so their counts agree; the local and the
// global scope both end here.
void Hall::_show_slice(const std::vector<HallRow>& rows, const QString& title) {
  summary_->setText(summary_text(rows, title));
  std::vector<PlayerResult> results;
  results.reserve(rows.size());
  for (const HallRow& row : rows) results.push_back(row.result);
  chart_->plot(results);
}

void Hall::_show_local() {
  _set_status({});
  const std::vector<HallRow> rows = rows_from(entries_, period_, scheduler_.unix_time());
  _show_slice(rows, QStringLiteral("На устройстве"));
  _clear_list();
  if (rows.empty()) {
    _add_line(QStringLiteral("Сыграйте партию на этом устройстве."));
    return;
  }
  // Only the newest lines are listed, though the summary and curve cover the whole slice. If the
  // cap were 50, 53 rows would give first = 3 and lines numbered 4 to 53. The comparison comes
  // first because the unsigned subtraction would wrap for a short history.
  const std::size_t first = rows.size() > LOCAL_LINES_MAX ? rows.size() - LOCAL_LINES_MAX : 0;
  for (std::size_t i = first; i < rows.size(); ++i) {
    const int n = rows[i].n;
    _add_line(QStringLiteral("%1. %2 · %3")
                  .arg(i + 1)
                  .arg(text_of(Vocabulary::word(rows[i].result)), level_name(rows[i].level)),
              records::replay_numbered(watchable_, n) ? n : 0);
  }
}

// Blanks around the address and one closing slash are dropped, so "host/" and "host" give the same
// base. An empty result means that no portal is set, which both loaders check before they send
// anything.
QString Hall::_base() const {
  QString base = records::trim_blanks(portal_);
  if (base.endsWith(u'/')) base.chop(1);
  return base;
}

// Starts the first of two requests: the board comes first, and its reply asks for the history.
// Without an address the curve and list are emptied, or those of the former scope would stand
// under the global one.
void Hall::_load_global() {
  if (_base().isEmpty()) {
    _set_status(QStringLiteral("Укажите адрес портала на экране имени."));
    chart_->plot({});
    _clear_list();
    return;
  }
  client_.cancel();
  _set_status(QStringLiteral("Загружаю общий топ…"));
  _request(QStringLiteral("board"), portal::board_path(period_));
}

void Hall::_request(const QString& next_job, const QString& path) {
  // Set before the start, because the reply handler recognises a reply by this word alone.
  job_ = next_job;
  if (!client_.start({"GET", _base(), path, {}, token_})) {
    // An address no request can go to: said at once rather than loading for ever.
    job_.clear();
    _set_status(QStringLiteral("Портал не ответил."));
  }
}

// Sorts a reply by scope_ and job_, since the completion is not asked which request it answers. A
// failed or unreadable reply changes only the status line, so what was listed before stays
// readable.
void Hall::_on_http(const portal::Completion& c) {
  if (isHidden()) return;
  if (scope_ == QLatin1String("daily") && job_ == QLatin1String("daily")) {
    job_.clear();
    const auto board =
        c.completed ? portal::parse_daily_board(c.status, c.body, BOARD_LINES_MAX) : std::nullopt;
    if (!board) {
      _set_status(QStringLiteral("Портал не ответил."));
      return;
    }
    // The board asked for without a date is the portal's today.
    if (!day_wanted_) today_ = board->day;
    show_daily(*board);
    return;
  }
  if (scope_ != QLatin1String("global")) return;
  const bool board = job_ == QLatin1String("board");
  if (board) {
    const auto rows =
        c.completed ? portal::parse_board(c.status, c.body, BOARD_LINES_MAX) : std::nullopt;
    if (!rows) {
      _set_status(QStringLiteral("Портал не ответил."));
      return;
    }
    show_board(*rows);
    // The list is already on screen at this point, so a history that fails costs only the summary
    // and the curve.
    _request(QStringLiteral("history"), portal::history_path(period_));
    return;
  }
  const auto history = c.completed ? portal::parse_history(c.status, c.body) : std::nullopt;
  if (!history) {
    _set_status(QStringLiteral("Портал не ответил."));
    return;
  }
  job_.clear();
  show_history(*history);
}

void Hall::show_board(const std::vector<portal::BoardRow>& rows) {
  _set_status({});
  _clear_list();
  if (rows.empty()) {
    _add_line(period_ == QLatin1String("week") ? QStringLiteral("За неделю партий ещё нет.")
                                               : QStringLiteral("Пока никого нет."));
    return;
  }
  const int shown = std::min<int>(int(rows.size()), BOARD_LINES_MAX);
  for (int i = 0; i < shown; ++i) _add_line(board_line(i + 1, rows[std::size_t(i)]));
}

// The place is the portal's, not the line's index, because the player's own line may follow the
// first ones out of sequence. A streak is named from 2 on, and a result that is none of the three
// known words reads as still playing.
QString Hall::daily_line(const portal::DailyLine& l) {
  QString what;
  if (l.result == QLatin1String("win"))
    what = QStringLiteral("победа, раунд %1").arg(l.round);
  else if (l.result == QLatin1String("loss"))
    what = QStringLiteral("поражение, раунд %1").arg(l.round);
  else if (l.result == QLatin1String("unfinished"))
    what = QStringLiteral("не доиграна");
  else
    what = QStringLiteral("играет");
  QString line = QStringLiteral("%1. %2 · %3").arg(QString::number(l.place), l.name, what);
  if (l.streak > 1) line += QStringLiteral(" · серия %1").arg(l.streak);
  return line;
}

void Hall::show_daily(const portal::DailyBoard& board) {
  _set_status({});
  _clear_list();
  day_shown_ = board.day;
  // A board shown before any today is known serves as today itself; this has to precede
  // _show_days, which leaves the caption empty while today_ is 0.
  if (today_ == 0) today_ = board.day;
  _show_days();
  const bool today = board.day >= today_;
  const QString date = QString::fromStdString(daily_date(board.day));
  QString summary = QStringLiteral("Карта дня %1%2")
                        .arg(date, board.final ? QStringLiteral(", доска закрыта")
                                               : QStringLiteral(", доска открыта"));
  // The player's place if the portal sent one, else an invitation to sign in when there is no
  // token, else a remark that the card was not played, worded by whether the board is closed.
  if (board.me) {
    summary += QStringLiteral(". Ваше место: %1").arg(board.me->place);
    summary += QStringLiteral(", серия %1.").arg(board.me->streak);
  } else if (token_.isEmpty()) {
    summary += QStringLiteral(". Войдите, чтобы увидеть своё место.");
  } else if (board.final) {
    summary += QStringLiteral(". Вы эту карту не играли.");
  } else {
    summary += QStringLiteral(". Вы эту карту ещё не играли.");
  }
  summary_->setText(summary);
  // The player's own line, when the board's first lines leave it out.
  std::vector<portal::DailyLine> lines = board.lines;
  // Place and name must both match for a line to count as the player's. With 50 lines and the
  // player in place 73, the line is added as the 51st and still says 73.
  if (board.me && std::none_of(lines.begin(), lines.end(), [&](const portal::DailyLine& l) {
        return l.place == board.me->place && l.name == board.me->name;
      }))
    lines.push_back(*board.me);
  // An open board's matches stay closed: their moves would show the day's dice to those who
  // still play it. Said once, where the buttons would be, and only when the portal links them.
  const bool linked = std::any_of(lines.begin(), lines.end(), [](const portal::DailyLine& l) {
    return !l.replay_id.isEmpty();
  });
  day_note_->setText(records_later_text());
  day_note_->setVisible(linked && !board.final);
  if (lines.empty()) {
    _add_line(today ? QStringLiteral("Сегодня карту дня ещё никто не сыграл.")
                    : QStringLiteral("В этот день карту дня никто не сыграл."));
    return;
  }
  for (const portal::DailyLine& l : lines)
    _add_portal_line(daily_line(l), board.final ? l.replay_id : QString());
}

// The title says whose curve it is: a name means the player's own, no token brings the invitation
// to sign in, and a token without a name means all players. The matches received are plotted in
// each case.
void Hall::show_history(const portal::History& history) {
  QString title;
  if (!history.name.isEmpty()) {
    title = QStringLiteral("Ваш счёт, %1").arg(history.name);
  } else if (token_.isEmpty()) {
    title = QStringLiteral("Войдите, чтобы увидеть свою кривую");
  } else {
    title = QStringLiteral("Все игроки");
  }
  _show_slice(rows_of(history.matches), title);
}

void Hall::_set_status(const QString& text) {
  status_->setText(text);
  // An empty status line takes no room between the curve and the list.
  status_->setVisible(!text.isEmpty());
}

void Hall::_clear_list() {
  // A record asked for from a line that goes is not wanted any more.
  record_client_.cancel();
  // Cleared before the rows go, or _record_done would later write to a deleted button.
  fetching_button_ = nullptr;
  while (QLayoutItem* item = list_box_->takeAt(0)) {
    // takeAt hands over the layout item but the widget has to be deleted apart from it; deleting a
    // row takes its label, button and note along.
    delete item->widget();
    delete item;
  }
}

// Lines already drawn do not change; the new set counts when the local list is next built.
void Hall::set_watchable(const QJsonArray& replays) {
  watchable_ = replays;
}

void Hall::_add_line(const QString& text, int watch) {
  if (watch <= 0) {
    QLabel* line = make_label(text, DEFAULT_FONT_PX, true);
    line->setObjectName("hall_line");
    list_box_->addWidget(line);
    return;
  }
  // A line whose match is kept can be watched again from here.
  _add_watch_row(text, [this, watch](QPushButton*) { emit watch_requested(watch); });
}

// The button and the note must be children of the same row: watch_portal and _record_done reach
// the note through the button's parent, by its object name. The handler is given the button so
// that it can show progress on it.
void Hall::_add_watch_row(const QString& text, const std::function<void(QPushButton*)>& pressed) {
  auto* row = new QWidget();
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* box = new QHBoxLayout();
  box->setContentsMargins(0, 0, 0, 0);
  QLabel* line = make_label(text, DEFAULT_FONT_PX, true, row);
  line->setObjectName("hall_line");
  QPushButton* button = make_button(QStringLiteral("Смотреть партию"), row);
  button->setObjectName("hall_watch");
  QLabel* note = make_label({}, DEFAULT_FONT_PX, true, row);
  note->setObjectName("hall_watch_note");
  tint(note, QColor::fromRgb(palette::TINT_CAPTION));
  note->hide();
  connect(button, &QPushButton::clicked, this, [pressed, button] { pressed(button); });
  box->addWidget(line, 1);
  box->addWidget(button);
  column->addLayout(box);
  column->addWidget(note);
  list_box_->addWidget(row);
}

void Hall::_add_portal_line(const QString& text, const QString& replay_id) {
  if (replay_id.isEmpty()) {
    _add_line(text);
    return;
  }
  _add_watch_row(text, [this, replay_id](QPushButton* button) { watch_portal(replay_id, button); });
}

void Hall::watch_portal(const QString& replay_id, QPushButton* button) {
  record_client_.cancel();
  // Called before the new button is remembered, so it restores the one pressed earlier; one record
  // is fetched at a time, and the latest press wins.
  _record_done({});
  fetching_button_ = button;
  if (button) {
    button->setText(QStringLiteral("Загружаю…"));
    button->setEnabled(false);
    if (auto* note = button->parentWidget()->findChild<QLabel*>("hall_watch_note")) note->hide();
  }
  // The record is public by its link: it goes without the player's token.
  if (!portal::replay_id_valid(replay_id) ||
      !record_client_.start({"GET", _base(), portal::replay_path(replay_id), {}, {}}))
    _record_done(QStringLiteral("Портал не ответил."));
}

// Ends a fetch with a note under the line or with the record handed on. A reply dropped because
// the hall is hidden leaves its button waiting, and the refresh at the next opening restores it.
void Hall::_on_record(const portal::Completion& c) {
  if (isHidden()) return;
  if (!c.completed) {
    _record_done(QStringLiteral("Портал не ответил."));
    return;
  }
  if (c.status == 404) {
    _record_done(QStringLiteral("Этой партии на портале больше нет: её запись скрыта."));
    return;
  }
  if (c.status != 200) {
    // The portal's own explanation is preferred to the general one whenever the reply holds it.
    const QString said = portal::error_text(c.body);
    _record_done(said.isEmpty() ? QStringLiteral("Портал не ответил.") : said);
    return;
  }
  const std::optional<portal::ReplayRecord> record = portal::parse_replay(c.status, c.body);
  if (!record) {
    _record_done(QStringLiteral("Портал прислал запись этой партии, которую не прочесть."));
    return;
  }
  // The button is restored before the signal goes out, as a listener may hide or refresh the hall.
  _record_done({});
  emit record_ready(*record);
}

// Ends the wait of the remembered button, if there is one, so a second call does nothing. An empty
// note means success or a cancelled fetch and hides the line under the button.
void Hall::_record_done(const QString& note) {
  QPushButton* button = fetching_button_;
  fetching_button_ = nullptr;
  if (!button) return;
  button->setText(QStringLiteral("Смотреть партию"));
  button->setEnabled(true);
  if (auto* label = button->parentWidget()->findChild<QLabel*>("hall_watch_note")) {
    label->setText(note);
    label->setVisible(!note.isEmpty());
  }
}

QStringList Hall::list_lines() const {
  QStringList lines;
  for (int i = 0; i < list_box_->count(); ++i) {
    QWidget* w = list_box_->itemAt(i)->widget();
    // A plain line is itself the label; a row with a button fails this cast and is searched for
    // its label below.
    auto* l = qobject_cast<QLabel*>(w);
    // A line that can be watched stands in a row beside its button.
    if (!l && w) l = w->findChild<QLabel*>(QStringLiteral("hall_line"));
    if (l) lines << l->text();
  }
  return lines;
}

}  // namespace ui
