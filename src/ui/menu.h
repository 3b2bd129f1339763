#pragma once
// The main menu: the settings of the next match, the start button, the rules, the sound switch,
// the hall of fame and the player's record. The menu keeps no values of its own: every change
// goes straight into `config` and is saved at once (Main listens to `changed`), and one refresh,
// `_sync_menu`, shows every control from the records.
#include <QMap>
#include <QScrollArea>
#include <QString>
#include <functional>

#include "records/store.h"
#include "ui/layout.h"

class QBoxLayout;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ui {

class Menu : public QScrollArea {
  Q_OBJECT
 public:
  Menu(records::Config& config, const records::Stats& stats, const records::Profile& player,
       QWidget* parent = nullptr);

  // The line under the map code field: what besides the code makes the map (size, opponents,
  // symmetry), since the same code on other settings is another map.
  static QString _code_note(const records::Config& config);

  // Brings every control in line with the records (and the sound's mute flag with `mute`).
  void _sync_menu();
  // The line under the record that tells a save failed; empty hides it.
  void set_save_failure(const QString& line);
  // Whether "Продолжить партию" shows: an unfinished match was saved.
  void set_resumable(bool resumable);

  // The handlers; each refreshes the menu and then asks for a save.
  void _choose_size(const QString& size_name);
  void _choose_level(const QString& level_name);
  void _choose_diff(const QString& diff_name);
  void _step(const QString& key, int dir);
  void _toggle(const QString& key);
  void _toggle_mute();
  // "Сыграть карту" and Enter in the code field: the typed code's map, or a line that says why
  // there is none.
  void _play_code();

  // What the layout pass sets.
  void set_title_px(int px);
  void set_toggle_columns(int columns);
  // On tablets the map code row stands beside "Начать партию"; on phones under it.
  void set_code_beside_start(bool beside);
  bool code_beside_start() const;
  void _pad(int left, int top, int right, int bottom);
  int toggle_columns() const { return toggle_columns_; }
  // Where the start buttons stand (Layout::menu_plan): in the column, or pinned beside it or
  // under it. The column's margins come with it.
  void set_plan(const Layout::MenuPlan& plan);
  const QString& arrangement() const { return plan_.arrangement; }

  // Set by Main: the sound's mute flag follows every refresh.
  std::function<void(bool)> set_muted;

  // The live controls.
  QLabel* title_label = nullptr;
  QLabel* lede_label = nullptr;
  QMap<QString, QPushButton*> size_buttons;
  QMap<QString, QPushButton*> level_buttons;
  QMap<QString, QPushButton*> diff_buttons;
  QPushButton* fog_btn = nullptr;
  QPushButton* symmetry_btn = nullptr;
  QPushButton* fast_btn = nullptr;
  QGridLayout* toggle_grid = nullptr;
  QLabel* bots_label = nullptr;
  QPushButton* bots_minus = nullptr;
  QPushButton* bots_plus = nullptr;
  QPushButton* resume_btn = nullptr;
  QPushButton* start_btn = nullptr;
  QWidget* code_row = nullptr;  // the field and its button
  QLineEdit* code_field = nullptr;
  QPushButton* code_btn = nullptr;
  QLabel* code_note = nullptr;
  QLabel* code_error = nullptr;
  QPushButton* rules_btn = nullptr;
  QPushButton* mute_btn = nullptr;
  QPushButton* hall_btn = nullptr;
  QLabel* stats_label = nullptr;
  QLabel* save_label = nullptr;
  QWidget* menu_margin = nullptr;
  // The pinned part of a phone's menu, outside the scrolling column: hidden in "column".
  QScrollArea* pinned_area = nullptr;
  QWidget* pinned_box = nullptr;

 signals:
  // A setting changed and the menu shows it: save now.
  void changed();
  // The sound was switched (after the save): the game screen may need drawing again.
  void mute_toggled();
  void start_requested();
  // A map by its code: the seed, with the current settings.
  void code_requested(qint64 seed);
  void resume_requested();
  void rules_requested();
  void hall_requested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _build_menu();
  QWidget* _stepper(const QString& caption, QLabel* value, const QString& key);
  QWidget* _start_block();
  QWidget* choice_row(const QStringList& keys, const QStringList& captions,
                      QMap<QString, QPushButton*>& buttons, void (Menu::*choose)(const QString&));
  void changed_and_saved();
  // A switch's change of state, however it came.
  void _switch_toggled(const QString& key);
  void _refit_column();
  // Puts each block where the arrangement wants it, in the column's order.
  void _arrange();
  // The pinned part's place and the room the scrolling column leaves it; again whenever what it
  // holds may have changed height.
  void _place_pinned();

  records::Config& config_;
  const records::Stats& stats_;
  const records::Profile& player_;
  QVBoxLayout* column_ = nullptr;
  int toggle_columns_ = 0;
  QBoxLayout* start_line_ = nullptr;  // "Начать партию" and the code row
  QWidget* start_block_ = nullptr;    // the start line with the code's note and error
  QVBoxLayout* pinned_layout_ = nullptr;
  QWidget* pinned_edge_ = nullptr;  // the hairline over the bar
  QBoxLayout* pair_row_ = nullptr;  // "Правила" and the sound button
  // The column's blocks top to bottom, as a tablet shows them ("Начать партию" stands in the
  // start block there).
  QList<QWidget*> blocks_;
  Layout::MenuPlan plan_{QStringLiteral("column"), {}, {}, 0};
};

}  // namespace ui
