// Any bytes at all as the queue of unsent reports: reading must not crash, whatever it accepts
// keeps the queue's promises (within the cap, every body within the limit), and a queue that was
// read is written back as the same text, which reads again as the same queue.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "records/outbox.h"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "outbox reader: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
  const std::optional<records::Outbox> box = records::parse_outbox(text);
  if (!box) return 0;
  if (box->size() > std::size_t(records::OUTBOX_CAP)) fail("more reports than the cap");
  for (const records::Unsent& u : *box) {
    if (u.portal.isEmpty() || u.token.isEmpty() || u.body.isEmpty()) fail("an empty field");
    if (u.body.size() > records::OUTBOX_BODY_LIMIT) fail("a body past the limit");
    if (u.made < 0) fail("a moment before 1970");
  }
  const QByteArray written = records::format_outbox(*box);
  const std::optional<records::Outbox> again = records::parse_outbox(written);
  if (!again || records::format_outbox(*again) != written) fail("a queue does not read back");
  // A body's bytes survive unless they were no UTF-8 to begin with (the file keeps text).
  if (again->size() != box->size()) fail("the queue changed its length");
  return 0;
}
