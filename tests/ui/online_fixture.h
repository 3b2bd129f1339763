#pragma once
// The whole window going online: the name gate's real fields and buttons, matches ended through
// the pause dialog, and replies waited for on the event loop (network waits only; the game's own
// time moves only by the manual clock).
#include <QLineEdit>

#include "portal/client.h"
#include "support/find_widget.h"
#include "support/real_portal.h"
#include "support/stand_in.h"
#include "ui/gate.h"
#include "ui/main_fixture.h"
#include "ui/portal_link.h"

namespace ui_test {

class OnlineFixture : public MainFixture {
 protected:
  // A fresh start on the gate (no token stored).
  ui::Gate& start_on_gate(QSize size = {412, 915}) {
    start(size, false);
    EXPECT_FALSE(main->gate().isHidden());
    return main->gate();
  }
  ui::Gate& gate() { return main->gate(); }

  void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    // Key by key, as a keyboard of any layout types it (QTest::keyClicks knows Latin only).
    for (const QChar ch : text) {
      QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    settle();
  }
  // Fills the gate's two fields and presses "Записать имя".
  void claim(const QString& name, const QString& address) {
    type(test_support::find<QLineEdit>(gate(), "gate_name"), name);
    type(test_support::find<QLineEdit>(gate(), "gate_url"), address);
    click(test_support::find<QPushButton>(gate(), "gate_save"));
  }
  bool claim_in_flight() { return !main->portal_link().portal_job().isEmpty(); }
  // Waits for the request in flight, if any, to be answered.
  bool wait_for_portal() {
    return test_support::wait_for([this] { return main->portal_link().portal_job().isEmpty(); });
  }

  // A claimed player without going through the gate: the profile as a successful claim leaves
  // it, stored in the settings file, then a start.
  void start_claimed(const QString& portal, const QString& token = "t0k3n",
                     QSize size = {412, 915}) {
    records::Store store;
    store.player = {"Лена", token, 1000, portal};
    ASSERT_TRUE(records::save_store(dir.path() + "/tarvel.cfg", store));
    start(size);
    ASSERT_FALSE(menu().isHidden());
  }

  // A match started from the menu and given up through the pause dialog: a loss, reported.
  void lose_a_match() {
    click(test_support::find<QPushButton>(menu(), "start_btn"));
    ASSERT_EQ(main->phase(), Phase::play);
    press(Qt::Key_Escape);
    click_modal("Сдаться");
    ASSERT_EQ(main->phase(), Phase::over);
  }

  // The portal's line under the dialog's buttons, or "".
  QString modal_note() {
    auto* note = test_support::find<QWidget>(main->modal(), "modal_content")
                     ->findChild<QLabel*>("modal_note");
    return note ? note->text() : QString();
  }

  // Every text a player or a screen reader could get from the window.
  QStringList everything_shown() {
    QStringList out;
    for (QWidget* w : main->findChildren<QWidget*>()) {
      out << w->accessibleName() << w->accessibleDescription() << w->toolTip();
      if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
      if (auto* b = qobject_cast<QAbstractButton*>(w)) out << b->text();
      if (auto* e = qobject_cast<QLineEdit*>(w)) out << e->text() << e->placeholderText();
    }
    out << main->windowTitle();
    return out;
  }
};

}  // namespace ui_test
