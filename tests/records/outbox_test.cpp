// The queue of reports the portal never answered: its file (read back as written, owner-only,
// a damaged one set aside), and the rules of a resend round as tables: what each answer does,
// other profiles passed over, thirty days, the cap, and a 429 that ends the round.
#include "records/outbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>

#include "support/files.h"

namespace {

using records::Outbox;
using records::Resend;
using records::ResendRound;
using records::Unsent;
using test_files::slurp;
using test_files::spit;

constexpr qint64 NOW = 1767225600;  // 2026-01-01
constexpr qint64 DAY = 24 * 60 * 60;
const QString HERE = QStringLiteral("http://127.0.0.2:8787");
const QString ELSEWHERE = QStringLiteral("https://portal.tarvel.games");

Unsent report(const char* id, const QString& portal = HERE, const QString& token = "t0k3n",
              qint64 made = NOW) {
  return {portal, token, made,
          QByteArray(R"({"result":"loss","match_id":")") + id + R"(","seed":"7"})"};
}

// The `match_id`s of the queue, in order, for short expectations.
std::string ids(const Outbox& box) {
  std::string out;
  for (const Unsent& u : box) {
    const qsizetype at = u.body.indexOf("match_id\":\"") + 11;
    if (!out.empty()) out += ' ';
    out += u.body.mid(at, u.body.indexOf('"', at) - at).toStdString();
  }
  return out;
}

TEST(OutboxFile, EveryReportReadsBackAsWritten) {
  Outbox box = {report("a"), report("b", ELSEWHERE, "другой\n\"ключ\"", 0)};
  // A body with everything JSON escapes, and text that is no ASCII.
  box.push_back(
      {HERE, "t", 4102444800, QByteArray(R"({"name":"Лена \"Гром\" \\ — →","x":"\u0001\n"})")});
  const QByteArray text = records::format_outbox(box);
  const std::optional<Outbox> back = records::parse_outbox(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, box);
  EXPECT_EQ(records::format_outbox(*back), text);
  EXPECT_EQ(records::format_outbox({}), R"({"reports":[],"tarvel-outbox":1})");
}

TEST(OutboxFile, RefusesWhatIsNoQueueOfOurs) {
  const char* bad[] = {
      "",
      "[]",
      R"({"reports":[]})",
      R"({"tarvel-outbox":2,"reports":[]})",
      R"({"tarvel-outbox":"1","reports":[]})",
      R"({"tarvel-outbox":1,"reports":{}})",
      R"({"tarvel-outbox":1,"reports":[7]})",
      R"({"tarvel-outbox":1,"reports":[{"portal":"p","token":"t","made":1}]})",
      R"({"tarvel-outbox":1,"reports":[{"portal":"","token":"t","made":1,"body":"{}"}]})",
      R"({"tarvel-outbox":1,"reports":[{"portal":"p","token":7,"made":1,"body":"{}"}]})",
      R"({"tarvel-outbox":1,"reports":[{"portal":"p","token":"t","made":1.5,"body":"{}"}]})",
      R"({"tarvel-outbox":1,"reports":[{"portal":"p","token":"t","made":-1,"body":"{}"}]})",
      R"({"tarvel-outbox":1,"reports":[{"portal":"p","token":"t","made":"1","body":"{}"}]})",
      R"({"tarvel-outbox":1,"reports":[{"portal":"p","token":"t","made":1e300,"body":"{}"}]})",
      R"({"tarvel-outbox":1,"reports":[{"portal":"p","token":"t","made":1,"body":""}]})",
      R"({"tarvel-outbox":1,"reports":[{"portal":"p","token":"t","made":1,"body":{}}]})",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(records::parse_outbox(text));
  }
  EXPECT_TRUE(records::parse_outbox(
      R"({"tarvel-outbox":1,"reports":[{"portal":"p","token":"t","made":1,"body":"{}"}]})"));

  // More than the cap, or a body the portal would never take.
  Outbox full(records::OUTBOX_CAP + 1, report("x"));
  EXPECT_FALSE(records::parse_outbox(records::format_outbox(full)));
  full.pop_back();
  EXPECT_TRUE(records::parse_outbox(records::format_outbox(full)));
  const Unsent huge{HERE, "t", NOW, QByteArray(records::OUTBOX_BODY_LIMIT + 1, 'x')};
  EXPECT_FALSE(records::parse_outbox(records::format_outbox({huge})));
}

TEST(OutboxFile, IsOwnerOnlyGoesWithItsLastReportAndADamagedOneIsSetAside) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.path() + "/" + records::OUTBOX_FILE;
  EXPECT_TRUE(records::load_outbox(path).empty());

  const Outbox box = {report("a"), report("b")};
  ASSERT_TRUE(records::save_outbox(path, box));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(records::load_outbox(path), box);

  ASSERT_TRUE(records::save_outbox(path, {}));
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_TRUE(records::save_outbox(path, {}));

  for (const QByteArray& garbage :
       {QByteArray("{\"tarvel-outbox\":1,\"rep"), QByteArray("\0\1", 2),
        records::format_outbox(box).replace("\"made\":", "\"made\":-")}) {
    SCOPED_TRACE(garbage.toStdString());
    spit(path, garbage);
    EXPECT_TRUE(records::load_outbox(path).empty());
    EXPECT_FALSE(QFileInfo::exists(path));
    const QStringList aside = QDir(dir.path()).entryList({"outbox.json.damaged*"}, QDir::Files);
    ASSERT_FALSE(aside.isEmpty());
    bool kept = false;
    for (const QString& name : aside) kept = kept || slurp(dir.path() + "/" + name) == garbage;
    EXPECT_TRUE(kept);
  }
  // A folder where the file should be is no queue either, and nothing crashes on it.
  ASSERT_TRUE(QDir().mkpath(path));
  EXPECT_TRUE(records::load_outbox(path).empty());
  int error = 0;
  EXPECT_FALSE(records::save_outbox(dir.path() + "/none/" + records::OUTBOX_FILE, box, &error));
  EXPECT_NE(error, 0);
}

TEST(OutboxRules, WhatEachAnswerDoes) {
  struct Case {
    int status;
    Resend verdict;
  };
  const Case cases[] = {
      {200, Resend::delivered}, {400, Resend::delivered}, {401, Resend::delivered},
      {409, Resend::delivered}, {422, Resend::delivered}, {0, Resend::stopped},
      {429, Resend::stopped},   {500, Resend::kept},      {502, Resend::kept},
      {503, Resend::kept},      {599, Resend::kept},      {201, Resend::delivered},
      {302, Resend::delivered}, {404, Resend::delivered}, {413, Resend::delivered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(records::resend_verdict(c.status), c.verdict);
  }
}

// A round over three reports of this profile: which were sent, in order, for the answers given
// one by one, and what is left.
TEST(OutboxRules, ARoundSendsOldestFirstAndStopsAtNoAnswerOr429) {
  struct Case {
    std::vector<int> answers;
    std::string sent;
    std::string left;
  };
  const Case cases[] = {
      {{200, 200, 200}, "a b c", ""},
      {{409, 422, 401}, "a b c", ""},
      {{400, 200, 200}, "a b c", ""},
      {{500, 200, 503}, "a b c", "a c"},
      {{200, 429}, "a b", "b c"},
      {{429}, "a", "a b c"},
      {{0}, "a", "a b c"},
      {{200, 0}, "a b", "b c"},
      {{503, 429}, "a b", "a b c"},
      {{503, 503, 503}, "a b c", "a b c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent + " / " + c.left);
    Outbox box = {report("a"), report("b"), report("c")};
    ResendRound round(HERE, "t0k3n");
    std::string sent;
    for (const int status : c.answers) {
      const Unsent* next = round.next(box);
      ASSERT_NE(next, nullptr);
      // Asking twice gives the same one.
      EXPECT_EQ(round.next(box), next);
      sent += (sent.empty() ? "" : " ") + ids({*next});
      round.answered(box, status);
    }
    EXPECT_EQ(round.next(box), nullptr);
    EXPECT_TRUE(round.over());
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(ids(box), c.left);
  }
}

TEST(OutboxRules, ReportsOfAnotherAddressOrTokenWaitForTheirProfile) {
  const Outbox start = {report("mine1"), report("other-portal", ELSEWHERE),
                        report("other-token", HERE, "old"), report("mine2")};
  Outbox box = start;
  ResendRound round(HERE, "t0k3n");
  std::string sent;
  while (const Unsent* next = round.next(box)) {
    sent += (sent.empty() ? "" : " ") + ids({*next});
    round.answered(box, 200);
  }
  EXPECT_EQ(sent, "mine1 mine2");
  EXPECT_EQ(ids(box), "other-portal other-token");

  // Back on the other portal, its report goes; the one of the other token still waits.
  ResendRound back(ELSEWHERE, "t0k3n");
  ASSERT_NE(back.next(box), nullptr);
  EXPECT_EQ(ids({*back.next(box)}), "other-portal");
  back.answered(box, 200);
  EXPECT_EQ(back.next(box), nullptr);
  EXPECT_EQ(ids(box), "other-token");
}

TEST(OutboxRules, AReportGoesAfterThirtyDaysWhateverItsProfile) {
  struct Case {
    qint64 age;
    bool kept;
  };
  const Case cases[] = {
      {0, true},
      {30 * DAY, true},
      {30 * DAY + 1, false},
      {400 * DAY, false},
      // A clock set back since: kept until it is thirty days behind the clock.
      {-DAY, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age);
    for (const QString& portal : {HERE, ELSEWHERE}) {
      Outbox box = {report("old", portal, "t0k3n", NOW - c.age)};
      EXPECT_EQ(records::drop_stale(box, NOW), !c.kept);
      EXPECT_EQ(box.size(), c.kept ? 1u : 0u);
      // Queuing a new report prunes the same way.
      Outbox queued = {report("old", portal, "t0k3n", NOW - c.age)};
      ASSERT_TRUE(records::keep_unsent(queued, report("new"), NOW));
      EXPECT_EQ(ids(queued), c.kept ? "old new" : "new");
    }
  }
}

TEST(OutboxRules, TheCapPushesOutTheOldest) {
  Outbox box;
  for (int i = 0; i < records::OUTBOX_CAP + 5; ++i) {
    const std::string id = std::to_string(i);
    ASSERT_TRUE(records::keep_unsent(box, report(id.c_str()), NOW + i));
    EXPECT_EQ(box.size(), std::size_t(std::min(i + 1, records::OUTBOX_CAP)));
  }
  EXPECT_EQ(ids({box.front()}), "5");
  EXPECT_EQ(ids({box.back()}), std::to_string(records::OUTBOX_CAP + 4));

  // A body the portal would refuse for its length is not kept, and pushes nothing out.
  const Unsent huge{HERE, "t", NOW, QByteArray(records::OUTBOX_BODY_LIMIT + 1, 'x')};
  EXPECT_FALSE(records::keep_unsent(box, huge, NOW + 1000));
  EXPECT_EQ(box.size(), std::size_t(records::OUTBOX_CAP));
  EXPECT_EQ(ids({box.front()}), "5");
}

}  // namespace
