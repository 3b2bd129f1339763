#pragma once
// One HTTP client for the portal: one request at a time, a deadline on the whole request taken
// from the scheduler, no redirects, a cap on the reply's size. The token is sent only in the
// Authorization header, and only to the base address the request was made for (the path is
// always one of the portal's own, appended to that base).
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include "clock/scheduler.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace portal {

struct Request {
  QByteArray method;  // "GET" or "POST"
  QString base;       // the portal's base address, without a trailing "/"
  QString path;       // "/api/...", with its query
  QByteArray body;    // POST only: sent as application/json
  QString token;      // "" for none
};

// How a request ended.
struct Completion {
  bool completed = false;  // a whole reply arrived; false: no connection, time-out, cut off
  int status = 0;          // the HTTP status, 0 without a reply
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
};

class Client : public QObject {
  Q_OBJECT
 public:
  explicit Client(clk::Scheduler& scheduler, QObject* parent = nullptr);
  ~Client() override;

  // Starts `request`. False when it cannot be started: another request is in flight, or the base
  // address is not a usable http:// or https:// address; nothing is delivered then.
  bool start(const Request& request);
  // Drops the request in flight, if any: it delivers nothing.
  void cancel();
  bool busy() const { return reply_ != nullptr; }

  // The deadline and the size cap, changeable for tests of the client itself.
  double deadline_seconds = 8.0;
  qsizetype max_body = 1 << 20;

 signals:
  // Once per started request that was not cancelled.
  void finished(const portal::Completion& completion);

 private:
  void on_ready_read();
  void on_finished();
  // Ends the request in flight without a reply (time-out or a body over the cap).
  void fail_now();
  void release();

  clk::Scheduler& scheduler_;
  QNetworkAccessManager* network_ = nullptr;
  QNetworkReply* reply_ = nullptr;
  clk::TimerId deadline_ = 0;
  QByteArray body_;
};

}  // namespace portal
