#include "http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace portal::http {

namespace {

// A route's path is matched segment by segment; a "*" segment stands for one segment of 1 to
// 64 letters, digits, '-' or '_' (an id), so no dot, slash or escape reaches a handler through it.
bool path_matches(std::string_view pattern, std::string_view path) {
  if (pattern.find('*') == std::string_view::npos) return pattern == path;
  while (!pattern.empty() && !path.empty()) {
    const std::size_t ps = pattern.find('/', 1), qs = path.find('/', 1);
    const std::string_view p = pattern.substr(0, ps), q = path.substr(0, qs);
    if (p == "/*") {
      if (q.size() < 2 || q.size() > 65) return false;
      for (char c : q.substr(1)) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
      }
    } else if (p != q) {
      return false;
    }
    pattern = ps == std::string_view::npos ? std::string_view() : pattern.substr(ps);
    path = qs == std::string_view::npos ? std::string_view() : path.substr(qs);
  }
  return pattern.empty() && path.empty();
}

using SteadyClock = std::chrono::steady_clock;
// Seconds a client refused during the stop waits before it tries again (another instance, or
// this one restarted).
constexpr const char* kStopRetryAfter = "5";

bool same_name(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

bool all_digits(const std::string& text) {
  return !text.empty() && text.size() <= 18 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A header name is a token; anything else is a line some reader takes apart another way.
bool token(const std::string& name) {
  static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
           extra.find(c) != std::string_view::npos;
  });
}

bool starts_with_name(const std::string& name, const char* framing) {
  return name.size() > std::strlen(framing) &&
         strncasecmp(name.c_str(), framing, std::strlen(framing)) == 0;
}

// A target with a blank, a control byte or an escape of one is refused rather than cut at it,
// so no request is ever served for a path that is only the front of what was sent.
bool clean_target(const char* uri) {
  for (const char* p = uri; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c <= 0x20 || c == 0x7f) return false;
    if (c == '%' && p[1] && p[2]) {
      const char hex[3] = {p[1], p[2], 0};
      char* end = nullptr;
      const long value = std::strtol(hex, &end, 16);
      if (end == hex + 2 && (value < 0x20 || value == 0x7f)) return false;
    }
  }
  return true;
}

std::string address_text(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address && address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address && address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof text);
  }
  return text;
}

}  // namespace

bool Request::has_header(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& field) { return same_name(field.first, name.c_str()); });
}

std::string Request::get_header_value(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name.c_str())) return value;
  }
  return {};
}

size_t Request::get_param_value_count(const std::string& key) const {
  return static_cast<size_t>(std::count_if(params.begin(), params.end(),
                                           [&](const auto& param) { return param.first == key; }));
}

std::string Request::get_param_value(const std::string& key) const {
  for (const auto& [name, value] : params) {
    if (name == key) return value;
  }
  return {};
}

void Response::set_header(const std::string& name, const std::string& value) {
  for (auto& field : headers) {
    if (same_name(field.first, name.c_str())) {
      field.second = value;
      return;
    }
  }
  headers.emplace_back(name, value);
}

void Response::set_content(std::string text, const std::string& type) {
  body = std::move(text);
  content_type = type;
}

// One open socket. The deadline runs from its opening, and again from each reply, to the last
// byte of the next request; the sweeper shuts the socket when it passes.
struct Server::Connection {
  int fd = -1;
  MHD_Connection* mhd = nullptr;
  SteadyClock::time_point since;
  bool receiving = true;      // a request is (or may be) on its way in
  bool cut = false;           // the deadline passed and the socket was shut
  const char* uri = nullptr;  // the request line's target, where the library keeps it
  size_t uri_length = 0;
  bool clean_uri = true;
  std::thread::id loop;            // the event loop that reads it
  std::optional<Address> counted;  // its place under the per-address cap
};

// One request and its reply.
struct Server::Exchange {
  Connection* connection = nullptr;
  const Route* route = nullptr;
  Request request;
  Response response;
  enum class Stage { reading, running, answered } stage = Stage::reading;
  bool queued = false;      // the reply went to the library
  bool delivered = false;   // the reply went straight onto the socket
  bool after_stop = false;  // its first bytes came after the stop began
  SteadyClock::time_point started = SteadyClock::now();
  int status = 0;  // of the reply made, 0 while none is
  size_t bytes = 0;
  bool observed = false;  // handed to the observer
};

namespace {

// A reply written straight onto the socket, for the moments the library cannot send ours.
std::string raw_reply(const Response& response) {
  const char* reason = MHD_get_reason_phrase_for(static_cast<unsigned>(response.status));
  std::string raw = "HTTP/1.1 " + std::to_string(response.status) + " " +
                    (reason && *reason ? reason : "Error") + "\r\nConnection: close\r\n";
  if (!response.content_type.empty()) raw += "Content-Type: " + response.content_type + "\r\n";
  for (const auto& [name, value] : response.headers) raw += name + ": " + value + "\r\n";
  raw += "Content-Length: " + std::to_string(response.body.size()) + "\r\n\r\n" + response.body;
  return raw;
}

// Writes all of `data`, waiting for room up to `seconds` in all; false if it could not.
bool send_within(int fd, const std::string& data, double seconds) {
  const auto until = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                              std::chrono::duration<double>(seconds));
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n =
        ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
    if (left.count() <= 0) return false;
    pollfd wait{fd, POLLOUT, 0};
    if (::poll(&wait, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
  }
  return true;
}

// The library's own error replies are made in a way that sends their header block twice
// when the length field is malformed; its log line about it comes first, on the thread that
// reads the connection, so ours goes out instead and the socket is shut behind it.
thread_local bool t_length_refused = false;

}  // namespace

struct Callbacks {
  // Counted as the reply is made, before it goes out, so a client that has its reply in hand
  // finds its request in the metrics.
  static void observe(Server& self, Server::Exchange& exchange) {
    exchange.observed = true;
    if (!self.observer_ || exchange.request.method.empty()) return;
    Served served;
    served.request = &exchange.request;
    if (exchange.route) served.route = exchange.route->path;
    served.status = exchange.status;
    served.seconds = std::chrono::duration<double>(SteadyClock::now() - exchange.started).count();
    served.bytes = exchange.bytes;
    self.observer_(served);
  }

  static Server::Connection* connection_of(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Server::Connection*>(info->socket_context) : nullptr;
  }

  static void release(Server& self, const Address& address) {
    auto it = self.per_address_.find(address);
    if (it != self.per_address_.end() && --it->second <= 0) self.per_address_.erase(it);
  }

  // One address may hold only so many connections: past that, new ones are closed unread,
  // before the library spends a connection's memory on them. What a connection took from its
  // address's allowance waits under its socket's number until the library confirms it; a
  // number handed out again while still waiting belongs to a connection the library never set
  // up, so that one's share is given back then.
  static bool admit(Server& self, int fd, const sockaddr* address) {
    const auto key = address_of(address);
    std::lock_guard lock(self.mutex_);
    if (auto stale = self.pending_.find(fd); stale != self.pending_.end()) {
      release(self, stale->second);
      self.pending_.erase(stale);
    }
    if (!key || in_ranges(self.settings_.exempt, *key)) return true;
    int& open = self.per_address_[*key];
    if (open >= self.settings_.connections_per_address) {
      if (open == 0) self.per_address_.erase(*key);
      return false;
    }
    ++open;
    self.pending_.emplace(fd, *key);
    return true;
  }

  static void not_taken(Server& self, int fd) {
    std::lock_guard lock(self.mutex_);
    if (auto it = self.pending_.find(fd); it != self.pending_.end()) {
      release(self, it->second);
      self.pending_.erase(it);
    }
  }

  static void notified(void* cls, MHD_Connection* c, void** socket_context,
                       MHD_ConnectionNotificationCode code) {
    auto* self = static_cast<Server*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto* connection = new Server::Connection;
      const MHD_ConnectionInfo* info =
          MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
      connection->fd = info ? info->connect_fd : -1;
      connection->mhd = c;
      connection->since = SteadyClock::now();
      *socket_context = connection;
      std::lock_guard lock(self->mutex_);
      if (auto it = self->pending_.find(connection->fd); it != self->pending_.end()) {
        connection->counted = it->second;
        self->pending_.erase(it);
      }
      self->connections_.insert(connection);
      return;
    }
    // The library closes the socket only after this returns, so the sweeper, which shuts
    // sockets under the same lock, never touches a number the system has handed out again.
    auto* connection = static_cast<Server::Connection*>(*socket_context);
    if (!connection) return;
    {
      std::lock_guard lock(self->mutex_);
      self->connections_.erase(connection);
      self->awaiting_.erase(connection);
      if (connection->counted) release(*self, *connection->counted);
    }
    delete connection;
    *socket_context = nullptr;
  }

  static void* uri_seen(void* cls, const char* uri, MHD_Connection* c) {
    auto* self = static_cast<Server*>(cls);
    if (Server::Connection* connection = connection_of(c)) {
      connection->uri = uri;
      connection->uri_length = std::strlen(uri);
      connection->clean_uri = clean_target(uri);
      connection->loop = std::this_thread::get_id();
      std::lock_guard lock(self->mutex_);
      self->awaiting_.insert(connection);
    }
    return nullptr;
  }

  static void logged(void* cls, const char* format, va_list args) {
    char text[160];
    std::vsnprintf(text, sizeof text, format, args);
    if (std::strncmp(text, "Error processing request", 24) != 0) {
      if (std::strstr(text, "Content-Length")) t_length_refused = true;
      return;
    }
    if (!std::exchange(t_length_refused, false)) return;
    auto* self = static_cast<Server*>(cls);
    // The connection is the one on this thread whose headers are in and not yet ours: the
    // library goes from the last header to our handler without reading another connection.
    Server::Connection* culprit = nullptr;
    {
      std::lock_guard lock(self->mutex_);
      for (Server::Connection* connection : self->awaiting_) {
        if (connection->loop != std::this_thread::get_id() || !connection->mhd) continue;
        const MHD_ConnectionInfo* size =
            MHD_get_connection_info(connection->mhd, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
        if (!size) continue;
        if (culprit) return;  // not sure which: the library's reply stands
        culprit = connection;
      }
      if (!culprit || culprit->fd < 0) return;
      Response response;
      response.status = 400;
      if (self->error_handler_) self->error_handler_(response);
      const std::string raw = raw_reply(response);
      [[maybe_unused]] const ssize_t sent =
          ::send(culprit->fd, raw.data(), raw.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::shutdown(culprit->fd, SHUT_WR);
    }
  }

  static void completed(void* cls, MHD_Connection*, void** context,
                        MHD_RequestTerminationCode code) {
    auto* self = static_cast<Server*>(cls);
    auto* exchange = static_cast<Server::Exchange*>(*context);
    if (!exchange) return;
    if (code != MHD_REQUEST_TERMINATED_COMPLETED_OK) deliver_anyway(*exchange);
    if (!exchange->observed) observe(*self, *exchange);  // it ended without a reply
    {
      std::lock_guard lock(self->mutex_);
      if (exchange->connection) {
        exchange->connection->since = SteadyClock::now();
        exchange->connection->receiving = true;
      }
      --self->in_flight_;
    }
    self->changed_.notify_all();
    delete exchange;
    *context = nullptr;
  }

  // A client that shuts its sending side after its request is still owed the reply, but the
  // library ends a connection as soon as it reads the end of that stream. So a handler's reply
  // to such a client goes out from the worker, which may wait for the socket, and the library
  // only closes the connection after it; should the end arrive after that look, the reply is
  // still written when the library ends the request, as far as the socket takes it at once
  // (the library shuts the socket right after).
  static void hand_back(Server& self, MHD_Connection* c, Server::Exchange& exchange) {
    char next = 0;
    const int fd = exchange.connection ? exchange.connection->fd : -1;
    if (fd >= 0 && ::recv(fd, &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
      exchange.delivered = true;
      send_within(fd, raw_reply(exchange.response), std::max(1.0, self.settings_.idle_timeout));
    }
    MHD_resume_connection(c);
  }

  static void deliver_anyway(Server::Exchange& exchange) {
    if (exchange.stage != Server::Exchange::Stage::answered || exchange.queued ||
        exchange.delivered || !exchange.connection || exchange.connection->fd < 0 ||
        exchange.connection->cut) {
      return;
    }
    exchange.delivered = true;
    send_within(exchange.connection->fd, raw_reply(exchange.response), 0);
  }

  static MHD_Result reply(Server& self, MHD_Connection* c, Response& response, bool close) {
    if (self.stopping_) close = true;
    MHD_Response* r = MHD_create_response_from_buffer(
        response.body.size(), const_cast<char*>(response.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!r) return MHD_NO;
    for (const auto& [name, value] : response.headers) {
      MHD_add_response_header(r, name.c_str(), value.c_str());
    }
    if (!response.content_type.empty()) {
      MHD_add_response_header(r, "Content-Type", response.content_type.c_str());
    }
    if (close) MHD_add_response_header(r, "Connection", "close");
    const MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(response.status), r);
    MHD_destroy_response(r);
    return queued;
  }

  // A reply the layer makes itself; the rest of the request is never read, so the connection
  // closes after it.
  static MHD_Result refuse(Server& self, MHD_Connection* c, Server::Exchange& exchange,
                           int status) {
    Response response;
    response.status = status;
    if (status == 503) response.set_header("Retry-After", kStopRetryAfter);
    if (self.error_handler_) self.error_handler_(response);
    exchange.status = status;
    exchange.bytes = response.body.size();
    observe(self, exchange);
    return reply(self, c, response, true);
  }

  // A body that runs past its limit in the middle of a chunk: the library takes no reply at this
  // point, so the answer goes straight onto the socket, which then closes unread.
  static MHD_Result too_large_midway(Server& self, Server::Exchange& exchange) {
    Response response;
    response.status = 413;
    if (self.error_handler_) self.error_handler_(response);
    exchange.status = 413;
    exchange.bytes = response.body.size();
    observe(self, exchange);
    const std::string raw = raw_reply(response);
    if (exchange.connection && exchange.connection->fd >= 0) {
      [[maybe_unused]] const ssize_t sent =
          ::send(exchange.connection->fd, raw.data(), raw.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    return MHD_NO;
  }

  static MHD_Result begin(Server& self, MHD_Connection* c, Server::Exchange& exchange,
                          const char* url, const char* method, const char* version) {
    Request& request = exchange.request;
    request.method = method;
    request.path = url;
    const MHD_ConnectionInfo* peer = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    request.remote_addr = address_text(peer ? peer->client_addr : nullptr);
    MHD_get_connection_values(
        c, MHD_HEADER_KIND,
        [](void* into, MHD_ValueKind, const char* key, const char* value) {
          static_cast<Fields*>(into)->emplace_back(key ? key : "", value ? value : "");
          return MHD_YES;
        },
        &request.headers);
    MHD_get_connection_values(
        c, MHD_GET_ARGUMENT_KIND,
        [](void* into, MHD_ValueKind, const char* key, const char* value) {
          static_cast<Fields*>(into)->emplace_back(key ? key : "", value ? value : "");
          return MHD_YES;
        },
        &request.params);

    // Framing is taken strictly: what a lenient reader would have to guess at is refused, and
    // the connection with it, so no later request can start from left-over bytes.
    if (exchange.connection) {
      std::lock_guard lock(self.mutex_);
      self.awaiting_.erase(exchange.connection);
    }
    // The library cuts the target at a zero byte; the version then lies further on than the
    // length seen.
    const bool whole_target =
        exchange.connection && exchange.connection->uri && exchange.connection->clean_uri &&
        version == exchange.connection->uri + exchange.connection->uri_length + 1;
    if (!whole_target) return refuse(self, c, exchange, 400);
    const size_t uri_length = exchange.connection ? exchange.connection->uri_length : 0;
    if (uri_length + std::strlen(method) + 11 > self.settings_.header_limit) {
      return refuse(self, c, exchange, 414);
    }
    const MHD_ConnectionInfo* size =
        MHD_get_connection_info(c, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    if (request.headers.size() > self.settings_.field_limit ||
        (size && size->header_size > self.settings_.header_limit)) {
      return refuse(self, c, exchange, 431);
    }
    std::string length;
    int lengths = 0;
    bool chunked = false;
    for (const auto& [name, value] : request.headers) {
      // A blank before the colon stays in the name, and the library joins a folded line onto
      // the name before it: either shows up here as a name that is no token, or as a framing
      // field's name with something glued on.
      if (!token(name) || starts_with_name(name, "Content-Length") ||
          starts_with_name(name, "Transfer-Encoding")) {
        return refuse(self, c, exchange, 400);
      }
      if (same_name(name, "Content-Length")) {
        if (!all_digits(value) || (lengths > 0 && value != length))
          return refuse(self, c, exchange, 400);
        length = value;
        ++lengths;
      } else if (same_name(name, "Transfer-Encoding")) {
        if (chunked || strcasecmp(value.c_str(), "chunked") != 0)
          return refuse(self, c, exchange, 400);
        chunked = true;
      }
    }
    if (chunked && lengths > 0) return refuse(self, c, exchange, 400);

    const Server::Route* on_path = nullptr;
    for (const Server::Route& route : self.routes_) {
      if (!path_matches(route.path, request.path)) continue;
      on_path = &route;
      if (route.method == request.method) exchange.route = &route;
    }
    if (!exchange.route) return refuse(self, c, exchange, on_path ? 405 : 404);
    // The portal reads its bodies as sent: a compressed one would grow past every limit.
    if (request.has_header("Content-Encoding")) return refuse(self, c, exchange, 415);
    if (lengths > 0 && std::stoull(length) > exchange.route->body_limit) {
      return refuse(self, c, exchange, 413);
    }
    return MHD_YES;
  }

  static MHD_Result access(void* cls, MHD_Connection* c, const char* url, const char* method,
                           const char* version, const char* upload, size_t* upload_size,
                           void** context) {
    auto& self = *static_cast<Server*>(cls);
    auto* exchange = static_cast<Server::Exchange*>(*context);
    if (!exchange) {
      exchange = new Server::Exchange;
      exchange->connection = connection_of(c);
      exchange->after_stop = self.stopping_;
      *context = exchange;
      {
        std::lock_guard lock(self.mutex_);
        ++self.in_flight_;
      }
      return begin(self, c, *exchange, url, method, version);
    }
    if (*upload_size > 0) {
      std::string& body = exchange->request.body;
      if (!exchange->route || body.size() + *upload_size > exchange->route->body_limit) {
        return too_large_midway(self, *exchange);
      }
      body.append(upload, *upload_size);
      *upload_size = 0;
      return MHD_YES;
    }
    if (exchange->stage == Server::Exchange::Stage::answered) {
      if (exchange->delivered) return MHD_NO;  // closes the connection, nothing more to send
      exchange->queued = true;
      return reply(self, c, exchange->response, false);
    }
    {
      std::lock_guard lock(self.mutex_);
      if (exchange->connection) exchange->connection->receiving = false;
    }
    // The handler runs on a worker; the library calls here once more after the resume, and the
    // reply is queued then, from the connection's own event loop.
    auto run = [&self, exchange](bool refused) {
      if (refused) {
        exchange->response = Response{};
        exchange->response.status = 503;
        exchange->response.set_header("Retry-After", kStopRetryAfter);
        if (self.error_handler_) self.error_handler_(exchange->response);
      } else {
        try {
          exchange->route->handler(exchange->request, exchange->response);
        } catch (...) {
          exchange->response = Response{};
          exchange->response.status = 500;
          if (self.error_handler_) self.error_handler_(exchange->response);
        }
      }
      exchange->status = exchange->response.status;
      exchange->bytes = exchange->response.body.size();
      observe(self, *exchange);
      exchange->stage = Server::Exchange::Stage::answered;
    };
    {
      std::unique_lock lock(self.work_mutex_);
      // A request that was on its way in when the stop began is still served; one that began
      // after it is not.
      if (self.working_ && !(self.refusing_ && exchange->after_stop)) {
        exchange->stage = Server::Exchange::Stage::running;
        MHD_suspend_connection(c);
        (exchange->route->costly ? self.costly_work_ : self.work_)
            .push_back(Server::Job{[run, c, &self, exchange](bool refused) {
                                     run(refused);
                                     hand_back(self, c, *exchange);
                                   },
                                   !self.refusing_});
        lock.unlock();
        self.work_ready_.notify_one();
        return MHD_YES;
      }
    }
    // It began after the stop, or came in whole after the grace: it is not started any more.
    run(true);
    exchange->queued = true;
    return reply(self, c, exchange->response, true);
  }
};

Server::~Server() {
  stop();
}

void Server::Get(const std::string& path, Handler handler) {
  routes_.push_back(Route{path, "GET", std::move(handler), 0});
}

void Server::Post(const std::string& path, Handler handler, size_t body_limit, bool costly) {
  routes_.push_back(Route{path, "POST", std::move(handler), body_limit, costly});
}

void Server::Delete(const std::string& path, Handler handler) {
  routes_.push_back(Route{path, "DELETE", std::move(handler), 0});
}

bool Server::start(const Settings& settings, std::string& error) {
  settings_ = settings;
  // Every open connection holds a descriptor: take all the system allows this process.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  getrlimit(RLIMIT_NOFILE, &files);

  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string port_text = std::to_string(settings.port);
  if (const int failed = getaddrinfo(settings.host.c_str(), port_text.c_str(), &hints, &found);
      failed != 0 || !found) {
    error = failed != 0 ? gai_strerror(failed) : "no such address";
    return false;
  }
  listen_fd_ = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int yes = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  const bool bound = listen_fd_ >= 0 && bind(listen_fd_, found->ai_addr, found->ai_addrlen) == 0 &&
                     listen(listen_fd_, 4096) == 0;
  freeaddrinfo(found);
  if (!bound) {
    error = std::strerror(errno);
    if (listen_fd_ >= 0) close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  sockaddr_storage local{};
  socklen_t local_size = sizeof local;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&local), &local_size);
  port_ = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&local)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&local)->sin_port);

  // As many connections as there are descriptors to spare, up to a bound that keeps their memory
  // (a few KiB each while idle, 32 KiB at most) well under a gigabyte.
  const auto reserve = static_cast<rlim_t>(64 + 4 * settings.threads);
  const auto limit = static_cast<unsigned>(
      std::clamp<rlim_t>(files.rlim_cur > reserve ? files.rlim_cur - reserve : 16, 16, 65536));
  const auto idle = static_cast<unsigned>(std::max(1.0, std::ceil(settings.idle_timeout)));
  {
    std::lock_guard lock(work_mutex_);
    working_ = true;
    costly_limit_ = std::max(1, settings.threads - std::max(1, settings.threads / 4));
  }
  for (int i = 0; i < settings.threads; ++i) workers_.emplace_back([this] { work_loop(); });
  // The library's log is read only for the one line that tells a malformed length (it says
  // nothing else to the host). Whitespace before a field's colon is left in the name, where
  // the check of names finds it, so that it gets our reply rather than the library's page.
  // The listening socket is ours, not the library's: its own way of letting go of one while
  // its event loops watch it can abort the process under a stream of new connections, so
  // each loop is a daemon of its own without a socket, and one thread accepts for them all.
  const int loops = std::max(1, settings.event_loops);
  for (int i = 0; i < loops; ++i) {
    MHD_Daemon* daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME |
            MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ITC | MHD_USE_ERROR_LOG,
        0, nullptr, nullptr, &Callbacks::access, this, MHD_OPTION_EXTERNAL_LOGGER,
        &Callbacks::logged, this, MHD_OPTION_CONNECTION_LIMIT,
        std::max(16u, limit / static_cast<unsigned>(loops)), MHD_OPTION_CONNECTION_TIMEOUT, idle,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(32 * 1024),
        MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::completed, this, MHD_OPTION_NOTIFY_CONNECTION,
        &Callbacks::notified, this, MHD_OPTION_URI_LOG_CALLBACK, &Callbacks::uri_seen, this,
        MHD_OPTION_END);
    if (!daemon) break;
    daemons_.push_back(daemon);
  }
  if (static_cast<int>(daemons_.size()) != loops || pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = "the HTTP layer did not start";
    stop();
    return false;
  }
  acceptor_ = std::thread([this] { accept_loop(); });
  {
    std::lock_guard lock(mutex_);
    sweeping_ = true;
  }
  sweeper_ = std::thread([this] { sweep_loop(); });
  return true;
}

void Server::work_loop() {
  for (;;) {
    Job job;
    bool costly = false;
    bool refused = false;
    {
      std::unique_lock lock(work_mutex_);
      // A refusal costs nothing, so while stopping a costly job is taken whatever runs.
      const auto costly_ready = [this] {
        return !costly_work_.empty() &&
               (costly_busy_ < costly_limit_ || (refusing_ && costly_work_.front().before_stop));
      };
      work_ready_.wait(lock, [&] { return !working_ || !work_.empty() || costly_ready(); });
      if (!work_.empty()) {
        job = std::move(work_.front());
        work_.pop_front();
      } else if (costly_ready()) {
        job = std::move(costly_work_.front());
        costly_work_.pop_front();
        costly = true;
      } else {
        return;  // stopping, and nothing left to answer
      }
      refused = refusing_ && job.before_stop;
      costly = costly && !refused;
      ++busy_;
      if (costly) ++costly_busy_;
    }
    job.run(refused);
    {
      std::lock_guard lock(work_mutex_);
      --busy_;
      if (costly) --costly_busy_;
    }
    // A costly job's end may let a waiting one start; the stop may be waiting for the last.
    if (costly) work_ready_.notify_one();
    work_idle_.notify_all();
  }
}

void Server::sweep_loop() {
  const auto deadline = std::chrono::duration_cast<SteadyClock::duration>(
      std::chrono::duration<double>(settings_.request_timeout));
  const auto tick = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(deadline / 20),
                               std::chrono::milliseconds(5), std::chrono::milliseconds(100));
  std::unique_lock lock(mutex_);
  while (sweeping_) {
    changed_.wait_for(lock, tick, [this] { return !sweeping_; });
    const auto now = SteadyClock::now();
    for (Connection* connection : connections_) {
      if (connection->receiving && !connection->cut && now - connection->since > deadline) {
        // The library sees the end of the stream and closes the connection itself.
        ::shutdown(connection->fd, SHUT_RDWR);
        connection->cut = true;
      }
    }
  }
}

void Server::accept_loop() {
  size_t next = 0;
  for (;;) {
    pollfd watched[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0 && errno != EINTR) return;
    if (watched[1].revents != 0) return;
    if (watched[0].revents == 0) continue;
    // A batch at a time, so the stop is seen between batches even under a flood.
    for (int batch = 0; batch < 64; ++batch) {
      sockaddr_storage from{};
      socklen_t size = sizeof from;
      const int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&from), &size,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Out of descriptors or memory: the waiting clients stay queued a moment, rather
        // than the thread spinning on a socket that stays readable.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          pollfd pause{wake_[0], POLLIN, 0};
          ::poll(&pause, 1, 50);
        }
        break;
      }
      const auto* address = reinterpret_cast<const sockaddr*>(&from);
      if (!Callbacks::admit(*this, fd, address)) {
        ::close(fd);
        continue;
      }
      // The library closes the socket itself when it cannot take it.
      if (MHD_add_connection(daemons_[next++ % daemons_.size()], fd, address, size) != MHD_YES) {
        Callbacks::not_taken(*this, fd);
      }
    }
  }
}

void Server::stop_accepting() {
  stopping_ = true;
  {
    std::lock_guard lock(work_mutex_);
    refusing_ = true;
  }
  work_ready_.notify_all();
  if (acceptor_.joinable()) {
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &wake, 1);
    acceptor_.join();
  }
  // Closed here, the socket refuses every later connection at once.
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
}

int Server::open_connections() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(connections_.size());
}

void Server::wait_for_requests(std::chrono::milliseconds grace) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, grace, [this] { return in_flight_ <= 0; });
}

bool Server::stop(std::chrono::milliseconds wait) {
  stop_accepting();
  // Every handler finishes and resumes its connection first: the library must not be stopped
  // while a connection waits aside. One that does not finish in time is left running, and the
  // caller leaves without the library's orderly stop.
  {
    std::unique_lock lock(work_mutex_);
    working_ = false;
    work_ready_.notify_all();
    if (!work_idle_.wait_for(
            lock, wait, [this] { return busy_ == 0 && work_.empty() && costly_work_.empty(); })) {
      return false;
    }
  }
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  for (MHD_Daemon* daemon : daemons_) MHD_stop_daemon(daemon);
  daemons_.clear();
  for (int& fd : wake_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  {
    std::lock_guard lock(mutex_);
    sweeping_ = false;
  }
  changed_.notify_all();
  if (sweeper_.joinable()) sweeper_.join();
  return true;
}

}  // namespace portal::http
