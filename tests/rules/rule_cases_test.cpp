#include "rule_cases.h"

#include <gtest/gtest.h>

namespace {

// The self-check's own cases must hold in the test build as well (sanitizers included).
TEST(RuleCases, EveryCaseHolds) {
  ASSERT_FALSE(rule_cases().empty());
  for (const RuleCase& c : rule_cases()) EXPECT_EQ(c.run(), "") << c.name;
}

}  // namespace
