// Requests no honest game sends: the server answers each with an error object, changes nothing,
// and keeps serving.
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "portal_fixture.h"
#include "service.h"

namespace portal_test {
namespace {

// The strings go into report fields, player names, tokens and query values alike. The last one is
// percent-encoded already, so a server that decodes once more than it should would turn it back
// into a quote and SQL.
const char* const kInjections[] = {
    "'; DROP TABLE players; --", "\" OR \"1\"=\"1",
    "1; DELETE FROM matches",    "Robert'); UPDATE players SET rating = 9999; --",
    "%27%20OR%201%3D1",
};

// Each test starts from one claimed player with one stored report and a snapshot of what readers
// see. It ends with expect_unchanged_and_serving(), which compares against that snapshot and then
// proves that an ordinary report still goes through.
class Hostile : public PortalTest {
 protected:
  void SetUp() override {
    PortalTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so it has to be
    // asked about here. Without this check the claim below would run with no server to talk to.
    if (IsSkipped() || HasFatalFailure()) return;
    token_ = claim("Victim");
    // The tables must hold a match before the snapshot is taken, so that damage to existing data
    // would show as well as rows added.
    ASSERT_EQ(report(token_, match_body("seed-1", "1")).status, 200);
    snapshot_ = tables();
  }

  // Everything a reader can see of the tables.
  std::string tables() {
    // The reply bodies are joined and compared as plain text, so a changed number, a missing row
    // or another order all count as a difference.
    return board("all").body + board("week").body + history(token_, "all").body;
  }

  // The ASSERT on the JSON leaves only this helper. The two lines that dereference it are skipped
  // when the body is no JSON object, while the caller's loop goes on to its next case; `what`
  // tells the cases apart in the output.
  void expect_error(const Reply& reply, int status, const std::string& what) {
    EXPECT_EQ(reply.status, status) << what << " → " << reply.body;
    ASSERT_TRUE(reply.json) << what << " → " << reply.body;
    EXPECT_TRUE(reply.json->value("error").isString()) << what;
    EXPECT_FALSE(reply.json->value("error").toString().isEmpty()) << what;
  }

  // Call this last in a test. The comparison comes first because the report that follows may
  // itself change the tables, and snapshot_ is not renewed after it. A test that has stored a
  // report of its own must set snapshot_ = tables() before calling.
  void expect_unchanged_and_serving() {
    EXPECT_EQ(tables(), snapshot_);
    const Reply fine = report(token_, match_body("seed-2", "2"));
    EXPECT_EQ(fine.status, 200) << fine.body;
  }

  std::string token_;
  // What tables() returned when the expected state was last set: after SetUp's report, or after a
  // report that a test meant to be accepted.
  std::string snapshot_;
};

TEST_P(Hostile, MalformedBodies) {
  // Used twice below, once with its 5000 closing brackets and once without, so the parser meets
  // great depth both in balanced input and in input that simply ends.
  const std::string nested_deep(5000, '[');
  // The list runs from no body at all through cut-off JSON, values that are no object, stray bytes
  // before or after an object and deep nesting. The last entry is well-formed and complete, but
  // its result is an array where a string belongs.
  const std::string bodies[] = {
      "",
      "{",
      R"({"result":"win","version":"2.2")",
      "[]",
      "\"win\"",
      "null",
      "42",
      "{\"result\":\"win\"}\x01",
      "\xff\xfe{}",
      "{\"a\":" + nested_deep + std::string(5000, ']') + "}",
      "{\"a\":" + nested_deep,
      R"({"result":["win"],"version":"2.2","match_id":"x","seed":"1","size":"M","level":"easy","client":"desktop"})",
  };
  for (const std::string& body : bodies) {
    expect_error(client().post("/api/matches", body, token_), 400, "match " + body.substr(0, 40));
    // Refused claims count against an address's allowance of ten too. Twelve bodies go to
    // /api/players here, so without moving the test clock past the window the later ones would get
    // 429 instead of 400.
    clock_->advance(601);
    expect_error(client().post("/api/players", body), 400, "claim " + body.substr(0, 40));
  }
  expect_unchanged_and_serving();
}

TEST_P(Hostile, EveryReportFieldIsChecked) {
  // One field of an otherwise valid report and the value to spoil it with. QJsonValue lets the
  // value have the wrong JSON type as well as the wrong text.
  struct Case {
    const char* field;
    QJsonValue value;
  };
  // Values are matched exactly, case included: "easy" is a level and "Easy" is not. Seeds are
  // decimal strings of 32 bits, so 4294967296 (2^32) is one too many, and the number 12345 is
  // refused although the text "12345" would do. QJsonValue() stands for a JSON null.
  const Case cases[] = {
      {"result", "draw"},
      {"result", "WIN"},
      {"result", 1},
      {"result", QJsonValue()},
      {"version", ""},
      {"version", QString(33, 'v')},
      {"version", "2.2\n"},
      {"version", 2.2},
      {"match_id", ""},
      {"match_id", QString(65, 'm')},
      {"match_id", "a b"},
      {"match_id", "ид"},
      {"match_id", 7},
      {"seed", "4294967296"},
      {"seed", "-1"},
      {"seed", "12a"},
      {"seed", ""},
      {"seed", "99999999999"},
      {"seed", 12345},
      {"seed", " 1"},
      {"size", "xl"},
      {"size", "XXXL"},
      {"level", "Easy"},
      {"level", "expert"},
      {"client", ""},
      {"client", "desk top"},
      {"client", QJsonArray{"desktop"}},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that exactly one field is wrong at a time and a refusal can
    // only come from that field.
    QJsonObject body = match_body("bad", "3");
    body[c.field] = c.value;
    // Rendered before the field is removed, so that a failure message shows the spoiled body.
    const QString shown = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
    expect_error(report(token_, body), 400, shown.toStdString());
    // The same body without the field must be refused as well: a missing field gets no default.
    body.remove(c.field);
    expect_error(report(token_, body), 400, std::string("without ") + c.field);
  }
  // The largest seed is a seed.
  EXPECT_EQ(report(token_, match_body("top", "4294967295")).status, 200);
  // The report with the largest seed was accepted and stored, so the snapshot from SetUp no longer
  // describes the tables.
  snapshot_ = tables();
  expect_unchanged_and_serving();
}

TEST_P(Hostile, InjectionStringsInEveryFieldAndParameter) {
  for (const char* attack : kInjections) {
    // All seven fields of a report take their turn, and the other six stay valid.
    for (const char* field : {"result", "version", "match_id", "seed", "size", "level", "client"}) {
      QJsonObject body = match_body("inj", "4");
      body[field] = QString::fromUtf8(attack);
      expect_error(report(token_, body), 400, std::string(field) + " = " + attack);
    }
    clock_->advance(601);
    const Reply claim =
        client().post_json("/api/players", QJsonObject{{"name", QString::fromUtf8(attack)},
                                                       {"client", "desktop"},
                                                       {"version", "2.2"}});
    expect_error(claim, 400, std::string("name = ") + attack);
    // The body is valid this time, so the 401 comes from the token alone: text that matches no
    // player is an unknown token, not a bad request.
    expect_error(report(attack, match_body("inj", "4")), 401, std::string("token = ") + attack);
    // Quotes and blanks must be encoded to travel in a request target. The string that is encoded
    // already has its percent signs encoded again, %27 becoming %2527, so that one decoding gives
    // back the text as listed.
    const std::string escaped = QUrl::toPercentEncoding(QString::fromUtf8(attack)).toStdString();
    for (const char* path : {"/api/leaderboard?period=", "/api/history?period="}) {
      expect_error(client().get(path + escaped, token_), 400, path + escaped);
      // Here the parameter comes twice, a good value first and the bad one second. The 400 shows
      // that the server does not just take the first and ignore the rest.
      expect_error(client().get(std::string(path) + "all&period=" + escaped, token_), 400,
                   path + escaped);
    }
  }
  expect_unchanged_and_serving();
}

TEST_P(Hostile, OversizedBodiesAreRefused) {
  // Otherwise valid JSON past each route's limit: the padding is blanks. A report has room for
  // its proof; a name claim keeps 16 KiB.
  QJsonObject body = match_body("big", "5");
  std::string text = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
  // Swaps the closing brace for blanks and a new brace: (n - 1) + (size - n) + 1 = size bytes for
  // a text of n bytes. `size` must not be below the text's own length, or the unsigned subtraction
  // wraps round to a huge count.
  const auto padded = [&text](std::size_t size) {
    return text.substr(0, text.size() - 1) + std::string(size - text.size(), ' ') + "}";
  };
  expect_error(client().post("/api/matches", padded(portal::kReportBodyLimit + 1), token_), 413,
               "a report one byte past its limit");
  // The body is a report, not a name claim, so a server that looked at the fields first would say
  // 400. The 413 shows that size is judged before content.
  expect_error(client().post("/api/players", padded(17 * 1024)), 413, "17 KiB claim");
  // Just under the limit is an ordinary request.
  const std::string fits = padded(portal::kReportBodyLimit);
  // The limit is inclusive: a body of exactly kReportBodyLimit bytes is accepted, and one byte
  // more gave the 413 above.
  EXPECT_EQ(client().post("/api/matches", fits, token_).status, 200);
  snapshot_ = tables();
  expect_unchanged_and_serving();
}

// The status of the first reply on a raw connection, 0 when none came.
int first_status(const std::string& reply) {
  // The prefix "HTTP/1.1 " is 9 characters and the status 3, so anything shorter than 12 cannot
  // hold one. A reply with another version also gives 0, which matches no expected status.
  if (reply.compare(0, 9, "HTTP/1.1 ") != 0 || reply.size() < 12) return 0;
  return std::atoi(reply.substr(9, 3).c_str());
}

// One chunk of a chunked body: the size in hexadecimal, a line end, the data, a line end.
// chunk("x") is "1\r\nx\r\n", and 9000 bytes begin with "2328". Empty data would produce the
// terminating chunk and end the body.
std::string chunk(const std::string& data) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + data + "\r\n";
}

// However the body is framed, the limit holds on the bytes as they come: the reply is a 413 the
// moment the limit is passed, before the rest is sent, and the connection closes.
TEST_P(Hostile, BodiesPastTheLimitAreCutOffAsTheyArrive) {
  // Fields that all the cases share. It has no blank line at the end, because each case adds its
  // own framing fields before it closes the header.
  const std::string head =
      "Host: portal\r\nContent-Type: application/json\r\nAuthorization: Bearer " + token_ + "\r\n";
  const std::string limit_body(16 * 1024, ' ');
  const std::string report_limit_body(portal::kReportBodyLimit, ' ');
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  // The 413 cases stop sending before their body is complete, so a server that waited for the rest
  // would have nothing to answer yet. 40000000 is hexadecimal for 2^30 bytes, of which 16386 are
  // sent, two past the claim limit. The 415 cases are refused for naming a Content-Encoding at
  // all, even identity.
  const Case cases[] = {
      {"chunked, one byte past the limit, never finished",
       "POST /api/matches HTTP/1.1\r\n" + head + "Transfer-Encoding: chunked\r\n\r\n" +
           chunk(report_limit_body) + chunk("x"),
       413},
      {"one chunk that announces a gigabyte",
       "POST /api/players HTTP/1.1\r\n" + head + "Transfer-Encoding: chunked\r\n\r\n" +
           "40000000\r\n" + limit_body + "xx",
       413},
      {"a length of a terabyte",
       "POST /api/matches HTTP/1.1\r\n" + head +
           "Content-Length: 1000000000000\r\n\r\n{\"result\":",
       413},
      {"a length one past the limit",
       "POST /api/players HTTP/1.1\r\n" + head + "Content-Length: 16385\r\n\r\n{", 413},
      {"gzip",
       "POST /api/matches HTTP/1.1\r\n" + head +
           "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\n\x1f\x8b\x08\x00",
       415},
      {"identity, named",
       "POST /api/players HTTP/1.1\r\n" + head +
           "Content-Encoding: identity\r\nContent-Length: 2\r\n\r\n{}",
       415},
  };
  for (const Case& c : cases) {
    RawConnection raw(server_.port());
    ASSERT_TRUE(raw.send_all(c.request)) << c.what;
    bool closed = false;
    // Reading goes on until the server closes or ten seconds pass, so one call yields both the
    // reply and whether the connection ended.
    const std::string reply = raw.read_until_close(10.0, closed);
    EXPECT_EQ(first_status(reply), c.status) << c.what << " → " << reply.substr(0, 200);
    EXPECT_NE(reply.find("\"error\""), std::string::npos) << c.what;
    EXPECT_TRUE(closed) << c.what;
  }
  // A chunked report of exactly the limit is an ordinary report.
  std::string text =
      QJsonDocument(match_body("chunked", "6")).toJson(QJsonDocument::Compact).toStdString();
  // The same padding as in the test above: blanks before the closing brace bring the JSON to
  // exactly kReportBodyLimit bytes.
  text = text.substr(0, text.size() - 1) +
         std::string(portal::kReportBodyLimit - text.size(), ' ') + "}";
  RawConnection fits(server_.port());
  // Chunk sizes and line ends make the bytes on the wire more than the limit, so the 200 shows
  // that only the data is counted. Connection: close is needed for read_until_close() to end
  // without a timeout. The split at 9000 relies on the limit being larger than that.
  ASSERT_TRUE(fits.send_all("POST /api/matches HTTP/1.1\r\n" + head +
                            "Connection: close\r\nTransfer-Encoding: chunked\r\n\r\n" +
                            chunk(text.substr(0, 9000)) + chunk(text.substr(9000)) + "0\r\n\r\n"));
  bool closed = false;
  EXPECT_EQ(first_status(fits.read_until_close(10.0, closed)), 200);
  snapshot_ = tables();
  expect_unchanged_and_serving();
}

// How many replies begin in `reply`: a second header block is a second reply to a client.
size_t replies_in(const std::string& reply) {
  size_t count = 0;
  // The text is searched for anywhere, bodies included, so a reply body that quoted "HTTP/1."
  // would raise the count.
  for (size_t at = reply.find("HTTP/1."); at != std::string::npos;
       at = reply.find("HTTP/1.", at + 1))
    ++count;
  return count;
}

// Framing a lenient reader would have to guess at is refused with our error object and the
// connection closed: the request smuggled in behind it is never answered, and the refusal is
// one reply, never two.
TEST_P(Hostile, AmbiguousFramingIsRefusedAndTheConnectionClosed) {
  // With Host and Content-Length the request carries 103 fields, all of them short, so it is their
  // number that is too large.
  std::string many_fields;
  for (int i = 0; i < 101; ++i) many_fields += "X-Field-" + std::to_string(i) + ": 1\r\n";
  // Each line is 1012 bytes with its name and line end, 9108 for the nine. No single field is
  // extreme and there are few of them; only the sum is too large.
  std::string wide_fields;
  for (int i = 0; i < 9; ++i)
    wide_fields += "X-Wide-" + std::to_string(i) + ": " + std::string(1000, 'w') + "\r\n";
  // A claim that would succeed if its framing were accepted. A lenient reading then shows up as
  // 201 Created instead of being hidden behind some other error.
  const std::string body = R"({"name":"Smuggler","client":"desktop","version":"2.2"})";
  const std::string length = std::to_string(body.size());
  struct Case {
    const char* what;
    std::string head;  // after the request line
    std::string rest;
    int status;
  };
  // 18446744073709551617 is 2^64 + 1, which an unchecked 64-bit parse would wrap to 1. The lengths
  // that are spelled oddly or repeated mostly carry the true size, so a lenient parser would get a
  // working request out of them. The last two are clear in their framing and get 431 for the size
  // of the header.
  const Case cases[] = {
      {"length and chunked", "Content-Length: " + length + "\r\nTransfer-Encoding: chunked\r\n",
       chunk(body) + "0\r\n\r\n", 400},
      {"chunked and length", "Transfer-Encoding: chunked\r\nContent-Length: " + length + "\r\n",
       chunk(body) + "0\r\n\r\n", 400},
      {"two lengths", "Content-Length: " + length + "\r\nContent-Length: 5\r\n", body, 400},
      {"two equal lengths in one field", "Content-Length: " + length + ", " + length + "\r\n", body,
       400},
      {"hex length", "Content-Length: 0x45\r\n", body, 400},
      {"exponent length", "Content-Length: 1e3\r\n", body, 400},
      {"two numbers", "Content-Length: 5 5\r\n", body, 400},
      {"signed length", "Content-Length: +" + length + "\r\n", body, 400},
      {"negative length", "Content-Length: -1\r\n", body, 400},
      {"length past 64 bits", "Content-Length: 18446744073709551617\r\n", body, 400},
      {"blank after the length", "Content-Length: " + length + " \r\n", body, 400},
      {"space before the colon", "Content-Length : " + length + "\r\n", body, 400},
      {"tab before the colon", "Content-Length\t: " + length + "\r\n", body, 400},
      {"folded length", "Content-Length:\r\n " + length + "\r\n", body, 400},
      {"length folded into another field", "X-Note: a\r\n Content-Length: " + length + "\r\n", body,
       400},
      {"folded coding", "Transfer-Encoding:\r\n\tchunked\r\n", chunk(body) + "0\r\n\r\n", 400},
      {"other coding", "Transfer-Encoding: gzip, chunked\r\n", chunk(body) + "0\r\n\r\n", 400},
      {"a name that is no token", "X-Bad(name): 1\r\nContent-Length: " + length + "\r\n", body,
       400},
      {"101 fields", many_fields + "Content-Length: " + length + "\r\n", body, 431},
      {"9 KiB of fields", wide_fields + "Content-Length: " + length + "\r\n", body, 431},
  };
  // A public route that needs no token: were these bytes ever read as a request of their own, the
  // answer would be a plain 200 OK.
  const std::string smuggled = "GET /api/leaderboard?period=all HTTP/1.1\r\nHost: portal\r\n\r\n";
  for (const Case& c : cases) {
    // Should a case get as far as the claim handler, it must not find the allowance used up by
    // earlier ones, where a 429 would hide the real outcome.
    clock_->advance(601);
    RawConnection raw(server_.port());
    // The second request goes out in the same call, right behind the first, so its bytes can
    // already be waiting at the server when the first is refused.
    ASSERT_TRUE(raw.send_all("POST /api/players HTTP/1.1\r\nHost: portal\r\n" + c.head + "\r\n" +
                             c.rest + smuggled))
        << c.what;
    bool closed = false;
    const std::string reply = raw.read_until_close(10.0, closed);
    EXPECT_EQ(first_status(reply), c.status) << c.what << " → " << reply.substr(0, 200);
    EXPECT_EQ(replies_in(reply), 1u) << c.what << " → " << reply;
    EXPECT_NE(reply.find("{\"error\":"), std::string::npos) << c.what << " → " << reply;
    // 200 OK would mean that the request behind was answered, 201 Created that the ambiguous claim
    // was accepted.
    EXPECT_EQ(reply.find("200 OK"), std::string::npos) << c.what;
    EXPECT_EQ(reply.find("201 Created"), std::string::npos) << c.what;
    EXPECT_TRUE(closed) << c.what;
  }
  // 8200 bytes of padding alone put the request line past 8 KiB. That is refused as 414, apart
  // from the 431 for header fields, and the request behind it must again go unanswered.
  RawConnection long_line(server_.port());
  ASSERT_TRUE(long_line.send_all("GET /api/leaderboard?period=all&pad=" + std::string(8200, 'p') +
                                 " HTTP/1.1\r\nHost: portal\r\n\r\n" + smuggled));
  bool closed = false;
  const std::string reply = long_line.read_until_close(10.0, closed);
  EXPECT_EQ(first_status(reply), 414) << reply.substr(0, 200);
  EXPECT_EQ(reply.find("200 OK"), std::string::npos);
  EXPECT_TRUE(closed);
  expect_unchanged_and_serving();
}

// A target is taken whole or not at all: never is the part before a zero byte, a control
// byte or a blank served as the path.
TEST_P(Hostile, TargetsWithControlBytesAreRefused) {
  // The first two need their lengths spelled out: built from the bare literal, the string would
  // end at the zero byte and become a clean target. The others carry the same kinds of byte raw or
  // percent-encoded, and the last has a blank that splits the request line into one part too many.
  const std::string targets[] = {
      std::string("/api/history\0.css?period=all", 28),
      std::string("/api/history?period=all\0x", 25),
      "/api/history%00.css?period=all",
      "/api/history?period=all%00",
      "/api/history\x01?period=all",
      "/api/hist\x7fory?period=all",
      "/api/history\t?period=all",
      "/api/history%0d%0aX-Injected:%201?period=all",
      "/api/history /x?period=all",
  };
  for (const std::string& target : targets) {
    RawConnection raw(server_.port());
    // The token is valid, so a server that cut the target at the bad byte would have every reason
    // to serve this player's history.
    ASSERT_TRUE(raw.send_all("GET " + target +
                             " HTTP/1.1\r\nHost: portal\r\nAuthorization: Bearer " + token_ +
                             "\r\nConnection: close\r\n\r\n"));
    bool closed = false;
    const std::string reply = raw.read_until_close(10.0, closed);
    const int status = first_status(reply);
    // Either answer will do: the target may be refused as malformed or taken whole as a path that
    // no route has.
    EXPECT_TRUE(status == 400 || status == 404) << target << " → " << reply.substr(0, 200);
    EXPECT_EQ(replies_in(reply), 1u) << target << " → " << reply;
    // The key of a history reply; finding it would mean that the shortened path was served.
    EXPECT_EQ(reply.find("\"matches\""), std::string::npos) << target;
    EXPECT_TRUE(closed) << target;
  }
  // The same request with a clean target is served.
  RawConnection clean(server_.port());
  // Shows that the refusals above came from the targets and not from the way these raw requests
  // are written.
  ASSERT_TRUE(
      clean.send_all("GET /api/history?period=all HTTP/1.1\r\nHost: portal\r\n"
                     "Authorization: Bearer " +
                     token_ + "\r\nConnection: close\r\n\r\n"));
  bool closed = false;
  EXPECT_EQ(first_status(clean.read_until_close(10.0, closed)), 200);
  expect_unchanged_and_serving();
}

// A client may end its sending side as soon as its request is out; it still gets its reply,
// whether the end reaches the server before, while or after the handler runs. Many at once
// make all three happen.
TEST_P(Hostile, HalfClosedClientsGetTheirReplies) {
  constexpr int kClients = 48;
  // Neither request asks for Connection: close, so the close that each client waits for has to
  // follow from its own half-close.
  const std::string requests[] = {
      "GET /api/leaderboard?period=all HTTP/1.1\r\nHost: portal\r\n\r\n",
      "GET /api/history?period=all HTTP/1.1\r\nHost: portal\r\nAuthorization: Bearer " + token_ +
          "\r\n\r\n",
  };
  for (int round = 0; round < 4; ++round) {
    std::vector<std::unique_ptr<RawConnection>> clients;
    // All 48 requests are sent and half-closed before any reply is read, which keeps many of them
    // in progress at once. Even clients ask for the board and odd ones for their history.
    for (int i = 0; i < kClients; ++i) {
      clients.push_back(std::make_unique<RawConnection>(server_.port()));
      ASSERT_TRUE(clients.back()->send_all(requests[i % 2]));
      ASSERT_TRUE(clients.back()->shut_sending());
    }
    for (int i = 0; i < kClients; ++i) {
      bool closed = false;
      const std::string reply = clients[static_cast<size_t>(i)]->read_until_close(10.0, closed);
      EXPECT_EQ(first_status(reply), 200) << "round " << round << ", client " << i;
      // Checks the kind of reply too, so that one client's answer delivered to another would be
      // noticed.
      EXPECT_NE(reply.find(i % 2 ? "\"matches\"" : "\"players\""), std::string::npos)
          << "round " << round << ", client " << i << " → " << reply.substr(0, 200);
      EXPECT_TRUE(closed);
    }
  }
  // A report, which runs on the writer: the reply comes, and the report is stored once.
  const std::string report =
      QJsonDocument(match_body("half-closed", "77")).toJson(QJsonDocument::Compact).toStdString();
  RawConnection raw(server_.port());
  ASSERT_TRUE(raw.send_all(
      "POST /api/matches HTTP/1.1\r\nHost: portal\r\nContent-Type: "
      "application/json\r\nAuthorization: Bearer " +
      token_ + "\r\nContent-Length: " + std::to_string(report.size()) + "\r\n\r\n" + report));
  ASSERT_TRUE(raw.shut_sending());
  bool closed = false;
  const std::string reply = raw.read_until_close(10.0, closed);
  EXPECT_EQ(first_status(reply), 200) << reply;
  EXPECT_NE(reply.find("\"rating\""), std::string::npos) << reply;
  const Reply stored = client().get("/api/history?period=all&all=1", token_);
  ASSERT_TRUE(stored.json) << stored.body;
  // The seed 77 is used by this report alone: 0 would mean a reply without a stored match, 2 a
  // report that ran twice.
  int found = 0;
  for (const QJsonValue& match : stored.json->value("matches").toArray()) {
    if (match.toObject().value("seed").toString() == "77") ++found;
  }
  EXPECT_EQ(found, 1) << stored.body;
}

TEST_P(Hostile, UnknownRoutesAndMethods) {
  // Mostly real paths with a method they do not serve, along with the root and a path that tries
  // to climb out of /api.
  const std::pair<const char*, const char*> requests[] = {
      {"GET", "/"},
      {"GET", "/api/players"},
      {"DELETE", "/api/matches"},
      {"PUT", "/api/players"},
      {"GET", "/api/../etc/passwd"},
      {"POST", "/api/leaderboard"},
  };
  for (const auto& [method, path] : requests) {
    // The request is built by hand because the method varies from entry to entry. A false `res`
    // means that no reply came at all, which is a failure here, unlike an error status.
    httplib::Client raw("127.0.0.1", server_.port());
    httplib::Request req;
    req.method = method;
    req.path = path;
    const auto res = raw.send(req);
    ASSERT_TRUE(res) << method << " " << path;
    // Any 4xx is accepted, since the choice between an unknown path and a wrong method is not what
    // is tested; a 5xx would mean that the server itself had failed.
    EXPECT_GE(res->status, 400) << method << " " << path;
    EXPECT_LT(res->status, 500) << method << " " << path;
    EXPECT_NE(res->body.find("\"error\""), std::string::npos) << method << " " << path;
  }
  expect_unchanged_and_serving();
}

TEST_P(Hostile, SlowAndIdleConnectionsAreClosed) {
  // The server runs with a one-second read timeout.
  RawConnection idle(server_.port());
  RawConnection slow(server_.port());
  ASSERT_TRUE(slow.send_all("POST /api/players HTTP/1.1\r\nHost: portal\r\nContent-Le"));
  RawConnection half_body(server_.port());
  ASSERT_TRUE(half_body.send_all(
      "POST /api/players HTTP/1.1\r\nHost: portal\r\nContent-Length: 100\r\n\r\n{\"name\":"));
  bool closed = false;
  // All three have been waiting since they were opened, so their timeouts run side by side. Five
  // seconds leaves ample room over the one-second limit.
  for (RawConnection* connection : {&idle, &slow, &half_body}) {
    connection->read_until_close(5.0, closed);
    EXPECT_TRUE(closed);
  }
  expect_unchanged_and_serving();
}

// A header sent a byte at a time never goes silent for long, so only the whole-request deadline
// (a second here) can end it; likewise for a body.
TEST_P(Hostile, TricklingRequestsMeetTheDeadline) {
  // This starts the server again with a short deadline. The player and the snapshot from SetUp
  // must outlive that, as the closing check uses both.
  start_server({"--request-timeout", "1"});
  const std::string starts[] = {
      "GET /api/leaderboard?period=all HTTP/1.1\r\nHost: portal\r\nX-Slow: ",
      "POST /api/players HTTP/1.1\r\nHost: portal\r\nContent-Length: 9000\r\n\r\n{\"name\":",
  };
  for (const std::string& start : starts) {
    RawConnection slow(server_.port());
    ASSERT_TRUE(slow.send_all(start));
    bool closed = false;
    // 600 bytes, one every 20 ms, would take twelve seconds: the server ends it long before.
    for (int i = 0; i < 600 && !closed; ++i) {
      // The short read does two jobs: it is the 20 ms pause between bytes and it notices when the
      // server closes.
      slow.read_until_close(0.02, closed);
      // A send that fails also means the connection is gone, so it ends the loop as closed.
      if (!closed && !slow.send_all("a")) closed = true;
    }
    EXPECT_TRUE(closed) << start;
  }
  expect_unchanged_and_serving();
}

TEST_P(Hostile, OverlongHeadersAndGarbage) {
  {
    // The explicit length of 11 keeps the zero bytes, which would otherwise cut the string short.
    // The blank line ends whatever the server takes for a header; whether it replies is left open,
    // but it must close.
    RawConnection garbage(server_.port());
    ASSERT_TRUE(garbage.send_all(std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) +
                                 "\r\n\r\n"));
    bool closed = false;
    garbage.read_until_close(5.0, closed);
    EXPECT_TRUE(closed);
  }
  {
    // One field of 20000 bytes. Only a served board would be wrong here: an error reply and a bare
    // close both pass.
    RawConnection huge(server_.port());
    ASSERT_TRUE(huge.send_all("GET /api/leaderboard?period=all HTTP/1.1\r\nX-Pad: " +
                              std::string(20000, 'a') + "\r\n\r\n"));
    bool closed = false;
    const std::string reply = huge.read_until_close(5.0, closed);
    EXPECT_EQ(reply.find("200 OK"), std::string::npos);
  }
  expect_unchanged_and_serving();
}

// One address holds at most so many connections at once; the next is closed unanswered, and
// one freed makes room again. A trusted proxy, which carries everybody's connections, is
// exempt; another address of the same machine is not.
TEST_P(Hostile, ConnectionsPerAddressAreCapped) {
  start_server({"--connections-per-address", "4", "--trust-proxy=127.0.0.1"});
  const std::string ask = "GET /api/leaderboard?period=all HTTP/1.1\r\nHost: portal\r\n\r\n";
  // Leaves the connection open after one reply, so it keeps its place under the cap. Waiting for
  // the reply also proves that the server has taken the connection in before the next is opened.
  auto served = [&](RawConnection& raw) {
    return raw.send_all(ask) && first_status(raw.read_reply(10.0)) == 200;
  };
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(std::make_unique<RawConnection>(server_.port(), "127.0.0.2"));
    ASSERT_TRUE(served(*held.back())) << "connection " << i;
  }
  {
    RawConnection over(server_.port(), "127.0.0.2");
    // The result is ignored on purpose: the server may have closed the connection already, and
    // then the send can fail.
    over.send_all(ask);
    bool closed = false;
    EXPECT_EQ(over.read_until_close(10.0, closed), "");
    EXPECT_TRUE(closed);
  }
  // Other addresses are not touched by it, and the trusted proxy has no cap.
  RawConnection neighbour(server_.port(), "127.0.0.3");
  EXPECT_TRUE(served(neighbour));
  std::vector<std::unique_ptr<RawConnection>> proxied;
  // Twelve connections, three times the cap, from the address named in --trust-proxy.
  for (int i = 0; i < 12; ++i) {
    proxied.push_back(std::make_unique<RawConnection>(server_.port()));
    EXPECT_TRUE(served(*proxied.back())) << "proxied connection " << i;
  }
  // A connection given up frees its place once the server has closed it; until then a new one
  // may still find the cap full.
  ASSERT_TRUE(held.back()->send_all(
      "GET /api/leaderboard?period=all HTTP/1.1\r\nHost: portal\r\nConnection: close\r\n\r\n"));
  bool closed = false;
  held.back()->read_until_close(10.0, closed);
  ASSERT_TRUE(closed);
  held.pop_back();
  bool admitted = false;
  // Each refused attempt is dropped at the end of its turn before the next is made. The loop stops
  // at the first one served, and only 1000 refusals in a row fail the test.
  for (int attempt = 0; attempt < 1000 && !admitted; ++attempt) {
    RawConnection again(server_.port(), "127.0.0.2");
    admitted = served(again);
  }
  EXPECT_TRUE(admitted);
}

// Runs every test of the fixture once per database backend, so both must refuse the same requests
// in the same way.
INSTANTIATE_TEST_SUITE_P(Backends, Hostile, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_name);

}  // namespace
}  // namespace portal_test
