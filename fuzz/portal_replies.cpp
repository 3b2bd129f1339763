// Any bytes at all as a reply of the portal, read by each of its readers (claim, report,
// leaderboard, history, the map of the day's four, and a match's record kept to be watched) under
// the status it would succeed with: reading must not crash, and whatever a reader accepts must keep
// the promises the game relies on.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "portal/wire.h"
#include "rules/daily.h"
#include "rules/proof.h"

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

  // The map of the day's four replies.
  if (const auto day = portal::parse_daily(200, body)) {
    if (day->map_seed < 0 || day->map_seed > std::int64_t(UINT32_MAX))
      fail("a map seed past 32 bits");
    if (!day->attempt.isEmpty() && day->attempt != QLatin1String("none") &&
        day->attempt != QLatin1String("open") && day->attempt != QLatin1String("done"))
      fail("an attempt that is none of the three words");
    if (day->attempt == QLatin1String("done") && !day->result)
      fail("a done attempt without a result");
    if (!day->attempt_id.isEmpty() && !portal::attempt_id_valid(day->attempt_id))
      fail("an attempt id that does not stand in a path");
  }
  if (portal::parse_daily(201, body)) fail("a day with the wrong status");
  if (const auto start = portal::parse_daily_start(200, body)) {
    if (int(start->decisions.size()) != start->step) fail("decisions other than the step says");
    if (!portal::attempt_id_valid(start->attempt_id)) fail("a start without a usable id");
    if (start->over && !start->result) fail("an attempt over without a result");
    if (qsizetype(start->draws.size()) * 2 > body.size()) fail("more draws than the body holds");
  }
  for (const int sent : {0, 7}) {
    if (const auto decided = portal::parse_daily_decided(200, body, sent)) {
      if (decided->step != sent || decided->next != sent + 1) fail("the answer of another step");
      if (decided->over && !decided->result) fail("a decision that ended without a result");
    }
  }
  const auto day_board = portal::parse_daily_board(200, body, SIZE_MAX);
  if (day_board && qsizetype(day_board->lines.size()) * 2 > body.size())
    fail("more lines than the body holds");
  const auto day_few = portal::parse_daily_board(200, body, 2);
  if (day_few.has_value() != day_board.has_value()) fail("a read of a few lines that differs");
  if (day_few &&
      (day_few->lines.size() != std::min<std::size_t>(day_board->lines.size(), 2) ||
       !std::equal(day_few->lines.begin(), day_few->lines.end(), day_board->lines.begin())))
    fail("a read of a few lines that are not the first of all");

  // A kept match's record: another engine's is only that; this engine's holds a setup a portal
  // match can have, and a day's record is its day's map with no more draws than the body holds.
  if (const auto record = portal::parse_replay(200, body)) {
    if (record->engine.isEmpty()) fail("a record of no engine");
    if (!record->foreign()) {
      if (!proof_setup_valid(record->record.setup)) fail("a record of a setup no match has");
      if (!rules_known(record->record.revision)) fail("a record of rules this build lacks");
      if (record->round < 0) fail("a record ending before its first round");
      if (record->kind == portal::ReplayRecord::Kind::daily) {
        if (record->record.setup != daily_setup(record->day)) fail("a day's record of another map");
        if (qsizetype(record->draws.size()) * 2 > body.size())
          fail("more draws than the body holds");
      } else if (!record->result) {
        fail("a match's record without its end");
      }
    }
  }
  if (portal::parse_replay(404, body)) fail("a record with the wrong status");
  for (const portal::DailyLine& l : day_board ? day_board->lines : std::vector<portal::DailyLine>{})
    if (!l.replay_id.isEmpty() && !portal::replay_id_valid(l.replay_id))
      fail("a replay id that does not stand in a path");

  const QString error = portal::error_text(body);
  if (!error.isEmpty() && !portal::parse_object(body)) fail("an error text without an object");
  return 0;
}
