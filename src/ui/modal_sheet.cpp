#include "ui/modal_sheet.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/layout.h"
#include "ui/theme.h"

namespace ui {

namespace {

const QString TITLE_NAME = QStringLiteral("modal_title");
const QString LINE_NAME = QStringLiteral("modal_line");
const QString NOTE_NAME = QStringLiteral("modal_note");

bool is_primary_act(DialogAct act) {
  return act == DialogAct::again || act == DialogAct::close || act == DialogAct::stall_yes;
}

// The theme draws no focus: a button reached by Tab is ringed by this instead, over the
// button's own look (a primary button's own sheet would win over any rule of the theme).
class FocusRing : public QWidget {
 public:
  static constexpr int OUT = 4;  // how far it stands out of the button
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QPen(QColor::fromRgb(0x0c1016), 4));
    p.drawRoundedRect(r, 16, 16);
    p.setPen(QPen(QColor::fromRgb(0xfff4dc), 2));
    p.drawRoundedRect(r, 16, 16);
  }
};

}  // namespace

ModalSheet::ModalSheet(QWidget* parent)
    : Overlay(QColor::fromRgbF(0.02f, 0.03f, 0.05f, 0.78f), parent) {
  setFocusPolicy(Qt::StrongFocus);
  _build_modal();
  hide();
}

void ModalSheet::_build_modal() {
  setObjectName("modal");
  setAccessibleName("Диалог");
  auto* center = new QGridLayout(this);
  center->setContentsMargins(0, 0, 0, 0);

  panel_ = make_panel();
  panel_->setObjectName("modal_panel");
  auto* panel_layout = new QVBoxLayout(panel_);
  set_panel_margins(panel_layout);
  panel_layout->setSpacing(0);

  content_ = new QWidget;
  content_->setObjectName("modal_content");
  auto* content_layout = new QVBoxLayout(content_);
  content_layout->setContentsMargins(0, 0, 0, 0);
  content_layout->setSpacing(8);
  panel_layout->addWidget(content_);

  scroll_ = make_scroll();
  scroll_->setObjectName("modal_scroll");
  auto* text = new QWidget;
  box_ = new QVBoxLayout(text);
  // A little air between the text and the scroll bar.
  box_->setContentsMargins(0, 0, 6, 0);
  box_->setSpacing(8);
  scroll_->setWidget(text);
  content_layout->addWidget(scroll_);

  actions_ = new QWidget;
  actions_->setObjectName("modal_actions");
  grid_ = new QGridLayout(actions_);
  // As far from the panel's right edge as the text.
  grid_->setContentsMargins(0, 0, 6, 0);
  grid_->setSpacing(8);
  content_layout->addWidget(actions_);
  // Short dialogs sit at the top of the panel.
  content_layout->addStretch(1);

  center->addWidget(panel_, 0, 0, Qt::AlignCenter);
  set_sheet_size(sheet_width_, sheet_height_);
}

void ModalSheet::set_sheet_size(int width, int height) {
  sheet_width_ = width;
  sheet_height_ = height;
  // The panel is at least the sheet's width and holds the sheet's height inside its margins;
  // the content column is at least width - 24 wide (room for the scroll bar beside the text).
  content_->setMinimumWidth(width - 24);
  scroll_->setMinimumWidth(width - 8);
  const int panel_w = std::max(width, width - 8 + 2 * PANEL_MARGIN_X);
  panel_->setFixedSize(panel_w, height + 2 * PANEL_MARGIN_Y);
  _grid();
  _fit();
}

void ModalSheet::_clear() {
  if (ring_) ring_->hide();
  // Everything goes at once; only the button whose press is being carried out is left to the
  // event loop, since its own click handling is still on the stack.
  while (QLayoutItem* item = box_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  while (QLayoutItem* item = grid_->takeAt(0)) delete item;
  // The keys stay with the sheet, not with a button on its way out (whose going would hand
  // them on to its neighbours, going too).
  std::vector<QPushButton*> going;
  going.swap(buttons_);
  for (QPushButton* b : going)
    if (b->hasFocus()) setFocus(Qt::OtherFocusReason);
  for (QPushButton* b : going) {
    if (b == dispatching_) {
      b->hide();
      b->setParent(nullptr);
      b->deleteLater();
    } else {
      delete b;
    }
  }
  for (QLabel* note : notes_) delete note;
  notes_.clear();
}

void ModalSheet::_grid() {
  while (QLayoutItem* item = grid_->takeAt(0)) delete item;  // the widgets stay
  int widest = 0;
  for (QPushButton* b : buttons_) widest = std::max(widest, b->sizeHint().width());
  const QMargins m = grid_->contentsMargins();
  const int room = sheet_width_ - 8 - m.left() - m.right();
  columns_ = Layout::sheet_button_columns(room, sheet_height_, int(buttons_.size()), widest);
  const int n = int(buttons_.size());
  for (int i = 0; i < n; ++i) {
    // An odd last button takes the whole row.
    const int span = (columns_ == 2 && i == n - 1 && n % 2 == 1) ? 2 : 1;
    grid_->addWidget(buttons_[std::size_t(i)], i / columns_, i % columns_, 1, span);
  }
  for (int c = 0; c < 2; ++c) grid_->setColumnStretch(c, c < columns_ ? 1 : 0);
  int row = (n + columns_ - 1) / columns_;
  for (QLabel* note : notes_) grid_->addWidget(note, row++, 0, 1, columns_);
  actions_->setVisible(n > 0 || !notes_.empty());
}

void ModalSheet::_fit() {
  grid_->activate();
  const int below = actions_->isHidden() ? 0 : actions_->sizeHint().height() + 8;
  // The sheet's height is what the panel holds inside its border and margins.
  panel_->ensurePolished();
  const QMargins frame = panel_->contentsMargins();
  const QMargins pad = panel_->layout()->contentsMargins();
  const int inside = panel_->height() - frame.top() - frame.bottom() - pad.top() - pad.bottom();
  const int room = std::max(0, inside - below);
  QWidget* text = scroll_->widget();
  const int width = sheet_width_ - 8;
  const int wanted =
      text->hasHeightForWidth() ? text->heightForWidth(width) : text->sizeHint().height();
  scroll_->setFixedHeight(std::min(wanted, room));
}

void ModalSheet::open_modal(const QString& title, const QStringList& lines,
                            const std::vector<ModalButton>& buttons) {
  _clear();
  // One line wherever it fits; on the narrowest phones a long title ("Поле остановилось" is
  // wider than a 320 px window's sheet) breaks between its words instead of being cut off.
  QLabel* head = make_label(title, 28, true);
  head->setObjectName(TITLE_NAME);
  box_->addWidget(head);
  // Shown at once, not at the next turn of the event loop as a widget added to a showing sheet
  // would be: the sheet is measured below, and a hidden widget measures nothing.
  head->show();
  for (const QString& line : lines) {
    if (!line.isEmpty()) _add_text_line(line);
  }
  box_->addStretch(1);
  for (const ModalButton& item : buttons) {
    QPushButton* b = make_button(item.text);
    if (is_primary_act(item.act)) paint_primary(b, QColor::fromRgb(palette::PRIMARY));
    b->setProperty("act", dialog_act_name(item.act));
    const DialogAct act = item.act;
    b->installEventFilter(this);
    connect(b, &QPushButton::clicked, this, [this, b, act] {
      dispatching_ = b;
      emit act_chosen(act);
      dispatching_ = nullptr;
    });
    buttons_.push_back(b);
  }
  _grid();
  for (QPushButton* b : buttons_) b->show();
  _fit();
  show();
  raise();
  // A button beneath (say the end button just clicked) must not keep the keyboard focus, or
  // Space would press it through the sheet. The sheet itself ignores keys, so they still reach
  // the window's table.
  setFocus(Qt::OtherFocusReason);
}

void ModalSheet::add_line(const QString& text, bool wrap) {
  QLabel* l = make_label(text, 18, wrap);
  l->setObjectName(NOTE_NAME);
  // Below everything else.
  notes_.push_back(l);
  _grid();
  l->show();
  _fit();
}

void ModalSheet::append_line(const QString& text) {
  _add_text_line(text);
  _fit();
}

void ModalSheet::_add_text_line(const QString& text) {
  QLabel* l = make_label(text, 16, true);
  l->setObjectName(LINE_NAME);
  box_->addWidget(l);
  l->show();
}

bool ModalSheet::focusNextPrevChild(bool next) {
  std::vector<QPushButton*> shown;
  for (QPushButton* b : buttons_)
    if (b->isVisibleTo(this) && b->isEnabled()) shown.push_back(b);
  if (shown.empty()) return true;
  const int n = int(shown.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (shown[std::size_t(i)]->hasFocus()) at = i;
  // From the sheet itself, the first button (or the last, going back).
  const int to = at < 0 ? (next ? 0 : n - 1) : ((at + (next ? 1 : -1)) % n + n) % n;
  shown[std::size_t(to)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

bool ModalSheet::eventFilter(QObject* watched, QEvent* e) {
  auto* b = qobject_cast<QPushButton*>(watched);
  if (b) {
    switch (e->type()) {
      case QEvent::FocusIn: {
        const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
        if (why == Qt::TabFocusReason || why == Qt::BacktabFocusReason) _place_ring(b);
        break;
      }
      case QEvent::FocusOut:
      case QEvent::Hide:
        if (ring_) ring_->hide();
        break;
      case QEvent::Move:
      case QEvent::Resize:
        if (ring_ && ring_->isVisible() && b->hasFocus()) _place_ring(b);
        break;
      default:
        break;
    }
  }
  return Overlay::eventFilter(watched, e);
}

void ModalSheet::_place_ring(QPushButton* around) {
  if (!ring_) {
    ring_ = new FocusRing(panel_);
    ring_->setObjectName("focus_ring");
    ring_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  const QRect at(around->mapTo(panel_, QPoint(0, 0)), around->size());
  const int out = FocusRing::OUT;
  ring_->setGeometry(at.adjusted(-out, -out, out, out));
  ring_->show();
  ring_->raise();
}

QString ModalSheet::title() const {
  for (int i = 0; i < box_->count(); ++i) {
    auto* l = qobject_cast<QLabel*>(box_->itemAt(i)->widget());
    if (l && l->objectName() == TITLE_NAME) return l->text();
  }
  return {};
}

QStringList ModalSheet::lines() const {
  QStringList out;
  for (int i = 0; i < box_->count(); ++i) {
    auto* l = qobject_cast<QLabel*>(box_->itemAt(i)->widget());
    if (l && l->objectName() == LINE_NAME) out << l->text();
  }
  return out;
}

std::vector<QPushButton*> ModalSheet::buttons() const {
  return buttons_;
}

}  // namespace ui
