// The real window over a writer thread: while it is held, the window goes on without the disk;
// a failed save reaches the menu's line and the open result dialog's last line when the writer
// reports it; closing the window and quitting wait until the last save is on disk.
#include <QFileInfo>
#include <QTimer>

#include "records/file_writer.h"
#include "records/match_save.h"
#include "support/artifacts.h"
#include "support/find_widget.h"
#include "ui/main_fixture.h"

using test_support::find;

namespace ui_test {
namespace {

const QString FAILED = "Не удалось сохранить результаты: нет папки для файлов игры";

class BackgroundSave : public MainFixture {
 protected:
  records::FileWriter& writer() { return *main->files().writer(); }
  QString save_path() const { return dir.filePath(records::MATCH_SAVE_FILE); }
  // The saved match on disk, as a start would read it.
  std::optional<records::MatchSave> on_disk() const {
    QFile f(save_path());
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return records::parse_match_save(f.readAll());
  }
  // A few of the player's decisions: a strike, if there is one, and the end of the strikes.
  void decide() {
    MatchFlow& flow = main->flow();
    const MatchState& s = *flow.view().state;
    const std::vector<AttackOption> options = Sim::list_attacks(s, s.turn);
    if (!options.empty()) {
      flow.act(HumanAction::tap(options[0].from));
      flow.act(HumanAction::tap(options[0].to));
    }
    press(Qt::Key_Return);
    ASSERT_EQ(flow.phase(), Phase::spend);
  }
  // The game over a data folder that a file has taken the place of.
  void start_blocked() {
    const QString data = dir.filePath("data");
    QFile blocker(data);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();
    main = std::make_unique<ui::Main>(
        clock,
        ui::Main::Setup{data, std::make_unique<RecordingVoice>(&played), [this] { return fresh; }});
    main->resize(412, 915);
    main->show();
    settle();
    if (main->gate().isVisible()) click(find<QPushButton>(main->gate(), "gate_skip"));
  }
};

TEST_F(BackgroundSave, TheWindowGoesOnWhileTheDiskHasNotTakenTheSave) {
  start();
  writer().hold();
  click(find<QPushButton>(menu(), "fog_btn"));
  EXPECT_TRUE(find<QPushButton>(menu(), "fog_btn")->isChecked());
  EXPECT_FALSE(file_exists()) << "the settings wait in the writer's queue";
  click(find<QPushButton>(menu(), "start_btn"));
  ASSERT_EQ(main->phase(), Phase::play);
  EXPECT_FALSE(QFileInfo::exists(save_path()));
  writer().release();
  settle();
  EXPECT_TRUE(saved().config.fog);
  ASSERT_TRUE(on_disk().has_value());
  EXPECT_EQ(on_disk()->record.setup.seed, main->flow().record().setup.seed);
}

TEST_F(BackgroundSave, AFailureReachesTheMenuLineWhenTheWriterReportsIt) {
  start_blocked();
  writer().hold();
  click(find<QPushButton>(menu(), "fog_btn"));
  EXPECT_TRUE(find<QLabel>(menu(), "save_label")->isHidden()) << "nothing was reported yet";
  writer().release();
  settle();
  EXPECT_FALSE(find<QLabel>(menu(), "save_label")->isHidden());
  EXPECT_EQ(find<QLabel>(menu(), "save_label")->text(), FAILED);
}

TEST_F(BackgroundSave, AFailureReachesTheOpenResultDialogAsItsLastLine) {
  start_blocked();
  click(find<QPushButton>(menu(), "start_btn"));
  ASSERT_EQ(main->phase(), Phase::play);
  writer().hold();
  press(Qt::Key_Escape);
  click_modal("Сдаться");
  ASSERT_EQ(main->phase(), Phase::over);
  EXPECT_EQ(main->modal().lines().size(), 3) << "the writer has not spoken yet";
  writer().release();
  settle();
  const QStringList lines = main->modal().lines();
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines.last(), FAILED);
  EXPECT_EQ(find<QLabel>(menu(), "save_label")->text(), FAILED);
  // A second report of the same fault adds nothing.
  main->save_store();
  settle();
  EXPECT_EQ(main->modal().lines().size(), 4);
  test_support::save_screenshot(*main, "result_save_failed_later.png");
}

TEST_F(BackgroundSave, ClosingTheWindowWaitsForTheLastSave) {
  start({1100, 780});
  click(find<QPushButton>(menu(), "start_btn"));
  settle();
  writer().hold();
  decide();
  const std::size_t decisions = main->flow().record().actions.size();
  ASSERT_GT(decisions, 0u);
  main->close();
  const std::optional<records::MatchSave> save = on_disk();
  ASSERT_TRUE(save.has_value()) << "on disk by the time the window is closed";
  EXPECT_EQ(save->record.actions.size(), decisions);
}

TEST_F(BackgroundSave, QuittingWaitsForTheLastSave) {
  start({1100, 780});
  click(find<QPushButton>(menu(), "start_btn"));
  settle();
  writer().hold();
  decide();
  const std::size_t decisions = main->flow().record().actions.size();
  ASSERT_FALSE(on_disk().has_value() && on_disk()->record.actions.size() == decisions);
  // The application's own quit, from its event loop.
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  QCoreApplication::exec();
  const std::optional<records::MatchSave> save = on_disk();
  ASSERT_TRUE(save.has_value());
  EXPECT_EQ(save->record.actions.size(), decisions);
}

}  // namespace
}  // namespace ui_test
