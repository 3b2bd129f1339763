// What a player must see without scrolling, on the phone sizes held either way up and on a tablet
// and a desktop: the menu's start buttons and record line, the map code's placeholder whole, every
// button of the pause and result dialogs, and a hall of fame no wider than the window.
#include <QAccessible>
#include <QJsonArray>
#include <QJsonObject>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include "main_fixture.h"
#include "support/artifacts.h"
#include "support/find_widget.h"
#include "support/stand_in.h"
#include "ui/daily_link.h"
#include "ui/hall.h"

using test_support::find;

namespace {

using ui_test::MainFixture;
using ui_test::wholly_shown;

struct Size {
  int w, h;
  bool phone;
};

// Phones held sideways and upright, then a tablet and a desktop window.
const Size SIZES[] = {{915, 412, true}, {844, 390, true},   {740, 360, true},  {412, 915, true},
                      {320, 568, true}, {1107, 776, false}, {1280, 800, false}};

QString name_of(const char* what, const Size& s, const char* tail = "") {
  return QStringLiteral("%1_%2x%3%4.png").arg(what).arg(s.w).arg(s.h).arg(tail);
}

// The text room a button's caption has inside its border and padding.
int caption_room(QPushButton* b) {
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = b->text();
  if (b->isChecked()) opt.state |= QStyle::State_On;
  return b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
}

// The room a field gives its placeholder: its contents less its text margins and the 2 px a side
// the field keeps itself.
int placeholder_room(QLineEdit* f) {
  QStyleOptionFrame opt;
  opt.initFrom(f);
  opt.lineWidth = f->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, f);
  const QRect r = f->style()->subElementRect(QStyle::SE_LineEditContents, &opt, f);
  const QMargins m = f->textMargins();
  return r.width() - m.left() - m.right() - 2 * 2;
}

// Whether a screen reader walking down from the window meets `w`: every control in sight must be
// among the accessible children of its parents, wherever the layout put it.
bool reachable_for_a_screen_reader(QWidget* w, QWidget* top) {
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(top);
  std::vector<QAccessibleInterface*> stack{root};
  while (!stack.empty()) {
    QAccessibleInterface* a = stack.back();
    stack.pop_back();
    if (!a) continue;
    if (a->object() == w) return true;
    for (int i = 0; i < a->childCount(); ++i) stack.push_back(a->child(i));
  }
  return false;
}

class WindowFit : public MainFixture {
 protected:
  // A match begun and the window closed on it: the next start offers it.
  void leave_a_save() {
    start({412, 915});
    click(find<QPushButton>(menu(), "start_btn"));
    ASSERT_EQ(main->phase(), Phase::play);
    main->close();
    start({412, 915});
    ASSERT_TRUE(find<QPushButton>(menu(), "resume_btn")->isVisible());
  }

  void expect_menu_fits(const Size& s, bool saved) {
    main->resize(s.w, s.h);
    settle();
    ui::Menu& m = menu();
    EXPECT_EQ(m.arrangement(), !s.phone    ? Layout::MenuArrangement::column
                               : s.w > s.h ? Layout::MenuArrangement::side
                                           : Layout::MenuArrangement::bar);
    QPushButton* primary =
        saved ? find<QPushButton>(m, "resume_btn") : find<QPushButton>(m, "start_btn");
    EXPECT_TRUE(wholly_shown(primary, main.get())) << primary->text().toStdString();
    EXPECT_TRUE(wholly_shown(find<QPushButton>(m, "start_btn"), main.get()));
    EXPECT_TRUE(wholly_shown(find<QLabel>(m, "stats_label"), main.get()));
    for (QWidget* w :
         {static_cast<QWidget*>(primary), static_cast<QWidget*>(find<QPushButton>(m, "start_btn")),
          static_cast<QWidget*>(find<QLabel>(m, "stats_label"))}) {
      EXPECT_TRUE(reachable_for_a_screen_reader(w, main.get()))
          << QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).toStdString()
          << " at " << s.w << "x" << s.h;
    }
    EXPECT_EQ(find<QPushButton>(m, "resume_btn")->isVisibleTo(main.get()), saved);
    if (saved) {
      EXPECT_LT(find<QPushButton>(m, "resume_btn")->mapTo(main.get(), QPoint()).y(),
                find<QPushButton>(m, "start_btn")->mapTo(main.get(), QPoint()).y())
          << "the way on comes first";
    }
    // The menu itself has not been scrolled to show them.
    EXPECT_EQ(m.verticalScrollBar()->value(), 0);
    EXPECT_LE(find<QLineEdit>(m, "code_field")
                  ->fontMetrics()
                  .horizontalAdvance(find<QLineEdit>(m, "code_field")->placeholderText()),
              placeholder_room(find<QLineEdit>(m, "code_field")));
    // Every button of the menu shows its whole caption, and none is wider than the window.
    for (QPushButton* b : m.findChildren<QPushButton*>()) {
      if (!b->isVisibleTo(main.get())) continue;
      EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), caption_room(b))
          << b->text().toStdString();
      const QRect r(b->mapTo(main.get(), QPoint()), b->size());
      EXPECT_GE(r.left(), 0) << b->text().toStdString();
      EXPECT_LE(r.right(), main->width() - 1) << b->text().toStdString();
    }
    // Nothing the pinned part holds lies under the scrolling column.
    if (find<QScrollArea>(m, "menu_pinned")->isVisibleTo(main.get())) {
      const QRect pinned(find<QScrollArea>(m, "menu_pinned")->mapTo(main.get(), QPoint()),
                         find<QScrollArea>(m, "menu_pinned")->size());
      const QRect column(m.viewport()->mapTo(main.get(), QPoint()), m.viewport()->size());
      EXPECT_FALSE(pinned.intersects(column));
    }
    if (!s.phone) {
      // Tablets and desktops keep the one column, with the map code beside the start.
      EXPECT_FALSE(find<QScrollArea>(m, "menu_pinned")->isVisibleTo(main.get()));
      EXPECT_TRUE(find<QWidget>(m, "menu_margin")->isAncestorOf(find<QPushButton>(m, "start_btn")));
      EXPECT_TRUE(m.code_beside_start());
      EXPECT_EQ(find<QPushButton>(m, "start_btn")->y(), find<QWidget>(m, "code_row")->y());
    }
  }

  void expect_dialog_fits(const char* what) {
    settle();
    ASSERT_TRUE(modal_shown());
    const auto buttons = main->modal().buttons();
    ASSERT_FALSE(buttons.empty());
    for (QPushButton* b : buttons) {
      EXPECT_TRUE(wholly_shown(b, main.get())) << what << ": " << b->text().toStdString();
      EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), caption_room(b))
          << b->text().toStdString();
    }
    // The title above them is never scrolled away or squeezed out.
    EXPECT_GE(find<QScrollArea>(main->modal(), "modal_scroll")->height(), 40) << what;
  }

  // A round or two, so that the pause has journal lines to show.
  void play_two_rounds() {
    for (int round = 0; round < 2; ++round) {
      main->flow().act(HumanAction::request_end());
      main->flow().act(HumanAction::request_end());
      for (int i = 0; i < 400 && main->phase() == Phase::ai; ++i) clock.frame(0.1);
      settle();
    }
  }
};

TEST_F(WindowFit, TheMenuShowsItsStartButtonsAndRecordLineOnEverySize) {
  // A claimed name makes the record line long, as most players' is. Its portal is a stand-in
  // on loopback telling a day's map, so the menu shows the day's line as a player sees it.
  test_support::StandIn day;
  day.serve_daily = true;
  day.answer(200, test_support::day_overview());
  records::Store store;
  store.player.name = "Константин";
  store.player.token = "t0k3n";
  store.player.portal = day.base();
  store.player.rating = 1016;
  store.stats.easy_wins = 12;
  store.stats.easy_losses = 3;
  ASSERT_TRUE(records::save_store(dir.path() + "/tarvel.cfg", store));
  for (const bool saved : {false, true}) {
    SCOPED_TRACE(saved ? "a saved match offered" : "nothing saved");
    if (saved) {
      leave_a_save();
    } else {
      start({412, 915});
    }
    ASSERT_TRUE(test_support::wait_for([this] { return !main->daily().read_client().busy(); }));
    settle();
    for (const Size& s : SIZES) {
      SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
      expect_menu_fits(s, saved);
      EXPECT_TRUE(
          test_support::save_screenshot(*main, name_of("menu_fit", s, saved ? "_saved" : "")));
    }
  }
}

TEST_F(WindowFit, TheMenuKeepsItsPlaceThroughTurnsOfAPhoneAndBack) {
  start({915, 412});
  const Size round_trip[] = {{412, 915, true}, {1107, 776, false}, {740, 360, true},
                             {320, 568, true}, {915, 412, true},   {1280, 800, false}};
  for (const Size& s : round_trip) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    expect_menu_fits(s, false);
  }
  // Back on the desktop the column holds every block in its first order.
  QList<QWidget*> order;
  QLayout* column = find<QWidget>(menu(), "menu_margin")->layout();
  for (int i = 0; i < column->count(); ++i) {
    if (QWidget* w = column->itemAt(i)->widget()) order << w;
  }
  ASSERT_GE(order.size(), 3);
  EXPECT_EQ(order.first(), find<QLabel>(menu(), "title_label"));
  // The hall of fame beside the rules and the sound, the map of the day in its row.
  EXPECT_TRUE(find<QPushButton>(menu(), "rules_btn")
                  ->parentWidget()
                  ->isAncestorOf(find<QPushButton>(menu(), "hall_btn")));
  EXPECT_LT(order.indexOf(find<QPushButton>(menu(), "resume_btn")),
            order.indexOf(find<QWidget>(menu(), "daily_block")));
  EXPECT_LT(order.indexOf(find<QWidget>(menu(), "daily_block")),
            order.indexOf(find<QLabel>(menu(), "stats_label")));
  EXPECT_EQ(order.last(), find<QLabel>(menu(), "save_label"));
  EXPECT_FALSE(find<QPushButton>(menu(), "resume_btn")->isVisible());
  // A failed save's line shows under the record line in every arrangement.
  menu().set_save_failure("Не удалось сохранить настройки.");
  for (const Size& s : {Size{740, 360, true}, Size{320, 568, true}, Size{1280, 800, false}}) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    main->resize(s.w, s.h);
    settle();
    EXPECT_TRUE(wholly_shown(find<QLabel>(menu(), "save_label"), main.get()));
    EXPECT_GT(find<QLabel>(menu(), "save_label")->mapTo(main.get(), QPoint()).y(),
              find<QLabel>(menu(), "stats_label")->mapTo(main.get(), QPoint()).y());
  }
}

TEST_F(WindowFit, EveryButtonOfThePauseAndTheResultIsInTheWindow) {
  start({412, 915});
  click(find<QPushButton>(menu(), "start_btn"));
  play_two_rounds();
  ASSERT_GE(main->flow().view().log_lines.size(), 6);
  for (const Size& s : SIZES) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    main->resize(s.w, s.h);
    settle();
    press(Qt::Key_Escape);
    ASSERT_EQ(modal_title(), "Пауза");
    expect_dialog_fits("pause");
    // Five buttons in one column would leave a low window's sheet no room for the text.
    EXPECT_EQ(main->modal().button_columns(), s.h < 500 ? 2 : 1);
    EXPECT_TRUE(test_support::save_screenshot(*main, name_of("pause_fit", s)));
    press(Qt::Key_Escape);
    ASSERT_FALSE(modal_shown());
  }
  press(Qt::Key_Escape);
  click_modal("Сдаться");
  ASSERT_EQ(main->phase(), Phase::over);
  main->modal().add_line("Рейтинг 1000 → 1016");
  for (const Size& s : SIZES) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    main->resize(s.w, s.h);
    expect_dialog_fits("result");
    auto* note = find<QWidget>(main->modal(), "modal_content")->findChild<QLabel*>("modal_note");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(wholly_shown(note, main.get()));
    EXPECT_GE(note->y(), main->modal().buttons().back()->geometry().bottom());
    EXPECT_TRUE(test_support::save_screenshot(*main, name_of("result_fit", s)));
  }
}

TEST_F(WindowFit, ATallDialogScrollsItsTextAndKeepsItsButtonUnderIt) {
  start({740, 360});
  click(find<QPushButton>(menu(), "rules_btn"));
  settle();
  QPushButton* ok = modal_button("Понятно");
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(wholly_shown(ok, main.get()));
  QScrollBar* bar = find<QScrollArea>(main->modal(), "modal_scroll")->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0) << "the fifteen lines are taller than a low sheet";
  const QPoint before = ok->mapTo(main.get(), QPoint());
  bar->setValue(bar->maximum());
  settle();
  EXPECT_EQ(ok->mapTo(main.get(), QPoint()), before) << "the text scrolls, the button stays";
  EXPECT_TRUE(test_support::save_screenshot(*main, "rules_fit_740x360_end.png"));
  // A short dialog on a tall window: its buttons right under its text, as they always stood.
  main->resize(1107, 776);
  main->open_modal("Заголовок", {"строка"}, {{"Понятно", DialogAct::close}});
  settle();
  EXPECT_EQ(find<QScrollArea>(main->modal(), "modal_scroll")->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(modal_button("Понятно")->mapTo(&main->modal(), QPoint()).y(),
            find<QScrollArea>(main->modal(), "modal_scroll")->mapTo(&main->modal(), QPoint()).y() +
                find<QScrollArea>(main->modal(), "modal_scroll")->height() + 8);
}

QJsonObject record(qint64 at, const char* result, const char* level) {
  return QJsonObject{{"at", at}, {"result", result}, {"level", level}};
}

TEST_F(WindowFit, TheHallOfFameFitsEveryWidthFromAPhonesUp) {
  start({320, 568});
  QJsonArray history;
  for (int i = 0; i < 12; ++i) {
    history.append(
        record(clock.unix_time() - 100 + i, i % 3 ? "win" : "loss", i % 2 ? "hard" : "medium"));
  }
  main->hall_entries = history;
  click(find<QPushButton>(menu(), "hall_btn"));
  ui::Hall* hall = main->hall();
  ASSERT_NE(hall, nullptr);
  for (const int w : {320, 360, 412, 1280}) {
    SCOPED_TRACE(w);
    main->resize(w, w < 700 ? 640 : 800);
    settle();
    QWidget* view = find<QScrollArea>(hall, "hall_scroll")->viewport();
    for (QWidget* c : find<QScrollArea>(hall, "hall_scroll")->widget()->findChildren<QWidget*>()) {
      if (!c->isVisibleTo(hall) || c->parentWidget() == nullptr) continue;
      const QRect r(c->mapTo(view, QPoint()), c->size());
      EXPECT_GE(r.left(), 0) << c->objectName().toStdString();
      EXPECT_LE(r.right(), view->width() - 1) << c->objectName().toStdString();
      if (auto* b = qobject_cast<QPushButton*>(c)) {
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), caption_room(b))
            << b->text().toStdString();
      }
    }
    // Side by side wherever both fit, stacked on the narrowest.
    QPushButton* local = find<QPushButton>(hall, "hall_scope_local");
    QPushButton* global = find<QPushButton>(hall, "hall_scope_global");
    const bool beside = local->y() == global->y();
    EXPECT_EQ(beside, w >= 412) << "На устройстве / Все игроки";
    EXPECT_TRUE(test_support::save_screenshot(*main, QStringLiteral("hall_fit_%1.png").arg(w)));
  }
}

}  // namespace
