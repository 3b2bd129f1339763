#include "rules/map_code.h"

namespace {

// The characters Qt's text fields treat as blanks (QChar::isSpace): the ASCII controls from tab
// to carriage return, the space, NEL, the no-break space and Unicode's separators.
bool blank(char16_t c) {
  if (c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xa0) return true;
  if (c == 0x1680 || (c >= 0x2000 && c <= 0x200a)) return true;
  return c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

}  // namespace

MapCode read_map_code(std::u16string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return {};
  std::uint64_t value = 0;
  bool too_large = false;
  for (const char16_t u : text) {
    int digit = -1;
    if (u >= u'0' && u <= u'9') digit = u - u'0';
    if (u >= u'a' && u <= u'z') digit = u - u'a' + 10;
    if (u >= u'A' && u <= u'Z') digit = u - u'A' + 10;
    if (digit < 0) return {MapCode::Fault::not_base36, -1};
    // Kept reading after it is too large: a stray character further on is the plainer fault.
    if (!too_large) value = value * 36 + std::uint64_t(digit);
    too_large = too_large || value > 0xffffffffu;
  }
  if (too_large) return {MapCode::Fault::too_large, -1};
  return {MapCode::Fault::none, std::int64_t(value)};
}
