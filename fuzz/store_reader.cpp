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
  return 0;
}
