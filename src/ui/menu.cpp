#include "ui/menu.h"

#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "records/settings_rules.h"
#include "rules/map_code.h"
#include "rules/vocabulary.h"
#include "ui/theme.h"

namespace ui {

namespace {

constexpr int COLUMN_SPACING = 8;
constexpr int ROW_SPACING = 8;
constexpr int TITLE_PX = 40;

// A scroll area shows a screen reader only its viewport and scroll bars, and the pinned part
// lies beside the viewport: the menu shows every child of its own instead, so that a player who
// hears the screen finds the start buttons wherever the phone's layout put them.
QAccessibleInterface* menu_for_a_screen_reader(const QString& key, QObject* object) {
  if (key != QLatin1String("ui::Menu") || !object->isWidgetType()) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Client);
}

QString text_of(std::string_view s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

template <class Table>
QStringList keys_of(const Table& table) {
  QStringList out;
  for (const auto& w : table) out << text_of(w.key);
  return out;
}

template <class Table>
QStringList words_of(const Table& table) {
  QStringList out;
  for (const auto& w : table) out << text_of(w.word);
  return out;
}

void set_checked_quietly(QPushButton* b, bool on) {
  // The button's group reports its buttons' changes itself: both stay silent.
  const QSignalBlocker block(b);
  const QSignalBlocker block_group(b->group());
  b->setChecked(on);
}

// A button of a shared row takes its share of the row, not the width its text and padding ask
// for. Its side padding is slim so that, on the narrowest phones, the caption still has room:
// where the share is wider, the centred caption looks exactly as with the theme's padding.
void let_shrink(QPushButton* b, const QStringList& captions) {
  int widest = 0;
  for (const QString& c : captions) {
    widest = std::max(widest, b->fontMetrics().horizontalAdvance(c));
  }
  b->setStyleSheet(QStringLiteral("QPushButton { padding-left: 4px; padding-right: 4px; }"));
  b->setMinimumWidth(widest + 2 * 4 + 2 * 2);  // caption, slim padding, the widest border
}

QPushButton* toggle_button(const QString& text) {
  QPushButton* b = make_button(text);
  b->setCheckable(true);
  return b;
}

// "Продолжить партию" and "Начать партию": the menu's two large buttons in the call to action's
// colour.
QPushButton* primary_button(const QString& text, const char* name) {
  QPushButton* b = make_button(text);
  b->setObjectName(name);
  b->setMinimumHeight(60);
  set_font_px(b, 20);
  paint_primary(b, QColor::fromRgb(palette::PRIMARY));
  return b;
}

QPushButton* stepper_button(const QString& text) {
  QPushButton* b = make_button(text);
  b->setMinimumSize(64, 56);
  set_font_px(b, 28);
  return b;
}

}  // namespace

Menu::Menu(records::Config& config, const records::Stats& stats, const records::Profile& player,
           QWidget* parent)
    : QScrollArea(parent), config_(config), stats_(stats), player_(player) {
  _build_menu();
}

void Menu::_build_menu() {
  setObjectName("menu_root");
  static const bool shown_whole = [] {
    QAccessible::installFactory(menu_for_a_screen_reader);
    return true;
  }();
  (void)shown_whole;
  setAccessibleName("Главное меню");
  dress_scroll(this);

  menu_margin_ = new QWidget;
  menu_margin_->setObjectName("menu_margin");
  column_ = new QVBoxLayout(menu_margin_);
  column_->setSpacing(COLUMN_SPACING);
  _pad(12, 18, 12, 20);

  title_label_ = make_label("Тарвель", TITLE_PX);
  title_label_->setObjectName("title_label");
  blocks_ << title_label_;

  lede_label_ = make_label("Бейте соседние клетки и раскладывайте очки по своим.", 16, true);
  lede_label_->setObjectName("lede_label");
  tint(lede_label_, QColor::fromRgb(palette::TINT_SECONDARY));
  blocks_ << lede_label_;

  blocks_ << make_section("Размер карты");
  // The sizes are shown by their keys: the letters read at a glance on a narrow row.
  const QStringList sizes = keys_of(Vocabulary::SIZES);
  blocks_ << choice_row(sizes, sizes, "size", size_buttons_, &Menu::choose_size);

  bots_label_ = make_label("1", 28);
  bots_label_->setObjectName("bots_label");
  blocks_ << _stepper("Соперники", bots_label_, "bots");

  blocks_ << make_section("Сложность");
  blocks_ << choice_row(keys_of(Vocabulary::LEVELS), words_of(Vocabulary::LEVELS), "level",
                        level_buttons_, &Menu::choose_level);

  blocks_ << make_section("Характер соперника");
  blocks_ << choice_row(keys_of(Vocabulary::CHARACTERS), words_of(Vocabulary::CHARACTERS), "diff",
                        diff_buttons_, &Menu::choose_diff);

  auto* grid_holder = new QWidget;
  toggle_grid_ = new QGridLayout(grid_holder);
  toggle_grid_->setObjectName("toggle_grid");
  toggle_grid_->setContentsMargins(0, 0, 0, 0);
  toggle_grid_->setHorizontalSpacing(8);
  toggle_grid_->setVerticalSpacing(8);
  fog_btn_ = toggle_button("Туман войны");
  fog_btn_->setObjectName("fog_btn");
  symmetry_btn_ = toggle_button("Симметрия");
  symmetry_btn_->setObjectName("symmetry_btn");
  // On the change of state, not the click: a screen reader's "Toggle" changes the state and
  // never clicks, and every way of pressing must run the same handler.
  connect(fog_btn_, &QPushButton::toggled, this, [this] { _switch_toggled("fog"); });
  connect(symmetry_btn_, &QPushButton::toggled, this, [this] { _switch_toggled("symmetry"); });
  fast_btn_ = toggle_button("Быстрые соперники");
  fast_btn_->setObjectName("fast_btn");
  connect(fast_btn_, &QPushButton::toggled, this, [this] { _switch_toggled("fast_bots"); });
  marks_btn_ = toggle_button("Узоры владельцев");
  marks_btn_->setObjectName("marks_btn");
  connect(marks_btn_, &QPushButton::toggled, this, [this] { _switch_toggled("owner_marks"); });
  set_toggle_columns(1);
  blocks_ << grid_holder;

  // Shown only while an unfinished match waits: it comes first, above a new start.
  resume_btn_ = primary_button("Продолжить партию", "resume_btn");
  connect(resume_btn_, &QPushButton::clicked, this, &Menu::resume_requested);
  resume_btn_->hide();
  blocks_ << resume_btn_;

  start_btn_ = primary_button("Начать партию", "start_btn");
  connect(start_btn_, &QPushButton::clicked, this, &Menu::start_requested);
  start_block_ = _start_block();
  blocks_ << start_btn_ << start_block_;

  // The map of the day: one map for everybody, under its own button, with a line that names the
  // day and what is left of it.
  auto* daily = new QWidget;
  daily_block_ = daily;
  daily->setObjectName("daily_block");
  auto* daily_box = new QBoxLayout(QBoxLayout::TopToBottom, daily);
  daily_box_ = daily_box;
  daily_box->setContentsMargins(0, 0, 0, 0);
  daily_box->setSpacing(6);
  daily_btn_ = make_button("Карта дня");
  daily_btn_->setObjectName("daily_btn");
  daily_btn_->setMinimumHeight(52);
  let_shrink(daily_btn_, {"Карта дня", "Продолжить карту дня", "Доска дня"});
  connect(daily_btn_, &QPushButton::clicked, this, &Menu::daily_requested);
  daily_line_ = make_label("", 15, true);
  daily_line_->setObjectName("daily_line");
  tint(daily_line_, QColor::fromRgb(palette::TINT_SECONDARY));
  daily_box->addWidget(daily_btn_);
  daily_box->addWidget(daily_line_);
  blocks_ << daily;

  auto* pair = new QWidget;
  auto* pair_row = new QHBoxLayout(pair);
  pair_row_ = pair_row;
  pair_row->setContentsMargins(0, 0, 0, 0);
  pair_row->setSpacing(ROW_SPACING);
  rules_btn_ = make_button("Правила");
  rules_btn_->setObjectName("rules_btn");
  mute_btn_ = make_button("Звук вкл");
  mute_btn_->setObjectName("mute_btn");
  let_shrink(rules_btn_, {rules_btn_->text()});
  let_shrink(mute_btn_, {"Звук вкл", "Звук выкл"});
  pair_row->addWidget(rules_btn_, 1);
  pair_row->addWidget(mute_btn_, 1);
  connect(rules_btn_, &QPushButton::clicked, this, &Menu::rules_requested);
  connect(mute_btn_, &QPushButton::clicked, this, [this] { toggle_mute(); });
  blocks_ << pair;

  hall_btn_ = make_button("Зал славы");
  hall_btn_->setObjectName("hall_btn");
  connect(hall_btn_, &QPushButton::clicked, this, &Menu::hall_requested);
  blocks_ << hall_btn_;

  stats_label_ = make_label("Партий пока не было", 15, true);
  stats_label_->setObjectName("stats_label");
  tint(stats_label_, QColor::fromRgb(palette::TINT_SECONDARY));
  blocks_ << stats_label_;

  save_label_ = make_label("", 15, true);
  save_label_->setObjectName("save_label");
  tint(save_label_, QColor::fromRgb(palette::TINT_ERROR));
  save_label_->hide();
  blocks_ << save_label_;

  setWidget(menu_margin_);

  // Outside the viewport, in the room its margins leave: nothing beneath it scrolls.
  pinned_area_ = make_scroll(this);
  pinned_area_->setObjectName("menu_pinned");
  pinned_box_ = new QWidget;
  pinned_box_->setObjectName("menu_pinned_box");
  pinned_layout_ = new QVBoxLayout(pinned_box_);
  pinned_layout_->setSpacing(COLUMN_SPACING);
  pinned_area_->setWidget(pinned_box_);
  pinned_area_->hide();
  pinned_edge_ = new QWidget(this);
  pinned_edge_->setAttribute(Qt::WA_StyledBackground);
  pinned_edge_->setStyleSheet(
      QStringLiteral("background: %1;").arg(hex(QColor::fromRgb(palette::BORDER))));
  pinned_edge_->hide();
  // Whether the column scrolls decides where the bar's buttons end.
  // The map code's error line makes the column taller: once laid out, it is brought into sight
  // with the field above it (on a low window it lands under the fold, right below the button the
  // player scrolled to and pressed).
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
    _place_pinned();
    if (code_error_ && !code_error_->isHidden())
      ensureWidgetVisible(code_error_, 0, COLUMN_SPACING);
  });
  _arrange();
}

QWidget* Menu::choice_row(const QStringList& keys, const QStringList& captions, const QString& name,
                          QMap<QString, QPushButton*>& buttons,
                          void (Menu::*choose)(const QString&)) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(ROW_SPACING);
  // The row chooses on its buttons' changes of state: a click, Space, a tap and a screen
  // reader's "Toggle" all change the state, and only the last never clicks. The group is not
  // exclusive: an exclusive one refuses to turn its chosen button off, so pressing the chosen
  // button again would reach no handler (and a first pick of the offered size would not count).
  // Pressing it flips it off for a moment; the refresh that follows turns it on again.
  auto* group = new QButtonGroup(row);
  group->setExclusive(false);
  for (qsizetype i = 0; i < keys.size(); ++i) {
    QPushButton* b = toggle_button(captions[i]);
    let_shrink(b, {captions[i]});
    b->setObjectName(QStringLiteral("%1_%2").arg(name, keys[i]));
    group->addButton(b, int(i));
    layout->addWidget(b, 1);
    buttons.insert(keys[i], b);
  }
  connect(group, &QButtonGroup::idToggled, this,
          [this, choose, keys](int id, bool) { (this->*choose)(keys[id]); });
  return row;
}

QWidget* Menu::_stepper(const QString& caption, QLabel* value, const QString& key) {
  auto* block = new QWidget;
  auto* v = new QVBoxLayout(block);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  v->addWidget(make_section(caption));
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  bots_minus_ = stepper_button("−");
  bots_plus_ = stepper_button("+");
  bots_minus_->setObjectName("bots_minus");
  bots_plus_->setObjectName("bots_plus");
  value->setAlignment(Qt::AlignCenter);
  value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  connect(bots_minus_, &QPushButton::clicked, this, [this, key] { step(key, -1); });
  connect(bots_plus_, &QPushButton::clicked, this, [this, key] { step(key, 1); });
  row->addWidget(bots_minus_);
  row->addWidget(value, 1);
  row->addWidget(bots_plus_);
  v->addLayout(row);
  return block;
}

QWidget* Menu::_start_block() {
  auto* block = new QWidget;
  auto* v = new QVBoxLayout(block);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  start_line_ = new QBoxLayout(QBoxLayout::TopToBottom);
  start_line_->setSpacing(COLUMN_SPACING);
  v->addLayout(start_line_);

  code_row_ = new QWidget;
  code_row_->setObjectName("code_row");
  auto* row = new QHBoxLayout(code_row_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(ROW_SPACING);
  code_field_ = make_field("Код карты");
  code_field_->setObjectName("code_field");
  // A code is Latin letters and digits: no capital forced at the start, no word guesses.
  code_field_->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText |
                                   Qt::ImhPreferLatin);
  // The field is never narrower than its placeholder (its text room is the box's padding and
  // the field's own 2 px a side in); on a phone the button gives up its side padding first.
  code_field_->setMinimumWidth(
      code_field_->fontMetrics().horizontalAdvance(code_field_->placeholderText()) +
      2 * BOX_MARGIN_X + 2 * 2 + 2);
  code_btn_ = make_button("Сыграть карту");
  code_btn_->setObjectName("code_btn");
  row->addWidget(code_field_, 1);
  row->addWidget(code_btn_);
  start_line_->addWidget(code_row_, 1);

  // Under the field; beside the start button they run under both.
  code_note_ = make_label("", 15, true);
  code_note_->setObjectName("code_note");
  tint(code_note_, QColor::fromRgb(palette::TINT_SECONDARY));
  v->addWidget(code_note_);
  code_error_ = make_label("", 15, true);
  code_error_->setObjectName("code_error");
  tint(code_error_, QColor::fromRgb(palette::TINT_ERROR));
  code_error_->hide();
  v->addWidget(code_error_);

  connect(code_btn_, &QPushButton::clicked, this, &Menu::_play_code);
  // Enter in the field is taken here, not by returnPressed: the field passes the key on, and
  // the window would take it for the end button of the match it just started.
  code_field_->installEventFilter(this);
  // The complaint is about the code that was there: a new one is not yet wrong.
  connect(code_field_, &QLineEdit::textChanged, code_error_, &QLabel::hide);
  return block;
}

void Menu::set_plan(const Layout::MenuPlan& plan) {
  const bool moved = plan.arrangement != plan_.arrangement;
  plan_ = plan;
  _pad(plan.column.left(), plan.column.top(), plan.column.right(), plan.column.bottom());
  pinned_layout_->setContentsMargins(plan.pinned);
  if (moved) _arrange();
  _place_pinned();
}

void Menu::_arrange() {
  const bool side = plan_.arrangement == Layout::MenuArrangement::side;
  const bool bar = plan_.arrangement == Layout::MenuArrangement::bar;
  QList<QWidget*> pinned;
  if (side) pinned << title_label_ << lede_label_;
  if (side || bar) pinned << resume_btn_ << start_btn_ << stats_label_ << save_label_;
  for (QBoxLayout* box :
       {static_cast<QBoxLayout*>(column_), static_cast<QBoxLayout*>(pinned_layout_)}) {
    while (QLayoutItem* item = box->takeAt(0)) delete item;  // the widgets stay
  }
  start_line_->removeWidget(start_btn_);
  pair_row_->removeWidget(hall_btn_);
  // A tablet's column has room for everything when the hall of fame stands beside the rules and
  // the sound, and the map of the day's line beside its button. With the offered match's button
  // too, the map of the day goes last, so the record line stays in sight.
  const bool hall_beside = !side && !bar;
  const bool daily_row = !side && !bar;
  const bool daily_last = daily_row && !resume_btn_->isHidden();
  daily_box_->setDirection(daily_row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  daily_box_->setStretch(0, daily_row ? 1 : 0);
  daily_box_->setStretch(1, daily_row ? 2 : 0);
  daily_box_->setSpacing(daily_row ? ROW_SPACING : 6);
  for (QWidget* w : blocks_) {
    const bool hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (pinned.contains(w)) {
      pinned_layout_->addWidget(w);
    } else if (w == hall_btn_ && hall_beside) {
      pair_row_->addWidget(hall_btn_, 1);
    } else if (w == daily_block_ && daily_last) {
      // Added after the others (below).
    } else if (w == start_btn_) {
      start_line_->insertWidget(0, start_btn_, 1);
    } else {
      column_->addWidget(w);
    }
    // A widget moved into a showing layout would show only at the next turn of the event loop
    // and measure nothing until then; the pinned bar is measured at once.
    if (!hidden) w->show();
  }
  if (daily_last) column_->addWidget(daily_block_);
  _place_marks();
  column_->addStretch(1);
  pinned_layout_->addStretch(1);
  pinned_area_->setVisible(side || bar);
  if (side || bar) {
    let_shrink(code_btn_, {code_btn_->text()});
  } else {
    code_btn_->setStyleSheet(QString());
    code_btn_->setMinimumWidth(0);
  }
  _refit_column();
}

void Menu::_place_pinned() {
  const Layout::MenuArrangement how = plan_.arrangement;
  QString bar_style;
  if (how == Layout::MenuArrangement::side) {
    const int w = std::min(plan_.side_width, width());
    setViewportMargins(w, 0, 0, 0);
    pinned_area_->setGeometry(0, 0, w, height());
  } else if (how == Layout::MenuArrangement::bar) {
    // The bar's buttons end where the column's do, left of the column's scroll bar while it
    // shows. Its height is taken as if the bar were that narrow in any case, so that the
    // scroll bar coming or going never changes the room the column has.
    QScrollBar* bar = verticalScrollBar();
    const int bar_w = bar->sizeHint().width();
    QMargins m = plan_.pinned;
    if (bar->maximum() > bar->minimum()) m.setRight(m.right() + bar_w);
    pinned_layout_->setContentsMargins(m);
    const QMargins widest = plan_.pinned + QMargins(0, 0, bar_w, 0);
    pinned_layout_->setContentsMargins(widest);
    pinned_layout_->activate();
    const int wanted = pinned_box_->hasHeightForWidth() ? pinned_box_->heightForWidth(width())
                                                        : pinned_box_->sizeHint().height();
    pinned_layout_->setContentsMargins(m);
    // And the hairline over it (below).
    const int h = Layout::menu_bar_height(wanted + 1, height());
    setViewportMargins(0, 0, 0, h);
    // A hairline over the bar: the column ends there, and scrolls beneath nothing.
    pinned_edge_->setGeometry(0, height() - h, width(), 1);
    pinned_area_->setGeometry(0, height() - h + 1, width(), h - 1);
    // The column's scroll bar runs down the whole window, beside the bar too: its track ends
    // where the column does.
    bar_style = QStringLiteral("QScrollBar:vertical { margin: 2px 0 %1px 0; }").arg(h + 2);
  } else {
    setViewportMargins(0, 0, 0, 0);
  }
  if (verticalScrollBar()->styleSheet() != bar_style) verticalScrollBar()->setStyleSheet(bar_style);
  pinned_edge_->setVisible(how == Layout::MenuArrangement::bar);
  pinned_area_->raise();
  pinned_edge_->raise();
}

void Menu::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  _place_pinned();
}

void Menu::set_code_beside_start(bool beside) {
  const auto direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (start_line_->direction() == direction) return;
  start_line_->setDirection(direction);
  _refit_column();
}

void Menu::_refit_column() {
  // The window's resize has already fitted the column to the old arrangement, whose rows side by
  // side may be wider than a phone: the new one's sizes count at once, from the inside out.
  start_line_->activate();
  toggle_grid_->activate();
  if (daily_box_) daily_box_->activate();
  column_->activate();
}

bool Menu::code_beside_start() const {
  return start_line_->direction() == QBoxLayout::LeftToRight;
}

bool Menu::eventFilter(QObject* watched, QEvent* event) {
  if (watched == code_field_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (!key->isAutoRepeat()) _play_code();
      return true;
    }
  }
  return QScrollArea::eventFilter(watched, event);
}

QString Menu::code_note(const records::Config& config) {
  const int bots = config.bots;
  const int tens = bots % 100;
  const char* word = (tens / 10 != 1 && bots % 10 == 1)                     ? "соперник"
                     : (tens / 10 != 1 && bots % 10 >= 2 && bots % 10 <= 4) ? "соперника"
                                                                            : "соперников";
  // As the start builds the map: symmetry only in a duel.
  const bool symmetry = config.symmetry && symmetry_allowed(bots);
  return QStringLiteral("Карта %1 · %2 %3 · %4. Другие настройки\u00a0— другая карта.")
      .arg(config.size, QString::number(bots), QString::fromUtf8(word),
           symmetry ? QStringLiteral("симметрия") : QStringLiteral("без симметрии"));
}

void Menu::_play_code() {
  const MapCode code = read_map_code(code_field_->text().toStdU16String());
  QString why;
  switch (code.fault) {
    case MapCode::Fault::none:
      code_error_->hide();
      emit code_requested(code.seed);
      return;
    case MapCode::Fault::empty:
      why = QStringLiteral("Введите код карты\u00a0— он стоит в первой строке журнала.");
      break;
    case MapCode::Fault::not_base36:
      why = QStringLiteral("В коде карты только латинские буквы и цифры.");
      break;
    case MapCode::Fault::too_large:
      why = QStringLiteral("Такой карты нет: самый большой код\u00a0— 1z141z3.");
      break;
  }
  code_error_->setText(why);
  code_error_->show();
  ensureWidgetVisible(code_error_, 0, COLUMN_SPACING);
}

void Menu::sync_menu() {
  records::clamp_config(config_);
  code_note_->setText(code_note(config_));
  bots_label_->setText(QString::number(config_.bots));
  for (auto it = size_buttons_.cbegin(); it != size_buttons_.cend(); ++it) {
    set_checked_quietly(it.value(), it.key() == config_.size);
  }
  for (auto it = level_buttons_.cbegin(); it != level_buttons_.cend(); ++it) {
    set_checked_quietly(it.value(), it.key() == config_.level);
  }
  for (auto it = diff_buttons_.cbegin(); it != diff_buttons_.cend(); ++it) {
    set_checked_quietly(it.value(), it.key() == config_.difficulty);
  }
  set_checked_quietly(fog_btn_, config_.fog);
  set_checked_quietly(symmetry_btn_, config_.symmetry);
  set_checked_quietly(fast_btn_, config_.fast_bots);
  set_checked_quietly(marks_btn_, config_.owner_marks);
  symmetry_btn_->setEnabled(symmetry_allowed(config_.bots));
  // The menu's sound button names the state it is in.
  mute_btn_->setText(config_.mute ? QStringLiteral("Звук выкл") : QStringLiteral("Звук вкл"));
  QString record = records::record_line(stats_);
  if (!player_.token.isEmpty()) {
    // One pass over all three: a name is never searched for further %-slots.
    record =
        QStringLiteral("%1 · %2 %3").arg(record, player_.name, QString::number(player_.rating));
  }
  stats_label_->setText(record);
  _place_pinned();
  if (set_muted) set_muted(config_.mute);
}

void Menu::set_save_failure(const QString& line) {
  save_label_->setText(line);
  save_label_->setVisible(!line.isEmpty());
  _place_pinned();
}

void Menu::set_resumable(bool resumable) {
  resume_btn_->setVisible(resumable);
  _arrange();
  _place_pinned();
}

void Menu::set_daily(const QString& caption, const QString& line, bool enabled) {
  daily_btn_->setText(caption);
  daily_btn_->setEnabled(enabled);
  daily_btn_->setAccessibleDescription(line);
  daily_line_->setText(line);
}

void Menu::changed_and_saved() {
  sync_menu();
  emit changed();
}

void Menu::choose_size(const QString& size_name) {
  config_.size = size_name;
  config_.size_touched = true;
  changed_and_saved();
}

void Menu::choose_level(const QString& level_name) {
  config_.level = text_of(Vocabulary::level_key(level_name.toStdString()));
  changed_and_saved();
}

void Menu::choose_diff(const QString& diff_name) {
  config_.difficulty = diff_name;
  changed_and_saved();
}

void Menu::step(const QString& key, int dir) {
  if (key != "bots") return;
  config_.bots += dir;
  changed_and_saved();
}

void Menu::toggle(const QString& key) {
  if (key == "symmetry") {
    if (!symmetry_allowed(config_.bots)) return;
    config_.symmetry = !config_.symmetry;
  } else if (key == "fog") {
    config_.fog = !config_.fog;
  } else if (key == "fast_bots") {
    config_.fast_bots = !config_.fast_bots;
  } else if (key == "owner_marks") {
    config_.owner_marks = !config_.owner_marks;
  } else {
    return;
  }
  changed_and_saved();
}

void Menu::_switch_toggled(const QString& key) {
  toggle(key);
  // A refused toggle (symmetry against several opponents) saves nothing; the switch shows the
  // records again all the same, so its look never tells what was not done.
  sync_menu();
}

void Menu::toggle_mute() {
  config_.mute = !config_.mute;
  changed_and_saved();
  emit mute_toggled();
}

void Menu::set_title_px(int px) {
  set_font_px(title_label_, px);
}

void Menu::set_toggle_columns(int columns) {
  columns = std::max(1, columns);
  if (columns == toggle_columns_) return;
  toggle_columns_ = columns;
  const QList<QPushButton*> toggles = {fog_btn_, symmetry_btn_, fast_btn_};
  for (QPushButton* b : toggles) toggle_grid_->removeWidget(b);
  for (int c = 0; c < 4; ++c) toggle_grid_->setColumnStretch(c, 0);
  // Only columns that hold a toggle share the width, so two toggles on a three-column grid
  // stand side by side at half the width each.
  for (qsizetype i = 0; i < toggles.size(); ++i) {
    toggle_grid_->addWidget(toggles[i], int(i) / columns, int(i) % columns);
    toggle_grid_->setColumnStretch(int(i) % columns, 1);
  }
  _place_marks();
  // Also on the first call, before the rest of the column is built.
  if (start_line_) _refit_column();
}

void Menu::_place_marks() {
  // A switch of the game's look rather than of the next match: on a tablet it stands beside the
  // sound, where the row has room for it and the column stays as low as it was; on a phone
  // under the match's switches.
  const bool beside = pair_row_ && toggle_columns_ >= 3;
  const bool hidden =
      marks_btn_->isHidden() && marks_btn_->testAttribute(Qt::WA_WState_ExplicitShowHide);
  toggle_grid_->removeWidget(marks_btn_);
  if (pair_row_) pair_row_->removeWidget(marks_btn_);
  if (beside) {
    pair_row_->addWidget(marks_btn_, 1);
    let_shrink(marks_btn_, {marks_btn_->text()});
    // With the hall of fame there too, four share the row: each by the room its caption asks,
    // so the longest keeps its whole caption.
    const bool four = pair_row_->indexOf(hall_btn_) >= 0;
    for (int i = 0; i < pair_row_->count(); ++i)
      if (QWidget* w = pair_row_->itemAt(i)->widget())
        pair_row_->setStretch(i, four ? w->sizeHint().width() : 1);
  } else {
    const int at = 3;  // after the three switches of the match
    toggle_grid_->addWidget(marks_btn_, at / toggle_columns_, at % toggle_columns_);
    toggle_grid_->setColumnStretch(at % toggle_columns_, 1);
    marks_btn_->setStyleSheet(QString());
    marks_btn_->setMinimumWidth(0);
  }
  if (!hidden) marks_btn_->show();
}

void Menu::_pad(int left, int top, int right, int bottom) {
  column_->setContentsMargins(left, top, right, bottom);
}

}  // namespace ui
