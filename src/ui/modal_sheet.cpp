#include "ui/modal_sheet.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "ui/theme.h"

namespace ui {

namespace {

const QString TITLE_NAME = QStringLiteral("modal_title");
const QString LINE_NAME = QStringLiteral("modal_line");
const QString NOTE_NAME = QStringLiteral("modal_note");

bool is_primary_act(const QString& act) {
  return act == "again" || act == "close" || act == "stall-yes";
}

}  // namespace

ModalSheet::ModalSheet(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  _build_modal();
  hide();
}

void ModalSheet::_build_modal() {
  setObjectName("modal");
  setAccessibleName("Диалог");
  auto* center = new QGridLayout(this);
  center->setContentsMargins(0, 0, 0, 0);

  modal_panel = make_panel();
  modal_panel->setObjectName("modal_panel");
  auto* panel_layout = new QVBoxLayout(modal_panel);
  set_panel_margins(panel_layout);
  panel_layout->setSpacing(0);

  modal_scroll = new QScrollArea;
  modal_scroll->setObjectName("modal_scroll");
  modal_scroll->setWidgetResizable(true);
  modal_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  modal_scroll->setFrameShape(QFrame::NoFrame);
  QScroller::grabGesture(modal_scroll->viewport(), QScroller::TouchGesture);

  modal_content = new QWidget;
  modal_box = new QVBoxLayout(modal_content);
  // A little air between the text and the scroll bar.
  modal_box->setContentsMargins(0, 0, 6, 0);
  modal_box->setSpacing(8);
  modal_scroll->setWidget(modal_content);

  panel_layout->addWidget(modal_scroll);
  center->addWidget(modal_panel, 0, 0, Qt::AlignCenter);
  set_sheet_size(sheet_width_, sheet_height_);
}

void ModalSheet::set_sheet_size(int width, int height) {
  sheet_width_ = width;
  sheet_height_ = height;
  // The panel is at least the sheet's width; the scroll area at least (width - 8) x height,
  // and the content column at least width - 24 wide (room for the scroll bar beside it).
  modal_scroll->setMinimumSize(width - 8, height);
  modal_content->setMinimumWidth(width - 24);
  const int panel_w = std::max(width, width - 8 + 2 * PANEL_MARGIN_X);
  modal_panel->setFixedSize(panel_w, height + 2 * PANEL_MARGIN_Y);
}

void ModalSheet::_clear() {
  // Everything goes at once; only the button whose press is being carried out is left to the
  // event loop, since its own click handling is still on the stack.
  while (QLayoutItem* item = modal_box->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      if (w == dispatching_) {
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
      } else {
        delete w;
      }
    }
    delete item;
  }
}

void ModalSheet::_open_modal(const QString& title, const QStringList& lines,
                             const std::vector<ModalButton>& buttons) {
  _clear();
  // One line wherever it fits; on the narrowest phones a long title ("Поле остановилось" is
  // wider than a 320 px window's sheet) breaks between its words instead of being cut off.
  QLabel* head = _label(title, 28, true);
  head->setObjectName(TITLE_NAME);
  modal_box->addWidget(head);
  for (const QString& line : lines) {
    if (!line.isEmpty()) _add_text_line(line);
  }
  for (const ModalButton& item : buttons) {
    QPushButton* b = _button(item.text);
    if (is_primary_act(item.act)) _paint_primary(b, QColor::fromRgb(palette::PRIMARY));
    b->setProperty("act", item.act);
    const QString act = item.act;
    connect(b, &QPushButton::clicked, this, [this, b, act] {
      dispatching_ = b;
      emit act_chosen(act);
      dispatching_ = nullptr;
    });
    modal_box->addWidget(b);
  }
  // Short dialogs sit at the top of the panel.
  modal_box->addStretch(1);
  show();
  raise();
  // A button beneath (say the end button just clicked) must not keep the keyboard focus, or
  // Space would press it through the sheet. The sheet itself ignores keys, so they still reach
  // the window's table.
  setFocus(Qt::OtherFocusReason);
}

void ModalSheet::add_line(const QString& text, bool wrap) {
  QLabel* l = _label(text, 18, wrap);
  l->setObjectName(NOTE_NAME);
  // Below everything else, but above the stretch that keeps short dialogs at the top.
  int at = modal_box->count();
  if (at > 0 && modal_box->itemAt(at - 1)->spacerItem()) --at;
  modal_box->insertWidget(at, l);
}

void ModalSheet::_add_text_line(const QString& text) {
  QLabel* l = _label(text, 16, true);
  l->setObjectName(LINE_NAME);
  // Lines go above the buttons.
  int at = 0;
  while (at < modal_box->count()) {
    QWidget* w = modal_box->itemAt(at)->widget();
    if (w && qobject_cast<QPushButton*>(w)) break;
    ++at;
  }
  modal_box->insertWidget(at, l);
}

QString ModalSheet::title() const {
  for (int i = 0; i < modal_box->count(); ++i) {
    auto* l = qobject_cast<QLabel*>(modal_box->itemAt(i)->widget());
    if (l && l->objectName() == TITLE_NAME) return l->text();
  }
  return {};
}

QStringList ModalSheet::lines() const {
  QStringList out;
  for (int i = 0; i < modal_box->count(); ++i) {
    auto* l = qobject_cast<QLabel*>(modal_box->itemAt(i)->widget());
    if (l && l->objectName() == LINE_NAME) out << l->text();
  }
  return out;
}

std::vector<QPushButton*> ModalSheet::buttons() const {
  std::vector<QPushButton*> out;
  for (int i = 0; i < modal_box->count(); ++i) {
    if (auto* b = qobject_cast<QPushButton*>(modal_box->itemAt(i)->widget())) out.push_back(b);
  }
  return out;
}

void ModalSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgbF(0.02f, 0.03f, 0.05f, 0.78f));
}

// The layer swallows every pointer event that reaches it: nothing beneath may react. Touches
// it leaves alone: unaccepted, they come back as mouse events, which end here too.
void ModalSheet::mousePressEvent(QMouseEvent* e) {
  e->accept();
}
void ModalSheet::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
}
void ModalSheet::mouseDoubleClickEvent(QMouseEvent* e) {
  e->accept();
}
void ModalSheet::wheelEvent(QWheelEvent* e) {
  e->accept();
}

}  // namespace ui
