// Any bytes at all as a settings file: reading must not crash, and whatever was read must come
// back unchanged from the file the game would write next.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "records/store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
  const records::Store first = records::parse_store(text);
  const QByteArray written = records::format_store(first);
  if (records::parse_store(written) != first) {
    std::fprintf(stderr, "settings do not read back as written:\n%s\n", written.constData());
    std::abort();
  }
  if (records::format_store(records::parse_store(written)) != written) std::abort();
  // Keys of a newer build come back as they were, and what the game writes is never damaged.
  const records::StoreText read = records::read_store(text);
  const QByteArray kept = records::format_store(read.store, read.unknown);
  const records::StoreText again = records::read_store(kept);
  if (again.store != read.store || again.unknown != read.unknown || again.damaged) {
    std::fprintf(stderr, "unknown keys do not read back as written:\n%s\n", kept.constData());
    std::abort();
  }
  return 0;
}
