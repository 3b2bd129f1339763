#pragma once
// A finished match watched again: the board as the match drew it (read-only), the journal up to
// the moment shown, the round and whose turn it is, and the controls of a player (to the start,
// back, play and pause, forward, to the end; by one moment or one whole turn; five speeds; a
// slider over the rounds). It stands over the screen it was opened from, which stays exactly as
// it was beneath it, and closing it shows that screen again.
#include <QJsonObject>
#include <QString>
#include <array>
#include <memory>
#include <optional>

#include "app/replay_cursor.h"
#include "clock/scheduler.h"
#include "portal/wire.h"
#include "ui/board_camera.h"
#include "ui/layout.h"
#include "ui/overlay.h"

class Board;
class QBoxLayout;
class QLabel;
class QPushButton;
class QSlider;

namespace ui {

class ReplayScreen : public Overlay {
  Q_OBJECT
 public:
  static constexpr std::array<int, 5> SPEEDS = {1, 2, 4, 8, 16};
  // The time between two moments at 1×: a little longer than the computer's own pause, so a
  // strike can be followed.
  static constexpr double STEP_SECONDS = 0.5;

  ReplayScreen(clk::Scheduler& scheduler, QWidget* parent = nullptr);
  ~ReplayScreen() override;

  // The match that just ended, from the flow's own record; with the game board's camera it is
  // shown as the player left it, else whole.
  void open(const MatchRecord& record, std::optional<BoardCamera> camera = {});
  // A kept match (records/replays.h), shown whole: one of another engine or one that does not
  // land where it claims is not shown, the screen says why.
  void open(const QJsonObject& entry);
  // A record the portal keeps (a match reported with its proof, a day's attempt): it must land
  // where the portal says the match ended, the same way.
  void open(const portal::ReplayRecord& record);
  void close_screen();

  // What stands in place of the board when the match cannot be shown; empty otherwise.
  const QString& message() const { return message_; }
  const ReplayCursor* cursor() const { return cursor_.get(); }
  bool playing() const { return timer_ != 0; }
  int speed() const { return SPEEDS[std::size_t(speed_)]; }
  bool by_turn() const { return by_turn_; }
  bool fog_lifted() const { return fog_lifted_; }
  Board& board() { return *board_; }
  // The journal lines shown, newest first.
  QStringList journal_lines() const;
  QString turn_text() const;

  void step_forward();
  void step_back();
  void toggle_play();
  void set_insets(const QMargins& insets);

  static QString foreign_message();
  static QString damaged_message();

 signals:
  void closed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _build();
  void _arrange(Layout::Arrangement arrangement);
  void _show_moment();
  void _fit_side();
  void _refit_soon();
  void _start(std::unique_ptr<ReplayCursor> cursor, std::optional<BoardCamera> camera);
  void _fail(const QString& message);
  void _stop();
  void _tick();
  void _set_speed(int index);

  clk::Scheduler& scheduler_;
  std::unique_ptr<ReplayCursor> cursor_;
  MatchState shown_;  // the board's state: the cursor's match changes under it
  QString message_;
  clk::TimerId timer_ = 0;
  int speed_ = 0;
  bool by_turn_ = false;
  bool fog_lifted_ = false;
  std::optional<Layout::Arrangement> arranged_;
  // What the board shows once it has its size: a camera handed over, or the whole map (nothing
  // pending: the board keeps its own camera at its new size).
  std::optional<BoardCamera> taken_;
  bool fit_pending_ = false;

  Board* board_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* turn_ = nullptr;
  QLabel* journal_ = nullptr;
  QLabel* message_label_ = nullptr;
  QLabel* round_label_ = nullptr;
  QSlider* slider_ = nullptr;
  QPushButton* start_btn_ = nullptr;
  QPushButton* back_btn_ = nullptr;
  QPushButton* play_btn_ = nullptr;
  QPushButton* forward_btn_ = nullptr;
  QPushButton* end_btn_ = nullptr;
  QPushButton* unit_btn_ = nullptr;
  QPushButton* speed_btn_ = nullptr;
  QPushButton* fog_btn_ = nullptr;
  QPushButton* close_btn_ = nullptr;
  QWidget* controls_ = nullptr;
  QWidget* side_ = nullptr;
  QBoxLayout* root_ = nullptr;
  QBoxLayout* side_box_ = nullptr;
  QMargins insets_;
};

}  // namespace ui
