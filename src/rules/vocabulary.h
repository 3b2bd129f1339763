#pragma once
// The game's vocabularies, each once: every value of the engine's own types with the key word
// the settings file, the saves, the proofs, the portal and the simulator write for it, in their
// fixed order, and the word the player reads. Pure data; a word becomes a value here, where it
// comes in, and a value a word here, where it goes out.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "rules/match.h"
#include "rules/sim.h"

template <class Value>
struct Word {
  Value value;
  std::string_view key;
  std::string_view word;
};

namespace Vocabulary {

inline constexpr std::array<Word<Level>, 3> LEVELS = {{
    {Level::easy, "easy", "Лёгкая"},
    {Level::medium, "medium", "Средняя"},
    {Level::hard, "hard", "Сложная"},
}};

inline constexpr std::array<Word<Character>, 3> CHARACTERS = {{
    {Character::rash, "rash", "Горячий"},
    {Character::firm, "firm", "Твёрдый"},
    {Character::master, "master", "Мастер"},
}};

// The map sizes, as Sim::SIZES names them.
inline constexpr std::array<Word<Size>, Sim::SIZES.size()> SIZES = [] {
  std::array<Word<Size>, Sim::SIZES.size()> out{};
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = {static_cast<Size>(i), Sim::SIZES[i].key, Sim::SIZES[i].name};
  return out;
}();

// The words of the strike's banner.
inline constexpr std::array<Word<StrikeMode>, 3> STRIKES = {{
    {StrikeMode::overrun, "overrun", "Захват"},
    {StrikeMode::chip, "chip", "Ослаблена"},
    {StrikeMode::tie, "tie", "Равные"},
}};

// How a match ended, as the simulator writes it.
inline constexpr std::array<Word<MatchResult::How>, 3> ENDINGS = {{
    {MatchResult::How::elimination, "elimination", "Поле за одним цветом"},
    {MatchResult::How::stall, "stall", "Конец по очкам"},
    {MatchResult::How::rounds, "rounds", "Предел раундов"},
}};

// A finished match from the player's side, as the history and the portal keep it.
inline constexpr std::array<Word<PlayerResult>, 2> OUTCOMES = {{
    {PlayerResult::win, "win", "Победа"},
    {PlayerResult::loss, "loss", "Поражение"},
}};

constexpr const auto& table_of(Level) {
  return LEVELS;
}
constexpr const auto& table_of(Character) {
  return CHARACTERS;
}
constexpr const auto& table_of(Size) {
  return SIZES;
}
constexpr const auto& table_of(StrikeMode) {
  return STRIKES;
}
constexpr const auto& table_of(MatchResult::How) {
  return ENDINGS;
}
constexpr const auto& table_of(PlayerResult) {
  return OUTCOMES;
}

// The key word of a value; empty for a value outside its table (a number cast to the type).
template <class Value>
constexpr std::string_view key(Value value) {
  for (const auto& w : table_of(value))
    if (w.value == value) return w.key;
  return {};
}

// The player's word for a value; empty for a value outside its table.
template <class Value>
constexpr std::string_view word(Value value) {
  for (const auto& w : table_of(value))
    if (w.value == value) return w.word;
  return {};
}

// The value a key word names, exactly as written (no other case, no blanks); none for a word the
// table lacks.
template <class Value>
constexpr std::optional<Value> parse(std::string_view key) {
  for (const auto& w : table_of(Value{}))
    if (w.key == key) return w.value;
  return std::nullopt;
}

// Whether a value is one its table lists.
template <class Value>
constexpr bool known(Value value) {
  return !key(value).empty();
}

// The word of `key` in `table`, or an empty view when the table lacks the key.
template <class Table>
constexpr std::string_view word_of(const Table& table, std::string_view key) {
  for (const auto& w : table)
    if (w.key == key) return w.word;
  return {};
}

// Whether `table` lists `key`.
template <class Table>
constexpr bool lists(const Table& table, std::string_view key) {
  for (const auto& w : table)
    if (w.key == key) return true;
  return false;
}

// The settings' words as a new match takes them, each with the fallback the game has always
// had: a level other than "medium" and "hard" counts as "easy", a size the game does not know
// makes the middle map, a character it does not know plays as "firm" does.
constexpr Level level_or_easy(std::string_view word) {
  return parse<Level>(word).value_or(Level::easy);
}
constexpr Size size_or_middle(std::string_view word) {
  return parse<Size>(word).value_or(Size::M);
}
constexpr Character character_or_firm(std::string_view word) {
  return parse<Character>(word).value_or(Character::firm);
}

// A level setting as the counters take it: the key of level_or_easy. The answer is the table's
// own text, so it outlives the argument.
constexpr std::string_view level_key(std::string_view level) {
  return key(level_or_easy(level));
}

}  // namespace Vocabulary
