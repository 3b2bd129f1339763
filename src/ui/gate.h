#pragma once
// The name gate: an opaque layer over the menu and the game screen, with a centred column in
// which a player claims a name on the portal or passes by to play without a rating. It only
// shows and reports presses; the controller's portal share (PortalLink) does the claiming.
#include <QMargins>

#include "ui/overlay.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ui {

class Gate : public Overlay {
  Q_OBJECT
 public:
  // `default_host` ends the note: the host of the build's default portal.
  explicit Gate(const QString& default_host, QWidget* parent = nullptr);

  // The column keeps clear of the window's unsafe edges.
  void set_insets(const QMargins& insets);
  // The line under the buttons, scrolled into sight: on a low window it lies below the fold.
  void show_error(const QString& text);

  // The two fields as the player typed them, and filled anew.
  QString name() const;
  QString url() const;
  void set_fields(const QString& name, const QString& url);
  void focus_name();
  void clear_error();
  // "Записать имя": off while a claim is in flight.
  void set_claim_enabled(bool enabled);

 signals:
  void claim_requested();
  void skip_requested();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _build_gate(const QString& default_host);
  void fit_column();
  void _bring_error_into_sight();

  QLabel* title_ = nullptr;
  QLabel* note_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* url_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* skip_ = nullptr;
  QLabel* error_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* centre_ = nullptr;
  QMargins insets_{24, 24, 24, 24};
};

}  // namespace ui
