// The game's executable.
#include "ui/game_app.h"

int main(int argc, char** argv) {
  return ui::run_game(argc, argv);
}
