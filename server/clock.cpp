/*
 * Gives the time in Unix seconds, from the system clock or from a file's first line.
 */
#include "clock.h"

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace portal {

double SystemClock::now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

double FileClock::now() {
  std::ifstream in(path_);
  std::string text;
  if (in && std::getline(in, text)) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Zero, negative numbers and text without a leading number use the system clock.
    if (end != text.c_str() && value > 0.0) return value;
  }
  return fallback_.now();
}

}  // namespace portal
