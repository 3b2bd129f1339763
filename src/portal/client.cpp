#include "portal/client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "portal/wire.h"

namespace portal {

Client::Client(clk::Scheduler& scheduler, QObject* parent)
    : QObject(parent), scheduler_(scheduler), network_(new QNetworkAccessManager(this)) {
  // A redirect would carry the bearer header to an address nobody chose; a 3xx stays a reply of
  // its own, which no caller takes for success.
  network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  // Nothing of one request may leak into the next: no cookies, no cache.
  network_->setCookieJar(nullptr);
  network_->setCache(nullptr);
  deadline_seconds = REQUEST_SECONDS;
  max_body = MAX_REPLY_BYTES;
}

Client::~Client() {
  cancel();
}

bool Client::start(const Request& request) {
  if (busy() || !usable_base(request.base) || !request.path.startsWith(u'/')) return false;
  const QUrl url(request.base + request.path, QUrl::StrictMode);
  if (!url.isValid()) return false;

  QNetworkRequest r(url);
  r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  const bool post = request.method == "POST";
  if (post) {
    r.setRawHeader("Content-Type", "application/json");
    r.setRawHeader("Accept", "application/json");
  }
  if (!request.token.isEmpty()) r.setRawHeader("Authorization", "Bearer " + request.token.toUtf8());

  body_.clear();
  reply_ = post ? network_->post(r, request.body) : network_->get(r);
  connect(reply_, &QNetworkReply::readyRead, this, &Client::on_ready_read);
  connect(reply_, &QNetworkReply::finished, this, &Client::on_finished);
  // The whole request, not only its silences: a server that trickles a byte now and then still
  // runs out of time.
  deadline_ = scheduler_.after(deadline_seconds, [this] {
    deadline_ = 0;
    fail_now();
  });
  return true;
}

void Client::cancel() {
  if (!reply_) return;
  release();
}

void Client::on_ready_read() {
  if (!reply_) return;
  body_ += reply_->read(max_body + 1 - body_.size());
  if (body_.size() > max_body) fail_now();
}

namespace {
// A connection that closes before the declared length has arrived is not a reply, whatever Qt
// makes of the close (a reset right after the last byte sent may end the reply without an
// error). Only a body as sent can be measured; a compressed one is left to Qt.
bool cut_short(const QNetworkReply& reply, const QByteArray& body) {
  if (!reply.rawHeader("Content-Encoding").isEmpty()) return false;
  bool ok = false;
  const qint64 declared = reply.rawHeader("Content-Length").trimmed().toLongLong(&ok);
  return ok && declared != body.size();
}
}  // namespace

void Client::on_finished() {
  if (!reply_) return;
  Completion done;
  const QNetworkReply::NetworkError error = reply_->error();
  done.status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply_->bytesAvailable() > 0) on_ready_read();
  if (!reply_) return;  // cut off by the size cap just now
  // An HTTP error status is still a reply (Qt names each with an error code of its own); a
  // broken connection, a time-out, a proxy failure or a garbled reply is not.
  const bool transport_error =
      (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
      error == QNetworkReply::ProtocolFailure;
  done.completed = done.status > 0 && !transport_error && !cut_short(*reply_, body_);
  if (done.completed) {
    done.headers = reply_->rawHeaderPairs();
    done.body = body_;
  } else {
    done.status = 0;
  }
  release();
  emit finished(done);
}

void Client::fail_now() {
  if (!reply_) return;
  release();
  emit finished(Completion{});
}

void Client::release() {
  if (deadline_) scheduler_.cancel(deadline_);
  deadline_ = 0;
  QNetworkReply* reply = reply_;
  reply_ = nullptr;
  body_.clear();
  reply->disconnect(this);
  reply->abort();
  reply->deleteLater();
}

}  // namespace portal
