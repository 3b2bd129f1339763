#pragma once
// The program's start: the application object, the scheduler, the window and its controller.
// The game's entry and the start-up benchmark share it, so the benchmark starts exactly what a
// player starts.
#include <functional>

namespace ui {

class Main;

// Runs the game until its window closes. `on_created` is called once the window exists and has
// been asked to show, before the event loop starts.
int run_game(int argc, char** argv, const std::function<void(Main&)>& on_created = {});

}  // namespace ui
