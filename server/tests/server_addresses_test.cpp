// Which proxies are believed, and what the client's address is behind them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "addresses.h"
#include "options.h"

namespace {

using portal::AddressRange;

// One row of the range table. A row with `valid` false leaves both address lists empty, since
// there is no range to ask; a valid row names addresses on either side of the range's edge.
struct RangeCase {
  const char* text;
  bool valid;
  std::vector<const char*> inside;
  std::vector<const char*> outside;
};

TEST(AddressRanges, ParseAndContain) {
  const RangeCase cases[] = {
      {"127.0.0.1", true, {"127.0.0.1", "::ffff:127.0.0.1"}, {"127.0.0.2", "::1"}},
      {"10.0.0.0/8", true, {"10.0.0.0", "10.255.255.255", "::ffff:10.1.2.3"}, {"11.0.0.0"}},
      {"192.168.4.0/22", true, {"192.168.4.1", "192.168.7.255"}, {"192.168.8.0", "192.168.3.255"}},
      {"0.0.0.0/0", true, {"1.2.3.4", "255.255.255.255"}, {"2001:db8::1"}},
      {"::1", true, {"::1"}, {"::2", "127.0.0.1"}},
      {"2001:db8::/32", true, {"2001:db8::1", "2001:db8:ffff::"}, {"2001:db9::1"}},
      {"fc00::/7", true, {"fd12::1", "fc00::"}, {"fe00::"}},
      {"fd00::/7", false, {}, {}},  // a host bit set
      {"::ffff:10.0.0.0/104", true, {"10.9.8.7"}, {"11.0.0.0"}},
      {"::/0", true, {"2001:db8::1", "10.0.0.1"}, {}},
      {"10.1.2.3/8", false, {}, {}},   // host bits past the prefix
      {"10.0.0.0/33", false, {}, {}},  // past the family's width
      {"2001:db8::/129", false, {}, {}},
      {"10.0.0.0/", false, {}, {}},
      {"10.0.0.0/-1", false, {}, {}},
      {"10.0.0.0/+8", false, {}, {}},
      {"10.0.0.0/08a", false, {}, {}},
      {"10.0.0", false, {}, {}},
      {"010.0.0.1", false, {}, {}},
      {"256.0.0.1", false, {}, {}},
      {"localhost", false, {}, {}},
      {"", false, {}, {}},
      {" 10.0.0.1", false, {}, {}},
      {"fe80::1%eth0", false, {}, {}},
      {"[::1]", false, {}, {}},
      {"10.0.0.1:80", false, {}, {}},
  };
  for (const RangeCase& c : cases) {
    const auto range = portal::parse_range(c.text);
    EXPECT_EQ(range.has_value(), c.valid) << c.text;
    // Refused rows end here, and so does a row that should have parsed but didn't: its failure is
    // already noted above, and an empty optional must not be dereferenced below.
    if (!range) continue;
    for (const char* address : c.inside) {
      const auto parsed = portal::parse_address(address);
      // An address that fails to parse is a mistake in the table or a broken parser, so the whole
      // test stops before the dereference on the next line.
      ASSERT_TRUE(parsed) << address;
      EXPECT_TRUE(range->contains(*parsed)) << c.text << " ∋ " << address;
    }
    for (const char* address : c.outside) {
      const auto parsed = portal::parse_address(address);
      ASSERT_TRUE(parsed) << address;
      EXPECT_FALSE(range->contains(*parsed)) << c.text << " ∌ " << address;
    }
  }
}

// Addresses are compared and shown in one form, so a mapped IPv4 address, leading zeros and
// capital hex digits must all come out as the short lower-case spelling.
TEST(AddressRanges, OneSpellingPerAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
      {"2001:DB8::A", "2001:db8::a"},
      {"192.0.2.7", "192.0.2.7"},
  };
  for (const auto& [text, shown] : cases) {
    const auto address = portal::parse_address(text);
    ASSERT_TRUE(address) << text;
    EXPECT_EQ(portal::address_text(*address), shown) << text;
  }
}

// Builds a trusted list for the tests. Every text must be a range that parse_range accepts,
// because the result is dereferenced without a check.
std::vector<AddressRange> ranges(std::initializer_list<const char*> texts) {
  std::vector<AddressRange> out;
  for (const char* text : texts) out.push_back(*portal::parse_range(text));
  return out;
}

// The proxies append what they saw; the walk from the right stops at the first address that no
// trusted proxy owns, whatever the client wrote to the left of it.
TEST(ForwardedFor, WalksRightToLeftPastTrustedProxies) {
  struct Case {
    const char* what;
    // One string per header field, in the order received; each may itself hold several entries
    // separated by commas.
    std::vector<std::string> fields;
    const char* client;
  };
  const auto trusted = ranges({"127.0.0.1", "10.0.0.0/8", "2001:db8:1::/48"});
  const Case cases[] = {
      {"no field", {}, "127.0.0.1"},
      {"one proxy", {"203.0.113.7"}, "203.0.113.7"},
      {"forged entries to the left", {"6.6.6.6, 1.1.1.1, 203.0.113.7"}, "203.0.113.7"},
      {"two proxies of ours", {"203.0.113.7, 10.1.1.1, 10.2.2.2"}, "203.0.113.7"},
      {"forged, then our proxies", {"6.6.6.6,203.0.113.7,10.1.1.1"}, "203.0.113.7"},
      {"fields in order", {"6.6.6.6, 203.0.113.7", "10.1.1.1"}, "203.0.113.7"},
      {"IPv6 client", {"2001:db8:2::9, 2001:db8:1::5"}, "2001:db8:2::9"},
      {"mapped client", {"::ffff:198.51.100.4"}, "198.51.100.4"},
      {"only our own", {"10.3.3.3, 10.4.4.4"}, "10.3.3.3"},
      {"garbage where the client is", {"junk, 10.1.1.1"}, "10.1.1.1"},
      {"garbage at the end", {"203.0.113.7, unknown"}, "127.0.0.1"},
      {"a port", {"203.0.113.7:4711"}, "127.0.0.1"},
      {"an empty entry", {"203.0.113.7, "}, "127.0.0.1"},
      {"blanks and tabs", {" \t203.0.113.7\t "}, "203.0.113.7"},
      {"a Forwarded-style value", {"for=203.0.113.7"}, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(portal::forwarded_client("127.0.0.1", c.fields, trusted), c.client) << c.what;
  }
}

struct OptionCase {
  // The words after the program name, which the test adds itself.
  std::vector<std::string> args;
  const char* env;  // TARVEL_PORTAL_TRUST_PROXY, or null
  bool valid;
  std::vector<const char*> trusted;
  std::vector<const char*> untrusted;
};

TEST(TrustProxyOption, BareFlagOneAndLists) {
  const OptionCase cases[] = {
      {{}, nullptr, true, {}, {"127.0.0.1", "::1"}},
      {{"--trust-proxy"}, nullptr, true, {"127.0.0.1", "127.8.8.8", "::1"}, {"10.0.0.1"}},
      {{"--trust-proxy=1"}, nullptr, true, {"127.0.0.1", "::1"}, {"10.0.0.1"}},
      {{"--trust-proxy=0"}, nullptr, true, {}, {"127.0.0.1"}},
      {{}, "1", true, {"127.0.0.1", "::1"}, {"192.0.2.1"}},
      {{}, "10.0.0.0/8,::1", true, {"10.20.30.40", "::1"}, {"127.0.0.1"}},
      {{"--trust-proxy=192.0.2.10,2001:db8::/32"},
       nullptr,
       true,
       {"192.0.2.10", "2001:db8::77"},
       {"192.0.2.11", "127.0.0.1"}},
      {{"--trust-proxy=192.0.2.10"}, "10.0.0.0/8", true, {"192.0.2.10"}, {"10.0.0.1"}},
      {{"--trust-proxy=10.0.0.0/33"}, nullptr, false, {}, {}},
      {{"--trust-proxy=10.0.0.1,"}, nullptr, false, {}, {}},
      {{"--trust-proxy=proxy.example.org"}, nullptr, false, {}, {}},
      {{"--trust-proxy=yes please"}, nullptr, false, {}, {}},
      {{}, "10.1.2.3/8", false, {}, {}},
      {{"--trust-proxy", "10.0.0.0/8"}, nullptr, false, {}, {}},
  };
  for (const OptionCase& c : cases) {
    std::vector<std::string> words{"tarvel-portal"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, so they are taken only once it is complete; a
    // later insertion could move the strings and leave them dangling.
    for (std::string& word : words) argv.push_back(word.data());
    // Set or cleared for each row, so that neither the previous row nor the shell running the
    // tests decides the outcome.
    if (c.env) {
      setenv("TARVEL_PORTAL_TRUST_PROXY", c.env, 1);
    } else {
      unsetenv("TARVEL_PORTAL_TRUST_PROXY");
    }
    std::string error;
    const auto options = portal::parse_options(static_cast<int>(argv.size()), argv.data(), error);
    const std::string shown = (c.args.empty() ? std::string("(none)") : c.args.front()) +
                              " / env " + (c.env ? c.env : "(unset)");
    EXPECT_EQ(options.has_value(), c.valid) << shown << ": " << error;
    if (!options) {
      EXPECT_NE(error.find("--trust-proxy"), std::string::npos) << error;
      continue;
    }
    for (const char* address : c.trusted) {
      EXPECT_TRUE(portal::in_ranges(options->trusted_proxies, *portal::parse_address(address)))
          << shown << " trusts " << address;
    }
    for (const char* address : c.untrusted) {
      EXPECT_FALSE(portal::in_ranges(options->trusted_proxies, *portal::parse_address(address)))
          << shown << " does not trust " << address;
    }
  }
  // The environment belongs to the whole process, so the variable is cleared for the tests that
  // run after this one, whichever row comes last.
  unsetenv("TARVEL_PORTAL_TRUST_PROXY");
}

TEST(ConnectionsPerAddressOption, RangeAndDefault) {
  // The number is the expected limit, or -1 where parsing must fail. Here the value may follow as
  // a word of its own or after "=", and a flag without a value is refused.
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{}, 256},
      {{"--connections-per-address", "1"}, 1},
      {{"--connections-per-address=4096"}, 4096},
      {{"--connections-per-address", "0"}, -1},
      {{"--connections-per-address", "-5"}, -1},
      {{"--connections-per-address", "many"}, -1},
      {{"--connections-per-address"}, -1},
  };
  // Without this, a value from the shell could replace the default of 256 that the first row
  // expects.
  unsetenv("TARVEL_PORTAL_CONNECTIONS_PER_ADDRESS");
  for (const auto& [args, wanted] : cases) {
    std::vector<std::string> words{"tarvel-portal"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    std::string error;
    const auto options = portal::parse_options(static_cast<int>(argv.size()), argv.data(), error);
    const std::string shown = args.empty() ? "(none)" : args.back();
    if (wanted < 0) {
      EXPECT_FALSE(options) << shown;
      EXPECT_NE(error.find("--connections-per-address"), std::string::npos) << error;
    } else {
      // Stops the test here, since the next line reads through the optional.
      ASSERT_TRUE(options) << shown << ": " << error;
      EXPECT_EQ(options->connections_per_address, wanted) << shown;
    }
  }
}

}  // namespace
