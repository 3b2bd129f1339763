#pragma once
// What a typed map code names. The code is the seed in base 36, as the journal and the result
// dialog write it; a player copies it from there or types it from a friend's message. Pure: the
// menu hands it the field's text as UTF-16.
#include <cstdint>
#include <string_view>

// The seed a map code names, or why it names none.
struct MapCode {
  enum class Fault {
    none,
    empty,       // nothing but blanks
    not_base36,  // a character that is neither a digit nor a Latin letter
    too_large,   // more than 32 bits: no map has that code
  };
  Fault fault = Fault::empty;
  std::int64_t seed = -1;  // 0 .. 2^32 - 1 when there is no fault

  bool operator==(const MapCode&) const = default;
};

// Digits and Latin letters in either case, blanks around the code ignored (those a text field
// counts as blanks, the no-break and the wide ones too), leading zeros allowed.
MapCode read_map_code(std::u16string_view text);
