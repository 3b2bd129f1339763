/*
 * Accepts connections on the test's event loop, gathers each socket's bytes until a whole request
 * is in, records it, and then answers as the current mode says. The mode and raw bytes are read
 * when a request completes, so a test sets them before the request arrives. Nothing happens unless
 * the event loop runs, which wait_for() sees to while a test waits.
 */
#include "support/stand_in.h"

#include <sys/socket.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

#include "rules/daily.h"
#include "rules/proof.h"

namespace test_support {

// A date that does not parse gives the map seed of day 0, while the text is still echoed as
// passed.
QByteArray day_overview(const QString& date, int seconds_left) {
  const std::int64_t day = daily_parse_date(date.toStdString()).value_or(0);
  const QJsonObject o{{"date", date},
                      {"map_seed", qint64(daily_map_seed(day))},
                      {"engine", ENGINE_SIGNATURE},
                      {"seconds_left", seconds_left},
                      {"attempt", "none"},
                      {"streak", 0}};
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Each line in `extra_headers` must end with its own CRLF, because the blank line that ends the
// head follows directly.
QByteArray http_reply(int status, const QByteArray& body, const QByteArray& extra_headers) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Whatever\r\n";
  out += "Content-Type: application/json\r\n";
  out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  out += "Connection: close\r\n";
  out += extra_headers;
  out += "\r\n";
  out += body;
  return out;
}

// Each pass blocks for at most 20 ms, so a condition that changes without an event is still
// noticed. `done` is called repeatedly, once more after the deadline, so it must bear that.
bool wait_for(const std::function<bool()>& done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return done();
}

StandIn::StandIn(const QString& host) : host_(host) {
  connect(&server_, &QTcpServer::newConnection, this, &StandIn::on_connection);
  server_.listen(QHostAddress(host), 0);
  answer(200, "{}");
}

StandIn::~StandIn() {
  // The timers belong to sockets that are children of this object, so they still exist here and go
  // only with the QObject base.
  for (QTimer* t : timers_) t->stop();
}

QString StandIn::base() const {
  return QStringLiteral("http://%1:%2").arg(host_).arg(port());
}

void StandIn::answer(int status, const QByteArray& body, const QByteArray& extra_headers) {
  set_mode(Mode::reply, http_reply(status, body, extra_headers));
}

void StandIn::set_mode(Mode mode, const QByteArray& raw) {
  mode_ = mode;
  raw_ = raw;
}

void StandIn::release(const QByteArray& raw) {
  for (QTcpSocket* socket : held_) {
    socket->write(raw);
    socket->disconnectFromHost();
  }
  held_.clear();
}

void StandIn::on_connection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    ++connections_;
    // Taken over from the server, which would otherwise delete the socket when it is destroyed.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { on_data(socket); });
  }
}

// Runs for every chunk that arrives and returns early until the head and the full body are there,
// leaving the bytes in pending_ for the next call.
void StandIn::on_data(QTcpSocket* socket) {
  QByteArray& in = pending_[socket];
  in += socket->readAll();
  const qsizetype head_end = in.indexOf("\r\n\r\n");
  if (head_end < 0) return;
  SeenRequest request;
  const QList<QByteArray> lines = in.left(head_end).split('\n');
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  request.method = first.value(0);
  request.target = first.value(1);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon > 0) {
      request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
  }
  const qsizetype length = request.headers.value("content-length", "0").toLongLong();
  // With the head ending at byte 100 and a Content-Length of 5, 109 bytes are needed: the 4 are
  // the blank line's CRLF pair.
  if (in.size() < head_end + 4 + length) return;
  request.body = in.mid(head_end + 4, length);
  // This ends the life of `in`, which refers into the map, so the body is copied out first.
  pending_.remove(socket);
  if (!serve_daily && request.target.startsWith("/api/daily")) {
    ++daily_asked_;
    socket->write(http_reply(404, R"({"error":"Нет такого адреса"})"));
    socket->disconnectFromHost();
    return;
  }
  seen_.append(request);
  respond(socket);
}

void StandIn::respond(QTcpSocket* socket) {
  switch (mode_) {
    case Mode::reply:
      socket->write(raw_);
      socket->disconnectFromHost();
      break;
    case Mode::silent:
      break;
    case Mode::hold:
      held_.append(socket);
      break;
    case Mode::trickle: {
      socket->write(raw_);
      auto* timer = new QTimer(socket);
      timers_.append(timer);
      connect(timer, &QTimer::timeout, socket, [this, socket] {
        // Once the client has hung up, ticks neither write nor count towards trickled().
        if (socket->state() != QAbstractSocket::ConnectedState) return;
        socket->write("x");
        ++trickled_;
      });
      timer->start(trickle_ms);
      break;
    }
    case Mode::reset: {
      socket->write(raw_);
      // abort() discards whatever is still buffered, so the bytes are handed to the system first.
      socket->flush();
      // A zero linger time turns the close into a reset.
      const linger hard{1, 0};
      setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      socket->abort();
      break;
    }
  }
}

}  // namespace test_support
