// The replay page in a real browser: Debian's headless Chromium, driven over its DevTools pipe,
// opens /watch/<id> from a real portal for a real match, and the test reads what the page drew,
// presses its keys and takes its pictures at phone, tablet and desktop sizes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "played_reports.h"
#include "portal_fixture.h"
#include "rules/replay.h"

namespace portal_test {
namespace {

namespace fs = std::filesystem;

// The game's colours of the seats, as the page fills the cells.
const char* const kColours[] = {"#5fbf7a", "#e15b5b", "#3cbea8", "#a78bf0", "#60a5fa"};

// Where the pictures go: <build>/screenshots, as for the game's own screens.
fs::path screenshots() {
  if (const char* dir = std::getenv("TARVEL_ARTIFACTS"); dir && *dir) return dir;
  // This program is <build>/server/tests/<name>.
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() /
         "screenshots";
}

fs::path chromium_program() {
  if (const char* given = std::getenv("TARVEL_CHROMIUM"); given && *given) return given;
  return "/usr/bin/chromium";
}

// One headless Chromium and the DevTools protocol over its pipe: JSON messages, each ended by a
// NUL byte, commands on descriptor 3 and answers and events on descriptor 4.
class Browser {
 public:
  ~Browser() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
  }

  bool start(const fs::path& dir, std::string& why) {
    const fs::path program = chromium_program();
    if (access(program.c_str(), X_OK) != 0) {
      why = program.string() + " is missing: ./run test installs Debian's chromium package";
      return false;
    }
    int commands[2], answers[2];
    if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) {
      why = "no pipes";
      return false;
    }
    log_ = dir / "chromium.log";
    const std::string profile = "--user-data-dir=" + (dir / "profile").string();
    pid_ = fork();
    if (pid_ == 0) {
      // Moved out of the way first: a pipe may already sit on 3 or 4, where dup2 would keep
      // its close-on-exec mark or overwrite the other one.
      const int in = fcntl(commands[0], F_DUPFD_CLOEXEC, 10);
      const int out = fcntl(answers[1], F_DUPFD_CLOEXEC, 10);
      dup2(in, 3);
      dup2(out, 4);
      const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
      }
      std::vector<std::string> args{program.string(),
                                    "--headless",
                                    "--remote-debugging-pipe",
                                    "--disable-gpu",
                                    "--no-first-run",
                                    "--no-default-browser-check",
                                    "--disable-extensions",
                                    "--disable-background-networking",
                                    "--disable-component-update",
                                    "--disable-sync",
                                    "--hide-scrollbars",
                                    "--mute-audio",
                                    "--font-render-hinting=none",
                                    profile};
      // Its sandbox will not start under root, which the tests may run as.
      if (geteuid() == 0) args.push_back("--no-sandbox");
      args.push_back("about:blank");
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(commands[0]);
    close(answers[1]);
    to_ = commands[1];
    from_ = answers[0];
    if (pid_ < 0) {
      why = "fork failed";
      return false;
    }
    return true;
  }

  // Sends one command and waits for its answer (the events before it are kept); the answer's
  // "result", or an empty object with a test failure for an error.
  QJsonObject call(const QString& method, const QJsonObject& params = {},
                   const QString& session = {}) {
    const int id = ++last_id_;
    QJsonObject message{{"id", id}, {"method", method}, {"params", params}};
    if (!session.isEmpty()) message["sessionId"] = session;
    std::string text = QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString();
    text.push_back('\0');
    for (std::size_t sent = 0; sent < text.size();) {
      const ssize_t n = write(to_, text.data() + sent, text.size() - sent);
      if (n <= 0) {
        ADD_FAILURE() << "the browser stopped reading: " << log();
        return {};
      }
      sent += std::size_t(n);
    }
    while (true) {
      const auto m = next();
      if (!m) {
        ADD_FAILURE() << method.toStdString() << ": the browser went away: " << log();
        return {};
      }
      if (m->value("id").toInt() != id) {
        if (m->contains("method")) events_.push_back(*m);
        continue;
      }
      if (m->contains("error")) {
        ADD_FAILURE() << method.toStdString() << ": "
                      << QJsonDocument(m->value("error").toObject()).toJson().toStdString();
        return {};
      }
      return m->value("result").toObject();
    }
  }

  // A value the page computes, waiting for a promise when it makes one.
  QJsonValue evaluate(const QString& session, const QString& expression) {
    const QJsonObject r = call(
        "Runtime.evaluate",
        {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}}, session);
    if (r.contains("exceptionDetails"))
      ADD_FAILURE() << expression.toStdString() << ": "
                    << QJsonDocument(r.value("exceptionDetails").toObject()).toJson().toStdString();
    return r.value("result").toObject().value("value");
  }

  void key(const QString& session, const QString& name, int code, int modifiers = 0) {
    for (const char* type : {"rawKeyDown", "keyUp"}) {
      call("Input.dispatchKeyEvent",
           {{"type", type},
            {"key", name},
            {"code", name},
            {"windowsVirtualKeyCode", code},
            {"nativeVirtualKeyCode", code},
            {"modifiers", modifiers}},
           session);
    }
  }

  std::vector<QJsonObject> events_;

  std::string log() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::optional<QJsonObject> next() {
    while (true) {
      const std::size_t end = buffer_.find('\0');
      if (end != std::string::npos) {
        const QByteArray text = QByteArray::fromStdString(buffer_.substr(0, end));
        buffer_.erase(0, end + 1);
        return QJsonDocument::fromJson(text).object();
      }
      // A browser that hangs is the harness's timeout to end, as any other hung test.
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, -1) < 0) return std::nullopt;
      char chunk[65536];
      const ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, std::size_t(n));
    }
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  int last_id_ = 0;
  std::string buffer_;
  fs::path log_;
};

// What the page shows of every cell: its fill and the dice written on it.
struct Drawn {
  std::vector<std::string> fill;
  std::vector<int> dice;
  int at = -1;
};

Drawn drawn(Browser& b, const QString& session) {
  const QJsonValue v =
      b.evaluate(session,
                 "JSON.stringify({at:+document.body.dataset.at,cells:Array.from("
                 "document.querySelectorAll('#map polygon.cell')).map(p=>[p.getAttribute('fill'),"
                 "+p.nextElementSibling.textContent])})");
  const QJsonObject o = QJsonDocument::fromJson(v.toString().toUtf8()).object();
  Drawn d;
  d.at = o.value("at").toInt(-1);
  for (const QJsonValue& c : o.value("cells").toArray()) {
    d.fill.push_back(c.toArray()[0].toString().toStdString());
    d.dice.push_back(c.toArray()[1].toInt());
  }
  return d;
}

class WatchInBrowser : public PortalTest {};

TEST_P(WatchInBrowser, ThePageDrawsTheMatchStepsBackAndFitsEachScreen) {
  // A real match on a medium map with four colours, played by the scripted human.
  std::optional<PlayedReport> played;
  for (std::int64_t seed = 41; !played && seed < 200; ++seed) {
    MatchSetup setup = small_map(seed);
    setup.size = Size::M;
    setup.player_count = 4;
    played = played_report(setup);
  }
  ASSERT_TRUE(played);
  const std::string token = claim("Вера");
  const Reply r = report(token, played->body);
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string id = r.json->value("replay_id").toString().toStdString();
  ASSERT_FALSE(id.empty()) << r.body;
  const Reply frames_reply = client().get("/api/replays/" + id + "/frames");
  ASSERT_EQ(frames_reply.status, 200);
  const QJsonObject frames = *frames_reply.json;
  const QJsonArray steps = frames.value("steps").toArray();
  const int last = int(steps.size()) - 1;

  // The engine's own end of the proof, apart from the portal.
  MatchRecord record;
  record.setup = played->setup;
  record.actions =
      parse_decisions(
          played->body.value("proof").toObject().value("decisions").toString().toStdString())
          .value();
  const ReplayEnd end = Replay::play(record);
  const std::size_t cells = end.state.cells.size();

  Browser browser;
  std::string why;
  ASSERT_TRUE(browser.start(dir_, why)) << why;
  const QString target =
      browser.call("Target.createTarget", {{"url", "about:blank"}}).value("targetId").toString();
  ASSERT_FALSE(target.isEmpty()) << browser.log();
  const QString session =
      browser.call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}})
          .value("sessionId")
          .toString();
  ASSERT_FALSE(session.isEmpty());
  browser.call("Page.enable", {}, session);
  browser.call("Runtime.enable", {}, session);
  const fs::path pictures = screenshots();
  fs::create_directories(pictures);
  const QString url =
      QString::fromStdString("http://127.0.0.1:" + std::to_string(server_.port()) + "/watch/" + id);

  const struct {
    int width, height;
    bool mobile;
  } screens[] = {{360, 740, true}, {412, 915, true}, {1280, 800, false}};
  for (const auto& screen : screens) {
    const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height);
    SCOPED_TRACE(size);
    browser.call("Emulation.setDeviceMetricsOverride",
                 {{"width", screen.width},
                  {"height", screen.height},
                  {"deviceScaleFactor", 2},
                  {"mobile", screen.mobile}},
                 session);
    browser.call("Page.navigate", {{"url", url}}, session);
    // The page is whole once its script has drawn the board.
    ASSERT_EQ(browser
                  .evaluate(session,
                            "new Promise(done=>{const ready=()=>document.body&&"
                            "document.body.dataset.ready==='1';if(ready())return done(true);"
                            "addEventListener('load',()=>done(ready()));})")
                  .toBool(),
              true)
        << browser.log();

    // It opens at the start, every cell drawn; End goes to the board the engine ended on.
    Drawn d = drawn(browser, session);
    EXPECT_EQ(d.at, 0);
    EXPECT_EQ(d.fill.size(), cells);
    browser.key(session, "End", 35);
    d = drawn(browser, session);
    ASSERT_EQ(d.at, last);
    ASSERT_EQ(d.fill.size(), cells);
    std::map<std::string, int> counted, expected;
    for (std::size_t i = 0; i < cells; ++i) {
      ++counted[d.fill[i]];
      ++expected[kColours[end.state.cells[i].owner]];
      EXPECT_EQ(d.fill[i], kColours[end.state.cells[i].owner]) << i;
      EXPECT_EQ(d.dice[i], end.state.cells[i].dice) << i;
    }
    EXPECT_EQ(counted, expected);

    // One step back shows the board one moment earlier, as the frames tell it.
    browser.key(session, "ArrowLeft", 37);
    d = drawn(browser, session);
    EXPECT_EQ(d.at, last - 1);
    {
      std::vector<int> owner, dice;
      for (const QJsonValue& c : frames.value("cells").toArray()) {
        owner.push_back(c.toArray()[2].toInt());
        dice.push_back(c.toArray()[3].toInt());
      }
      for (int k = 1; k < last; ++k) {
        const QJsonArray ch = steps[k].toArray()[2].toArray();
        for (qsizetype i = 0; i + 2 < ch.size(); i += 3) {
          owner[std::size_t(ch[i].toInt())] = ch[i + 1].toInt();
          dice[std::size_t(ch[i].toInt())] = ch[i + 2].toInt();
        }
      }
      for (std::size_t i = 0; i < cells; ++i) {
        EXPECT_EQ(d.fill[i], kColours[owner[i]]) << i;
        EXPECT_EQ(d.dice[i], dice[i]) << i;
      }
    }
    // A turn back with Shift, then forward again one step and one turn.
    browser.key(session, "ArrowLeft", 37, 8);
    const int turn_back = drawn(browser, session).at;
    EXPECT_LT(turn_back, last - 1);
    browser.key(session, "ArrowRight", 39);
    EXPECT_EQ(drawn(browser, session).at, turn_back + 1);

    // The page fits the screen's width: nothing sticks out to the side.
    EXPECT_TRUE(browser
                    .evaluate(session,
                              "document.documentElement.scrollWidth<=window.innerWidth&&"
                              "Array.from(document.querySelectorAll('button,#round,#map')).every("
                              "e=>{const r=e.getBoundingClientRect();return r.left>=0&&"
                              "r.right<=window.innerWidth;})")
                    .toBool());
    // The speeds go round as in the game.
    QStringList speeds;
    for (int i = 0; i < 5; ++i) {
      speeds
          << browser.evaluate(session, "document.getElementById('speed').textContent").toString();
      browser.evaluate(session, "document.getElementById('speed').click(),1");
    }
    EXPECT_EQ(speeds, (QStringList{"1×", "2×", "4×", "8×", "16×"}));
    // The round line of the slider says where it stands.
    EXPECT_EQ(browser.evaluate(session, "document.getElementById('rounds').textContent").toString(),
              QString("%1 из %2")
                  .arg(steps[turn_back + 1].toArray()[1].toInt())
                  .arg(steps[last].toArray()[1].toInt()));

    // The style came through the policy: the game's window colour behind the page.
    EXPECT_EQ(
        browser.evaluate(session, "getComputedStyle(document.body).backgroundColor").toString(),
        "rgb(12, 16, 22)");

    // Every key and button from one moment in the middle of a turn, against where the
    // frames' turns say it lands.
    const auto same_turn = [&](int a, int b) {
      return steps[a].toArray()[0] == steps[b].toArray()[0] &&
             steps[a].toArray()[1] == steps[b].toArray()[1];
    };
    int from = last / 2;
    while (from > 1 && (!same_turn(from - 1, from) || !same_turn(from, from + 1))) --from;
    ASSERT_GT(from, 1);
    int turn_start = from, next_turn = from;
    while (turn_start > 0 && same_turn(turn_start - 1, from)) --turn_start;
    while (next_turn < last && same_turn(next_turn, from)) ++next_turn;
    const auto click = [&](const char* id) {
      browser.evaluate(session, QString("document.getElementById('%1').click(),1").arg(id));
    };
    const struct {
      const char* what;
      std::function<void()> act;
      int lands;
    } controls[] = {
        {"Right", [&] { browser.key(session, "ArrowRight", 39); }, from + 1},
        {"Left", [&] { browser.key(session, "ArrowLeft", 37); }, from - 1},
        {"Shift+Right", [&] { browser.key(session, "ArrowRight", 39, 8); }, next_turn},
        {"Shift+Left", [&] { browser.key(session, "ArrowLeft", 37, 8); }, turn_start},
        {"Home", [&] { browser.key(session, "Home", 36); }, 0},
        {"End", [&] { browser.key(session, "End", 35); }, last},
        {"›", [&] { click("fwd"); }, from + 1},
        {"‹", [&] { click("back"); }, from - 1},
        {"«", [&] { click("start"); }, 0},
        {"»", [&] { click("end"); }, last},
        {"По ходу, then ›",
         [&] {
           click("unit");
           click("fwd");
           click("unit");
         },
         next_turn},
        {"По ходу, then ‹",
         [&] {
           click("unit");
           click("back");
           click("unit");
         },
         turn_start},
    };
    for (const auto& c : controls) {
      SCOPED_TRACE(c.what);
      browser.key(session, "Home", 36);
      for (int i = 0; i < from; ++i) browser.key(session, "ArrowRight", 39);
      ASSERT_EQ(drawn(browser, session).at, from);
      c.act();
      EXPECT_EQ(drawn(browser, session).at, c.lands);
    }
    // Space plays and pauses; the button says which it would do.
    const auto play_button = [&] {
      return browser
          .evaluate(session,
                    "(b=>b.textContent+' '+b.getAttribute('aria-label'))("
                    "document.getElementById('play'))")
          .toString();
    };
    browser.key(session, "Home", 36);
    EXPECT_EQ(play_button(), "▶ Смотреть");
    browser.key(session, " ", 32);
    EXPECT_EQ(play_button(), "❚❚ Пауза");
    browser.key(session, " ", 32);
    EXPECT_EQ(play_button(), "▶ Смотреть");

    // The picture shows the middle of the match, as a player dragging the slider sees it.
    browser.evaluate(session,
                     "(()=>{const s=document.getElementById('round');s.value=Math.ceil(s.max/2);"
                     "s.dispatchEvent(new Event('input'));return 1;})()");
    const int middle = (steps[last].toArray()[1].toInt() + 1) / 2;
    EXPECT_EQ(steps[drawn(browser, session).at].toArray()[1].toInt(), middle);
    const QJsonObject shot = browser.call("Page.captureScreenshot", {{"format", "png"}}, session);
    const QByteArray png = QByteArray::fromBase64(shot.value("data").toString().toLatin1());
    ASSERT_GT(png.size(), 1000);
    std::ofstream(pictures / ("watch-page-" + size + ".png"), std::ios::binary)
        .write(png.constData(), png.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, WatchInBrowser, ::testing::Values(Backend::sqlite),
                         backend_name);

}  // namespace
}  // namespace portal_test
