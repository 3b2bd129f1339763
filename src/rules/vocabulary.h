#pragma once
// The game's vocabularies, each once: the keys the settings and the engine use, in their fixed
// order, with the words the player reads. Pure data; the records and the screens read it.
#include <array>
#include <string_view>

#include "rules/sim.h"

struct Word {
  std::string_view key;
  std::string_view word;
};

namespace Vocabulary {

// The levels: the second colour's head start grows with them (Sim::LEVEL_SHARE).
inline constexpr std::array<Word, 3> LEVELS = {{
    {"easy", "Лёгкая"},
    {"medium", "Средняя"},
    {"hard", "Сложная"},
}};

// The computer characters.
inline constexpr std::array<Word, 3> CHARACTERS = {{
    {"rash", "Горячий"},
    {"firm", "Твёрдый"},
    {"master", "Мастер"},
}};

// The map sizes, as Sim::SIZES names them.
inline constexpr std::array<Word, Sim::SIZES.size()> SIZES = [] {
  std::array<Word, Sim::SIZES.size()> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = {Sim::SIZES[i].key, Sim::SIZES[i].name};
  return out;
}();

// The word of `key` in `table`, or an empty view when the table lacks the key.
template <std::size_t N>
constexpr std::string_view word_of(const std::array<Word, N>& table, std::string_view key) {
  for (const Word& w : table)
    if (w.key == key) return w.word;
  return {};
}

// Whether `table` lists `key`.
template <std::size_t N>
constexpr bool lists(const std::array<Word, N>& table, std::string_view key) {
  for (const Word& w : table)
    if (w.key == key) return true;
  return false;
}

// A level setting as the engine and the counters take it: "medium" and "hard" name
// themselves, everything else counts as "easy". The answer is the table's own text, so it
// outlives the argument.
constexpr std::string_view level_key(std::string_view level) {
  for (const Word& w : LEVELS)
    if (w.key == level) return w.key;
  return LEVELS[0].key;
}

}  // namespace Vocabulary
