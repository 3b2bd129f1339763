// The SQLite file in trouble: damage found before the first request, a full disk outlived.
#include <signal.h>
#include <sys/mount.h>

#include <QJsonArray>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "portal_fixture.h"

namespace portal_test {
namespace {

std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t line_count(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string claim_on(int port, const std::string& name) {
  const Reply reply =
      GameClient(port).post_json("/api/players", QJsonObject{{"name", QString::fromStdString(name)},
                                                             {"client", "desktop"},
                                                             {"version", "2.2"}});
  EXPECT_EQ(reply.status, 201) << reply.body;
  return reply.json ? reply.json->value("token").toString().toStdString() : std::string();
}

// A page overwritten on disk: the server refuses to start with one line, before it serves a
// request, and leaves the file exactly as it found it for the host to restore or inspect.
TEST(Storage, DamagedDatabaseIsRefusedAndLeftUntouched) {
  const auto dir = make_temp_dir("tarvel-portal-damage");
  const auto file = dir / "portal.db";
  const std::vector<std::string> args{"--listen", "127.0.0.1:0", "--database",
                                      "sqlite:" + file.string(), "--no-limits"};
  {
    PortalProcess server;
    ASSERT_TRUE(server.start(args)) << server.errors();
    for (int i = 0; i < 40; ++i) claim_on(server.port(), "Player" + std::to_string(i));
    ASSERT_EQ(server.stop(SIGTERM), 0);
  }
  std::string bytes = read_bytes(file);
  ASSERT_GE(bytes.size(), 4u * 4096u);
  for (size_t i = 4096; i < 2 * 4096; ++i) bytes[i] = static_cast<char>(0x5a);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string output;
  EXPECT_EQ(PortalProcess::run_to_exit(args, output), 1) << output;
  EXPECT_EQ(line_count(output), 1u) << output;
  EXPECT_NE(output.find("damaged"), std::string::npos) << output;
  EXPECT_NE(output.find(file.string()), std::string::npos) << output;
  EXPECT_EQ(read_bytes(file), bytes);
  std::filesystem::remove_all(dir);
}

// The database on a small file system that fills up: reports fail with 500s while it is full,
// the failure is logged once a minute rather than once a request, and once a little room is
// made every report goes through again, for as long as there is room.
TEST(Storage, WritesResumeWhenTheDiskHasRoomAgain) {
  const auto dir = make_temp_dir("tarvel-portal-full");
  const auto data = dir / "data";
  std::filesystem::create_directory(data);
  if (mount("tarvel-portal-test", data.c_str(), "tmpfs", 0, "size=2m") != 0) {
    const std::string why = std::strerror(errno);
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "no tmpfs can be mounted here: " << why;
  }
  struct Unmount {
    std::filesystem::path dir;
    ~Unmount() {
      umount2((dir / "data").c_str(), MNT_DETACH);
      std::filesystem::remove_all(dir);
    }
  } unmount{dir};
  TestClock clock(dir / "clock");
  const auto log = dir / "server.log";
  PortalProcess server;
  ASSERT_TRUE(server.start(
      {"--listen", "127.0.0.1:0", "--database", "sqlite:" + (data / "portal.db").string(),
       "--clock-file", clock.file().string(), "--no-limits"},
      log.string()))
      << server.errors();
  const std::string token = claim_on(server.port(), "Filler");
  GameClient client(server.port());
  int serial = 0;
  auto report = [&] {
    ++serial;
    return client.post_json(
        "/api/matches", match_body("m" + std::to_string(serial), std::to_string(serial)), token);
  };
  auto fill = [&] {
    std::ofstream filler(data / "filler", std::ios::binary | std::ios::app);
    const std::string block(64 * 1024, 'f');
    for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) filler.flush();
  };
  auto expect_failures = [&](int wanted) {
    int failed = 0;
    for (int i = 0; i < 400 && failed < wanted; ++i) {
      const int status = report().status;
      if (status == 500) ++failed;
      ASSERT_TRUE(status == 200 || status == 500) << status;
    }
    EXPECT_EQ(failed, wanted);
  };
  auto failure_lines = [&] {
    const std::string text = read_bytes(log);
    size_t count = 0;
    for (size_t at = text.find("failed:"); at != std::string::npos;
         at = text.find("failed:", at + 1)) {
      ++count;
    }
    return count;
  };

  for (int round = 0; round < 2; ++round) {
    fill();
    expect_failures(30);
    EXPECT_EQ(failure_lines(), static_cast<size_t>(round + 1));
    // A quarter of a megabyte is room for far more than these reports, log and all.
    std::filesystem::resize_file(data / "filler",
                                 std::filesystem::file_size(data / "filler") - 256 * 1024);
    for (int i = 0; i < 300; ++i) {
      const Reply reply = report();
      ASSERT_EQ(reply.status, 200) << "report " << i << " after room was made: " << reply.body;
    }
    std::filesystem::remove(data / "filler");
    clock.advance(61);
  }
  EXPECT_NE(read_bytes(log).find("more failed requests"), std::string::npos) << read_bytes(log);
  EXPECT_EQ(server.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace portal_test
