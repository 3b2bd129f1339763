// The map code a player types, read back to its seed: every way a code can fail to name a map.
#include "rules/map_code.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MapCode, ReadsTheSeedAndNamesEveryFault) {
  using F = MapCode::Fault;
  const std::pair<std::u16string_view, MapCode> cases[] = {
      {u"0", {F::none, 0}},
      {u"z", {F::none, 35}},
      {u"Z", {F::none, 35}},
      {u"10", {F::none, 36}},
      {u"1z141z3", {F::none, 4294967295LL}},
      {u"1Z141Z3", {F::none, 4294967295LL}},
      {u"  k3j9q \t", {F::none, 33757262}},
      {u"\u00a0k3j9q\u3000", {F::none, 33757262}},  // the blanks a pasted message brings
      {u"\u2003\n10\u202f", {F::none, 36}},
      {u"0000001z141z3", {F::none, 4294967295LL}},
      {u"1z141z4", {F::too_large, -1}},
      {u"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", {F::too_large, -1}},
      {u"", {F::empty, -1}},
      {u"   ", {F::empty, -1}},
      {u"\u00a0\t\u2028", {F::empty, -1}},
      {u"k3 j9", {F::not_base36, -1}},
      {u"k3\u00a0j9", {F::not_base36, -1}},
      {u"-5", {F::not_base36, -1}},
      {u"+5", {F::not_base36, -1}},
      {u"12.5", {F::not_base36, -1}},
      {u"0x1f", {F::none, 42819}},  // a letter like any other, not a prefix
      {u"ф1", {F::not_base36, -1}},
      {u"１２", {F::not_base36, -1}},      // full-width digits are not ours
      {u"\u200b12", {F::not_base36, -1}},  // a zero-width space is no blank to a text field
      {u"zzzzzzzzzz!", {F::not_base36, -1}},
  };
  for (const auto& [text, expect] : cases) {
    const MapCode got = read_map_code(text);
    const std::string shown(text.begin(), text.end());
    EXPECT_EQ(int(got.fault), int(expect.fault)) << shown;
    EXPECT_EQ(got.seed, expect.seed) << shown;
  }
}

}  // namespace
