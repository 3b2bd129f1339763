#pragma once

// `tarvel-portal admin ...`: the operators' commands, run beside serving instances on the same
// database and under the same locks as a report.

namespace portal {

// Tables that hold a player's rows, by their `player_id`: what an erase removes and an export
// writes out, in this order (the player's own row comes last to go and first to be written).
// A table added for players later is added here, and both follow.
inline constexpr const char* kPlayerTables[] = {"name_keys", "player_days", "matches",
                                                "daily_attempts"};

// argv[0] is "admin"; returns the process's exit code.
int run_admin(int argc, char** argv);

}  // namespace portal
