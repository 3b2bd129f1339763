// Every word of every vocabulary names its value and back, and nothing else names one: a word is
// taken exactly as the game writes it.
#include "rules/vocabulary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Word -> value -> word for every entry; the table lists every value of its type once, in the
// type's order; every entry has a word for the player.
template <class Value, std::size_t N>
void round_trip(const std::array<Word<Value>, N>& table, std::size_t values) {
  ASSERT_EQ(N, values);
  std::set<std::string_view> keys;
  std::set<std::string_view> words;
  for (std::size_t i = 0; i < N; ++i) {
    const Word<Value>& w = table[i];
    SCOPED_TRACE(std::string(w.key));
    EXPECT_EQ(static_cast<std::size_t>(w.value), i);
    EXPECT_EQ(Vocabulary::parse<Value>(w.key), w.value);
    EXPECT_EQ(Vocabulary::key(*Vocabulary::parse<Value>(w.key)), w.key);
    EXPECT_EQ(Vocabulary::word(w.value), w.word);
    EXPECT_TRUE(Vocabulary::known(w.value));
    EXPECT_FALSE(w.word.empty());
    EXPECT_TRUE(keys.insert(w.key).second) << "key twice";
    EXPECT_TRUE(words.insert(w.word).second) << "word twice";
  }
  // A value past the list (a number cast to the type) has no word.
  const auto beyond = static_cast<Value>(N);
  EXPECT_TRUE(Vocabulary::key(beyond).empty());
  EXPECT_TRUE(Vocabulary::word(beyond).empty());
  EXPECT_FALSE(Vocabulary::known(beyond));
}

TEST(Vocabulary, EveryTableRoundTrips) {
  round_trip(Vocabulary::LEVELS, 3);
  round_trip(Vocabulary::CHARACTERS, 3);
  round_trip(Vocabulary::SIZES, 5);
  round_trip(Vocabulary::STRIKES, 3);
  round_trip(Vocabulary::ENDINGS, 3);
  round_trip(Vocabulary::OUTCOMES, 2);
}

TEST(Vocabulary, TheFilesWordsAreTheOnesTheyAlwaysWere) {
  // The settings, the saves, the proofs, the portal and the simulator have always written these.
  EXPECT_EQ(Vocabulary::key(Level::easy), "easy");
  EXPECT_EQ(Vocabulary::key(Level::medium), "medium");
  EXPECT_EQ(Vocabulary::key(Level::hard), "hard");
  EXPECT_EQ(Vocabulary::key(Character::rash), "rash");
  EXPECT_EQ(Vocabulary::key(Character::firm), "firm");
  EXPECT_EQ(Vocabulary::key(Character::master), "master");
  const char* sizes[] = {"S", "M", "L", "XL", "XXL"};
  for (std::size_t i = 0; i < std::size(sizes); ++i)
    EXPECT_EQ(Vocabulary::key(static_cast<Size>(i)), sizes[i]);
  EXPECT_EQ(Vocabulary::key(StrikeMode::overrun), "overrun");
  EXPECT_EQ(Vocabulary::key(StrikeMode::chip), "chip");
  EXPECT_EQ(Vocabulary::key(StrikeMode::tie), "tie");
  EXPECT_EQ(Vocabulary::key(MatchResult::How::elimination), "elimination");
  EXPECT_EQ(Vocabulary::key(MatchResult::How::stall), "stall");
  EXPECT_EQ(Vocabulary::key(MatchResult::How::rounds), "rounds");
  EXPECT_EQ(Vocabulary::key(PlayerResult::win), "win");
  EXPECT_EQ(Vocabulary::key(PlayerResult::loss), "loss");
  // The map's row is the one its size names.
  for (const Word<Size>& w : Vocabulary::SIZES) EXPECT_EQ(Sim::size_of(w.value)->key, w.key);
}

TEST(Vocabulary, UnknownWordsAreRefused) {
  // Empty, another case, blanks around, the player's own word, a word of another table.
  const std::vector<std::string> strangers = {"",
                                              "EASY",
                                              "Easy",
                                              " easy",
                                              "easy ",
                                              "Лёгкая",
                                              "s",
                                              "xl",
                                              "Rash",
                                              "FIRM",
                                              "Мастер",
                                              "brutal",
                                              "Win",
                                              "WIN",
                                              "draw",
                                              "chip ",
                                              "Tie",
                                              "rounds\n",
                                              std::string("M\0", 2)};
  for (const std::string& w : strangers) {
    SCOPED_TRACE(w);
    EXPECT_FALSE(Vocabulary::parse<Level>(w));
    EXPECT_FALSE(Vocabulary::parse<Character>(w));
    EXPECT_FALSE(Vocabulary::parse<Size>(w));
    EXPECT_FALSE(Vocabulary::parse<StrikeMode>(w));
    EXPECT_FALSE(Vocabulary::parse<MatchResult::How>(w));
    EXPECT_FALSE(Vocabulary::parse<PlayerResult>(w));
  }
  // A word of one table names nothing in another.
  EXPECT_FALSE(Vocabulary::parse<Level>("firm"));
  EXPECT_FALSE(Vocabulary::parse<Character>("hard"));
  EXPECT_FALSE(Vocabulary::parse<Size>("stall"));
}

TEST(Vocabulary, SettingsWordsFallBackAsTheyAlwaysHave) {
  struct Case {
    const char* word;
    Level level;
    Size size;
    Character character;
  };
  const Case cases[] = {
      {"hard", Level::hard, Size::M, Character::firm},
      {"medium", Level::medium, Size::M, Character::firm},
      {"XXL", Level::easy, Size::XXL, Character::firm},
      {"S", Level::easy, Size::S, Character::firm},
      {"master", Level::easy, Size::M, Character::master},
      {"rash", Level::easy, Size::M, Character::rash},
      {"", Level::easy, Size::M, Character::firm},
      {"HARD", Level::easy, Size::M, Character::firm},
      {"xxl", Level::easy, Size::M, Character::firm},
      {"nightmare", Level::easy, Size::M, Character::firm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(Vocabulary::level_or_easy(c.word), c.level);
    EXPECT_EQ(Vocabulary::level_key(c.word), Vocabulary::key(c.level));
    EXPECT_EQ(Vocabulary::size_or_middle(c.word), c.size);
    EXPECT_EQ(Vocabulary::character_or_firm(c.word), c.character);
  }
}

TEST(Symmetry, OnlyADuelMayBeMirrored) {
  const struct {
    int opponents;
    bool allowed;
  } cases[] = {{-1, false}, {0, false}, {1, true}, {2, false}, {3, false}, {4, false}};
  for (const auto& c : cases) EXPECT_EQ(symmetry_allowed(c.opponents), c.allowed) << c.opponents;
  // A setup asking for it elsewhere gets a map without it.
  for (int players = 2; players <= 5; ++players) {
    const MatchState s = Sim::create({.player_count = players, .symmetry = true, .seed = 3});
    EXPECT_EQ(s.symmetry, players == 2) << players;
  }
}

}  // namespace
