#pragma once
// A whole game window, offscreen, on a manual clock and a temporary data directory, with a voice
// that records what would be heard. Tests press the real buttons and keys and read the real
// labels and the real settings file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "clock/manual_scheduler.h"
#include "records/store.h"
#include "sound/sfx.h"
#include "sound/voice.h"
#include "support/find_widget.h"
#include "ui/gate.h"
#include "ui/main.h"
#include "ui/menu.h"
#include "ui/modal_sheet.h"
#include "ui/screen_awake.h"

namespace ui_test {

struct RecordingVoice : sound::Voice {
  std::vector<QByteArray>* played;
  explicit RecordingVoice(std::vector<QByteArray>* out) : played(out) {}
  void play(const QByteArray& samples) override { played->push_back(samples); }
};

// Whether the whole of `w` shows inside `top` as it stands: inside each of its parents in turn,
// so that a widget scrolled out of its scroll area's viewport does not count.
inline ::testing::AssertionResult wholly_shown(QWidget* w, QWidget* top) {
  if (!w->isVisibleTo(top)) return ::testing::AssertionFailure() << "hidden";
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    const QRect r(w->mapTo(p, QPoint(0, 0)), w->size());
    if (!p->rect().contains(r)) {
      return ::testing::AssertionFailure()
             << "at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height()
             << " outside " << p->objectName().toStdString() << " " << p->width() << "x"
             << p->height();
    }
    if (p == top) break;
  }
  return ::testing::AssertionSuccess();
}

class MainFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  void TearDown() override {
    main.reset();
    settle();
  }

  // Builds (or rebuilds, as after a restart) the window over the same data directory. Without a
  // claimed name the game opens on the name gate; unless `pass_gate` is false, the player passes
  // it by to the menu ("Играть без рейтинга"), as most tests want.
  ui::Main& start(QSize size = {412, 915}, bool pass_gate = true) {
    main.reset();
    played.clear();
    main = std::make_unique<ui::Main>(
        clock, ui::Main::Setup{dir.path(), std::make_unique<RecordingVoice>(&played),
                               [this] { return fresh; }});
    main->resize(size);
    main->show();
    settle();
    if (pass_gate && main->gate().isVisible())
      click(test_support::find<QPushButton>(main->gate(), "gate_skip"));
    return *main;
  }

  // Lets the writer thread finish what it was given (unless a test holds it), then lets Qt carry
  // out what is already posted: the writer's reports, layout requests, deferred deletions.
  void settle() {
    flush();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void click(QPushButton* b) {
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isVisible()) << b->text().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    settle();
  }

  // "Начать партию" for a new match. A test that starts the game again over the match the last
  // start left unfinished finds it offered, and the game asks first: the new one replaces it.
  void start_new_match() {
    click(test_support::find<QPushButton>(main->menu(), "start_btn"));
    if (main->modal_shown() && main->modal().title() == "Начать новую партию?")
      click_modal("Начать новую");
  }

  // The dialog's button with this caption, or null.
  QPushButton* modal_button(const QString& text) {
    for (QPushButton* b : main->modal().buttons()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }
  void click_modal(const QString& text) {
    QPushButton* b = modal_button(text);
    ASSERT_NE(b, nullptr) << text.toStdString();
    click(b);
  }

  // A key press where a key would arrive: the focused control if the window has one, else the
  // window; both go up the parent chain as real key events do.
  void press(int key, bool repeat = false, const QString& text = QString()) {
    QWidget* target = QApplication::focusWidget();
    if (!target || !main->isAncestorOf(target)) target = main.get();
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text, repeat);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text, repeat);
    QApplication::sendEvent(target, &up);
    settle();
  }

  // Waits for the writer thread to finish what it was given (unless a test holds it).
  void flush() const {
    if (main && main->files().writer()) main->files().writer()->settle();
  }
  // The settings file as it is once the writer is done.
  records::Store saved() const {
    flush();
    return records::load_store(main->store_path());
  }
  bool file_exists() const {
    flush();
    return QFile::exists(dir.path() + "/tarvel.cfg");
  }
  void write_file(const QByteArray& text) {
    QFile f(dir.path() + "/tarvel.cfg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }

  // Begins a still board whose two middle cells have just changed hands twice each: the stall
  // offer opens at the start of the human's turn, as it does in play.
  void offer_stall() {
    PartsSetup parts;
    for (int i = 0; i < 4; ++i) parts.cells.push_back({0, i, 0, i % 2, 1});
    parts.seed = 7;
    MatchState s = Sim::from_parts(parts);
    s.setup.seed = s.seed;
    s.setup.size = s.size;
    main->flow().begin_prepared(std::move(s), {{1, 1}, {2, 0}, {1, 1}, {2, 0}});
    settle();
    ASSERT_TRUE(main->flow().view().stall_open);
  }

  ui::Menu& menu() { return main->menu(); }
  bool modal_shown() const { return main->modal_shown(); }
  QString modal_title() const { return main->modal().title(); }

  QTemporaryDir dir;
  clk::ManualScheduler clock;
  std::vector<QByteArray> played;
  // What the platform's random source would give for a new seed: fixed, so every run of a test
  // plays the same maps.
  std::uint32_t fresh = 0x5eed;
  std::unique_ptr<ui::Main> main;
};

}  // namespace ui_test
