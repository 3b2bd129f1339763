#pragma once

#include <string>
#include <vector>

// A fixed list of rule cases over small scenarios, shared by the self-check entry and the rule
// tests. Each case returns an empty text when it holds, else what went wrong.
struct RuleCase {
  const char* name;
  std::string (*run)();
};

const std::vector<RuleCase>& rule_cases();
