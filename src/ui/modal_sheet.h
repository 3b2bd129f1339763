#pragma once
// The dialog sheet: a dimmed layer over every screen with a centred panel holding a title, lines
// and a column of buttons. One dialog at a time; opening another replaces it. While it shows it
// takes all pointer input, so nothing beneath can be touched. Each button carries its act
// back through `act_chosen`; Main's dispatcher carries it out. The title and the lines scroll
// when the sheet is too low for them; the buttons never do: they stand right under the text,
// inside the panel, on a low window in two columns (Layout::sheet_button_columns).
#include <QStringList>
#include <vector>

#include "app/flow_screens.h"
#include "ui/overlay.h"

class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ui {

class ModalSheet : public Overlay {
  Q_OBJECT
 public:
  explicit ModalSheet(QWidget* parent = nullptr);

  // Fills the sheet and shows it: the title (28 px, one line wherever it fits), the non-empty
  // lines (16 px, wrapping), the buttons (the ones that carry "again", "close" or "stall-yes" in
  // the primary colour).
  void open_modal(const QString& title, const QStringList& lines,
                  const std::vector<ModalButton>& buttons);
  // Hides the sheet; its content stays until the next dialog replaces it.
  void close_sheet() { hide(); }

  // The panel's width and the room for its content, from the adaptive layout: the scroll area
  // takes what the buttons leave.
  void set_sheet_size(int width, int height);

  // What is showing (for the portal client's extra line and for tests).
  QString title() const;
  QStringList lines() const;
  std::vector<QPushButton*> buttons() const;
  // Adds a note to the dialog that is showing (the portal's rating line): one 18 px line at the
  // bottom of the sheet, below the buttons; a sentence (why the rating stayed, a result sent
  // later) wraps, since a phone's sheet is narrower than it.
  void add_line(const QString& text, bool wrap = false);
  // The columns the buttons stand in now.
  int button_columns() const { return columns_; }
  // One more line under the dialog's lines, above the buttons (news that came after it opened).
  void append_line(const QString& text);
  // The ring around the button Tab went to (null until the first); hidden while none is.
  const QWidget* focus_ring() const { return ring_; }

 protected:
  // Tab and Shift+Tab go round the dialog's buttons and never leave the sheet.
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 signals:
  void act_chosen(DialogAct act);

 private:
  void _build_modal();
  void _clear();
  // One of the dialog's own lines: 16 px, wrapping, after the lines before it and above the
  // buttons.
  void _add_text_line(const QString& text);
  // The buttons in their columns, the notes under them.
  void _grid();
  // The scroll area's height: the text's own, or what the buttons and notes leave of the sheet.
  void _fit();

  QFrame* panel_ = nullptr;
  // Everything the panel holds: the scrolling text, the buttons and the notes under them.
  QWidget* content_ = nullptr;
  QScrollArea* scroll_ = nullptr;  // the title and the lines
  QVBoxLayout* box_ = nullptr;     // in the scroll area
  QWidget* actions_ = nullptr;     // the buttons and the notes
  QGridLayout* grid_ = nullptr;
  std::vector<QPushButton*> buttons_;
  std::vector<QLabel*> notes_;
  int columns_ = 1;
  int sheet_width_ = 364;
  int sheet_height_ = 640;
  QPushButton* dispatching_ = nullptr;  // the button whose press is being carried out
  QWidget* ring_ = nullptr;
  void _place_ring(QPushButton* around);
};

}  // namespace ui
