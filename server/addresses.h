#pragma once

// Client addresses as the portal compares them: IPv4 and IPv6 in one 16-byte form (an IPv4
// address as its IPv4-mapped IPv6 form), and ranges of them in CIDR notation, for the proxies
// whose X-Forwarded-For is believed and whose connections the per-address cap leaves alone.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sockaddr;

namespace portal {

using Address = std::array<std::uint8_t, 16>;

// "192.0.2.7", "2001:db8::1", "::ffff:192.0.2.7"; nothing around it, no port, no zone.
std::optional<Address> parse_address(const std::string& text);
std::optional<Address> address_of(const sockaddr* address);
// An IPv4 address (mapped or not) in dotted form, any other in RFC 5952's short form.
std::string address_text(const Address& address);

struct AddressRange {
  Address base{};
  int prefix = 128;  // bits of `base` that count, in the 128-bit form
  bool contains(const Address& address) const;
};

// "10.0.0.0/8", "::1/128", a bare address (one address). Empty on anything else, including a
// prefix past the family's width or host bits set beyond the prefix.
std::optional<AddressRange> parse_range(const std::string& text);

// The addresses of the machine itself: 127.0.0.0/8 and ::1.
std::vector<AddressRange> loopback_ranges();

bool in_ranges(const std::vector<AddressRange>& ranges, const Address& address);

// The client behind a chain of trusted proxies: the X-Forwarded-For entries (every field's
// value, in the order received) read from the right past those the trusted proxies wrote about
// each other, up to the first untrusted address. `peer` is the connection's own address, which
// the caller has found trusted. An entry that is no address ends the walk at the trusted hop to
// its right, which is then taken as the client; so do no entries at all.
std::string forwarded_client(const std::string& peer, const std::vector<std::string>& fields,
                             const std::vector<AddressRange>& trusted);

}  // namespace portal
