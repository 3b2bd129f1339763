// Saves that cannot reach the disk, on the real window: the menu says so under the record line
// and the result dialog at its end, until a save gets through; then everything that waited is
// written.
#include "main_fixture.h"
#include "records/history.h"
#include "support/artifacts.h"
#include "support/find_widget.h"

using test_support::find;

namespace {

using ui_test::MainFixture;

const QString FAILED = "Не удалось сохранить результаты: нет папки для файлов игры";

class SaveFailure : public MainFixture {
 protected:
  // The game over a data folder that a file has taken the place of: even root cannot write
  // into it.
  void start_blocked() {
    data = dir.filePath("data");
    QFile blocker(data);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();
    main = std::make_unique<ui::Main>(
        clock, ui::Main::Setup{data, std::make_unique<ui_test::RecordingVoice>(&played),
                               [this] { return fresh; }});
    main->resize(412, 915);
    main->show();
    settle();
    // Without a stored name the game opens on the name gate; this player passes it by.
    if (main->gate().isVisible()) click(find<QPushButton>(main->gate(), "gate_skip"));
  }
  void unblock() {
    ASSERT_TRUE(QFile::remove(data));
    ASSERT_TRUE(QDir().mkdir(data));
  }
  QStringList captions() {
    QStringList out;
    for (QPushButton* b : main->modal().buttons()) out << b->text();
    return out;
  }
  QString data;
};

TEST_F(SaveFailure, ShownUnderTheRecordAndAtTheEndOfTheResultUntilASaveSucceeds) {
  start_blocked();
  ASSERT_EQ(main->phase(), Phase::menu);
  EXPECT_TRUE(find<QLabel>(menu(), "save_label")->isHidden())
      << "nothing was saved yet, so nothing failed";

  click(find<QPushButton>(menu(), "fog_btn"));
  EXPECT_TRUE(find<QPushButton>(menu(), "fog_btn")->isChecked()) << "the setting holds in memory";
  EXPECT_FALSE(find<QLabel>(menu(), "save_label")->isHidden());
  EXPECT_EQ(find<QLabel>(menu(), "save_label")->text(), FAILED);
  EXPECT_GT(find<QLabel>(menu(), "save_label")->y(), find<QLabel>(menu(), "stats_label")->y());
  test_support::save_screenshot(*main, "menu_save_failed.png");

  // A match that cannot be saved still counts, and its result says it was not saved.
  click(find<QPushButton>(menu(), "fog_btn"));
  click(find<QPushButton>(menu(), "start_btn"));
  ASSERT_EQ(main->phase(), Phase::play);
  press(Qt::Key_Escape);
  click_modal("Сдаться");
  ASSERT_EQ(main->phase(), Phase::over);
  const QStringList lines = main->modal().lines();
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines.value(2), "Лёгкая 0/1 · Средняя 0/0 · Сложная 0/0");
  EXPECT_EQ(lines.value(3), FAILED);
  EXPECT_EQ(captions(), (QStringList{"Новая карта", "Та же карта", "В меню", "Смотреть партию"}));
  test_support::save_screenshot(*main, "result_save_failed.png");
  click_modal("В меню");
  EXPECT_EQ(find<QLabel>(menu(), "stats_label")->text(), "Лёгкая 0/1 · Средняя 0/0 · Сложная 0/0");
  EXPECT_EQ(find<QLabel>(menu(), "save_label")->text(), FAILED);
  EXPECT_FALSE(find<QLabel>(menu(), "save_label")->isHidden());
  // The file that stood in the folder's place is as it was.
  EXPECT_TRUE(QFileInfo(data).isFile());

  // The folder is back: the next change writes the settings and the match that waited.
  unblock();
  click(find<QPushButton>(menu(), "level_hard"));
  EXPECT_TRUE(find<QLabel>(menu(), "save_label")->isHidden());
  const records::Store on_disk = records::load_store(main->store_path());
  EXPECT_EQ(on_disk.config.level, "hard");
  EXPECT_EQ(on_disk.stats.losses, 1);
  EXPECT_EQ(on_disk.stats.easy_losses, 1);
  EXPECT_EQ(records::load_hall(main->hall_path()).size(), 1);

  // And the next result has no such line.
  click(find<QPushButton>(menu(), "start_btn"));
  press(Qt::Key_Escape);
  click_modal("Сдаться");
  EXPECT_EQ(main->modal().lines().size(), 3);
}

}  // namespace
