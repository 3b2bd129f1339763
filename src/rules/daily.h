#pragma once
// The map of the day: every UTC day has one setup, rotating by weekday from small and easy at
// the start of the week to large and hard at its end, and one map seed made from the date, so
// every player of the day gets the same map. The chance of play comes from elsewhere (the
// portal's play seed), so knowing the map tells nobody how its strikes will fall.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules/sim.h"

// One row of the week: what a day of that weekday plays.
struct DailyRow {
  Size size;
  int colours;  // the human and the computers
  Level level;
  Character character;
  bool fog;
  bool symmetry;
  int first_turn;  // the seat that opens; above 0, the computers play before the human
};

// Monday first. README's table says the same; the game and the portal both read this one.
inline constexpr std::array<DailyRow, 7> DAILY_WEEK = {{
    {Size::S, 2, Level::easy, Character::rash, false, true, 0},
    {Size::S, 3, Level::easy, Character::firm, false, false, 0},
    {Size::M, 3, Level::medium, Character::firm, false, false, 0},
    {Size::M, 4, Level::medium, Character::firm, true, false, 1},
    {Size::L, 4, Level::hard, Character::firm, false, false, 0},
    {Size::L, 5, Level::hard, Character::master, true, false, 0},
    {Size::XL, 5, Level::hard, Character::master, true, false, 2},
}};

inline constexpr std::int64_t DAILY_SECONDS = 24 * 3600;

// The day a moment falls on: whole UTC days since 1970-01-01 (negative before it).
std::int64_t daily_day_of(double unix_seconds);
// 0 for Monday … 6 for Sunday.
int daily_weekday(std::int64_t day);
// "YYYY-MM-DD", and back; the reader takes only that form of a real date.
std::string daily_date(std::int64_t day);
std::optional<std::int64_t> daily_parse_date(std::string_view text);
// The day's map seed, in [0, 2^32).
std::int64_t daily_map_seed(std::int64_t day);
// The day's setup: its weekday's row with its map seed, one human seat, no play seed.
MatchSetup daily_setup(std::int64_t day);
