#include "ui/gate.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/theme.h"

namespace ui {

namespace {

constexpr QRgb GATE_FILL = 0x0e1218;
constexpr int COLUMN_MIN = 320;
constexpr int COLUMN_MAX = 440;

}  // namespace

Gate::Gate(const QString& default_host, QWidget* parent) : QWidget(parent) {
  setObjectName("gate");
  setAccessibleName("Экран имени");
  setFocusPolicy(Qt::StrongFocus);
  _build_gate(default_host);
  hide();
}

void Gate::_build_gate(const QString& default_host) {
  using namespace palette;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFrameShape(QFrame::NoFrame);
  QScroller::grabGesture(scroll_->viewport(), QScroller::TouchGesture);
  outer->addWidget(scroll_);
  // A line that makes the column taller is laid out a little later: its place is known once the
  // column's new height has reached the scroll bar.
  connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
          [this] { _bring_error_into_sight(); });

  auto* content = new QWidget;
  centre_ = new QVBoxLayout(content);
  centre_->addStretch(1);
  auto* box = new QVBoxLayout;
  box->setSpacing(10);
  centre_->addLayout(box);
  centre_->addStretch(1);
  scroll_->setWidget(content);

  gate_title = _label("Как вас записать?", 32, true);
  gate_note =
      _label(QStringLiteral("Имя должно быть свободным в общем рейтинге на %1.").arg(default_host),
             16, true);
  gate_name = _field("Имя");
  gate_name->setObjectName("gate_name");
  gate_url = _field("Адрес портала");
  gate_url->setObjectName("gate_url");
  // Addresses are typed as they are: no capital at the start, no word guesses.
  gate_url->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase |
                                Qt::ImhNoPredictiveText);
  gate_save = _button("Записать имя");
  gate_save->setObjectName("gate_save");
  _paint_primary(gate_save, QColor::fromRgb(PRIMARY));
  gate_skip = _button("Играть без рейтинга");
  gate_skip->setObjectName("gate_skip");
  gate_error = _label("", 16, true);
  gate_error->setObjectName("gate_error");
  tint(gate_error, QColor::fromRgb(TINT_ERROR));

  for (QWidget* w : std::initializer_list<QWidget*>{gate_title, gate_note, gate_name, gate_url,
                                                    gate_save, gate_skip, gate_error}) {
    box->addWidget(w);
  }

  connect(gate_save, &QPushButton::clicked, this, &Gate::claim_requested);
  connect(gate_skip, &QPushButton::clicked, this, &Gate::skip_requested);
  // Enter in a field claims, as the button would; never a second claim while one is in flight.
  for (QLineEdit* f : {gate_name, gate_url}) {
    connect(f, &QLineEdit::returnPressed, this, [this] {
      if (gate_save->isEnabled()) emit claim_requested();
    });
  }
}

void Gate::set_insets(const QMargins& insets) {
  insets_ = insets;
  fit_column();
}

void Gate::show_error(const QString& text) {
  gate_error->setText(text);
  _bring_error_into_sight();
}

void Gate::_bring_error_into_sight() {
  if (!gate_error->text().isEmpty()) scroll_->ensureWidgetVisible(gate_error, 0, 10);
}

void Gate::fit_column() {
  // The column is centred by the side margins (a nested widget would be laid out from a stale
  // guess of its wrapped lines).
  const int room = width() - insets_.left() - insets_.right();
  const int column = std::clamp(room, COLUMN_MIN, COLUMN_MAX);
  const int side = std::max(0, room - column) / 2;
  centre_->setContentsMargins(insets_.left() + side, insets_.top(), insets_.right() + side,
                              insets_.bottom());
}

void Gate::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit_column();
}

void Gate::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgb(GATE_FILL));
}

void Gate::mousePressEvent(QMouseEvent* event) {
  event->accept();
}
void Gate::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
}
void Gate::wheelEvent(QWheelEvent* event) {
  event->accept();
}

}  // namespace ui
