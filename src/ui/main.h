#pragma once
// The root of the running game: one widget that fills the window and owns everything for the
// whole run: the theme, the sound, the menu, the game screen, the dialog sheet, the player's
// records and the match flow. It answers the flow's seam (FlowScreens) for the screens it owns
// and takes the keyboard presses that no focused control used.
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/flow_screens.h"
#include "app/match_flow.h"
#include "portal/wire.h"
#include "records/history.h"
#include "records/match_save.h"
#include "records/record_files.h"
#include "records/store.h"
#include "sound/voice.h"
#include "ui/layout.h"

namespace clk {
class Scheduler;
}
namespace sound {
class Sfx;
}

namespace ui {

class DailyLink;
class GameScreen;
class Gate;
class Hall;
class Menu;
class ModalSheet;
class PortalLink;
class ReplayScreen;
class ScreenAwake;
class WindowKeeper;

class Main : public QWidget, public FlowScreens {
  Q_OBJECT
 public:
  struct Setup {
    // Where tarvel.cfg and hall.json live; empty: the player's data directory.
    QString data_dir;
    // The sound's output; empty: the platform's default audio output.
    std::unique_ptr<sound::Voice> voice;
    // The fresh 32-bit values behind new seeds; empty: the platform's random source.
    MatchFlow::RandomSource fresh;
  };

  explicit Main(clk::Scheduler& scheduler, Setup setup = {}, QWidget* parent = nullptr);
  ~Main() override;

  // ---- The flow's seam.
  void render_hud() override;
  void open_modal(const QString& title, const QStringList& lines,
                  const std::vector<ModalButton>& buttons) override;
  void hide_modal() override;
  void banner_show(const QString& line1, const QString& line2) override;
  void banner_hide() override;
  void play_cue(Cue cue) override;
  void vibrate(int ms) override;
  void keep_awake(bool on) override;
  void show_game() override;
  void show_menu() override;
  void dismiss_cue() override;
  void queue_refit() override;
  void report_rating(bool won) override;

  // ---- The dialog sheet's own dialogs and its dispatcher.
  // Whether the sheet shows a dialog.
  bool modal_shown() const;
  void modal_act(DialogAct act);
  void close_modal();
  void show_rules();
  // The keys, one sheet after the rules.
  void show_keys();
  void open_pause();
  // "Начать партию", "Сыграть карту" and Enter in the code field: a match on `seed` (-1: a
  // fresh one), but while a saved match is offered only after the player agreed to lose it.
  void ask_before_start(qint64 seed);
  void toggle_mute();

  // ---- The portal: the name gate, the hall of fame.
  void show_gate();
  void open_hall();
  // A finished match watched again, over whatever screen shows (the result dialog, the hall),
  // which is just as it was when the viewer closes; its board starts where the game's was left.
  void watch_match(const MatchRecord& record);
  void watch_kept(int n);
  // Null until a match is first watched.
  ReplayScreen* replay_screen() { return replay_; }

  // ---- Records.
  void load_store();
  void save_store();
  void load_hall();
  // The menu's line and, while the result dialog shows, its last line, as the writer reports.
  void show_save_failure();
  // At the window's close and at quit: the match is saved, and the writer's queue reaches the
  // disk (at most FileWriter::DRAIN_LIMIT).
  void keep_on_disk();
  records::RecordFiles& files() { return *files_; }
  QString store_path() const { return data_dir_ + "/" + records::STORE_FILE; }
  QString hall_path() const { return data_dir_ + "/" + records::HALL_FILE; }

  // ---- The window.
  // Before the first show. On the desktop the window takes the place the settings file
  // remembers (or `first_size` without one) and from then on remembers every place it settles
  // in; on a handheld it only takes `first_size`, the system decides the rest.
  void place_window(QSize first_size);
  // F11: full screen and back to the window as it was (maximised, if it was).
  void toggle_full_screen();

  // ---- Layout.
  void apply_layout();
  QSize layout_size() const;
  Layout::Insets chrome_insets() const;

  Phase phase() const { return flow_->phase(); }
  MatchFlow& flow() { return *flow_; }
  Menu& menu() { return *menu_; }
  ModalSheet& modal() { return *modal_; }
  QWidget& game() { return *game_; }
  GameScreen& game_screen() { return *game_screen_; }
  Gate& gate() { return *gate_; }
  PortalLink& portal_link() { return *link_; }
  DailyLink& daily() { return *daily_; }
  // Null until the hall of fame is first opened.
  Hall* hall() { return hall_; }
  sound::Sfx& sfx() { return *sfx_; }
  const ScreenAwake& screen_awake() const { return *awake_; }

  // The rules dialog's lines, in order.
  static const QStringList& rules_lines();
  // The keys sheet's lines, in order.
  static const QStringList& keys_lines();

  records::Config config;
  records::Stats stats;
  records::Profile player;
  records::HallEntries hall_entries;

 signals:
  // The menu has been painted for the first time (the start-up benchmark waits for this).
  void menu_painted();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _build_game();
  ReplayScreen& _replay_screen();
  // What a match report says about the match that just ended; empty without a match.
  std::optional<portal::MatchReport> _match_report(bool won) const;
  void _on_viewport_resized();
  void _fit_board();
  // The game screen's share of the layout pass: its margins, its arrangement when that changed,
  // the points number and the board's refit.
  void _layout_game(const QString& kind, Layout::Arrangement arrangement, bool changed,
                    const Layout::Insets& insets);

  clk::Scheduler& scheduler_;
  QString data_dir_;
  sound::Sfx* sfx_ = nullptr;
  Menu* menu_ = nullptr;
  QWidget* game_ = nullptr;
  GameScreen* game_screen_ = nullptr;  // the same widget as game_
  ModalSheet* modal_ = nullptr;
  Gate* gate_ = nullptr;
  PortalLink* link_ = nullptr;
  DailyLink* daily_ = nullptr;
  Hall* hall_ = nullptr;
  ReplayScreen* replay_ = nullptr;
  ScreenAwake* awake_ = nullptr;
  std::unique_ptr<records::RecordFiles> files_;
  std::unique_ptr<MatchFlow> flow_;
  std::unique_ptr<WindowKeeper> window_keeper_;
  std::optional<Layout::Arrangement> prev_layout_;  // the arrangement the last layout pass found
  qint64 pending_seed_ = -1;                        // the start the player is asked about
  bool pending_daily_ = false;                      // ... when it is the map of the day's
  QWidget* menu_viewport_ = nullptr;                // watched for the menu's first paint
  bool menu_painted_ = false;
};

}  // namespace ui
