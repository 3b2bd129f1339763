#pragma once
// What a screen reader hears of a match: the words for the cursor's cell (the board's
// accessible description) and the news of each render (the text of an accessible label named
// "Объявление", which changes with every announcement: Qt has no announcement event of its
// own). The texts are pure functions; the label only carries them.
#include <QLabel>
#include <QString>
#include <QStringList>

#include "app/match_view.h"
#include "ui/board_paint.h"

namespace speech {

// "кость", "кости", "костей" for the number.
QString dice_word(int n);
// The cell under the cursor in the game's voice: whose it is (or that the fog hides it), its
// dice and what a tap would do there.
QString cell_line(const board_paint::Scene& s, int id);

// What changed since the last render worth saying aloud, in the order it is said.
class News {
 public:
  // The texts of this render: new journal lines (at the fast pace only one summary per computer
  // turn, when it ends), the turn label, the points stock.
  QStringList hear(const MatchView& view, const QString& turn_label);
  // A computer turn's journal lines in one sentence: its strikes and captures and its points.
  static QString summary(const QStringList& lines);

 private:
  QStringList journal_;
  QString turn_label_;
  QString stock_;
  // The fast pace's computer turn being gathered: its lines, oldest first, and its colour.
  QStringList gathered_;
  int gathering_ = -1;
};

}  // namespace speech

namespace ui {

// The label a screen reader watches. It takes no room and draws nothing for the eye.
class Announcer : public QLabel {
  Q_OBJECT
 public:
  static constexpr const char* NAME = "Объявление";
  explicit Announcer(QWidget* parent = nullptr);
  // Says `text` (nothing for an empty one); said again, the same words are heard again.
  void say(const QString& text);
  static constexpr qsizetype KEPT = 200;
  // The latest announcements (at most KEPT), oldest first (for the tests).
  const QStringList& said() const { return said_; }

 private:
  QStringList said_;
};

}  // namespace ui
