#include "addresses.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace portal {

namespace {

constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

bool is_mapped(const Address& address) {
  return std::memcmp(address.data(), kMappedPrefix, sizeof kMappedPrefix) == 0;
}

Address mapped(const std::uint8_t* v4) {
  Address address{};
  std::memcpy(address.data(), kMappedPrefix, sizeof kMappedPrefix);
  std::memcpy(address.data() + 12, v4, 4);
  return address;
}

// Blank text becomes an empty string, which parse_address() refuses, so an empty entry between two
// commas ends the walk in forwarded_client().
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<Address> parse_address(const std::string& text) {
  // INET6_ADDRSTRLEN counts the closing zero, hence >= rather than >.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  std::uint8_t bytes[16] = {};
  if (text.find(':') == std::string::npos) {
    // inet_pton takes only four plain decimal parts here, never "010.1" or "1.2.3".
    if (inet_pton(AF_INET, text.c_str(), bytes) != 1) return std::nullopt;
    return mapped(bytes);
  }
  if (inet_pton(AF_INET6, text.c_str(), bytes) != 1) return std::nullopt;
  Address address{};
  std::memcpy(address.data(), bytes, 16);
  return address;
}

// Port and IPv6 scope are dropped. The address bytes are already in network order, so they are
// copied as they lie.
std::optional<Address> address_of(const sockaddr* address) {
  if (!address) return std::nullopt;
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return mapped(reinterpret_cast<const std::uint8_t*>(&v4->sin_addr));
  }
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    Address out{};
    std::memcpy(out.data(), &v6->sin6_addr, 16);
    return out;
  }
  return std::nullopt;
}

std::string address_text(const Address& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (is_mapped(address)) {
    inet_ntop(AF_INET, address.data() + 12, text, sizeof text);
  } else {
    inet_ntop(AF_INET6, address.data(), text, sizeof text);
  }
  return text;
}

// Compares whole bytes, then the leftover high bits. Prefix 108 gives 13 bytes and 4 bits, mask
// 0xf0. Prefix 128 must return at rest == 0, since index 16 is past the array.
bool AddressRange::contains(const Address& address) const {
  const int whole = prefix / 8;
  if (std::memcmp(address.data(), base.data(), static_cast<size_t>(whole)) != 0) return false;
  const int rest = prefix % 8;
  if (rest == 0) return true;
  const auto mask = static_cast<std::uint8_t>(0xff << (8 - rest));
  return (address[whole] & mask) == (base[whole] & mask);
}

std::optional<AddressRange> parse_range(const std::string& text) {
  const auto slash = text.find('/');
  const auto address = parse_address(text.substr(0, slash));
  if (!address) return std::nullopt;
  const bool v4 = text.substr(0, slash).find(':') == std::string::npos;
  const int width = v4 ? 32 : 128;
  int bits = width;
  if (slash != std::string::npos) {
    const std::string number = text.substr(slash + 1);
    const char* end = number.data() + number.size();
    const auto [ptr, ec] = std::from_chars(number.data(), end, bits);
    // from_chars accepts a minus sign, so negatives are tested apart; ptr != end refuses "8x".
    if (number.empty() || number.size() > 3 || ec != std::errc() || ptr != end || bits < 0 ||
        bits > width) {
      return std::nullopt;
    }
  }
  // An IPv4 prefix is shifted past the 96 mapped bits: "/8" is stored as 104.
  AddressRange range{*address, (v4 ? 96 : 0) + bits};
  // "10.1.2.3/8" is most likely a slip for one address or for "10.0.0.0/8": refused, so that
  // no operator trusts a whole network by a typing error.
  AddressRange zeroed{};
  // Copies only the bits inside the prefix; a difference from the base then means host bits were
  // set.
  zeroed.prefix = range.prefix;
  for (int bit = 0; bit < range.prefix; ++bit) {
    if (range.base[bit / 8] & (0x80 >> (bit % 8))) zeroed.base[bit / 8] |= (0x80 >> (bit % 8));
  }
  if (zeroed.base != range.base) return std::nullopt;
  return range;
}

std::vector<AddressRange> loopback_ranges() {
  return {*parse_range("127.0.0.0/8"), *parse_range("::1")};
}

bool in_ranges(const std::vector<AddressRange>& ranges, const Address& address) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [&](const AddressRange& range) { return range.contains(address); });
}

std::string forwarded_client(const std::string& peer, const std::vector<std::string>& fields,
                             const std::vector<AddressRange>& trusted) {
  std::vector<std::string> entries;
  for (const std::string& field : fields) {
    size_t start = 0;
    for (;;) {
      const auto comma = field.find(',', start);
      // For the last entry the count is huge, and substr() stops at the end of the field.
      entries.push_back(trimmed(field.substr(start, comma - start)));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  std::string client = peer;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const auto address = parse_address(*it);
    if (!address) return client;
    client = address_text(*address);
    if (!in_ranges(trusted, *address)) return client;
  }
  // Every entry was trusted, so the leftmost one is the answer, or the peer if there were none.
  return client;
}

}  // namespace portal
