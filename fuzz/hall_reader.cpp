// Any bytes at all as a history file: reading must not crash, and a history that was read is
// written back as a history that reads again with the same number of entries, also after the
// next match is added.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "records/history.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
  std::optional<records::HallEntries> entries = records::parse_hall(text);
  if (!entries) return 0;
  records::remember_hall(*entries, records::hall_record(size % 2 == 0, "hard", 1767225600));
  if (entries->size() > records::HALL_CAP) std::abort();
  const std::optional<records::HallEntries> again =
      records::parse_hall(records::format_hall(*entries));
  if (!again || again->size() != entries->size()) {
    std::fprintf(stderr, "history does not read back as written\n");
    std::abort();
  }
  return 0;
}
