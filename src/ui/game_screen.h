#pragma once
// The screen of a running match: the board with its banner, cue and hint line, the turn label,
// the points stock, the pips or player cards, the journal and the turn's buttons. It holds
// nothing of the match but the cue the player dismissed: every render takes every text, colour
// and visibility from the flow's view. The same widgets serve three arrangements: the upright
// phone's (top bar, stock, pips, board, dock), the sideways phone's (a narrow two-column rail
// beside the board) and the tablet's (a rail with cards and journal beside the board);
// `reflow` moves them between them.
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <vector>

#include "app/match_view.h"
#include "clock/scheduler.h"
#include "ui/announcer.h"
#include "ui/board.h"
#include "ui/layout.h"
#include "ui/owner_marks.h"

namespace ui {

// One line of text, cut with an ellipsis when the room is too narrow for it.
class ElideLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

class GameScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int HINT_STRIP = 46;  // the board leaves this much for the hint line

  explicit GameScreen(clk::Scheduler& clock, QWidget* parent = nullptr);
  ~GameScreen() override;

  // The flow whose view every render reads (set once, before the first render).
  void set_flow(const MatchViews* flow) { flow_ = flow; }

  // Brings the whole screen up to date for the layout class `kind`.
  void render_hud(const QString& kind);
  void dismiss_cue();
  // The cue the player dismissed in the human's current turn ("" for none).
  const QString& cue_dismissed() const { return cue_dismissed_; }

  void show_banner(const QString& line1, const QString& line2);
  void hide_banner();

  // The layout pass's share: arrangement (Layout::arrangement), margins and the points number's
  // size.
  void reflow(Layout::Arrangement arrangement);
  void apply_layout(const QString& kind, const QMargins& margins);
  Layout::Arrangement arrangement() const { return arrangement_; }

  // A refit at the end of the frame. `always`: a new match or a change of class; otherwise only
  // while the user has not zoomed since the last fit.
  void request_refit(bool always);
  bool refit_queued() const { return _refit_queued; }

  Board& board() { return *board_; }
  // The label a screen reader hears the match's news from.
  Announcer& announcer() { return *announcer_; }

  // Each colour's mark on the board, in the pips and on the cards (the next render shows it).
  void set_owner_marks(bool on);

 signals:
  void menu_requested();
  void end_requested();
  void auto_requested();
  void undo_requested();
  // A waiting refit has fitted the board: what depends on the zoom (the pinch hint) is due.
  void refitted();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void _set_hint(const MatchView& view, const QString& kind);
  void _refresh_cue(const MatchView& view);
  void _keep_keys(const MatchView& view);
  // One colour's card in the rail: its frame, the name and the line under it.
  struct Card {
    QFrame* frame = nullptr;
    MarkLabel* name = nullptr;
    QLabel* line = nullptr;
  };
  static Card _make_card();
  static void _fill_card(const Card& card, const Player& player, const Census& census, bool active,
                         bool hidden);
  // As many pips and cards as colours and journal labels as lines; the new ones, still hidden,
  // go to `made`.
  void _fit_counts(std::size_t players, std::size_t lines, std::vector<QWidget*>& made);
  static void _detach(QWidget* node);
  void _size_side_rail();
  // The upright phone's auto and undo buttons, side by side in one row below the board: dressed
  // for it (or back to the factory's button for the rails), and their text's size fitted to the
  // row's width.
  void _dress_dock_pair(bool docked);
  void _fit_dock_pair(int row_width);
  void _place_overlays();
  void _place_hint();
  void _flush_refit();

  clk::Scheduler& clock_;
  const MatchViews* flow_ = nullptr;
  Board* board_ = nullptr;
  Announcer* announcer_ = nullptr;
  speech::News news_;

  // The elements; each widget carries its field's name (without the trailing _) as its object name.
  ElideLabel* turn_label_ = nullptr;
  QPushButton* menu_btn_ = nullptr;
  QPushButton* fit_btn_ = nullptr;
  QFrame* stock_ = nullptr;
  QLabel* stock_num_ = nullptr;
  QLabel* stock_label_ = nullptr;
  QWidget* pips_ = nullptr;  // wraps into further lines where one is too narrow
  QWidget* players_box_ = nullptr;
  QScrollArea* cards_scroll_ = nullptr;  // holds the cards; scrolls when the rail is short
  QPushButton* end_btn_ = nullptr;
  QPushButton* auto_btn_ = nullptr;
  QPushButton* undo_btn_ = nullptr;
  QWidget* log_panel_ = nullptr;
  QScrollArea* log_scroll_ = nullptr;
  QWidget* log_list_ = nullptr;
  QWidget* board_wrap_ = nullptr;
  QFrame* banner_ = nullptr;
  QLabel* banner_label_ = nullptr;
  QFrame* notice_ = nullptr;
  QLabel* notice_label_ = nullptr;
  QLabel* hint_label_ = nullptr;
  // In the order of the match's players; the journal's newest first.
  std::vector<MarkLabel*> pip_labels_;
  std::vector<Card> cards_;
  std::vector<QLabel*> log_labels_;

  // Each arrangement's column sits in a vertical scroll area that only scrolls when the window
  // is lower than the column's least height (lower than any phone held either way), so nothing
  // overlaps.
  QScrollArea* phone_scroll_ = nullptr;
  QScrollArea* rail_scroll_ = nullptr;
  QWidget* phone_ = nullptr;
  QWidget* phone_top_ = nullptr;
  QWidget* dock_ = nullptr;
  QWidget* dock_pair_ = nullptr;  // the auto and undo buttons' row in the dock
  QWidget* tablet_ = nullptr;
  QWidget* rail_ = nullptr;
  QWidget* rail_top_ = nullptr;
  QScrollArea* side_scroll_ = nullptr;
  QWidget* side_ = nullptr;
  QWidget* side_rail_ = nullptr;
  QWidget* side_left_ = nullptr;   // menu and centre buttons, the pips
  QWidget* side_right_ = nullptr;  // turn label, stock and the turn's buttons
  Layout::Arrangement arrangement_ = Layout::Arrangement::phone;

  // What the latest render decided for the elements it shows and hides, so a re-arrangement
  // between renders keeps it.
  bool stock_on_ = false, auto_on_ = false, undo_on_ = false;
  bool owner_marks_ = false;

  QString cue_dismissed_;
  int cue_turn_ = -1;  // MatchView::human_turns when cue_dismissed_ was last valid

  bool _refit_queued = false;
  clk::TimerId refit_id_ = 0;
  bool refit_always_ = false;
};

}  // namespace ui
