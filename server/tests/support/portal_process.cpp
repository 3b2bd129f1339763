/*
 * Runs the portal program as a child process and talks to it over HTTP or a bare socket. spawn
 * does the fork and exec for both the long-running server and the run_to_exit calls; a server's
 * port is learnt by reading its standard output until the listening line. GameClient turns
 * responses into Reply values, and RawConnection gives byte-level control with deadlines.
 * TestClock feeds the server its time through a file, and the helpers at the end make folders and
 * report bodies.
 */
#include "portal_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string_view>

namespace portal_test {

namespace {

// Generous: a sanitizer build starts slowly on a busy machine. Nothing waits this long when the
// server is healthy.
constexpr int kStartDeadlineMs = 30000;

// Returns only at end of file or on an error, so each writer must have closed its end of the pipe
// first.
std::string read_fd(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    out.append(buffer, static_cast<size_t>(got));
  }
  return out;
}

// The portal as another user may run it: the build folder may sit in a folder only its owner
// can enter (a clone in a fresh mktemp -d is 0700), so a copy goes where anyone may run it,
// once per test process.
char exe_folder[] = "/tmp/tarvel-portal-exe-XXXXXX";

void remove_exe_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(exe_folder, ignored);
}

std::string portal_for_anyone() {
  // The static makes the copy once. If the folder or a copy fails, the path of the original
  // program is used instead.
  static const std::string copy = [] {
    if (!mkdtemp(exe_folder)) return std::string(TARVEL_PORTAL_EXE);
    // mkdtemp has by now replaced the X's in exe_folder with the real name, which the exit handler
    // and environment_for_anyone read later.
    std::atexit(remove_exe_folder);
    const std::filesystem::path dir(exe_folder);
    // mkdtemp gives 0700; others need to read and enter the folder, which makes it 0755.
    std::filesystem::permissions(
        dir, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                 std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                 std::filesystem::perms::others_exec);
    const std::filesystem::path exe = dir / "tarvel-portal";
    std::error_code error;
    std::filesystem::copy_file(TARVEL_PORTAL_EXE, exe, error);
    // A build with shared libraries: the copy's run path still names the build folder, so the
    // libraries go beside it and the child is told to look there.
    std::string_view libraries = TARVEL_PORTAL_LIBS;
    while (!error && !libraries.empty()) {
      // With "a.so:b.so" the colon is at 4, so a.so is copied and five characters are dropped.
      // Then no colon is found, the minimum gives 4, b.so is copied and the list is empty.
      const size_t end = std::min(libraries.find(':'), libraries.size());
      const std::filesystem::path library(std::string(libraries.substr(0, end)));
      std::filesystem::copy_file(library, dir / library.filename(), error);
      libraries.remove_prefix(std::min(end + 1, libraries.size()));
    }
    return error ? std::string(TARVEL_PORTAL_EXE) : exe.string();
  }();
  return copy;
}

// The environment of a child run as another user: this one, and the copied libraries' folder.
std::vector<std::string> environment_for_anyone() {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    // An inherited value is dropped, so that the entry added below is the only one.
    if (std::string_view(*entry).starts_with("LD_LIBRARY_PATH=")) continue;
    env.emplace_back(*entry);
  }
  if (std::string_view(TARVEL_PORTAL_LIBS).size() > 0) {
    env.push_back(std::string("LD_LIBRARY_PATH=") + exe_folder);
  }
  return env;
}

// Starts the program and returns its pid, or -1, with the reading ends of its two output pipes.
// With a log path, standard error goes to that file instead of the pipe. The caller closes both
// descriptors and waits for the child.
pid_t spawn(const std::vector<std::string>& args, int& out_fd, int& err_fd,
            const std::string& err_path = "",
            std::optional<PortalProcess::User> as = std::nullopt) {
  std::string exe = as ? portal_for_anyone() : std::string(TARVEL_PORTAL_EXE);
  // Built before the fork: the child of a threaded test allocates nothing.
  std::vector<std::string> env = as ? environment_for_anyone() : std::vector<std::string>{};
  // envp and argv only point into env, exe and copy, so those must stay unchanged until the exec.
  // Both arrays end with a null pointer, as exec requires.
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  argv.push_back(exe.data());
  std::vector<std::string> copy = args;
  for (auto& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int out[2];
  int err[2];
  // O_CLOEXEC closes these ends in the new program, while the copies dup2 makes stay open. Without
  // it, a child started meanwhile could hold a writing end and read_fd would wait for that child
  // too.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that dies takes its server with it
    dup2(out[1], 1);
    const int log =
        err_path.empty() ? -1 : open(err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Without a log file, or if it cannot be opened, errors go to the pipe.
    dup2(log >= 0 ? log : err[1], 2);
    // The order matters: once setuid has given up root, the groups can no longer be changed.
    if (as && (setgroups(0, nullptr) != 0 || setgid(as->gid) != 0 || setuid(as->uid) != 0)) {
      // _exit skips the exit handlers copied by fork; remove_exe_folder would delete the program
      // the parent still uses. 126 means the change of user failed, 127 below that the program
      // could not be started.
      _exit(126);
    }
    if (as) {
      execve(exe.c_str(), argv.data(), envp.data());
    } else {
      execv(exe.c_str(), argv.data());
    }
    _exit(127);
  }
  // The parent must close its writing ends, or reading would never reach the end of file.
  close(out[1]);
  close(err[1]);
  out_fd = out[0];
  err_fd = err[0];
  return pid;
}

}  // namespace

PortalProcess::~PortalProcess() {
  // stop also waits for the child, so no zombie is left behind.
  if (pid_ > 0) stop(SIGKILL);
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

bool PortalProcess::start(const std::vector<std::string>& args, const std::string& log_file) {
  return launch(args, log_file) && wait_until_listening();
}

bool PortalProcess::launch(const std::vector<std::string>& args, const std::string& log_file) {
  // Kept for wait_until_listening, which adds the file's text to the errors when the start fails.
  log_file_ = log_file;
  pid_ = spawn(args, out_fd_, err_fd_, log_file);
  return pid_ > 0;
}

// Reads the child's standard output up to the line that names its address. It closes both pipes
// whatever the outcome, so it works once per launch. On failure the child is killed and its
// messages are kept in errors_.
bool PortalProcess::wait_until_listening() {
  if (pid_ <= 0) return false;
  std::string line;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartDeadlineMs);
  bool ok = false;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{out_fd_, POLLIN, 0};
    // Waits in steps of 100 ms, so that the deadline is looked at even if the child prints
    // nothing.
    if (poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    // End of file means the child closed its output, most likely by exiting, so there is no point
    // in waiting longer.
    if (read(out_fd_, &c, 1) != 1) break;
    if (c == '\n') {
      // A metrics listener of its own is named on a line before.
      if (const auto at = line.find("metrics on http://"); at != std::string::npos) {
        const std::string address = line.substr(0, line.rfind("/metrics"));
        metrics_port_ = std::atoi(address.substr(address.rfind(':') + 1).c_str());
        line.clear();
        continue;
      }
      const std::string address = line.substr(0, line.find(" ("));
      const auto colon = address.rfind(':');
      if (address.find("listening on") != std::string::npos && colon != std::string::npos) {
        port_ = std::atoi(address.substr(colon + 1).c_str());
        ok = port_ > 0;
      }
      break;
    }
    line += c;
  }
  close(out_fd_);
  out_fd_ = -1;
  if (!ok) {
    // The child must be gone first: read_fd returns only when the error pipe is closed.
    stop(SIGKILL);
    errors_ = read_fd(err_fd_);
    if (!log_file_.empty()) {
      std::ifstream in(log_file_);
      errors_ += std::string(std::istreambuf_iterator<char>(in), {});
    }
    close(err_fd_);
    err_fd_ = -1;
    return false;
  }
  // Later output is not read: the child ignores the broken pipe, and its errors go to the log.
  close(err_fd_);
  err_fd_ = -1;
  return true;
}

// Sends the signal and blocks until the child has ended. The result is its exit code, or 128 plus
// the number of the signal that ended it: 137 for SIGKILL, which is 9. With no child running it is
// -1.
int PortalProcess::stop(int signal) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Forgetting the pid keeps a second stop from signalling an unrelated process that was given the
  // same number.
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int PortalProcess::run_to_exit(const std::vector<std::string>& args, std::string& output,
                               std::optional<User> as) {
  int out_fd = -1;
  int err_fd = -1;
  const pid_t pid = spawn(args, out_fd, err_fd, "", as);
  if (pid < 0) return -1;
  // Read before the wait: a child with more output than a pipe holds would block and never exit.
  // Standard output comes first, then all of standard error.
  output = read_fd(out_fd);
  output += read_fd(err_fd);
  close(out_fd);
  close(err_fd);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Reply::header(const std::string& name) const {
  auto it = headers.find(name);
  // A missing header and an empty one look the same to the caller.
  return it == headers.end() ? std::string() : it->second;
}

GameClient::GameClient(int port) : client_("127.0.0.1", port) {
  client_.set_connection_timeout(10);
  client_.set_read_timeout(20);
  // Each request opens its own connection. The timeouts above are in seconds.
  client_.set_keep_alive(false);
}

Reply GameClient::wrap(const httplib::Result& result) {
  Reply reply;
  // No response at all, such as a refused connection, gives a Reply with its default values.
  if (!result) return reply;
  reply.status = result->status;
  reply.body = result->body;
  reply.headers = result->headers;
  QJsonParseError error{};
  const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(result->body), &error);
  // Only a JSON object is stored; for an array or invalid text json stays empty and body still has
  // the raw text.
  if (error.error == QJsonParseError::NoError && doc.isObject()) reply.json = doc.object();
  return reply;
}

Reply GameClient::post(const std::string& path, const std::string& body, const std::string& token) {
  httplib::Headers headers{{"Accept", "application/json"}};
  // An empty token sends no Authorization header at all, which is how tests make anonymous
  // requests.
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  return wrap(client_.Post(path.c_str(), headers, body, "application/json"));
}

Reply GameClient::post_json(const std::string& path, const QJsonObject& body,
                            const std::string& token) {
  return post(path, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), token);
}

Reply GameClient::get(const std::string& path, const std::string& token) {
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  return wrap(client_.Get(path.c_str(), headers));
}

Reply GameClient::del(const std::string& path, const std::string& token) {
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  return wrap(client_.Delete(path.c_str(), headers));
}

RawConnection::RawConnection(int port) : RawConnection(port, "127.0.0.1") {}

RawConnection::RawConnection(int port, const std::string& from) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  // Any other source address is bound before connecting, so that the server sees the client come
  // from it, for example 127.0.0.2. On failure fd_ becomes -1, which the other methods treat as no
  // connection.
  if (from != "127.0.0.1" &&
      (inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
       bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)) {
    close(fd_);
    fd_ = -1;
    return;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

// Closes the sending half only: the server sees the end of the input, and its reply can still be
// read.
bool RawConnection::shut_sending() {
  return fd_ >= 0 && ::shutdown(fd_, SHUT_WR) == 0;
}

bool RawConnection::send_all(const std::string& data) {
  size_t sent = 0;
  while (fd_ >= 0 && sent < data.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the server into an error instead of a SIGPIPE that would kill the test.
    const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return fd_ >= 0;
}

// Waits for one piece of data and appends it to out. Returns 1 when bytes came, 0 when the
// connection ended, failed or was never open, and -1 when the deadline passed.
int RawConnection::receive(std::chrono::steady_clock::time_point deadline, std::string& out) {
  while (fd_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return -1;
    pollfd p{fd_, POLLIN, 0};
    // After a timeout or an interrupted wait the loop works out the time left again.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return 0;
    out.append(buffer, static_cast<size_t>(n));
    return 1;
  }
  return 0;
}

std::string RawConnection::read_until_close(double seconds, bool& closed) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  int got = 1;
  while (got > 0) got = receive(deadline, out);
  // A passed deadline leaves got at -1, so closed is true only if a real connection ended, be it
  // in order or by a reset.
  closed = got == 0 && fd_ >= 0;
  return out;
}

// Collects bytes until one whole reply is there, and returns just that reply. If the connection
// ends or time runs out before, the result is empty, even if a part had arrived.
std::string RawConnection::read_reply(double seconds) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  do {
    const auto end = out.find("\r\n\r\n");
    if (end != std::string::npos) {
      size_t length = 0;
      const auto field = out.find("Content-Length: ");
      if (field != std::string::npos && field < end) {
        // 16 is the length of "Content-Length: ". Without that field the length stays 0 and the
        // reply ends with its headers.
        length = std::strtoul(out.c_str() + field + 16, nullptr, 10);
      }
      // With the blank line found at 80 and a length of 20, the reply is complete at 104 bytes;
      // the 4 is the "\r\n\r\n" itself.
      if (out.size() >= end + 4 + length) return out.substr(0, end + 4 + length);
    }
  } while (receive(deadline, out) > 0);
  return {};
}

TestClock::TestClock(std::filesystem::path file, double start) : file_(std::move(file)) {
  set(start);
}

void TestClock::set(double unix_seconds) {
  now_ = unix_seconds;
  const auto temp = file_.string() + ".new";
  {
    // The inner block closes the stream, so the whole number is in the file before the rename.
    std::ofstream out(temp, std::ios::trunc);
    // The default of 6 digits would write 1700000000.5 as 1.7e+09; 17 digits keep a double
    // exactly.
    out.precision(17);
    out << unix_seconds << "\n";
  }
  std::filesystem::rename(temp, file_);  // the server never sees half a number
}

std::filesystem::path make_temp_dir(const std::string& stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  // mkdtemp fills in the X's inside pattern and creates the folder, open to its owner only.
  // Removing it is up to the caller.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// The seed travels as text, not as a JSON number. There is no proof in this body; played_body adds
// one.
QJsonObject match_body(const std::string& match_id, const std::string& seed,
                       const std::string& result, const std::string& level,
                       const std::string& size) {
  return QJsonObject{{"result", QString::fromStdString(result)},
                     {"version", "2.2"},
                     {"match_id", QString::fromStdString(match_id)},
                     {"seed", QString::fromStdString(seed)},
                     {"size", QString::fromStdString(size)},
                     {"level", QString::fromStdString(level)},
                     {"client", "desktop"}};
}

}  // namespace portal_test
