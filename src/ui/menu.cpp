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
#include <QScroller>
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

template <std::size_t N>
QStringList keys_of(const std::array<Word, N>& table) {
  QStringList out;
  for (const Word& w : table) out << text_of(w.key);
  return out;
}

template <std::size_t N>
QStringList words_of(const std::array<Word, N>& table) {
  QStringList out;
  for (const Word& w : table) out << text_of(w.word);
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
  QPushButton* b = _button(text);
  b->setCheckable(true);
  return b;
}

QPushButton* stepper_button(const QString& text) {
  QPushButton* b = _button(text);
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
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameShape(QFrame::NoFrame);
  QScroller::grabGesture(viewport(), QScroller::TouchGesture);

  menu_margin = new QWidget;
  menu_margin->setObjectName("menu_margin");
  column_ = new QVBoxLayout(menu_margin);
  column_->setSpacing(COLUMN_SPACING);
  _pad(12, 18, 12, 20);

  title_label = _label("Тарвель", TITLE_PX);
  title_label->setObjectName("title_label");
  blocks_ << title_label;

  lede_label = _label("Бейте соседние клетки и раскладывайте очки по своим.", 16, true);
  lede_label->setObjectName("lede_label");
  tint(lede_label, QColor::fromRgb(palette::TINT_SECONDARY));
  blocks_ << lede_label;

  blocks_ << _section("Размер карты");
  // The sizes are shown by their keys: the letters read at a glance on a narrow row.
  const QStringList sizes = keys_of(Vocabulary::SIZES);
  blocks_ << choice_row(sizes, sizes, size_buttons, &Menu::_choose_size);

  bots_label = _label("1", 28);
  bots_label->setObjectName("bots_label");
  blocks_ << _stepper("Соперники", bots_label, "bots");

  blocks_ << _section("Сложность");
  blocks_ << choice_row(keys_of(Vocabulary::LEVELS), words_of(Vocabulary::LEVELS), level_buttons,
                        &Menu::_choose_level);

  blocks_ << _section("Характер соперника");
  blocks_ << choice_row(keys_of(Vocabulary::CHARACTERS), words_of(Vocabulary::CHARACTERS),
                        diff_buttons, &Menu::_choose_diff);

  auto* grid_holder = new QWidget;
  toggle_grid = new QGridLayout(grid_holder);
  toggle_grid->setContentsMargins(0, 0, 0, 0);
  toggle_grid->setHorizontalSpacing(8);
  toggle_grid->setVerticalSpacing(8);
  fog_btn = toggle_button("Туман войны");
  symmetry_btn = toggle_button("Симметрия");
  // On the change of state, not the click: a screen reader's "Toggle" changes the state and
  // never clicks, and every way of pressing must run the same handler.
  connect(fog_btn, &QPushButton::toggled, this, [this] { _switch_toggled("fog"); });
  connect(symmetry_btn, &QPushButton::toggled, this, [this] { _switch_toggled("symmetry"); });
  fast_btn = toggle_button("Быстрые соперники");
  fast_btn->setObjectName("fast_btn");
  connect(fast_btn, &QPushButton::toggled, this, [this] { _switch_toggled("fast_bots"); });
  set_toggle_columns(1);
  blocks_ << grid_holder;

  // Shown only while an unfinished match waits: it comes first, above a new start.
  resume_btn = _button("Продолжить партию");
  resume_btn->setObjectName("resume_btn");
  resume_btn->setMinimumHeight(60);
  set_font_px(resume_btn, 20);
  _paint_primary(resume_btn, QColor::fromRgb(palette::PRIMARY));
  connect(resume_btn, &QPushButton::clicked, this, &Menu::resume_requested);
  resume_btn->hide();
  blocks_ << resume_btn;

  start_btn = _button("Начать партию");
  start_btn->setMinimumHeight(60);
  set_font_px(start_btn, 20);
  _paint_primary(start_btn, QColor::fromRgb(palette::PRIMARY));
  connect(start_btn, &QPushButton::clicked, this, &Menu::start_requested);
  start_block_ = _start_block();
  blocks_ << start_btn << start_block_;

  auto* pair = new QWidget;
  auto* pair_row = new QHBoxLayout(pair);
  pair_row_ = pair_row;
  pair_row->setContentsMargins(0, 0, 0, 0);
  pair_row->setSpacing(ROW_SPACING);
  rules_btn = _button("Правила");
  mute_btn = _button("Звук вкл");
  mute_btn->setObjectName("mute_btn");
  let_shrink(rules_btn, {rules_btn->text()});
  let_shrink(mute_btn, {"Звук вкл", "Звук выкл"});
  pair_row->addWidget(rules_btn, 1);
  pair_row->addWidget(mute_btn, 1);
  connect(rules_btn, &QPushButton::clicked, this, &Menu::rules_requested);
  connect(mute_btn, &QPushButton::clicked, this, [this] { _toggle_mute(); });
  blocks_ << pair;

  hall_btn = _button("Зал славы");
  connect(hall_btn, &QPushButton::clicked, this, &Menu::hall_requested);
  blocks_ << hall_btn;

  stats_label = _label("Партий пока не было", 15, true);
  stats_label->setObjectName("stats_label");
  tint(stats_label, QColor::fromRgb(palette::TINT_SECONDARY));
  blocks_ << stats_label;

  save_label = _label("", 15, true);
  save_label->setObjectName("save_label");
  tint(save_label, QColor::fromRgb(palette::TINT_ERROR));
  save_label->hide();
  blocks_ << save_label;

  setWidget(menu_margin);

  // Outside the viewport, in the room its margins leave: nothing beneath it scrolls.
  pinned_area = new QScrollArea(this);
  pinned_area->setObjectName("menu_pinned");
  pinned_area->setWidgetResizable(true);
  pinned_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pinned_area->setFrameShape(QFrame::NoFrame);
  QScroller::grabGesture(pinned_area->viewport(), QScroller::TouchGesture);
  pinned_box = new QWidget;
  pinned_box->setObjectName("menu_pinned_box");
  pinned_layout_ = new QVBoxLayout(pinned_box);
  pinned_layout_->setSpacing(COLUMN_SPACING);
  pinned_area->setWidget(pinned_box);
  pinned_area->hide();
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
    if (code_error && !code_error->isHidden()) ensureWidgetVisible(code_error, 0, COLUMN_SPACING);
  });
  _arrange();
}

QWidget* Menu::choice_row(const QStringList& keys, const QStringList& captions,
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
  v->addWidget(_section(caption));
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  bots_minus = stepper_button("−");
  bots_plus = stepper_button("+");
  value->setAlignment(Qt::AlignCenter);
  value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  connect(bots_minus, &QPushButton::clicked, this, [this, key] { _step(key, -1); });
  connect(bots_plus, &QPushButton::clicked, this, [this, key] { _step(key, 1); });
  row->addWidget(bots_minus);
  row->addWidget(value, 1);
  row->addWidget(bots_plus);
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

  code_row = new QWidget;
  code_row->setObjectName("code_row");
  auto* row = new QHBoxLayout(code_row);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(ROW_SPACING);
  code_field = _field("Код карты");
  code_field->setObjectName("code_field");
  // A code is Latin letters and digits: no capital forced at the start, no word guesses.
  code_field->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText |
                                  Qt::ImhPreferLatin);
  // The field is never narrower than its placeholder (its text room is the box's padding and
  // the field's own 2 px a side in); on a phone the button gives up its side padding first.
  code_field->setMinimumWidth(
      code_field->fontMetrics().horizontalAdvance(code_field->placeholderText()) +
      2 * BOX_MARGIN_X + 2 * 2 + 2);
  code_btn = _button("Сыграть карту");
  code_btn->setObjectName("code_btn");
  row->addWidget(code_field, 1);
  row->addWidget(code_btn);
  start_line_->addWidget(code_row, 1);

  // Under the field; beside the start button they run under both.
  code_note = _label("", 15, true);
  code_note->setObjectName("code_note");
  tint(code_note, QColor::fromRgb(palette::TINT_SECONDARY));
  v->addWidget(code_note);
  code_error = _label("", 15, true);
  code_error->setObjectName("code_error");
  tint(code_error, QColor::fromRgb(palette::TINT_ERROR));
  code_error->hide();
  v->addWidget(code_error);

  connect(code_btn, &QPushButton::clicked, this, &Menu::_play_code);
  // Enter in the field is taken here, not by returnPressed: the field passes the key on, and
  // the window would take it for the end button of the match it just started.
  code_field->installEventFilter(this);
  // The complaint is about the code that was there: a new one is not yet wrong.
  connect(code_field, &QLineEdit::textChanged, code_error, &QLabel::hide);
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
  const bool side = plan_.arrangement == QLatin1String("side");
  const bool bar = plan_.arrangement == QLatin1String("bar");
  QList<QWidget*> pinned;
  if (side) pinned << title_label << lede_label;
  if (side || bar) pinned << resume_btn << start_btn << stats_label << save_label;
  for (QBoxLayout* box :
       {static_cast<QBoxLayout*>(column_), static_cast<QBoxLayout*>(pinned_layout_)}) {
    while (QLayoutItem* item = box->takeAt(0)) delete item;  // the widgets stay
  }
  start_line_->removeWidget(start_btn);
  pair_row_->removeWidget(hall_btn);
  // A tablet's column has room for everything but the offered match's button: then the hall of
  // fame stands beside the rules and the sound rather than under them.
  const bool hall_beside = !side && !bar && !resume_btn->isHidden();
  for (QWidget* w : blocks_) {
    const bool hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (pinned.contains(w)) {
      pinned_layout_->addWidget(w);
    } else if (w == hall_btn && hall_beside) {
      pair_row_->addWidget(hall_btn, 1);
    } else if (w == start_btn) {
      start_line_->insertWidget(0, start_btn, 1);
    } else {
      column_->addWidget(w);
    }
    // A widget moved into a showing layout would show only at the next turn of the event loop
    // and measure nothing until then; the pinned bar is measured at once.
    if (!hidden) w->show();
  }
  column_->addStretch(1);
  pinned_layout_->addStretch(1);
  pinned_area->setVisible(side || bar);
  if (side || bar) {
    let_shrink(code_btn, {code_btn->text()});
  } else {
    code_btn->setStyleSheet(QString());
    code_btn->setMinimumWidth(0);
  }
  _refit_column();
}

void Menu::_place_pinned() {
  const QString& how = plan_.arrangement;
  QString bar_style;
  if (how == QLatin1String("side")) {
    const int w = std::min(plan_.side_width, width());
    setViewportMargins(w, 0, 0, 0);
    pinned_area->setGeometry(0, 0, w, height());
  } else if (how == QLatin1String("bar")) {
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
    const int wanted = pinned_box->hasHeightForWidth() ? pinned_box->heightForWidth(width())
                                                       : pinned_box->sizeHint().height();
    pinned_layout_->setContentsMargins(m);
    // And the hairline over it (below).
    const int h = Layout::menu_bar_height(wanted + 1, height());
    setViewportMargins(0, 0, 0, h);
    // A hairline over the bar: the column ends there, and scrolls beneath nothing.
    pinned_edge_->setGeometry(0, height() - h, width(), 1);
    pinned_area->setGeometry(0, height() - h + 1, width(), h - 1);
    // The column's scroll bar runs down the whole window, beside the bar too: its track ends
    // where the column does.
    bar_style = QStringLiteral("QScrollBar:vertical { margin: 2px 0 %1px 0; }").arg(h + 2);
  } else {
    setViewportMargins(0, 0, 0, 0);
  }
  if (verticalScrollBar()->styleSheet() != bar_style) verticalScrollBar()->setStyleSheet(bar_style);
  pinned_edge_->setVisible(how == QLatin1String("bar"));
  pinned_area->raise();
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
  toggle_grid->activate();
  column_->activate();
}

bool Menu::code_beside_start() const {
  return start_line_->direction() == QBoxLayout::LeftToRight;
}

bool Menu::eventFilter(QObject* watched, QEvent* event) {
  if (watched == code_field && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (!key->isAutoRepeat()) _play_code();
      return true;
    }
  }
  return QScrollArea::eventFilter(watched, event);
}

QString Menu::_code_note(const records::Config& config) {
  const int bots = config.bots;
  const int tens = bots % 100;
  const char* word = (tens / 10 != 1 && bots % 10 == 1)                     ? "соперник"
                     : (tens / 10 != 1 && bots % 10 >= 2 && bots % 10 <= 4) ? "соперника"
                                                                            : "соперников";
  // As the start builds the map: symmetry only in a duel.
  const bool symmetry = config.symmetry && bots == 1;
  return QStringLiteral("Карта %1 · %2 %3 · %4. Другие настройки\u00a0— другая карта.")
      .arg(config.size, QString::number(bots), QString::fromUtf8(word),
           symmetry ? QStringLiteral("симметрия") : QStringLiteral("без симметрии"));
}

void Menu::_play_code() {
  const MapCode code = read_map_code(code_field->text().toStdU16String());
  QString why;
  switch (code.fault) {
    case MapCode::Fault::none:
      code_error->hide();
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
  code_error->setText(why);
  code_error->show();
  ensureWidgetVisible(code_error, 0, COLUMN_SPACING);
}

void Menu::_sync_menu() {
  records::clamp_config(config_);
  code_note->setText(_code_note(config_));
  bots_label->setText(QString::number(config_.bots));
  for (auto it = size_buttons.cbegin(); it != size_buttons.cend(); ++it) {
    set_checked_quietly(it.value(), it.key() == config_.size);
  }
  for (auto it = level_buttons.cbegin(); it != level_buttons.cend(); ++it) {
    set_checked_quietly(it.value(), it.key() == config_.level);
  }
  for (auto it = diff_buttons.cbegin(); it != diff_buttons.cend(); ++it) {
    set_checked_quietly(it.value(), it.key() == config_.difficulty);
  }
  set_checked_quietly(fog_btn, config_.fog);
  set_checked_quietly(symmetry_btn, config_.symmetry);
  set_checked_quietly(fast_btn, config_.fast_bots);
  symmetry_btn->setEnabled(config_.bots == 1);
  // The menu's sound button names the state it is in.
  mute_btn->setText(config_.mute ? QStringLiteral("Звук выкл") : QStringLiteral("Звук вкл"));
  QString record = records::record_line(stats_);
  if (!player_.token.isEmpty()) {
    // One pass over all three: a name is never searched for further %-slots.
    record =
        QStringLiteral("%1 · %2 %3").arg(record, player_.name, QString::number(player_.rating));
  }
  stats_label->setText(record);
  _place_pinned();
  if (set_muted) set_muted(config_.mute);
}

void Menu::set_save_failure(const QString& line) {
  save_label->setText(line);
  save_label->setVisible(!line.isEmpty());
  _place_pinned();
}

void Menu::set_resumable(bool resumable) {
  resume_btn->setVisible(resumable);
  _arrange();
  _place_pinned();
}

void Menu::changed_and_saved() {
  _sync_menu();
  emit changed();
}

void Menu::_choose_size(const QString& size_name) {
  config_.size = size_name;
  config_.size_touched = true;
  changed_and_saved();
}

void Menu::_choose_level(const QString& level_name) {
  config_.level = text_of(Vocabulary::level_key(level_name.toStdString()));
  changed_and_saved();
}

void Menu::_choose_diff(const QString& diff_name) {
  config_.difficulty = diff_name;
  changed_and_saved();
}

void Menu::_step(const QString& key, int dir) {
  if (key != "bots") return;
  config_.bots += dir;
  changed_and_saved();
}

void Menu::_toggle(const QString& key) {
  if (key == "symmetry") {
    if (config_.bots != 1) return;
    config_.symmetry = !config_.symmetry;
  } else if (key == "fog") {
    config_.fog = !config_.fog;
  } else if (key == "fast_bots") {
    config_.fast_bots = !config_.fast_bots;
  } else {
    return;
  }
  changed_and_saved();
}

void Menu::_switch_toggled(const QString& key) {
  _toggle(key);
  // A refused toggle (symmetry against several opponents) saves nothing; the switch shows the
  // records again all the same, so its look never tells what was not done.
  _sync_menu();
}

void Menu::_toggle_mute() {
  config_.mute = !config_.mute;
  changed_and_saved();
  emit mute_toggled();
}

void Menu::set_title_px(int px) {
  set_font_px(title_label, px);
}

void Menu::set_toggle_columns(int columns) {
  columns = std::max(1, columns);
  if (columns == toggle_columns_) return;
  toggle_columns_ = columns;
  const QList<QPushButton*> toggles = {fog_btn, symmetry_btn, fast_btn};
  for (QPushButton* b : toggles) toggle_grid->removeWidget(b);
  for (int c = 0; c < 4; ++c) toggle_grid->setColumnStretch(c, 0);
  // Only columns that hold a toggle share the width, so two toggles on a three-column grid
  // stand side by side at half the width each.
  for (qsizetype i = 0; i < toggles.size(); ++i) {
    toggle_grid->addWidget(toggles[i], int(i) / columns, int(i) % columns);
    toggle_grid->setColumnStretch(int(i) % columns, 1);
  }
  // Also on the first call, before the rest of the column is built.
  if (start_line_) _refit_column();
}

void Menu::_pad(int left, int top, int right, int bottom) {
  column_->setContentsMargins(left, top, right, bottom);
}

}  // namespace ui
