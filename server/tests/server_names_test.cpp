#include <gtest/gtest.h>

#include <utility>

#include "names.h"

namespace {

using portal::NameVerdict;

struct NameCase {
  const char* name;
  NameVerdict verdict;
};

class NameRules : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameRules, Verdict) {
  const NameCase& c = GetParam();
  EXPECT_EQ(portal::check_name(QString::fromUtf8(c.name)), c.verdict) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NameRules,
    ::testing::Values(
        NameCase{"Ivan", NameVerdict::ok}, NameCase{"Иван", NameVerdict::ok},
        NameCase{"Ёж", NameVerdict::ok}, NameCase{"a1", NameVerdict::ok},
        NameCase{"Петя_2-ой", NameVerdict::ok},
        NameCase{"abcdefghijklmnopqrst", NameVerdict::ok},          // 20
        NameCase{"абвгдеёжзийклмнопрст", NameVerdict::ok},          // 20 Cyrillic
        NameCase{"abcdefghijklmnopqrstu", NameVerdict::malformed},  // 21
        NameCase{"a", NameVerdict::malformed}, NameCase{"", NameVerdict::malformed},
        NameCase{"1abc", NameVerdict::malformed}, NameCase{"_abc", NameVerdict::malformed},
        NameCase{"abc_", NameVerdict::malformed}, NameCase{"abc-", NameVerdict::malformed},
        NameCase{"ab cd", NameVerdict::malformed}, NameCase{"ab.cd", NameVerdict::malformed},
        NameCase{"abç", NameVerdict::malformed}, NameCase{"Ωmega", NameVerdict::malformed},
        NameCase{"ab😀", NameVerdict::malformed}, NameCase{"ab\u200bcd", NameVerdict::malformed},
        NameCase{"x'; DROP TABLE players;--", NameVerdict::malformed},
        NameCase{"admin", NameVerdict::reserved}, NameCase{"ADMIN", NameVerdict::reserved},
        NameCase{"аdmin", NameVerdict::reserved},  // Cyrillic а
        NameCase{"Moderator", NameVerdict::reserved}, NameCase{"system", NameVerdict::reserved},
        NameCase{"Portal", NameVerdict::reserved}, NameCase{"Tarvel", NameVerdict::reserved},
        NameCase{"ТАРВЕЛЬ", NameVerdict::reserved}, NameCase{"admin2", NameVerdict::ok}));

// Names a reader takes for one another are one name; the table of lookalikes is ICU's.
TEST(NameKeys, CaseAndLookAlikesCollide) {
  struct Pair {
    const char* a;
    const char* b;
    bool same;
  };
  // clang-format off
  const Pair pairs[] = {
      {"Ivan", "ivan", true},
      {"Ivan", "IVAN", true},
      {"Ivan", "lvan", true},     // a small L for the capital I
      {"IVAN", "lvan", true},
      {"ivan", "lvan", false},    // a small i has its dot
      {"Bob0", "BobO", true},     // zero for a capital O
      {"Bob0", "bobo", true},
      {"Tarve1", "Tarvel", true}, // one for a small L
      {"admin", "adm1n", false},  // ICU does not take 1 for i
      {"Иван", "иВАН", true},
      {"Chris", "Сhris", true},   // Cyrillic С
      {"Papa", "Рара", true},     // Cyrillic Р and а
      {"Alex", "Аlех", true},     // Cyrillic А and х
      {"Poker", "Рокеr", false},  // a Cyrillic к stands at x-height: no k
      {"Ivan", "Ivan2", false},
      {"Pavel", "Павел", false},  // the same name in other letters
      {"rn-x", "m-x", true},      // two letters that make a third
  };
  // clang-format on
  for (const Pair& p : pairs) {
    EXPECT_EQ(portal::same_name(QString::fromUtf8(p.a), QString::fromUtf8(p.b)), p.same)
        << p.a << " / " << p.b;
    EXPECT_EQ(portal::same_name(QString::fromUtf8(p.b), QString::fromUtf8(p.a)), p.same)
        << p.b << " / " << p.a;
  }
}

TEST(NameKeys, LookalikesOfReservedNamesAreReserved) {
  const std::pair<const char*, NameVerdict> cases[] = {
      {"Tarvel", NameVerdict::reserved},  {"Tarve1", NameVerdict::reserved},
      {"TARVEL", NameVerdict::reserved},  {"TarveI", NameVerdict::reserved},
      {"Tаrvel", NameVerdict::reserved},  // Cyrillic а
      {"adm1n", NameVerdict::ok},         {"Admin", NameVerdict::reserved},
      {"P0rtal", NameVerdict::reserved},  {"Systern", NameVerdict::reserved},
      {"тарвель", NameVerdict::reserved}, {"Tarvels", NameVerdict::ok},
  };
  for (const auto& [name, verdict] : cases) {
    EXPECT_EQ(portal::check_name(QString::fromUtf8(name)), verdict) << name;
  }
}

}  // namespace
