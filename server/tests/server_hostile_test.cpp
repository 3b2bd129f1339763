// Requests no honest game sends: the server answers each with an error object, changes nothing,
// and keeps serving.
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include "portal_fixture.h"

namespace portal_test {
namespace {

const char* const kInjections[] = {
    "'; DROP TABLE players; --", "\" OR \"1\"=\"1",
    "1; DELETE FROM matches",    "Robert'); UPDATE players SET rating = 9999; --",
    "%27%20OR%201%3D1",
};

class Hostile : public PortalTest {
 protected:
  void SetUp() override {
    PortalTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    token_ = claim("Victim");
    ASSERT_EQ(report(token_, match_body("seed-1", "1")).status, 200);
    snapshot_ = tables();
  }

  // Everything a reader can see of the tables.
  std::string tables() {
    return board("all").body + board("week").body + history(token_, "all").body;
  }

  void expect_error(const Reply& reply, int status, const std::string& what) {
    EXPECT_EQ(reply.status, status) << what << " → " << reply.body;
    ASSERT_TRUE(reply.json) << what << " → " << reply.body;
    EXPECT_TRUE(reply.json->value("error").isString()) << what;
    EXPECT_FALSE(reply.json->value("error").toString().isEmpty()) << what;
  }

  void expect_unchanged_and_serving() {
    EXPECT_EQ(tables(), snapshot_);
    const Reply fine = report(token_, match_body("seed-2", "2"));
    EXPECT_EQ(fine.status, 200) << fine.body;
  }

  std::string token_;
  std::string snapshot_;
};

TEST_P(Hostile, MalformedBodies) {
  const std::string nested_deep(5000, '[');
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
    clock_->advance(601);
    expect_error(client().post("/api/players", body), 400, "claim " + body.substr(0, 40));
  }
  expect_unchanged_and_serving();
}

TEST_P(Hostile, EveryReportFieldIsChecked) {
  struct Case {
    const char* field;
    QJsonValue value;
  };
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
    QJsonObject body = match_body("bad", "3");
    body[c.field] = c.value;
    const QString shown = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
    expect_error(report(token_, body), 400, shown.toStdString());
    body.remove(c.field);
    expect_error(report(token_, body), 400, std::string("without ") + c.field);
  }
  // The largest seed is a seed.
  EXPECT_EQ(report(token_, match_body("top", "4294967295")).status, 200);
  snapshot_ = tables();
  expect_unchanged_and_serving();
}

TEST_P(Hostile, InjectionStringsInEveryFieldAndParameter) {
  for (const char* attack : kInjections) {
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
    expect_error(report(attack, match_body("inj", "4")), 401, std::string("token = ") + attack);
    const std::string escaped = QUrl::toPercentEncoding(QString::fromUtf8(attack)).toStdString();
    for (const char* path : {"/api/leaderboard?period=", "/api/history?period="}) {
      expect_error(client().get(path + escaped, token_), 400, path + escaped);
      expect_error(client().get(std::string(path) + "all&period=" + escaped, token_), 400,
                   path + escaped);
    }
  }
  expect_unchanged_and_serving();
}

TEST_P(Hostile, OversizedBodiesAreRefused) {
  // 17 KiB of otherwise valid JSON: the padding is blanks.
  QJsonObject body = match_body("big", "5");
  std::string text = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
  const std::string big = text.substr(0, text.size() - 1) + std::string(17 * 1024, ' ') + "}";
  expect_error(client().post("/api/matches", big, token_), 413, "17 KiB report");
  expect_error(client().post("/api/players", big), 413, "17 KiB claim");
  // Just under the limit is an ordinary request.
  const std::string fits =
      text.substr(0, text.size() - 1) + std::string(16 * 1024 - text.size(), ' ') + "}";
  ASSERT_EQ(fits.size(), 16u * 1024u);
  EXPECT_EQ(client().post("/api/matches", fits, token_).status, 200);
  snapshot_ = tables();
  expect_unchanged_and_serving();
}

TEST_P(Hostile, UnknownRoutesAndMethods) {
  const std::pair<const char*, const char*> requests[] = {
      {"GET", "/"},
      {"GET", "/api/players"},
      {"DELETE", "/api/matches"},
      {"PUT", "/api/players"},
      {"GET", "/api/../etc/passwd"},
      {"POST", "/api/leaderboard"},
  };
  for (const auto& [method, path] : requests) {
    httplib::Client raw("127.0.0.1", server_.port());
    httplib::Request req;
    req.method = method;
    req.path = path;
    const auto res = raw.send(req);
    ASSERT_TRUE(res) << method << " " << path;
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
  for (RawConnection* connection : {&idle, &slow, &half_body}) {
    connection->read_until_close(5.0, closed);
    EXPECT_TRUE(closed);
  }
  expect_unchanged_and_serving();
}

TEST_P(Hostile, OverlongHeadersAndGarbage) {
  {
    RawConnection garbage(server_.port());
    ASSERT_TRUE(garbage.send_all(std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) +
                                 "\r\n\r\n"));
    bool closed = false;
    garbage.read_until_close(5.0, closed);
    EXPECT_TRUE(closed);
  }
  {
    RawConnection huge(server_.port());
    ASSERT_TRUE(huge.send_all("GET /api/leaderboard?period=all HTTP/1.1\r\nX-Pad: " +
                              std::string(20000, 'a') + "\r\n\r\n"));
    bool closed = false;
    const std::string reply = huge.read_until_close(5.0, closed);
    EXPECT_EQ(reply.find("200 OK"), std::string::npos);
  }
  expect_unchanged_and_serving();
}

INSTANTIATE_TEST_SUITE_P(Backends, Hostile, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_name);

}  // namespace
}  // namespace portal_test
