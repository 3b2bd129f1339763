#pragma once
// The main menu: the settings of the next match, the start button, the rules, the sound switch,
// the hall of fame and the player's record. The menu keeps no values of its own: every change
// goes straight into `config` and is saved at once (Main listens to `changed`), and one refresh,
// `sync_menu`, shows every control from the records.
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
  static QString code_note(const records::Config& config);

  // Brings every control in line with the records (and the sound's mute flag with `mute`).
  void sync_menu();
  // The line under the record that tells a save failed; empty hides it.
  void set_save_failure(const QString& line);
  // Whether "Продолжить партию" shows: an unfinished match was saved.
  void set_resumable(bool resumable);
  // The map of the day's button and the line under it (the day's setup and the time to the
  // next map, or why it cannot be played now).
  void set_daily(const QString& caption, const QString& line, bool enabled);

  // The handlers; each refreshes the menu and then asks for a save.
  void choose_size(const QString& size_name);
  void choose_level(const QString& level_name);
  void choose_diff(const QString& diff_name);
  void step(const QString& key, int dir);
  void toggle(const QString& key);
  void toggle_mute();

  // What the layout pass sets.
  void set_title_px(int px);
  void set_toggle_columns(int columns);
  // On tablets the map code row stands beside "Начать партию"; on phones under it.
  void set_code_beside_start(bool beside);
  bool code_beside_start() const;
  int toggle_columns() const { return toggle_columns_; }
  // Where the start buttons stand (Layout::menu_plan): in the column, or pinned beside it or
  // under it. The column's margins come with it.
  void set_plan(const Layout::MenuPlan& plan);
  Layout::MenuArrangement arrangement() const { return plan_.arrangement; }

  // Set by Main: the sound's mute flag follows every refresh.
  std::function<void(bool)> set_muted;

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
  void daily_requested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // "Сыграть карту" and Enter in the code field: the typed code's map, or a line that says why
  // there is none.
  void _play_code();
  void _pad(int left, int top, int right, int bottom);
  void _build_menu();
  QWidget* _stepper(const QString& caption, QLabel* value, const QString& key);
  QWidget* _start_block();
  // The row's buttons are named `name`_key.
  QWidget* choice_row(const QStringList& keys, const QStringList& captions, const QString& name,
                      QMap<QString, QPushButton*>& buttons, void (Menu::*choose)(const QString&));
  void changed_and_saved();
  // A switch's change of state, however it came.
  void _switch_toggled(const QString& key);
  void _refit_column();
  // The owners' marks switch: beside the sound on a tablet, under the match's switches else.
  void _place_marks();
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
  // The live controls.
  QLabel* title_label_ = nullptr;
  QLabel* lede_label_ = nullptr;
  QMap<QString, QPushButton*> size_buttons_;
  QMap<QString, QPushButton*> level_buttons_;
  QMap<QString, QPushButton*> diff_buttons_;
  QPushButton* fog_btn_ = nullptr;
  QPushButton* symmetry_btn_ = nullptr;
  QPushButton* fast_btn_ = nullptr;
  QPushButton* marks_btn_ = nullptr;
  QGridLayout* toggle_grid_ = nullptr;
  QLabel* bots_label_ = nullptr;
  QPushButton* bots_minus_ = nullptr;
  QPushButton* bots_plus_ = nullptr;
  QPushButton* resume_btn_ = nullptr;
  QPushButton* start_btn_ = nullptr;
  QWidget* code_row_ = nullptr;  // the field and its button
  QLineEdit* code_field_ = nullptr;
  QPushButton* code_btn_ = nullptr;
  QLabel* code_note_ = nullptr;
  QLabel* code_error_ = nullptr;
  QPushButton* rules_btn_ = nullptr;
  QPushButton* mute_btn_ = nullptr;
  QPushButton* hall_btn_ = nullptr;
  QPushButton* daily_btn_ = nullptr;
  QLabel* daily_line_ = nullptr;
  QWidget* daily_block_ = nullptr;
  QBoxLayout* daily_box_ = nullptr;  // the button over its line, or beside it in one column
  QLabel* stats_label_ = nullptr;
  QLabel* save_label_ = nullptr;
  QWidget* menu_margin_ = nullptr;
  // The pinned part of a phone's menu, outside the scrolling column: hidden in `column`.
  QScrollArea* pinned_area_ = nullptr;
  QWidget* pinned_box_ = nullptr;

  Layout::MenuPlan plan_;
};

}  // namespace ui
