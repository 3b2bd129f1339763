#pragma once
// The hall of fame: the player's record as a summary line, a curve and a list, either from the
// history kept on this device or from the portal (its leaderboard and the player's own
// history), over the last week or all time. Created at its first opening and kept, so the scope
// and the period stay as the player left them. It has a portal client of its own.
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "portal/client.h"
#include "portal/wire.h"
#include "rules/match.h"
#include "rules/sim.h"
#include "ui/overlay.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace clk {
class Scheduler;
}

namespace ui {

class Chart;

// A match the hall lists, its words read once where it comes in (the history kept here, the
// portal's reply): a result other than "win" counts as a loss, a level the game does not know as
// the easy one.
struct HallRow {
  qint64 at = 0;  // Unix time in whole seconds
  PlayerResult result = PlayerResult::loss;
  Level level = Level::easy;
  int n = 0;  // the record's number, which a kept match names; 0 for none

  bool operator==(const HallRow&) const = default;
};

class Hall : public Overlay {
  Q_OBJECT
 public:
  static constexpr qint64 WEEK = 7 * 24 * 3600;
  // The most leaderboard lines shown: the real portal sends a hundred; a hostile one could send
  // a third of a million in its megabyte.
  static constexpr int BOARD_LINES_MAX = 500;
  // The most local rows listed (the summary and the curve cover them all).
  static constexpr int LOCAL_LINES_MAX = 30;

  Hall(clk::Scheduler& scheduler, QWidget* parent = nullptr);

  void open(const QJsonArray& history, const QString& portal_url, const QString& player_token);
  // The kept matches (records/replays.h): a local line whose match is among them can be
  // watched again.
  void set_watchable(const QJsonArray& replays);
  // The window's unsafe edges: the scroll area keeps 16 px from each edge, more where a notch or
  // a rounded corner needs it.
  void set_insets(const QMargins& insets);
  void choose(const QString& kind, const QString& value);
  void refresh();

  // A record as the hall takes it: placed by `at`, else `created_at`, else 0.
  static HallRow row_of(const QJsonObject& record);
  // The rows of records in the order given (the portal's history).
  static std::vector<HallRow> rows_of(const std::vector<QJsonObject>& records);
  // The local rows of `source` for `period` at Unix time `now`: records only; "week" keeps those
  // no older than WEEK; oldest first.
  static std::vector<HallRow> rows_from(const QJsonArray& source, const QString& period,
                                        qint64 now);
  static QString summary_text(const std::vector<HallRow>& rows, const QString& title);
  static QString level_name(Level level);
  static QString board_line(int position, const portal::BoardRow& row);
  // The two global views from replies already read.
  void show_board(const std::vector<portal::BoardRow>& rows);
  void show_history(const portal::History& history);
  // The third view: the map of the day's board, the player's own line and streak above it.
  // A line of a closed board with a link to its match can be watched again.
  void show_daily(const portal::DailyBoard& board);
  static QString daily_line(const portal::DailyLine& line);
  // The day the control between the boards names: "Сегодня, 5 января", "Вчера, 4 января",
  // "3 января", with the year when it is not today's.
  static QString day_caption(std::int64_t day, std::int64_t today);
  // What an open board says in place of the records of its matches.
  static QString records_later_text();
  // The day's board shown, and the portal's today; 0 before the first board came.
  std::int64_t day_shown() const { return day_shown_; }
  std::int64_t today() const { return today_; }
  // The board of the day before the one shown, or after it (never past today).
  void day_back();
  void day_forward();

  // Asks the portal for the record behind a replay id; once it comes and reads, record_ready.
  // The line's `button` says it is loading meanwhile, and what went wrong under it.
  void watch_portal(const QString& replay_id, QPushButton* button = nullptr);
  bool fetching() const { return record_client_.busy(); }

  // "local", "global" or "daily"; "week" or "all"; the request in flight ("board", "history",
  // "daily") or "".
  const QString& scope() const { return scope_; }
  const QString& period() const { return period_; }
  const QString& job() const { return job_; }

  // The lines of the list, top to bottom.
  QStringList list_lines() const;
  portal::Client& client() { return client_; }

 signals:
  void closed();
  // "Смотреть партию" on a local line: the history record numbered `n`.
  void watch_requested(int n);
  // "Смотреть партию" on a line of the portal: its record as the portal keeps it.
  void record_ready(const portal::ReplayRecord& record);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _build_hall();
  QWidget* _toggle_row(const QStringList& values, const QStringList& captions, const QString& kind,
                       QMap<QString, QPushButton*>& buttons);
  void _show_local();
  void _load_global();
  void _request(const QString& next_job, const QString& path);
  void _on_http(const portal::Completion& completion);
  void _on_record(const portal::Completion& completion);
  void _load_daily();
  void _show_days();
  // The summary line and the curve of a slice.
  void _show_slice(const std::vector<HallRow>& rows, const QString& title);
  void _set_status(const QString& text);
  void _clear_list();
  void _add_line(const QString& text, int watch = 0);
  // A line beside its "Смотреть партию", with room under it for what the button has to say.
  void _add_watch_row(const QString& text, const std::function<void(QPushButton*)>& pressed);
  void _add_portal_line(const QString& text, const QString& replay_id);
  // The button whose record is being fetched goes back to its caption, with `note` under it.
  void _record_done(const QString& note);
  QString _base() const;

  clk::Scheduler& scheduler_;
  portal::Client client_;
  QString scope_ = QStringLiteral("local");
  QString period_ = QStringLiteral("all");
  QString job_;
  QJsonArray entries_;
  QString portal_;
  QString token_;
  QJsonArray watchable_;

  QLabel* title_ = nullptr;
  QLabel* note_ = nullptr;
  QMap<QString, QPushButton*> scope_buttons_;
  QMap<QString, QPushButton*> period_buttons_;
  QWidget* periods_ = nullptr;
  QWidget* days_ = nullptr;
  QPushButton* day_back_ = nullptr;
  QPushButton* day_forward_ = nullptr;
  QLabel* day_label_ = nullptr;
  QLabel* day_note_ = nullptr;
  // The day asked for (none: the portal's today), the one shown, and the portal's today.
  std::optional<std::int64_t> day_wanted_;
  std::int64_t day_shown_ = 0;
  std::int64_t today_ = 0;
  // The records are fetched by a client of their own: a long one may be large and slow, and
  // never holds up a board.
  portal::Client record_client_;
  QPointer<QPushButton> fetching_button_;
  QLabel* summary_ = nullptr;
  Chart* chart_ = nullptr;
  QLabel* status_ = nullptr;
  QWidget* list_ = nullptr;
  QPushButton* close_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* list_box_ = nullptr;
  // The scope and the period rows: side by side where the window has room, else stacked.
  std::vector<QBoxLayout*> rows_;
  void _fit_rows();
};

}  // namespace ui
