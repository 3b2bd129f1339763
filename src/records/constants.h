#pragma once
// Constants of the build that the records, the portal client and the name gate share.

namespace records {

// Sent with every portal request.
inline constexpr char GAME_VERSION[] = "2.2";
// The portal the game talks to until the player stores another one; no trailing "/". Set when
// the game is built (the DEFAULT_PORTAL cache option).
inline constexpr char DEFAULT_PORTAL[] = TARVEL_DEFAULT_PORTAL;

// File names inside the per-user data directory.
inline constexpr char STORE_FILE[] = "tarvel.cfg";
inline constexpr char HALL_FILE[] = "hall.json";

// The local history keeps at most this many records, the newest ones.
inline constexpr int HALL_CAP = 400;

}  // namespace records
