#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rules/cell.h"
#include "rules/hex.h"
#include "rules/rng.h"

// The engine's own values. Their words (the settings file's, the saves', the portal's) are in
// rules/vocabulary.h, read and written only where a value leaves the program or comes in.

// The map sizes, smallest first, in the order of Sim::SIZES.
enum class Size : std::uint8_t { S, M, L, XL, XXL };
// The levels: the second colour's head start grows with them (Sim::LEVEL_SHARE).
enum class Level : std::uint8_t { easy, medium, hard };
// The computer characters: how sure a strike must be before they take it.
enum class Character : std::uint8_t { rash, firm, master };
// What a strike did to its target.
enum class StrikeMode : std::uint8_t {
  overrun,  // captured
  chip,     // the target lost dice and held
  tie,      // both kept one die
};

// One seat (colour). Its id equals its position in MatchState::players and is the colour index.
struct Player {
  int id = 0;
  bool human = false;
  std::optional<Character> difficulty{};  // none for a human seat
};

// The options read by Sim::create. Missing keys take these defaults; Sim::create clamps the rest.
struct MatchSetup {
  Size size = Size::M;
  int player_count = 2;
  int humans = 1;
  Character difficulty = Character::firm;
  Level level = Level::easy;
  bool fog = false;
  bool symmetry = false;
  std::int64_t seed = 1;  // only its low 32 bits count
  int first_turn = 0;
  // The chance of play apart from the map: once the map is made from `seed`, the generator
  // starts again from this one (its low 32 bits), so one map can be played with dice that
  // whoever knows the map cannot foresee. None: play goes on from where the map left it.
  std::optional<std::int64_t> play_seed{};

  bool operator==(const MatchSetup&) const = default;
};

// Everything about a match in progress. A copy is a match of its own: the map, the seats and
// the random sequence from where the original stands (Generator copies are independent).
struct MatchState {
  std::vector<Cell> cells{};
  std::vector<std::vector<int>> adj{};  // neighbours of each cell id, in slot order
  std::vector<Player> players{};
  int turn = 0;
  int first = 0;
  int round = 1;
  Level level = Level::easy;
  bool fog = false;
  std::int64_t seed = 1;
  Size size = Size::S;
  bool symmetry = false;
  Generator rand{};    // may be empty in a state made by from_parts
  MatchSetup setup{};  // stored by the controller; the engine never reads it
};

// Per-seat summary.
struct Census {
  std::vector<int> counts{};  // cells owned, one per seat
  std::vector<int> dice{};    // dice on the cells owned, one per seat
  std::vector<int> alive{};   // seats owning at least one cell, ascending
};

// The options of Sim::from_parts, for fixed scenarios. Nothing is checked.
struct PartsSetup {
  std::vector<Cell> cells{};  // q, r, owner, dice copied; id set to the position
  int player_count = 0;       // 0 or less: one more than the largest owner, at least 1
  int humans = 1;             // not clamped: 0 makes every seat a computer seat
  Character difficulty = Character::firm;
  int first_turn = 0;  // used unchanged for turn and first
  Level level = Level::easy;
  bool fog = false;
  std::int64_t seed = 1;
  Size size = Size::S;
  Generator rand{};  // kept when set; otherwise the state has no generator
};

// One possible strike.
struct AttackOption {
  int from = -1;
  int to = -1;
  int ad = 0;  // the striking cell's dice
  int dd = 0;  // the target's dice
};

// The outcome of one strike.
struct AttackResult {
  bool win = false;
  StrikeMode mode = StrikeMode::overrun;
  int from_id = -1;
  int to_id = -1;
  int swing = 0;      // -1 or +1
  int remaining = 0;  // overrun: dice on the captured cell; chip: dice left on the target; tie: 1
  int from_before = 0;
  int to_before = 0;
  int attacker = -1;
  int defender = -1;

  bool operator==(const AttackResult&) const = default;
};

// One capture remembered for stall detection.
struct Flip {
  int id = -1;  // the captured cell
  int by = -1;  // the seat that captured it
};

// The two cells that the last captures traded.
struct TradePair {
  int a = -1;
  int b = -1;
};

// A row of the map sizes.
struct MapSize {
  std::string_view key;
  int cols;
  int rows;
  std::string_view name;
};

struct LevelShare {
  Level level;
  double share;
};

// The rules engine: stateless operations over a MatchState. Nothing throws; an impossible request
// returns the empty answer, changes nothing and draws nothing.
class Sim {
 public:
  static constexpr int MAX_DICE = 9;
  static constexpr std::array<LevelShare, 2> LEVEL_SHARE = {
      {{Level::medium, 0.05}, {Level::hard, 0.07}}};
  static constexpr std::array<MapSize, 5> SIZES = {{
      {"S", 7, 10, "Малая"},
      {"M", 9, 13, "Средняя"},
      {"L", 12, 16, "Большая"},
      {"XL", 15, 20, "Огромная"},
      {"XXL", 18, 24, "Без края"},
  }};

  // The SIZES row of a size, or null for a value outside the list.
  static const MapSize* size_of(Size size);
  // The LEVEL_SHARE entry for a level, or 0 when the level has none.
  static double level_share(Level level);

  // Making a state.
  static MatchState create(const MatchSetup& opts);
  static MatchState from_parts(const PartsSetup& opts);
  static Census census(const MatchState& state);
  static Generator mulberry32(std::int64_t seed) { return ::mulberry32(seed); }

  // Combat and the turn economy.
  static std::optional<AttackResult> attack(MatchState& state, int from_id, int to_id,
                                            const Generator& rand_override = {});
  static bool place_point(MatchState& state, int cell_id);
  static int place_points(MatchState& state, int cell_id, int count);
  static bool take_point(MatchState& state, int cell_id);
  static int advance(MatchState& state);
  // The same for a caller that keeps the cells per seat (`counts`, one per seat).
  static int advance(MatchState& state, std::span<const int> counts);
  static std::vector<AttackOption> list_attacks(const MatchState& state, int player_id);
  static bool known(const MatchState& state, int cell_id, int viewer_id);
  static int spend_budget(const MatchState& state, int player_id = -1);
  // The same for a caller that knows how many cells the seat holds.
  static int spend_budget(const MatchState& state, int seat, int owned);

  // Stall detection.
  static std::optional<TradePair> repeated_trade(const std::vector<Flip>& flips,
                                                 const std::vector<std::vector<int>>& adj);
  static bool attacks_elsewhere(const MatchState& state, int a, int b);
};
