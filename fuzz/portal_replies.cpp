// Any bytes at all as a reply of the portal, read by each of the four readers (claim, report,
// leaderboard, history) under the status it would succeed with: reading must not crash, and
// whatever a reader accepts must keep the promises the game relies on.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "portal/wire.h"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "portal reply reader: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView body(reinterpret_cast<const char*>(data), qsizetype(size));

  if (const auto claim = portal::parse_claim(201, body)) {
    if (claim->name.isEmpty() || claim->token.isEmpty()) fail("a claim without a name or token");
    if (claim->rating < 0) fail("a negative rating");
  }
  if (portal::parse_claim(200, body)) fail("a claim with the wrong status");

  if (const auto change = portal::parse_report(200, body)) {
    if (change->before < 0 || change->after < 0) fail("a negative rating change");
    if (change->counting.rated && change->counting.reason != portal::Counting::Reason::none)
      fail("a reason for a counted report");
  }
  if (portal::parse_report(201, body)) fail("a report with the wrong status");

  // Every element of a list takes at least two bytes of the body ("{}"); a read of a few rows
  // gives the first rows of the whole read, or fails with it.
  const auto rows = portal::parse_board(200, body, SIZE_MAX);
  if (rows && qsizetype(rows->size()) * 2 > body.size()) fail("more players than the body holds");
  const auto few = portal::parse_board(200, body, 2);
  if (few.has_value() != rows.has_value()) fail("a read of a few rows that differs in success");
  if (few && (few->size() != std::min<std::size_t>(rows->size(), 2) ||
              !std::equal(few->begin(), few->end(), rows->begin())))
    fail("a read of a few rows that are not the first of all");
  if (const auto history = portal::parse_history(200, body)) {
    if (qsizetype(history->matches.size()) * 2 > body.size())
      fail("more matches than the body holds");
  }

  const QString error = portal::error_text(body);
  if (!error.isEmpty() && !portal::parse_object(body)) fail("an error text without an object");
  return 0;
}
