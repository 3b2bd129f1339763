// The SQLite file in trouble: damage found before the first request, a full disk outlived.
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QJsonArray>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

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

// A healthy database the portal may not write: the start stops with one line that says so and
// names the file or the folder, never calling it damaged (a host who believed that would put an
// older backup over good data), and the file is left as it was. As root no mode stops a write,
// so there the portal runs as nobody, on files given to nobody.
std::filesystem::path healthy_database(const std::filesystem::path& dir) {
  const auto file = dir / "portal.db";
  PortalProcess server;
  EXPECT_TRUE(server.start({"--listen", "127.0.0.1:0", "--database", "sqlite:" + file.string()}))
      << server.errors();
  claim_on(server.port(), "Keeper");
  EXPECT_EQ(server.stop(SIGTERM), 0);
  return file;
}

void expect_refused_as_unwritable(const std::filesystem::path& file, const std::string& named,
                                  std::optional<PortalProcess::User> as, const std::string& what) {
  const std::string before = read_bytes(file);
  std::string output;
  EXPECT_EQ(PortalProcess::run_to_exit(
                {"--listen", "127.0.0.1:0", "--database", "sqlite:" + file.string()}, output, as),
            1)
      << what << ": " << output;
  EXPECT_EQ(line_count(output), 1u) << what << ": " << output;
  EXPECT_NE(output.find("cannot be written"), std::string::npos) << what << ": " << output;
  EXPECT_NE(output.find(named + " "), std::string::npos) << what << ": " << output;
  EXPECT_EQ(output.find("damaged"), std::string::npos) << what << ": " << output;
  EXPECT_EQ(output.find("backup"), std::string::npos) << what << ": " << output;
  EXPECT_EQ(read_bytes(file), before) << what;
}

constexpr PortalProcess::User kNobody{65534, 65534};

void give_to(const std::filesystem::path& dir, const PortalProcess::User& user) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    ASSERT_EQ(chown(entry.path().c_str(), user.uid, user.gid), 0) << entry.path();
  }
  ASSERT_EQ(chown(dir.c_str(), user.uid, user.gid), 0) << dir;
}

TEST(Storage, ReadOnlyFileOrFolderIsNamedNotCalledDamaged) {
  struct Case {
    const char* what;
    bool folder;  // which one loses its write permission
  };
  for (const Case c : {Case{"read-only file", false}, Case{"read-only folder", true}}) {
    const auto dir = make_temp_dir("tarvel-portal-readonly");
    const auto file = healthy_database(dir);
    std::optional<PortalProcess::User> as;
    if (geteuid() == 0) {
      give_to(dir, kNobody);
      as = kNobody;
    }
    const auto locked = c.folder ? dir : file;
    std::filesystem::permissions(locked,
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    expect_refused_as_unwritable(file, locked.string(), as, c.what);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    std::filesystem::remove_all(dir);
  }
}

TEST(Storage, FileOfAnotherOwnerIsNamedNotCalledDamaged) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can hand a file to another user";
  const auto dir = make_temp_dir("tarvel-portal-owner");
  const auto file = healthy_database(dir);
  // The folder is the portal's, the file root's, with the usual mode 644.
  ASSERT_EQ(chown(dir.c_str(), kNobody.uid, kNobody.gid), 0);
  std::filesystem::permissions(
      file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  expect_refused_as_unwritable(file, file.string(), kNobody, "another owner");
  std::filesystem::remove_all(dir);
}

// A tmpfs mounted on `dir`/data goes with the folder at the end of the test.
struct Unmount {
  std::filesystem::path dir;
  ~Unmount() {
    umount2((dir / "data").c_str(), MNT_DETACH);
    std::filesystem::remove_all(dir);
  }
};

TEST(Storage, ReadOnlyMountIsNamedNotCalledDamaged) {
  const auto dir = make_temp_dir("tarvel-portal-romount");
  const auto data = dir / "data";
  std::filesystem::create_directory(data);
  if (mount("tarvel-portal-test", data.c_str(), "tmpfs", 0, "size=4m") != 0) {
    const std::string why = std::strerror(errno);
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "no tmpfs can be mounted here, so no read-only mount either: " << why;
  }
  const Unmount unmount{dir};
  const auto file = healthy_database(data);
  ASSERT_EQ(mount("tarvel-portal-test", data.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);
  // Not even root writes here.
  expect_refused_as_unwritable(file, file.string(), std::nullopt, "read-only mount");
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
  const Unmount unmount{dir};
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
