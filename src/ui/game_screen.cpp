#include "ui/game_screen.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "app/game_colors.h"
#include "ui/flow_layout.h"
#include "ui/owner_marks.h"
#include "ui/theme.h"
#include "ui/wrap_label.h"

namespace ui {

namespace {

constexpr int STOCK_FRAME = 2;  // the points stock's frame, px
constexpr int PIP_PX = 16;
constexpr int PIP_SPACING = 14;
constexpr int PIP_LINE_SPACING = 4;
constexpr int SIDE_COLUMN_SPACING = 8;
// The upright phone's auto and undo buttons share one row: their text keeps this much from the
// button's outer edge (the theme's buttons keep BOX_MARGIN_X), and shrinks from the factory's
// size down to DOCK_PAIR_LEAST_PX where the row is too narrow for it.
constexpr int DOCK_PAIR_MARGIN_X = 6;
constexpr int DOCK_PAIR_SPACING = 8;
constexpr int DOCK_PAIR_LEAST_PX = 8;

// Every text the end button shows, so a rail can be wide enough for the longest.
const char* const END_TEXTS[] = {"Распределить очки", "Завершить ход", "Ускорить",
                                 "Партия окончена"};

// Whether a hidden widget keeps its room in its layout.
void keep_room_when_hidden(QWidget* w, bool keep) {
  QSizePolicy p = w->sizePolicy();
  p.setRetainSizeWhenHidden(keep);
  w->setSizePolicy(p);
}

// A widget kept from render to render is dimmed, and lit again, in place: full opacity is no
// effect at all, as on a widget made anew.
void set_opacity(QWidget* w, double opacity) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
  if (opacity >= 1.0) {
    if (effect) w->setGraphicsEffect(nullptr);
    return;
  }
  if (!effect) {
    effect = new QGraphicsOpacityEffect(w);
    w->setGraphicsEffect(effect);
  }
  effect->setOpacity(opacity);
}

// Only a changed sheet is set: setting one, even the same, restyles the widget and its children.
void set_style(QWidget* w, const QString& sheet) {
  if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
}

void set_text_color(QLabel* l, const QColor& c) {
  set_style(l, QStringLiteral("color: %1;").arg(hex(c)));
}

QWidget* row(QWidget* parent, bool vertical, int spacing = 8) {
  auto* w = new QWidget(parent);
  QBoxLayout* l = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(w))
                           : static_cast<QBoxLayout*>(new QHBoxLayout(w));
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  return w;
}

QBoxLayout* box(QWidget* w) {
  return static_cast<QBoxLayout*>(w->layout());
}

// The width of a button's text at `px`.
int text_width(const QPushButton* b, int px) {
  QFont f = b->font();
  f.setPixelSize(px);
  return QFontMetrics(f).horizontalAdvance(b->text());
}

// A dock button's share of its row: its width at the factory's size.
int dock_stretch(const QPushButton* b) {
  return text_width(b, DEFAULT_FONT_PX) + 2 * DOCK_PAIR_MARGIN_X;
}

// A vertical scroll area whose content fills it exactly while the content's least height fits,
// and scrolls only below that.
// A panel over the board with one centred label, the banner's or the cue's: touches go through
// both to the board. Hidden until shown.
QFrame* board_caption(QWidget* parent, const char* name, const QMargins& margins, int px, bool wrap,
                      QLabel*& label) {
  QFrame* panel = make_panel(parent);
  panel->setObjectName(name);
  panel->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(margins);
  label = make_label(QString(), px, wrap, panel);
  label->setObjectName(QStringLiteral("%1_label").arg(name));
  label->setAlignment(Qt::AlignCenter);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(label);
  panel->hide();
  return panel;
}

QScrollArea* column_scroll(QWidget* parent, QWidget* content) {
  auto* s = new QScrollArea(parent);
  s->setFrameShape(QFrame::NoFrame);
  s->setWidgetResizable(true);
  s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  s->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  s->setWidget(content);
  return s;
}

// The player cards' holder: as tall as all the cards where the rail has room, down to one whole
// card where it has not (the rest scroll), so a short rail never squeezes a card's text.
class CardScroll : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

  QSize sizeHint() const override {
    const QWidget* w = widget();
    if (!w) return QScrollArea::sizeHint();
    return {w->sizeHint().width(), height_of(w) + 2 * frameWidth()};
  }
  QSize minimumSizeHint() const override {
    const QWidget* w = widget();
    if (!w) return QScrollArea::minimumSizeHint();
    int first = 0;
    if (QLayout* l = w->layout()) {
      for (int i = 0; i < l->count(); ++i) {
        if (const QWidget* card = l->itemAt(i)->widget()) {
          first = height_of(card);
          break;
        }
      }
    }
    return {0, std::min(first, height_of(w)) + 2 * frameWidth()};
  }

 protected:
  // The hints above depend on the width, which a layout only learns by placing the holder: a
  // first placement from a width it had while hidden (the rail shown for the first time after a
  // resize) would leave it as tall as the cards were at that width. Asking again at the new
  // width closes that gap.
  void resizeEvent(QResizeEvent* e) override {
    QScrollArea::resizeEvent(e);
    if (e->oldSize().width() != e->size().width()) updateGeometry();
  }

 private:
  int room() const {
    const int v = viewport()->width();
    return v > 0 ? v : widget()->sizeHint().width();
  }
  int height_of(const QWidget* w) const {
    return w->hasHeightForWidth() ? w->heightForWidth(room()) : w->sizeHint().height();
  }
};

}  // namespace

// ---- The one-line label.

QSize ElideLabel::minimumSizeHint() const {
  return {0, QLabel::minimumSizeHint().height()};
}

void ElideLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = contentsRect();
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
  style()->drawItemText(&p, r, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                        foregroundRole());
}

// ---- Building.

GameScreen::GameScreen(clk::Scheduler& clock, QWidget* parent) : QWidget(parent), clock_(clock) {
  setObjectName("game_screen");
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 10, 12, 12);
  root->setSpacing(0);

  turn_label_ = new ElideLabel(QStringLiteral("Ваш ход"), this);
  turn_label_->setObjectName("turn_label");
  turn_label_->setTextFormat(Qt::PlainText);
  set_font_px(turn_label_, 20);
  turn_label_->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);

  menu_btn_ = make_button(QStringLiteral("Меню"), this);
  menu_btn_->setObjectName("menu_btn");
  fit_btn_ = make_button(QStringLiteral("Центр"), this);
  fit_btn_->setObjectName("fit_btn");
  connect(menu_btn_, &QPushButton::clicked, this, &GameScreen::menu_requested);

  stock_ = new QFrame(this);
  stock_->setObjectName("stock");
  stock_->setMinimumSize(168, 56);
  stock_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* stock_row = new QHBoxLayout(stock_);
  stock_row->setContentsMargins(14, 4, 14, 4);
  stock_row->setSpacing(10);
  stock_num_ = make_label(QStringLiteral("0"), 36, false, stock_);
  stock_num_->setObjectName("stock_num");
  stock_label_ = make_label(QStringLiteral("К РАСКЛАДКЕ"), 13, false, stock_);
  stock_label_->setObjectName("stock_label");
  stock_row->addStretch(1);
  stock_row->addWidget(stock_num_, 0, Qt::AlignVCenter);
  stock_row->addWidget(stock_label_, 0, Qt::AlignVCenter);
  stock_row->addStretch(1);

  // Every colour's pip whole and readable: where one line is too narrow (five colours on a
  // small phone, the sideways phone's rail) the row wraps rather than scrolling sideways.
  pips_ = new QWidget(this);
  pips_->setObjectName("pips");
  new FlowLayout(pips_, PIP_SPACING, PIP_LINE_SPACING);
  pips_->setMinimumHeight(36);
  pips_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

  players_box_ = row(nullptr, true, 8);
  players_box_->setObjectName("players_box");
  box(players_box_)->addStretch(1);
  cards_scroll_ = new CardScroll(this);
  cards_scroll_->setObjectName("cards_scroll");
  dress_scroll(cards_scroll_);
  cards_scroll_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  cards_scroll_->setWidget(players_box_);

  end_btn_ = make_button(QStringLiteral("Распределить очки"), this);
  end_btn_->setObjectName("end_btn");
  end_btn_->setMinimumHeight(60);
  set_font_px(end_btn_, 20);
  auto_btn_ = make_button(QStringLiteral("Автораспределение"), this);
  auto_btn_->setObjectName("auto_btn");
  undo_btn_ = make_button(QStringLiteral("Отменить очко"), this);
  undo_btn_->setObjectName("undo_btn");
  connect(end_btn_, &QPushButton::clicked, this, &GameScreen::end_requested);
  connect(auto_btn_, &QPushButton::clicked, this, &GameScreen::auto_requested);
  connect(undo_btn_, &QPushButton::clicked, this, &GameScreen::undo_requested);
  auto_btn_->hide();
  undo_btn_->hide();

  log_panel_ = row(this, true, 6);
  log_panel_->setObjectName("log_panel");
  box(log_panel_)->addWidget(make_section(QStringLiteral("Журнал"), log_panel_));
  log_scroll_ = make_scroll(log_panel_);
  log_scroll_->setObjectName("log_scroll");
  log_scroll_->setMinimumHeight(80);
  log_list_ = row(nullptr, true, 4);
  log_list_->setObjectName("log_list");
  box(log_list_)->addStretch(1);
  log_scroll_->setWidget(log_list_);
  box(log_panel_)->addWidget(log_scroll_, 1);

  // The board area: the board, and over it the banner, the cue and the hint line, placed by
  // hand; whatever is drawn inside is clipped to it (children always are).
  board_wrap_ = new QWidget(this);
  board_wrap_->setObjectName("board_wrap");
  board_wrap_->setMinimumHeight(160);
  board_wrap_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  board_wrap_->installEventFilter(this);
  board_ = new Board(clock_, board_wrap_);
  board_->installEventFilter(this);
  // The board takes the keys in a match and keeps them: no button of the screen takes the
  // focus from it (so Space taps the cursor's cell, never a button), and the screen hands it on.
  board_->set_keys(true);
  setFocusProxy(board_);
  announcer_ = new Announcer(this);
  connect(fit_btn_, &QPushButton::clicked, board_, &Board::fit);

  hint_label_ = make_label(QString(), 15, true, board_wrap_);
  hint_label_->setObjectName("hint_label");
  hint_label_->setAlignment(Qt::AlignCenter);
  hint_label_->setAttribute(Qt::WA_TransparentForMouseEvents);

  banner_ = board_caption(board_wrap_, "banner", {14, 6, 14, 6}, 16, true, banner_label_);
  notice_ = board_caption(board_wrap_, "notice", {10, 4, 10, 4}, 22, false, notice_label_);

  // The three arrangements' containers.
  phone_ = row(nullptr, true, 8);
  phone_top_ = row(phone_, false, 8);
  dock_ = row(phone_, true, 8);
  dock_pair_ = row(dock_, false, DOCK_PAIR_SPACING);
  dock_pair_->setObjectName("dock_pair");
  box(dock_)->addWidget(dock_pair_);  // a permanent member: the end button goes below it
  dock_pair_->installEventFilter(this);
  phone_scroll_ = column_scroll(this, phone_);
  phone_scroll_->setObjectName("phone_scroll");
  side_ = row(this, false, 12);
  side_rail_ = row(nullptr, false, SIDE_COLUMN_SPACING);
  side_rail_->setObjectName("side_rail");
  side_left_ = row(side_rail_, true, 8);
  side_right_ = row(side_rail_, true, 8);
  box(side_left_)->addStretch(1);
  box(side_right_)->addStretch(1);
  box(side_rail_)->addWidget(side_left_);
  box(side_rail_)->addWidget(side_right_);
  side_scroll_ = column_scroll(side_, side_rail_);
  side_scroll_->setObjectName("side_scroll");
  box(side_)->addWidget(side_scroll_);
  tablet_ = row(this, false, 12);
  rail_ = row(nullptr, true, 10);
  rail_->setObjectName("rail");
  rail_top_ = row(rail_, false, 8);
  rail_scroll_ = column_scroll(tablet_, rail_);
  rail_scroll_->setObjectName("rail_scroll");
  box(tablet_)->addWidget(rail_scroll_);
  root->addWidget(phone_scroll_);
  root->addWidget(side_);
  root->addWidget(tablet_);
  phone_scroll_->hide();
  side_->hide();
  tablet_->hide();
  // A click on a control that takes no focus gives it to the first parent that does: the
  // scroll areas too stay out of it, so that only the board ever has the keys here.
  for (QWidget* w : findChildren<QWidget*>())
    if (w != board_) w->setFocusPolicy(Qt::NoFocus);
}

GameScreen::~GameScreen() {
  clock_.cancel(refit_id_);
}

// ---- Arranging.

void GameScreen::_detach(QWidget* node) {
  QWidget* parent = node->parentWidget();
  if (parent && parent->layout()) parent->layout()->removeWidget(node);
}

void GameScreen::reflow(Layout::Arrangement arrangement) {
  QWidget* const moving[] = {menu_btn_, fit_btn_,      turn_label_, stock_,
                             pips_,     cards_scroll_, end_btn_,    auto_btn_,
                             undo_btn_, log_panel_,    board_wrap_, rail_top_};
  for (QWidget* w : moving) {
    _detach(w);
    w->setParent(this);  // out of every arrangement, hidden, alive
  }
  arrangement_ = arrangement;
  const bool phone = arrangement == Layout::Arrangement::phone;
  const bool side = arrangement == Layout::Arrangement::landscape;
  const bool tablet = !phone && !side;
  _dress_dock_pair(phone);
  phone_scroll_->setVisible(phone);
  side_->setVisible(side);
  tablet_->setVisible(tablet);

  if (phone) {
    box(phone_top_)->addWidget(menu_btn_, 0);
    box(phone_top_)->addWidget(turn_label_, 1);
    box(phone_top_)->addWidget(fit_btn_, 0);
    auto* col = box(phone_);
    // The top bar and the dock are permanent members; the rest are inserted between them.
    col->removeWidget(phone_top_);
    col->removeWidget(dock_);
    col->addWidget(phone_top_);
    col->addWidget(stock_, 0, Qt::AlignHCenter);
    col->addWidget(pips_);
    col->addWidget(board_wrap_, 1);
    col->addWidget(dock_);
    // Side by side, each as wide as its text asks at the factory's size.
    box(dock_pair_)->addWidget(auto_btn_, dock_stretch(auto_btn_));
    box(dock_pair_)->addWidget(undo_btn_, dock_stretch(undo_btn_));
    box(dock_)->addWidget(end_btn_);
    _fit_dock_pair(dock_pair_->width());
  } else if (side) {
    _size_side_rail();
    // Each column ends in its stretch, so everything stands at the top.
    auto* left = box(side_left_);
    left->insertWidget(0, menu_btn_);
    left->insertWidget(1, fit_btn_);
    left->insertWidget(2, pips_);
    auto* right = box(side_right_);
    right->insertWidget(0, turn_label_);
    right->insertWidget(1, stock_, 0, Qt::AlignHCenter);
    right->insertWidget(2, end_btn_);
    right->insertWidget(3, auto_btn_);
    right->insertWidget(4, undo_btn_);
    box(side_)->addWidget(board_wrap_, 1);
  } else {
    const QSize area = parentWidget() ? parentWidget()->size() : size();
    rail_scroll_->setFixedWidth(Layout::rail_width(area.width()));
    box(rail_top_)->addWidget(menu_btn_, 1);
    box(rail_top_)->addWidget(fit_btn_, 0);
    auto* col = box(rail_);
    col->addWidget(rail_top_);
    col->addWidget(turn_label_);
    col->addWidget(stock_, 0, Qt::AlignHCenter);
    col->addWidget(cards_scroll_);
    col->addWidget(end_btn_);
    col->addWidget(auto_btn_);
    col->addWidget(undo_btn_);
    col->addWidget(log_panel_, 1);
    box(tablet_)->addWidget(board_wrap_, 1);
  }
  // Above and below the board on an upright phone, the stock and the auto and undo buttons keep
  // their room while hidden: they come and go with the phases and with every point placed, and
  // the board must not change size (and be fitted anew, or shift the player's pan) under the
  // finger. Beside the board they cannot move it; the sideways rail keeps their room all the
  // same, so the end button never moves under the thumb; the tablet rail closes up.
  keep_room_when_hidden(auto_btn_, !tablet);
  keep_room_when_hidden(undo_btn_, !tablet);
  keep_room_when_hidden(stock_, !tablet);
  for (QWidget* w :
       std::initializer_list<QWidget*>{menu_btn_, fit_btn_, turn_label_, end_btn_, board_wrap_})
    w->show();
  // The rail's top row is empty on phones and left loose on the screen: shown, it would lie over
  // the top bar and take the presses meant for the menu button.
  rail_top_->setVisible(tablet);
  pips_->setVisible(!tablet);
  cards_scroll_->setVisible(tablet);
  log_panel_->setVisible(tablet);
  stock_->setVisible(stock_on_);
  auto_btn_->setVisible(auto_on_);
  undo_btn_->setVisible(undo_on_);
}

void GameScreen::_dress_dock_pair(bool docked) {
  for (QPushButton* b : {auto_btn_, undo_btn_}) {
    if (docked) {
      // The row splits by the stretch factors alone, whatever the text's width at the moment.
      b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
      // Narrower sides than the theme's; the pressed look's 2 px border comes off them too.
      b->setStyleSheet(
          QStringLiteral("QPushButton { padding-left: %1px; padding-right: %1px; }\n"
                         "QPushButton:pressed, QPushButton:checked { padding-left: %2px; "
                         "padding-right: %2px; }")
              .arg(DOCK_PAIR_MARGIN_X - 1)
              .arg(DOCK_PAIR_MARGIN_X - 2));
    } else {
      // The factory's button, as the rails measure and place it.
      b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
      b->setStyleSheet(QString());
      set_font_px(b, DEFAULT_FONT_PX);
    }
  }
}

void GameScreen::_fit_dock_pair(int row_width) {
  if (arrangement_ != Layout::Arrangement::phone || row_width <= 0) return;
  // The shares the row's layout gives each button, less a pixel for its rounding.
  const int a = dock_stretch(auto_btn_), u = dock_stretch(undo_btn_);
  const int room = row_width - DOCK_PAIR_SPACING;
  const int auto_room = room * a / (a + u) - 1 - 2 * DOCK_PAIR_MARGIN_X;
  const int undo_room = room * u / (a + u) - 1 - 2 * DOCK_PAIR_MARGIN_X;
  int px = DEFAULT_FONT_PX;
  while (px > DOCK_PAIR_LEAST_PX &&
         (text_width(auto_btn_, px) > auto_room || text_width(undo_btn_, px) > undo_room))
    --px;
  // Only the text's size changes: both stay 52 px high at any of these sizes, so the board
  // keeps its room.
  for (QPushButton* b : {auto_btn_, undo_btn_})
    if (font_px(b) != px) set_font_px(b, px);
}

void GameScreen::set_owner_marks(bool on) {
  if (owner_marks_ == on) return;
  owner_marks_ = on;
  board_->set_owner_marks(on);
  if (arrangement_ == Layout::Arrangement::landscape) _size_side_rail();
}

void GameScreen::_size_side_rail() {
  // Fixed widths, wide enough for the longest text each column can show, so that no change of
  // text or count moves the board's edge. The left column takes one pip a line.
  QFont pip_font = font();
  pip_font.setPixelSize(PIP_PX);
  const QFontMetrics pip_metrics(pip_font);
  int left = std::max(menu_btn_->sizeHint().width(), fit_btn_->sizeHint().width());
  const int mark = owner_marks_ ? MarkLabel::room(PIP_PX) : 0;
  for (const char* name : GameColors::NAMES)
    left = std::max(left, mark + pip_metrics.horizontalAdvance(QString::fromUtf8(name) + " 99"));
  int right = std::max({stock_->minimumWidth(), auto_btn_->sizeHint().width(),
                        undo_btn_->sizeHint().width(), end_btn_->sizeHint().width()});
  for (const char* text : END_TEXTS)
    right = std::max(right, end_btn_->fontMetrics().horizontalAdvance(QString::fromUtf8(text)) +
                                2 * BOX_MARGIN_X + 4);
  side_left_->setFixedWidth(left);
  side_right_->setFixedWidth(right);
  side_scroll_->setFixedWidth(left + SIDE_COLUMN_SPACING + right);
}

void GameScreen::apply_layout(const QString& kind, const QMargins& margins) {
  layout()->setContentsMargins(margins);
  set_font_px(stock_num_, Layout::points_font_px(kind));
  // At least 56 high, and never lower than its number: a short rail must not clip the digits.
  const QMargins m = stock_->layout()->contentsMargins();
  stock_->setMinimumHeight(std::max(
      56, stock_num_->minimumSizeHint().height() + m.top() + m.bottom() + 2 * STOCK_FRAME));
}

bool GameScreen::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Resize) {
    if (watched == dock_pair_) {
      _fit_dock_pair(static_cast<QResizeEvent*>(e)->size().width());
    } else if (watched == board_wrap_) {
      _place_overlays();
    } else if (watched == board_) {
      // The board's room changed: show the whole map again, unless the user has zoomed.
      if (flow_ && flow_->has_match() && isVisible() && !board_->pinched() && !_refit_queued)
        request_refit(false);
    }
  }
  return QWidget::eventFilter(watched, e);
}

void GameScreen::_place_hint() {
  // The hint's strip is 40 px, two lines; a longer hint on a narrow phone grows upward over the
  // board's bottom margin rather than being cut, and the board keeps its size (no refit).
  const int w = std::max(0, board_wrap_->width() - 16), h = board_wrap_->height();
  const int need = std::max(40, hint_label_->heightForWidth(w));
  hint_label_->setGeometry(8, h - 4 - need, w, need);
}

void GameScreen::_place_overlays() {
  const int w = board_wrap_->width(), h = board_wrap_->height();
  board_->setGeometry(0, 0, w, std::max(0, h - HINT_STRIP));
  _place_hint();
  banner_->setGeometry((w - 300) / 2, 8, 300, 68);
  notice_->setGeometry((w - 300) / 2, (h - 64) / 2, 300, 64);
}

// ---- Refit.

void GameScreen::request_refit(bool always) {
  if (!always && board_->pinched()) return;
  refit_always_ = refit_always_ || always;
  if (_refit_queued) return;
  _refit_queued = true;
  refit_id_ = clock_.end_of_frame([this] {
    refit_id_ = 0;
    _flush_refit();
  });
}

void GameScreen::_flush_refit() {
  const bool always = refit_always_;
  _refit_queued = false;
  refit_always_ = false;
  if (!flow_ || !flow_->has_match() || !isVisible()) return;
  if (!always && board_->pinched()) return;
  const double zoom = board_->zoom();
  board_->fit();
  // Only a new zoom can change what a render shows; and a render that happened to move the
  // board's edge and back (asking for this refit) is not asked for again.
  if (board_->zoom() != zoom) emit refitted();
}

// ---- The banner.

void GameScreen::show_banner(const QString& line1, const QString& line2) {
  banner_label_->setText(line1 + "\n" + line2);
  banner_->show();
  banner_->raise();
}

void GameScreen::hide_banner() {
  banner_->hide();
}

// ---- Rendering.

GameScreen::Card GameScreen::_make_card() {
  Card card;
  card.frame = new QFrame();
  card.frame->setObjectName("player_card");
  auto* col = new QVBoxLayout(card.frame);
  col->setContentsMargins(0, 0, 0, 0);  // the frame's style holds the card's margins
  col->setSpacing(2);
  card.name = new MarkLabel(card.frame);
  card.name->setTextFormat(Qt::PlainText);
  set_font_px(card.name, 20);
  col->addWidget(card.name);
  card.line = make_label(QString(), 15, true, card.frame);
  col->addWidget(card.line);
  return card;
}

void GameScreen::_fill_card(const Card& card, const Player& player, const Census& census,
                            bool active, bool hidden) {
  const QColor c = GameColors::color(player.id);
  set_style(card.frame,
            QStringLiteral("QFrame#player_card { %1 }")
                .arg(box_style(QColor::fromRgb(palette::PANEL_FILL), 14,
                               active ? c : QColor::fromRgb(palette::BORDER), active ? 2 : 1)));
  card.name->setText(GameColors::name_of(player.id));
  set_text_color(card.name, c);
  QString line;
  if (hidden) {
    line = QStringLiteral("в тумане");
  } else {
    QString role = QStringLiteral("игрок");
    if (!player.human) {
      role = GameColors::difficulty_label(player.difficulty);
      if (role.isEmpty()) role = QStringLiteral("соперник");
    }
    line = QStringLiteral("%1 клеток · %2 костей · %3")
               .arg(census.counts[player.id])
               .arg(census.dice[player.id])
               .arg(role);
  }
  card.line->setText(line);
  set_opacity(card.frame, census.counts[player.id] == 0 ? 0.45 : 1.0);
}

void GameScreen::_fit_counts(std::size_t players, std::size_t lines, std::vector<QWidget*>& made) {
  while (pip_labels_.size() > players) {
    delete pip_labels_.back();
    pip_labels_.pop_back();
  }
  while (cards_.size() > players) {
    delete cards_.back().frame;
    cards_.pop_back();
  }
  while (log_labels_.size() > lines) {
    delete log_labels_.back();
    log_labels_.pop_back();
  }
  while (pip_labels_.size() < players) {
    auto* pip = new MarkLabel;
    pip->setTextFormat(Qt::PlainText);
    set_font_px(pip, PIP_PX);
    pips_->layout()->addWidget(pip);
    pip_labels_.push_back(pip);
    made.push_back(pip);
  }
  while (cards_.size() < players) {
    const Card card = _make_card();
    box(players_box_)->insertWidget(box(players_box_)->count() - 1, card.frame);
    cards_.push_back(card);
    made.push_back(card.frame);
  }
  while (log_labels_.size() < lines) {
    QLabel* entry = make_label(QString(), 16, true);
    box(log_list_)->insertWidget(box(log_list_)->count() - 1, entry);
    log_labels_.push_back(entry);
    made.push_back(entry);
  }
}

void GameScreen::render_hud(const QString& kind) {
  if (!flow_) return;
  const MatchView f = flow_->view();
  if (!f.state) return;
  const MatchState& st = *f.state;
  const QColor c = GameColors::color(st.turn);
  const Census census{f.cell_counts, f.dice_counts, {}};

  // The turn label.
  if (f.phase == Phase::over) {
    turn_label_->setText(QStringLiteral("Конец партии"));
  } else {
    const QString who = f.human_on_turn ? QStringLiteral("Ваш ход") : GameColors::name_of(st.turn);
    turn_label_->setText(kind == QLatin1String("phone")
                             ? who
                             : QStringLiteral("%1 · раунд %2").arg(who).arg(st.round));
  }

  // Pips, cards and journal lines stay from one render to the next: only as many are made or
  // dropped as the count of colours or lines changed, and each shows what this render says.
  std::vector<QWidget*> made;
  _fit_counts(st.players.size(), static_cast<std::size_t>(f.log_lines.size()), made);
  QWidget* active_card = nullptr;
  for (std::size_t i = 0; i < st.players.size(); ++i) {
    const Player& pl = st.players[i];
    const bool hidden = pl.id < int(f.seat_shown.size()) && !f.seat_shown[pl.id];
    const int count = pl.id < static_cast<int>(census.counts.size()) ? census.counts[pl.id] : 0;
    MarkLabel* pip = pip_labels_[i];
    pip->set_mark(owner_marks_ ? pl.id : -1);
    cards_[i].name->set_mark(owner_marks_ ? pl.id : -1);
    pip->setText(QStringLiteral("%1 %2").arg(
        GameColors::name_of(pl.id), hidden ? QStringLiteral("·") : QString::number(count)));
    set_text_color(pip, GameColors::color(pl.id));
    set_opacity(pip, count == 0 ? 0.4 : 1.0);
    _fill_card(cards_[i], pl, census, pl.id == st.turn, hidden);
    if (pl.id == st.turn) active_card = cards_[i].frame;
  }
  // The journal, newest first as stored.
  for (std::size_t i = 0; i < log_labels_.size(); ++i)
    log_labels_[i]->setText(f.log_lines[qsizetype(i)]);
  // New ones are shown now, not at the layout's next turn of the event loop: a grab or a paint
  // that comes first must see them. All at once, after all are in place: showing one lays the
  // window out again, and a pips row laid out with some of its pips would move the board's edge
  // and back.
  for (QWidget* w : made) w->show();

  cards_scroll_->updateGeometry();
  // Where the rail is too short for every card, the card of the colour on turn is scrolled
  // into view (the cards are placed now, so the scroll sees where it lies).
  if (active_card && cards_scroll_->isVisible()) {
    players_box_->layout()->activate();
    cards_scroll_->ensureWidgetVisible(active_card, 0, 0);
  }

  // The points stock.
  stock_on_ = f.stock_shown;
  stock_->setVisible(stock_on_);
  if (f.phase == Phase::spend || f.phase == Phase::play) {
    stock_num_->setText(QString::number(f.stock));
    stock_label_->setText(f.stock_free ? QStringLiteral("СВОБОДНО")
                                       : QStringLiteral("К РАСКЛАДКЕ"));
  }
  set_text_color(stock_num_, c);
  stock_->setStyleSheet(
      QStringLiteral("QFrame#stock { border: %1px solid %2; border-radius: 14px; }")
          .arg(STOCK_FRAME)
          .arg(hex(c)));

  // The end button.
  switch (f.phase) {
    case Phase::ai:
      end_btn_->setText(QStringLiteral("Ускорить"));
      break;
    case Phase::over:
      end_btn_->setText(QStringLiteral("Партия окончена"));
      break;
    case Phase::spend:
      end_btn_->setText(QStringLiteral("Завершить ход"));
      break;
    default:
      end_btn_->setText(QStringLiteral("Распределить очки"));
      break;
  }
  end_btn_->setEnabled(f.phase != Phase::over);
  paint_primary(end_btn_, f.phase == Phase::ai ? QColor::fromRgb(0x243044) : c);

  auto_on_ = f.auto_shown;
  undo_on_ = f.undo_shown;
  auto_btn_->setVisible(auto_on_);
  undo_btn_->setVisible(undo_on_);

  // A press may arm a hold only where the hold would place something: the view decides.
  board_->set_view(f);
  board_->set_strike_marks(f.struck_from, f.struck_to, f.striker);
  _set_hint(f, kind);
  announcer_->say(news_.hear(f, turn_label_->text()).join(QStringLiteral(". ")));
  _keep_keys(f);
}

void GameScreen::_keep_keys(const MatchView& f) {
  // Whatever took the keys on the way (a widget hidden under them hands them on to its
  // neighbour), they come back to the board while no dialog and no screen above it has them.
  if (!isVisible() || f.dialog_shown || board_->hasFocus()) return;
  QWidget* holder = QApplication::focusWidget();
  if (!holder || holder == window() || isAncestorOf(holder)) board_->setFocus(Qt::OtherFocusReason);
}

// ---- Hints and the cue.

void GameScreen::_set_hint(const MatchView& f, const QString& kind) {
  QString hint;
  switch (f.phase) {
    case Phase::spend:
      hint = f.points > 0
                 ? QStringLiteral("Нажмите клетку — одно очко, удержите — до 9. Осталось %1.")
                       .arg(f.points)
                 : QStringLiteral("Очки разложены. Завершите ход.");
      break;
    case Phase::ai:
      hint = f.opening_bonus > 0 ? QStringLiteral(
                                       "Фора первого круга +%1. Соперник раскладывает её вместе "
                                       "со своими очками.")
                                       .arg(f.opening_bonus)
                                 : QStringLiteral(
                                       "Соперник бьёт и раскладывает свои очки. «Ускорить» "
                                       "пропускает паузы.");
      break;
    case Phase::play:
      if (f.pick == MatchView::Pick::none) {
        if (f.no_strikes)
          hint = QStringLiteral("Атак больше нет. Перейдите к раскладке.");
        else if (kind == QLatin1String("phone") && board_->zoom() < 15)
          hint = QStringLiteral("Разведите пальцы, чтобы увеличить клетки.");
        else
          hint = QStringLiteral("Выберите свою клетку с двумя и более костями.");
      } else if (f.pick == MatchView::Pick::lone) {
        hint = QStringLiteral("С одной костью атаковать нельзя. Возьмите другую.");
      } else {
        hint =
            QStringLiteral("Удар ±1: из большего веса вычитается меньший. Ваша клетка станет 1.");
      }
      break;
    default:
      break;
  }
  hint_label_->setText(hint);
  _place_hint();
  _refresh_cue(f);
}

void GameScreen::_refresh_cue(const MatchView& f) {
  // The player's dismissal holds for the rest of the human's turn only.
  if (f.human_turns != cue_turn_) {
    cue_turn_ = f.human_turns;
    cue_dismissed_.clear();
  }
  QString cue;
  if (f.state && f.human_on_turn) {
    if (f.no_strikes)
      cue = QStringLiteral("Распределить очки");
    else if (f.phase == Phase::spend && f.points <= 0)
      cue = QStringLiteral("Закончите ход");
  }
  if (cue.isEmpty()) {
    cue_dismissed_.clear();
    notice_->hide();
  } else if (cue == cue_dismissed_) {
    notice_->hide();
  } else {
    notice_label_->setText(cue);
    notice_->show();
    notice_->raise();
  }
}

void GameScreen::dismiss_cue() {
  if (!flow_ || notice_->isHidden()) return;
  cue_dismissed_ = notice_label_->text();
  notice_->hide();
}

}  // namespace ui
