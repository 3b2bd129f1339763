/*
 * Pins down the order and timing rules that tests with a hand-driven clock depend on: when timers
 * and frame callbacks run, what cancelling stops, and how Unix time moves.
 */
#include "clock/manual_scheduler.h"

#include <gtest/gtest.h>

#include <string>

using clk::ManualScheduler;

TEST(ManualScheduler, TimersFireInDueOrderThenFramesThenEndOfFrame) {
  ManualScheduler s;
  std::string seen;
  s.after(0.34, [&] { seen += "b"; });
  s.after(0.10, [&] { seen += "a"; });
  s.after(0.10, [&] { seen += "A"; });  // same due time: the order they were set
  s.next_frame([&](double) { seen += "f"; });
  s.end_of_frame([&] { seen += "e"; });
  // Time reaches 0.20, past both 0.10 timers but short of 0.34; the next 0.14 lands on that last
  // one.
  s.frame(0.2);
  EXPECT_EQ(seen, "aAfe");
  s.frame(0.14);
  EXPECT_EQ(seen, "aAfeb");
  EXPECT_TRUE(s.idle());
}

TEST(ManualScheduler, AdvanceLandsExactlyAndCancelStopsACall) {
  ManualScheduler s;
  int fired = 0;
  auto id = s.after(0.5, [&] { ++fired; });
  s.after(0.5, [&] { ++fired; });
  // One millisecond short of 500, so neither timer may fire yet.
  s.advance(0.499);
  EXPECT_EQ(fired, 0);
  s.cancel(id);
  s.advance(0.001);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(s.now_ms(), 500);
}

TEST(ManualScheduler, FrameRequestedInAFrameWaitsForTheNextAndCancelInsideAFrameHolds) {
  ManualScheduler s;
  int a = 0, b = 0;
  clk::TimerId second = 0;
  s.next_frame([&](double) {
    ++a;
    s.cancel(second);
    s.next_frame([&](double) { ++a; });
  });
  // Assigned after the first callback is set, which works because that callback captures `second`
  // by reference and runs later.
  second = s.next_frame([&](double) { ++b; });
  s.frame();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  s.frame();
  EXPECT_EQ(a, 2);
}

TEST(ManualScheduler, UnixTimeFollowsTheClock) {
  ManualScheduler s(1000000);
  s.advance(2.0);
  EXPECT_EQ(s.unix_ms(), 1002000);
  s.set_unix_ms(5000);
  EXPECT_EQ(s.unix_ms(), 5000);
  EXPECT_EQ(s.unix_time(), 5);
}
