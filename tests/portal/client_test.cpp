// The portal client on the wire: against the real tarvel-portal for what it sends, and against a
// stand-in for what it never sends (a redirect, silence, a trickle, a reset, a huge body).
#include "portal/client.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "clock/manual_scheduler.h"
#include "portal/wire.h"
#include "support/real_portal.h"
#include "support/scripted_match.h"
#include "support/stand_in.h"

namespace {

using portal::Completion;
using test_support::StandIn;
using test_support::wait_for;

// Sockets here are real but the client's clock is manual, so its deadline passes when a test
// advances the clock, while wait_for() waits in real time for network events. Completions gather
// in `done` in the order they were signalled. The clock is declared before the client, which is
// built on it.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QObject::connect(&client, &portal::Client::finished,
                     [this](const Completion& c) { done.push_back(c); });
  }

  // Starts a request and waits for its completion.
  Completion run(const portal::Request& request) {
    // Counted before the start, so completions of earlier requests are not taken for this one. If
    // the wait fails, the expectation has already reported it, and the value returned is an empty
    // completion or an older one.
    const std::size_t before = done.size();
    EXPECT_TRUE(client.start(request));
    EXPECT_TRUE(wait_for([&] { return done.size() > before; }));
    return done.empty() ? Completion{} : done.back();
  }

  clk::ManualScheduler clock;
  portal::Client client{clock};
  std::vector<Completion> done;
};

// The steps build on each other: the claim yields the token, the token signs the report, and the
// leaderboard and history then show that one match.
TEST_F(ClientTest, ClaimReportAndReadsAgainstTheRealPortal) {
  test_support::RealPortal server;
  ASSERT_TRUE(server.start()) << server.errors();
  const QString base = server.base();

  const Completion claimed =
      run({"POST", base, "/api/players", portal::claim_body("Лена", "2.2"), {}});
  ASSERT_TRUE(claimed.completed);
  const auto claim = portal::parse_claim(claimed.status, claimed.body);
  ASSERT_TRUE(claim) << claimed.status << claimed.body.toStdString();
  EXPECT_EQ(claim->name, QStringLiteral("Лена"));
  EXPECT_EQ(claim->rating, 1000);

  // The name differs from the first only in the case of its first letter, and the portal still
  // treats it as taken.
  const Completion taken =
      run({"POST", base, "/api/players", portal::claim_body("лена", "2.2"), {}});
  ASSERT_TRUE(taken.completed);
  EXPECT_EQ(taken.status, 409);
  EXPECT_FALSE(portal::parse_claim(taken.status, taken.body));
  EXPECT_EQ(portal::error_text(taken.body), QStringLiteral("Это имя занято"));

  // A won match with its proof, which the portal counts.
  MatchSetup setup;
  setup.size = Size::S;
  setup.seed = 777;
  test_support::ScriptedMatch won = test_support::play_scripted(setup, 60);
  // Tries seeds from 777 upwards until the holder of the match wins. The seed is left at the
  // winning one, which the report below needs, because it must belong to the same match as the
  // proof.
  while (!won.result || won.result->winner != won.holder) {
    ++setup.seed;
    won = test_support::play_scripted(setup, 60);
  }
  const Completion reported =
      run({"POST", base, "/api/matches",
           portal::report_body({true, "2.2", std::uint32_t(setup.seed), won.round, 4242, Size::S,
                                Level::easy, proof_of(won.record)}),
           claim->token});
  const auto change = portal::parse_report(reported.status, reported.body);
  ASSERT_TRUE(change) << reported.status << reported.body.toStdString();
  // The rating before is the 1000 given at the claim, so this report is the first one counted.
  EXPECT_EQ(change->before, 1000);
  EXPECT_GT(change->after, 1000);

  const Completion board = run({"GET", base, portal::board_path("week"), {}, {}});
  const auto rows = portal::parse_board(board.status, board.body, 100);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].name, QStringLiteral("Лена"));
  EXPECT_EQ((*rows)[0].wins_easy, QStringLiteral("1"));

  const Completion mine = run({"GET", base, portal::history_path("all"), {}, claim->token});
  const auto history = portal::parse_history(mine.status, mine.body);
  ASSERT_TRUE(history);
  EXPECT_EQ(history->name, QStringLiteral("Лена"));
  ASSERT_EQ(history->matches.size(), 1u);
  EXPECT_EQ(history->matches[0].value("result").toString(), QStringLiteral("win"));

  // The same path without a token is still a valid reply, but it carries no name; the missing
  // identity shows up as an empty name, not as a parse failure.
  const Completion anonymous = run({"GET", base, portal::history_path("all"), {}, {}});
  const auto nobody = portal::parse_history(anonymous.status, anonymous.body);
  ASSERT_TRUE(nobody);
  EXPECT_EQ(nobody->name, QString());
}

TEST_F(ClientTest, TheTokenGoesOnlyIntoTheAuthorizationHeader) {
  StandIn stand_in;
  ASSERT_TRUE(stand_in.listening());
  run({"POST", stand_in.base(), "/api/matches", "{\"a\":1}", "s3cret"});
  run({"POST", stand_in.base(), "/api/players", "{}", {}});
  run({"GET", stand_in.base() + "/club", "/api/history?period=week", {}, "s3cret"});
  run({"GET", stand_in.base(), "/api/leaderboard?period=all", {}, {}});
  ASSERT_EQ(stand_in.seen().size(), 4);

  const auto& post = stand_in.seen()[0];
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.target, "/api/matches");
  EXPECT_EQ(post.headers.value("authorization"), "Bearer s3cret");
  EXPECT_EQ(post.headers.value("content-type"), "application/json");
  EXPECT_EQ(post.headers.value("accept"), "application/json");
  EXPECT_EQ(post.body, "{\"a\":1}");

  EXPECT_FALSE(stand_in.seen()[1].headers.contains("authorization"));

  const auto& get = stand_in.seen()[2];
  EXPECT_EQ(get.method, "GET");
  // The base address has a path of its own, which must stay in front of the request's path, with
  // the query kept.
  EXPECT_EQ(get.target, "/club/api/history?period=week");
  EXPECT_EQ(get.headers.value("authorization"), "Bearer s3cret");
  // No body is sent with a GET, so no type is declared for one.
  EXPECT_FALSE(get.headers.contains("content-type"));
  EXPECT_TRUE(get.body.isEmpty());
  EXPECT_FALSE(stand_in.seen()[3].headers.contains("authorization"));

  // Sweeps all four requests: the token must not turn up in a target, a body or another header,
  // where the exact checks above would not notice it.
  for (const auto& r : stand_in.seen()) {
    EXPECT_FALSE(r.target.contains("s3cret"));
    EXPECT_FALSE(r.body.contains("s3cret"));
    for (auto it = r.headers.begin(); it != r.headers.end(); ++it) {
      if (it.key() != "authorization") {
        EXPECT_FALSE(it.value().contains("s3cret")) << it.key().data();
      }
    }
  }
}

TEST_F(ClientTest, ARedirectIsAReplyOfItsOwnAndIsNotFollowed) {
  // A second server on another loopback address is the redirect's destination. It counts
  // connections, so a client that followed would be caught even if the completion looked right.
  StandIn elsewhere(QStringLiteral("127.0.0.3"));
  StandIn stand_in;
  // Covers both kinds of redirect: after 301 and 302 many clients turn a POST into a GET, while
  // 307 and 308 keep the method and body.
  for (int status : {301, 302, 307, 308}) {
    stand_in.answer(status, "{}", "Location: " + elsewhere.base().toUtf8() + "/api/players\r\n");
    const Completion c = run({"POST", stand_in.base(), "/api/players", "{}", "s3cret"});
    EXPECT_TRUE(c.completed);
    EXPECT_EQ(c.status, status);
  }
  EXPECT_EQ(elsewhere.connections(), 0);
}

TEST_F(ClientTest, OneRequestAtATimeAndACancelledOneDeliversNothing) {
  StandIn stand_in;
  stand_in.set_mode(StandIn::Mode::silent);
  ASSERT_TRUE(client.start({"GET", stand_in.base(), "/api/leaderboard?period=all", {}, {}}));
  EXPECT_TRUE(client.busy());
  EXPECT_FALSE(client.start({"GET", stand_in.base(), "/api/history?period=all", {}, {}}));
  // Waits until the request has arrived, so the cancel hits one in flight and not one still
  // connecting.
  ASSERT_TRUE(wait_for([&] { return stand_in.seen().size() == 1; }));

  client.cancel();
  EXPECT_FALSE(client.busy());
  // Well past the 8 seconds at which a request times out, so a deadline left armed by the cancel
  // would fire here.
  clock.advance(10);
  // The condition is never true, so this just keeps events running for the whole wait and gives a
  // late completion time to appear.
  wait_for([] { return false; }, 100);
  EXPECT_TRUE(done.empty());
  EXPECT_EQ(clock.pending_timers(), 0u);

  // Free again: the next request goes out and is answered.
  stand_in.answer(200, "{}");
  const Completion c = run({"GET", stand_in.base(), "/api/history?period=all", {}, {}});
  EXPECT_TRUE(c.completed);
  EXPECT_EQ(done.size(), 1u);
}

// The limit is 8 seconds from the start, whatever arrives meanwhile: at 7.9 the request is still
// busy, and 0.1 more ends it. One server says nothing at all, the other keeps sending a body that
// never gets near its promised length.
TEST_F(ClientTest, TheDeadlineCoversTheWholeRequest) {
  StandIn silent;
  silent.set_mode(StandIn::Mode::silent);
  StandIn trickle;
  trickle.set_mode(StandIn::Mode::trickle,
                   "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                   "Content-Length: 100000\r\n\r\n{\"players\":[");
  for (StandIn* server : {&silent, &trickle}) {
    // Both rounds share one client and one list, and the checks below expect exactly one
    // completion.
    done.clear();
    ASSERT_TRUE(client.start({"POST", server->base(), "/api/players", "{}", {}}));
    ASSERT_TRUE(wait_for([&] { return server->seen().size() == 1; }));
    if (server == &trickle) {
      // Bytes keep coming: an inactivity timer alone would never fire.
      ASSERT_TRUE(wait_for([&] { return trickle.trickled() >= 3; }));
    }
    clock.advance(7.9);
    wait_for([] { return false; }, 50);
    EXPECT_TRUE(done.empty());
    EXPECT_TRUE(client.busy());
    clock.advance(0.1);
    // Checked without waiting, so the failure has to be delivered while the clock advances.
    ASSERT_EQ(done.size(), 1u);
    EXPECT_FALSE(done[0].completed);
    // The trickling server has already sent a 200, yet a timed-out request must not pass that
    // status on.
    EXPECT_EQ(done[0].status, 0);
    EXPECT_FALSE(client.busy());
  }
}

TEST_F(ClientTest, BrokenTransportsAndOversizedBodiesAreFailures) {
  StandIn stand_in;
  const QByteArray head =
      "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 500\r\n\r\n";
  // The head promises 500 bytes and the connection breaks in the middle of the JSON. A 201 was
  // already sent, but half a claim must not count as one.
  stand_in.set_mode(StandIn::Mode::reset, head + R"({"name":"Лена","token":"t)");
  EXPECT_FALSE(run({"POST", stand_in.base(), "/api/players", "{}", {}}).completed);

  // Exactly at the cap the body is read whole; one byte more and it is cut off.
  const QByteArray fill(portal::MAX_REPLY_BYTES - 2, ' ');
  // The two braces make up the 2 bytes left out of the fill, so the body is exactly
  // MAX_REPLY_BYTES long; the extra space further down makes it one byte longer.
  stand_in.answer(200, "{" + fill + "}");
  const Completion at_cap = run({"GET", stand_in.base(), "/api/leaderboard?period=all", {}, {}});
  EXPECT_TRUE(at_cap.completed);
  EXPECT_EQ(at_cap.body.size(), portal::MAX_REPLY_BYTES);
  stand_in.answer(200, "{" + fill + " }");
  const Completion over = run({"GET", stand_in.base(), "/api/leaderboard?period=all", {}, {}});
  EXPECT_FALSE(over.completed);
  // An oversized reply gives up its body altogether, so a caller never gets a truncated one to
  // parse.
  EXPECT_TRUE(over.body.isEmpty());

  // Without a Content-Length the cap still holds.
  stand_in.set_mode(StandIn::Mode::reply, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" +
                                              QByteArray(portal::MAX_REPLY_BYTES * 3, 'x'));
  // Here the end of the body is marked by the connection closing, so the size cannot be known from
  // the headers and has to be counted as bytes arrive; three times the cap is sent.
  EXPECT_FALSE(run({"GET", stand_in.base(), "/api/leaderboard?period=all", {}, {}}).completed);

  // Not HTTP at all.
  stand_in.set_mode(StandIn::Mode::reply, "SSH-2.0-OpenSSH_9.2\r\n");
  EXPECT_FALSE(run({"GET", stand_in.base(), "/api/leaderboard?period=all", {}, {}}).completed);

  // Nobody listening (port 1 on this address is never ours).
  EXPECT_FALSE(run({"GET", QStringLiteral("http://127.0.0.2:1"), "/api/history?period=all", {}, {}})
                   .completed);
}

// The addresses are, in order: empty, a foreign scheme, no scheme, no host, a local file, and one
// with a query, which would get in the way of the path added after it.
TEST_F(ClientTest, AnUnusableAddressIsRefusedAtOnce) {
  for (const char* base :
       {"", "ftp://portal", "portal.tarvel.games", "http://", "file:///tmp", "http://h?x=1"}) {
    EXPECT_FALSE(client.start({"GET", base, "/api/leaderboard?period=all", {}, "t"})) << base;
    EXPECT_FALSE(client.busy());
  }
  // The address is usable this time; it is the path without its leading slash that is refused.
  EXPECT_FALSE(client.start({"GET", "http://127.0.0.2:1", "api/x", {}, {}}));
  // A refused start arms no deadline and signals no completion, so its false return is all a
  // caller gets and must be checked.
  EXPECT_EQ(clock.pending_timers(), 0u);
  EXPECT_TRUE(done.empty());
}

// `completed` means that a whole HTTP reply arrived, not that the portal agreed: callers have to
// look at the status, and the error text stays readable in the body. The loop also shows that the
// client is free again after each such reply.
TEST_F(ClientTest, ErrorStatusesAreRepliesWithTheirBodies) {
  StandIn stand_in;
  for (int status : {400, 401, 404, 409, 429, 500, 503}) {
    stand_in.answer(status, R"({"error":"нет"})");
    const Completion c = run({"POST", stand_in.base(), "/api/players", "{}", {}});
    EXPECT_TRUE(c.completed) << status;
    EXPECT_EQ(c.status, status);
    EXPECT_EQ(portal::error_text(c.body), QStringLiteral("нет"));
  }
}

}  // namespace
