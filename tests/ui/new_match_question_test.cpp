// A new match while a saved one is offered, through the real window: "Начать партию",
// "Сыграть карту" and Enter in the code field first ask, naming the saved match by its map code
// and round; "Оставить" and Esc keep the save and the menu, "Начать новую" starts as before and
// the save that is left is the new match's.
#include <QFile>
#include <QLineEdit>

#include "app/match_flow.h"
#include "main_fixture.h"
#include "records/match_save.h"
#include "rules/map_code.h"
#include "support/artifacts.h"
#include "support/find_widget.h"

using test_support::find;

namespace {

using ui_test::MainFixture;
using ui_test::wholly_shown;

enum class Ask { start_button, code_button, code_enter };
enum class Answer { start_new, keep, escape };

struct Case {
  const char* name;
  Ask ask;
  Answer answer;
};

const char* const CODE = "1z4k";

class NewMatchQuestion : public MainFixture {
 protected:
  QString save_path() const { return dir.filePath(records::MATCH_SAVE_FILE); }

  QByteArray save_text() const {
    QFile f(save_path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // A match played for two rounds and the window closed on it: the next start offers it.
  void leave_a_save(QSize size) {
    start(size);
    click(find<QPushButton>(menu(), "start_btn"));
    ASSERT_EQ(main->phase(), Phase::play);
    for (int round = 0; round < 2; ++round) {
      main->flow().act(HumanAction::request_end());
      main->flow().act(HumanAction::request_end());
      for (int i = 0; i < 400 && main->phase() == Phase::ai; ++i) clock.frame(0.1);
      settle();
    }
    ASSERT_EQ(main->phase(), Phase::play);
    saved_seed = main->flow().view().state->setup.seed;
    saved_round = main->flow().view().state->round;
    ASSERT_GE(saved_round, 3);
    main->close();
    start(size);
    ASSERT_TRUE(find<QPushButton>(menu(), "resume_btn")->isVisible());
    // The next fresh map is another one than the saved.
    fresh = 0xa11ce;
  }

  void ask(Ask how) {
    switch (how) {
      case Ask::start_button:
        click(find<QPushButton>(menu(), "start_btn"));
        break;
      case Ask::code_button:
        find<QLineEdit>(menu(), "code_field")->setText(CODE);
        click(find<QPushButton>(menu(), "code_btn"));
        break;
      case Ask::code_enter:
        find<QLineEdit>(menu(), "code_field")->setText(CODE);
        QTest::keyClick(find<QLineEdit>(menu(), "code_field"), Qt::Key_Return);
        settle();
        break;
    }
  }

  QString question_line() const {
    return QStringLiteral("Сохранённая партия (карта %1, раунд %2) будет потеряна.")
        .arg(match_texts::map_code(saved_seed))
        .arg(saved_round);
  }

  std::int64_t saved_seed = -1;
  int saved_round = 0;
};

TEST_F(NewMatchQuestion, EveryWayToANewMatchAsksAndOnlyTheYesStartsIt) {
  const Case cases[] = {
      {"start, yes", Ask::start_button, Answer::start_new},
      {"start, keep", Ask::start_button, Answer::keep},
      {"start, Esc", Ask::start_button, Answer::escape},
      {"code button, yes", Ask::code_button, Answer::start_new},
      {"code button, keep", Ask::code_button, Answer::keep},
      {"code Enter, yes", Ask::code_enter, Answer::start_new},
      {"code Enter, Esc", Ask::code_enter, Answer::escape},
      {"code Enter, keep", Ask::code_enter, Answer::keep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh = 0x5eed;
    QFile::remove(save_path());
    leave_a_save({412, 915});
    const QByteArray before = save_text();
    ASSERT_FALSE(before.isEmpty());

    ask(c.ask);
    ASSERT_TRUE(modal_shown());
    EXPECT_EQ(main->phase(), Phase::menu);
    EXPECT_EQ(modal_title(), "Начать новую партию?");
    EXPECT_EQ(main->modal().lines(), QStringList{question_line()});
    QStringList captions;
    for (QPushButton* b : main->modal().buttons()) captions << b->text();
    EXPECT_EQ(captions, (QStringList{"Начать новую", "Оставить"}));
    EXPECT_EQ(save_text(), before) << "asking changes nothing";

    switch (c.answer) {
      case Answer::start_new:
        click_modal("Начать новую");
        break;
      case Answer::keep:
        click_modal("Оставить");
        break;
      case Answer::escape:
        press(Qt::Key_Escape);
        break;
    }
    EXPECT_FALSE(modal_shown());
    if (c.answer != Answer::start_new) {
      EXPECT_EQ(main->phase(), Phase::menu);
      EXPECT_FALSE(menu().isHidden());
      EXPECT_TRUE(find<QPushButton>(menu(), "resume_btn")->isVisible());
      EXPECT_EQ(save_text(), before) << "the save stays as it was";
      // And it still plays on where it was left.
      click(find<QPushButton>(menu(), "resume_btn"));
      ASSERT_EQ(main->phase(), Phase::play);
      EXPECT_EQ(main->flow().view().state->setup.seed, saved_seed);
      EXPECT_EQ(main->flow().view().state->round, saved_round);
      main->close();
      continue;
    }
    // The new match, as the start always made it: a code's map or a fresh one.
    ASSERT_EQ(main->phase(), Phase::play);
    const MatchState& s = *main->flow().view().state;
    if (c.ask == Ask::start_button) {
      EXPECT_NE(s.setup.seed, saved_seed);
    } else {
      EXPECT_EQ(s.setup.seed, read_map_code(QString(CODE).toStdU16String()).seed);
    }
    EXPECT_EQ(s.round, 1);
    const std::int64_t new_seed = s.setup.seed;
    // The save left behind is the new match's: the old one is gone.
    main->close();
    const auto left = records::parse_match_save(save_text());
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->record.setup.seed, new_seed);
    start({412, 915});
    ASSERT_TRUE(find<QPushButton>(menu(), "resume_btn")->isVisible());
    click(find<QPushButton>(menu(), "resume_btn"));
    EXPECT_EQ(main->flow().view().state->setup.seed, new_seed);
    EXPECT_EQ(main->flow().view().state->round, 1);
    main->close();
  }
}

TEST_F(NewMatchQuestion, WithoutASaveEveryWayStartsAtOnce) {
  for (const Ask how : {Ask::start_button, Ask::code_button, Ask::code_enter}) {
    SCOPED_TRACE(int(how));
    QFile::remove(save_path());
    start({412, 915});
    ASSERT_FALSE(find<QPushButton>(menu(), "resume_btn")->isVisible());
    ask(how);
    EXPECT_FALSE(modal_shown());
    EXPECT_EQ(main->phase(), Phase::play);
    main->close();
  }
}

TEST_F(NewMatchQuestion, TheQuestionFitsAPhoneEitherWayUp) {
  for (const QSize size : {QSize(320, 568), QSize(915, 412), QSize(740, 360), QSize(1280, 800)}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    fresh = 0x5eed;
    QFile::remove(save_path());
    leave_a_save(size);
    click(find<QPushButton>(menu(), "start_btn"));
    ASSERT_TRUE(modal_shown());
    for (QPushButton* b : main->modal().buttons()) {
      EXPECT_TRUE(wholly_shown(b, main.get())) << b->text().toStdString();
    }
    for (QLabel* l : find<QWidget>(main->modal(), "modal_content")->findChildren<QLabel*>()) {
      EXPECT_TRUE(wholly_shown(l, main.get())) << l->text().toStdString();
    }
    EXPECT_TRUE(test_support::save_screenshot(
        *main,
        QStringLiteral("new_match_question_%1x%2.png").arg(size.width()).arg(size.height())));
    press(Qt::Key_Escape);
    main->close();
  }
}

}  // namespace
