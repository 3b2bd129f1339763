#pragma once
// The narrow seam between the match flow and whatever shows it. The flow decides; the screens
// draw, sound and shake. `Main` implements this with its widgets; the flow's tests implement it
// with a recorder. Nothing here names a widget type, so the flow builds and runs without any.
#include <QString>
#include <QStringList>
#include <vector>

// What a button of the dialog sheet does. The match's own acts (again .. menu) are the flow's;
// the others are Main's.
enum class DialogAct {
  close,      // "Продолжить", "Понятно", "Оставить": the dialog closes
  rules,      // "Правила"
  mute,       // the pause dialog's sound button
  start_new,  // "Начать новую": the start the player was asked about
  again,      // "Новая карта"
  same,       // "Та же карта"
  stall_yes,  // "Закончить"
  stall_no,   // "Играть дальше"
  surrender,  // "Сдаться"
  menu,       // "В меню"
  watch,      // "Смотреть партию": the match that just ended, watched again
  retry,      // "Повторить": the request the portal did not answer, sent again
  keys,       // "Клавиши": the sheet of the keys, reached from the rules
};
// The act's stable name, which each button carries as its "act" property for a screen reader's
// script and the tests: "close", "rules", "mute", "start-new", "again", "same", "stall-yes",
// "stall-no", "surrender", "menu", "watch", "retry", "keys".
QString dialog_act_name(DialogAct act);

// One button of the dialog sheet: its caption and the act it carries back to `Main::modal_act`.
struct ModalButton {
  QString text;
  DialogAct act = DialogAct::close;

  bool operator==(const ModalButton&) const = default;
};

// The four sound cues of the game.
enum class Cue { attack, win, victory, lose };

class FlowScreens {
 public:
  virtual ~FlowScreens() = default;

  // Draws the game screen again from the flow's view (turn label, pips, buttons, board).
  virtual void render_hud() = 0;

  // Fills the dialog sheet and shows it, replacing any dialog that is showing. Every dialog
  // opens through the flow (the screens' own ones through MatchFlow::open_modal), so the flow
  // knows whether one shows.
  virtual void open_modal(const QString& title, const QStringList& lines,
                          const std::vector<ModalButton>& buttons) = 0;
  // Hides the sheet, without any closing rule (the flow applies those itself).
  virtual void hide_modal() = 0;

  // The battle banner over the board: two lines, shown until `banner_hide`.
  virtual void banner_show(const QString& line1, const QString& line2) = 0;
  virtual void banner_hide() = 0;

  // Sound and the handheld's vibration (no effect where there is none).
  virtual void play_cue(Cue cue) = 0;
  virtual void vibrate(int ms) = 0;
  // Keeps the display from dimming while a match is on.
  virtual void keep_awake(bool on) = 0;

  // Hides the menu (and the name gate) and the dialog sheet, and shows the game screen.
  virtual void show_game() = 0;
  // Shows the menu (hiding the game screen, the name gate and the dialog sheet); the flow has
  // left the match already.
  virtual void show_menu() = 0;
  // Hides the centre cue; the screen remembers it until the human's next turn.
  virtual void dismiss_cue() = 0;
  // Queues a refit of the board for the end of the frame.
  virtual void queue_refit() = 0;

  // Reports a finished match to the portal (called only when a name was claimed).
  virtual void report_rating(bool won) = 0;
};
