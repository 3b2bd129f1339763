#include "ui/gate.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/theme.h"

namespace ui {

namespace {

constexpr QRgb GATE_FILL = 0x0e1218;
constexpr int COLUMN_MIN = 320;
constexpr int COLUMN_MAX = 440;

}  // namespace

Gate::Gate(const QString& default_host, QWidget* parent)
    : Overlay(QColor::fromRgb(GATE_FILL), parent) {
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
  scroll_ = make_scroll();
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

  title_ = make_label("Как вас записать?", 32, true);
  title_->setObjectName("gate_title");
  note_ = make_label(
      QStringLiteral("Имя должно быть свободным в общем рейтинге на %1.").arg(default_host), 16,
      true);
  note_->setObjectName("gate_note");
  name_ = make_field("Имя");
  name_->setObjectName("gate_name");
  url_ = make_field("Адрес портала");
  url_->setObjectName("gate_url");
  // Addresses are typed as they are: no capital at the start, no word guesses.
  url_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase |
                            Qt::ImhNoPredictiveText);
  save_ = make_button("Записать имя");
  save_->setObjectName("gate_save");
  paint_primary(save_, QColor::fromRgb(PRIMARY));
  skip_ = make_button("Играть без рейтинга");
  skip_->setObjectName("gate_skip");
  error_ = make_label("", 16, true);
  error_->setObjectName("gate_error");
  tint(error_, QColor::fromRgb(TINT_ERROR));

  for (QWidget* w :
       std::initializer_list<QWidget*>{title_, note_, name_, url_, save_, skip_, error_}) {
    box->addWidget(w);
  }

  connect(save_, &QPushButton::clicked, this, &Gate::claim_requested);
  connect(skip_, &QPushButton::clicked, this, &Gate::skip_requested);
  // Enter in a field claims, as the button would; never a second claim while one is in flight.
  for (QLineEdit* f : {name_, url_}) {
    connect(f, &QLineEdit::returnPressed, this, [this] {
      if (save_->isEnabled()) emit claim_requested();
    });
  }
}

void Gate::set_insets(const QMargins& insets) {
  insets_ = insets;
  fit_column();
}

void Gate::show_error(const QString& text) {
  error_->setText(text);
  _bring_error_into_sight();
}

void Gate::_bring_error_into_sight() {
  if (!error_->text().isEmpty()) scroll_->ensureWidgetVisible(error_, 0, 10);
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

QString Gate::name() const {
  return name_->text();
}
QString Gate::url() const {
  return url_->text();
}
void Gate::set_fields(const QString& name, const QString& url) {
  name_->setText(name);
  url_->setText(url);
}
void Gate::focus_name() {
  name_->setFocus();
}
void Gate::clear_error() {
  error_->clear();
}
void Gate::set_claim_enabled(bool enabled) {
  save_->setEnabled(enabled);
}

}  // namespace ui
