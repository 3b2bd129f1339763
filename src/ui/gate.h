#pragma once
// The name gate: an opaque layer over the menu and the game screen, with a centred column in
// which a player claims a name on the portal or passes by to play without a rating. It only
// shows and reports presses; the controller's portal share (PortalLink) does the claiming.
#include <QMargins>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ui {

class Gate : public QWidget {
  Q_OBJECT
 public:
  // `default_host` ends the note: the host of the build's default portal.
  explicit Gate(const QString& default_host, QWidget* parent = nullptr);

  // The column keeps clear of the window's unsafe edges.
  void set_insets(const QMargins& insets);
  // The line under the buttons, scrolled into sight: on a low window it lies below the fold.
  void show_error(const QString& text);

  QLabel* gate_title = nullptr;
  QLabel* gate_note = nullptr;
  QLineEdit* gate_name = nullptr;
  QLineEdit* gate_url = nullptr;
  QPushButton* gate_save = nullptr;
  QPushButton* gate_skip = nullptr;
  QLabel* gate_error = nullptr;

 signals:
  void claim_requested();
  void skip_requested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The layer takes every press, so nothing beneath it can be touched.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void _build_gate(const QString& default_host);
  void fit_column();
  void _bring_error_into_sight();

  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* centre_ = nullptr;
  QMargins insets_{24, 24, 24, 24};
};

}  // namespace ui
