// Any bytes at all as a saved match: reading must not crash, and a save that was read is
// written back as the same text, which reads again as the same save.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "records/match_save.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
  const std::optional<records::MatchSave> save = records::parse_match_save(text);
  if (!save) return 0;
  const QByteArray written = records::format_match_save(*save);
  const std::optional<records::MatchSave> again = records::parse_match_save(written);
  if (!again || records::format_match_save(*again) != written || again->record != save->record ||
      again->steps != save->steps || again->digest != save->digest) {
    std::fprintf(stderr, "a save does not read back as written\n");
    std::abort();
  }
  return 0;
}
