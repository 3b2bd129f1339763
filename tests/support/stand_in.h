#pragma once
// A tiny HTTP listener on a loopback address, for the replies the real portal never sends: the
// wrong status, hostile bodies, a redirect, a trickle, silence, a reset. It runs on the test's
// own event loop and remembers every request it was sent.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <functional>

class QTcpSocket;
class QTimer;

namespace test_support {

struct SeenRequest {
  QByteArray method;
  QByteArray target;                     // path and query
  QMap<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
};

class StandIn : public QObject {
  Q_OBJECT
 public:
  enum class Mode {
    reply,    // sends `raw` and closes
    silent,   // accepts and never answers
    trickle,  // sends `raw` (the head), then one byte of `trickle_byte` every `trickle_ms`
    reset,    // sends `raw` and then resets the connection
    hold,     // keeps the request waiting until release() sends it `raw`
  };

  explicit StandIn(const QString& host = QStringLiteral("127.0.0.2"));
  ~StandIn() override;

  bool listening() const { return server_.isListening(); }
  int port() const { return server_.serverPort(); }
  QString base() const;

  // What the next requests get.
  void answer(int status, const QByteArray& body, const QByteArray& extra_headers = {});
  void set_mode(Mode mode, const QByteArray& raw = {});
  int trickle_ms = 100;
  // The menu asks every portal for the map of the day. A stand-in answers that at once with a
  // 404, as a portal from before it would, and leaves it out of `seen`, so the replies a test is
  // about are the ones it counts; set this for a test about the map of the day itself.
  bool serve_daily = false;
  int daily_asked() const { return daily_asked_; }

  // Answers every held request with `raw` (and closes), in the order they came.
  void release(const QByteArray& raw);
  int held() const { return int(held_.size()); }

  const QList<SeenRequest>& seen() const { return seen_; }
  qint64 trickled() const { return trickled_; }
  int connections() const { return connections_; }

 private:
  void on_connection();
  void on_data(QTcpSocket* socket);
  void respond(QTcpSocket* socket);

  QTcpServer server_;
  QString host_;
  Mode mode_ = Mode::reply;
  QByteArray raw_;
  QList<SeenRequest> seen_;
  QMap<QTcpSocket*, QByteArray> pending_;
  QList<QTimer*> timers_;
  QList<QTcpSocket*> held_;
  qint64 trickled_ = 0;
  int connections_ = 0;
  int daily_asked_ = 0;
};

// GET /api/daily as a portal of this build answers a player who has not played the day yet:
// the map of `date`, this engine, `seconds_left` until the next day's.
QByteArray day_overview(const QString& date = QStringLiteral("2026-01-05"),
                        int seconds_left = 50400);

// A whole HTTP/1.1 reply with a Content-Length and "Connection: close".
QByteArray http_reply(int status, const QByteArray& body, const QByteArray& extra_headers = {});

// Runs the event loop until `done` or until `ms` real milliseconds passed (network waits only;
// nothing in a test waits on the game's clock this way). Returns `done()`.
bool wait_for(const std::function<bool()>& done, int ms = 15000);

}  // namespace test_support
