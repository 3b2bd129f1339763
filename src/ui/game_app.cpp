#include "ui/game_app.h"

#include <QApplication>

#include "clock/qt_scheduler.h"
#include "ui/main.h"

namespace ui {

int run_game(int argc, char** argv, const std::function<void(Main&)>& on_created) {
  // The data directory is named after the application alone, with no organisation folder; both
  // must be set before anything asks QStandardPaths.
  QApplication::setApplicationName("tarvel");
  QApplication::setOrganizationName(QString());
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName("Тарвель");
  // Lets a Wayland desktop match the window to the installed entry and its icon.
  QApplication::setDesktopFileName("games.tarvel.Tarvel");

  clk::QtScheduler scheduler;
  Main main(scheduler);
  main.setWindowTitle("Тарвель");
  main.place_window({1100, 780});
  main.show();
  if (on_created) on_created(main);
  return QApplication::exec();
}

}  // namespace ui
