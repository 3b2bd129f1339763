#pragma once
// The map of the day between the game and the portal: the menu's button and its line, the
// attempt started or continued, each of the human's decisions sent and carried out only once
// its answer came (with the draws it consumed and those of the computer turns after it), the
// wait while an answer is late, and the small mark the save keeps of an open attempt. Two
// clients of its own: the menu's read never stands in a decision's way.
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "app/daily_play.h"
#include "app/match_flow.h"
#include "portal/client.h"
#include "portal/wire.h"
#include "records/record_files.h"
#include "records/store.h"

class QLabel;
class QWidget;

namespace clk {
class Scheduler;
}

namespace ui {

class DailyLink : public QObject {
  Q_OBJECT
 public:
  // The wait shown once an answer takes longer than this.
  static constexpr double WAIT_SHOWN_SECONDS = 0.3;
  // The menu's line is told again this often while the menu shows.
  static constexpr double LINE_SECONDS = 60.0;

  struct Hooks {
    // The menu's button: its caption, the line under it, whether it can be pressed.
    std::function<void(const QString& caption, const QString& line, bool enabled)> show_button;
    std::function<bool()> menu_shown;
    // A dialog of the game's own, over whatever shows.
    std::function<void(const QString&, const QStringList&, const std::vector<ModalButton>&)>
        open_modal;
    std::function<void()> close_modal;
    std::function<void()> show_gate;
    std::function<void()> open_board;
    // The window's unsafe edge at the top (a notch, a status bar), which the wait stays under.
    std::function<int()> top_inset;
  };

  DailyLink(clk::Scheduler& scheduler, QWidget& window, records::Profile& player,
            records::RecordFiles& files, MatchFlow& flow, Hooks hooks, QObject* parent = nullptr);
  ~DailyLink() override;

  // Reads the mark an open attempt left at `path`, which every decision rewrites from now on.
  void keep_mark(const QString& path);
  const std::optional<daily::Mark>& mark() const { return mark_; }

  // The menu came into view: its line is told now and every LINE_SECONDS, and the day asked
  // for again.
  void menu_shown();
  // What the button does now: true when it starts or continues an attempt (the caller asks
  // first over a saved match, then calls start()); otherwise it did what it does (the name
  // gate, the day's board, another ask of the portal).
  bool press();
  void start();
  // "Повторить": the request the portal did not answer, sent again as it was.
  void retry();
  // The flow's gate over the human's actions while an attempt is played.
  bool gate(const HumanAction& action);

  // What the tests read.
  const QString& attempt_id() const { return attempt_id_; }
  int step() const { return step_; }
  bool waiting() const { return flight_.has_value() || starting_; }
  bool wait_shown() const;
  const QString& caption() const { return caption_; }
  const QString& line() const { return line_; }
  bool enabled() const { return enabled_; }
  const std::optional<portal::DailyOverview>& overview() const { return overview_; }
  portal::Client& play_client() { return play_; }
  portal::Client& read_client() { return read_; }

 private:
  struct Flight {
    HumanAction action;
    QString decision;
    int step = 0;
  };
  // `absent`: the portal answered that it has no map of the day (one from before it).
  enum class Read { none, asking, failed, absent };

  QString _base() const;
  void _fetch();
  void _on_read(const portal::Completion& c);
  void _tell();
  void _tick();
  void _send(const HumanAction& action, const QString& decision);
  void _send_flight();
  void _send_next();
  void _on_play(const portal::Completion& c);
  void _on_started(const portal::Completion& c);
  void _on_decided(const portal::Completion& c);
  void _wait_begins();
  void _wait_ends();
  // The portal did not answer: said, with the way to ask again.
  void _unanswered(const QString& title, const QString& line);
  // The attempt cannot go on from here: said, and the game back to the menu.
  void _stop(const QString& title, const QString& line);
  void _write_mark();
  void _drop_mark();
  QStringList _result_lines() const;

  clk::Scheduler& scheduler_;
  QWidget& window_;
  records::Profile& player_;
  records::RecordFiles& files_;
  MatchFlow& flow_;
  Hooks hooks_;
  portal::Client read_;
  portal::Client play_;
  QLabel* wait_ = nullptr;

  // The day as the portal last told it, and when (the scheduler's milliseconds).
  std::optional<portal::DailyOverview> overview_;
  std::int64_t told_at_ = 0;
  Read read_state_ = Read::none;
  clk::TimerId tick_ = 0;
  QString caption_, line_;
  bool enabled_ = false;

  // The attempt being played.
  QString mark_path_;
  std::optional<daily::Mark> mark_;
  QString attempt_id_;
  std::int64_t day_ = 0;
  int step_ = 0;
  std::shared_ptr<daily::Draws> draws_ = std::make_shared<daily::Draws>();
  std::optional<Flight> flight_;
  std::deque<HumanAction> queued_;
  bool starting_ = false;
  bool passing_ = false;
  clk::TimerId wait_timer_ = 0;
  std::int64_t sent_at_ = 0;
  std::optional<PlayerResult> result_;
  int round_ = 0;
  int place_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace ui
