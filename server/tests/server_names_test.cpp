#include <gtest/gtest.h>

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

TEST(NameKey, CaseAndLookAlikesCollide) {
  struct Pair {
    const char* a;
    const char* b;
    bool same;
  };
  const Pair pairs[] = {
      {"Ivan", "IVAN", true},    {"Иван", "иВАН", true},
      {"Chris", "Сhris", true},  // Cyrillic С
      {"Poker", "Рокеr", true},  // Cyrillic Р, о, к, е
      {"Alex", "Аlех", true},    // Cyrillic А and х
      {"Ёлка", "елка", true},    {"Ivan", "Ivan2", false},
      {"Pavel", "Павел", false},  // same name, different letters
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(portal::name_key(QString::fromUtf8(p.a)) == portal::name_key(QString::fromUtf8(p.b)),
              p.same)
        << p.a << " / " << p.b;
  }
}

}  // namespace
