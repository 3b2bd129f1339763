#pragma once
// The narrow seam between the match flow and whatever shows it. The flow decides; the screens
// draw, sound and shake. `Main` implements this with its widgets; the flow's tests implement it
// with a recorder. Nothing here names a widget type, so the flow builds and runs without any.
#include <QString>
#include <QStringList>
#include <vector>

// One button of the dialog sheet: its caption and the act it carries back to `_modal_act`.
struct ModalButton {
  QString text;
  QString act;

  bool operator==(const ModalButton&) const = default;
};

// The four sound cues of the game.
enum class Cue { attack, win, victory, lose };

class FlowScreens {
 public:
  virtual ~FlowScreens() = default;

  // Draws the game screen again from the flow's view (turn label, pips, buttons, board).
  virtual void _render_hud() = 0;

  // Fills the dialog sheet and shows it, replacing any dialog that is showing. Every dialog
  // opens through the flow (the screens' own ones through MatchFlow::_open_modal), so the flow
  // knows whether one shows.
  virtual void _open_modal(const QString& title, const QStringList& lines,
                           const std::vector<ModalButton>& buttons) = 0;
  // Hides the sheet, without any closing rule (the flow applies those itself).
  virtual void _hide_modal() = 0;

  // The battle banner over the board: two lines, shown until `_banner_hide`.
  virtual void _banner_show(const QString& line1, const QString& line2) = 0;
  virtual void _banner_hide() = 0;

  // Sound and the handheld's vibration (no effect where there is none).
  virtual void _play_cue(Cue cue) = 0;
  virtual void _vibrate(int ms) = 0;
  // Keeps the display from dimming while a match is on.
  virtual void _keep_awake(bool on) = 0;

  // Hides the menu (and the name gate) and the dialog sheet, and shows the game screen.
  virtual void _show_game() = 0;
  // Returns to the menu; the implementation calls MatchFlow::_enter_menu as its first step.
  virtual void _show_menu() = 0;
  // Hides the centre cue; the screen remembers it until the human's next turn.
  virtual void _dismiss_cue() = 0;
  // Queues a refit of the board for the end of the frame.
  virtual void _queue_refit() = 0;

  // Reports a finished match to the portal (called only when a name was claimed).
  virtual void _report_rating(bool won) = 0;
};
