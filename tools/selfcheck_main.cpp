// tarvel-selfcheck: the rule cases without a window; one verdict line, exit 0 or 1.
#include <cstdio>

#include "rule_cases.h"

int main() {
  int passed = 0;
  int failed = 0;
  for (const RuleCase& c : rule_cases()) {
    const std::string fault = c.run();
    if (fault.empty()) {
      ++passed;
    } else {
      ++failed;
      std::fprintf(stderr, "failed: %s: %s\n", c.name, fault.c_str());
    }
  }
  std::printf("self-check: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
