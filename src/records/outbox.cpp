/*
 * Turns the queue of undelivered reports into compact JSON and back, and decides what becomes of a
 * report when it is sent again. Parsing is all or nothing: one bad report makes the whole text no
 * queue. A resend round holds only an index into the caller's vector, so next() and answered()
 * must take turns on the same queue, with nothing else erasing from it in between. Changing the
 * queue does not write it; the caller saves it afterwards.
 */
#include "records/outbox.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <cerrno>
#include <cmath>

#include "records/atomic_file.h"
#include "records/history.h"

namespace records {
namespace {

// Whole seconds as JSON keeps them exactly.
constexpr double LARGEST_MOMENT = 9007199254740992.0;  // 2^53

std::optional<QString> text_of(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isString() || v.toString().isEmpty()) return std::nullopt;
  return v.toString();
}

std::optional<qint64> moment_of(const QJsonObject& o) {
  const QJsonValue v = o.value(QLatin1String("made"));
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  // These tests come before the cast, because converting a double outside the range of qint64 is
  // undefined. 12.5 fails against its truncation, 12.
  if (!std::isfinite(d) || d != std::trunc(d) || d < 0 || d > LARGEST_MOMENT) return std::nullopt;
  return qint64(d);
}

std::optional<Unsent> unsent_of(const QJsonValue& v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  const auto portal = text_of(o, "portal");
  const auto token = text_of(o, "token");
  const auto made = moment_of(o);
  const auto body = text_of(o, "body");
  if (!portal || !token || !made || !body) return std::nullopt;
  Unsent u{*portal, *token, *made, body->toUtf8()};
  // Measured in UTF-8 bytes, not in QString units: a Cyrillic letter is one unit but two bytes.
  if (u.body.size() > OUTBOX_BODY_LIMIT) return std::nullopt;
  return u;
}

}  // namespace

QByteArray format_outbox(const Outbox& box) {
  QJsonArray reports;
  for (const Unsent& u : box) {
    reports.append(QJsonObject{{"portal", u.portal},
                               {"token", u.token},
                               {"made", double(u.made)},
                               {"body", QString::fromUtf8(u.body)}});
  }
  const QJsonObject file{{OUTBOX_MAGIC, OUTBOX_FORMAT}, {"reports", reports}};
  return QJsonDocument(file).toJson(QJsonDocument::Compact);
}

std::optional<Outbox> parse_outbox(QByteArrayView text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toByteArray(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject file = doc.object();
  const QJsonValue format = file.value(QLatin1String(OUTBOX_MAGIC));
  const QJsonValue reports = file.value(QLatin1String("reports"));
  // Compared as doubles, so a format of 1.5 is refused instead of being cut to 1.
  if (!format.isDouble() || format.toDouble() != OUTBOX_FORMAT || !reports.isArray())
    return std::nullopt;
  const QJsonArray list = reports.toArray();
  if (list.size() > OUTBOX_CAP) return std::nullopt;
  Outbox box;
  box.reserve(std::size_t(list.size()));
  for (const QJsonValue& v : list) {
    std::optional<Unsent> u = unsent_of(v);
    if (!u) return std::nullopt;
    box.push_back(std::move(*u));
  }
  return box;
}

Outbox load_outbox(const QString& path) {
  // A damaged queue reads as empty: its reports may still be read by hand beside the fresh file
  // the next report starts.
  Outbox box;
  read_or_set_aside(path, OUTBOX_READ_LIMIT, parse_outbox, box);
  return box;
}

bool save_outbox(const QString& path, const Outbox& box, int* error) {
  if (box.empty()) {
    QFile file(path);
    // A file that is already absent counts as removed: remove() fails on it, and exists() tells
    // that from a real failure.
    if (path.isEmpty() || file.remove() || !QFileInfo::exists(path)) return true;
    if (error) *error = EACCES;
    return false;
  }
  WriteOptions options;
  options.owner_only = true;
  return write_file_atomically(path, format_outbox(box), options, error);
}

bool drop_stale(Outbox& box, qint64 now) {
  // A report exactly 2592000 seconds old still stays. One made later than `now` has a negative age
  // and stays too.
  const auto stale = [now](const Unsent& u) { return now - u.made > OUTBOX_KEEP_SECONDS; };
  const auto gone = std::remove_if(box.begin(), box.end(), stale);
  const bool any = gone != box.end();
  box.erase(gone, box.end());
  return any;
}

bool keep_unsent(Outbox& box, Unsent report, qint64 now) {
  // Runs before the body is judged, so the queue may have changed even when false is returned.
  drop_stale(box, now);
  if (report.body.isEmpty() || report.body.size() > OUTBOX_BODY_LIMIT) return false;
  box.push_back(std::move(report));
  if (box.size() > std::size_t(OUTBOX_CAP))
    box.erase(box.begin(), box.begin() + std::ptrdiff_t(box.size() - OUTBOX_CAP));
  return true;
}

Resend resend_verdict(int status) {
  // 429 has to be caught here: further down it would count as final and the report would be
  // dropped.
  if (status == 0 || status == 429) return Resend::stopped;
  // Only the portal's own trouble may pass; every other answer (a 200, a refusal of the report
  // or its token, a redirect or a missing page no resend to this address would change) is final.
  if (status >= 500 && status <= 599) return Resend::kept;
  return Resend::delivered;
}

ResendRound::ResendRound(QString portal, QString token)
    : portal_(std::move(portal)), token_(std::move(token)) {}

const Unsent* ResendRound::next(const Outbox& box) {
  if (over_) return nullptr;
  while (at_ < box.size() && (box[at_].portal != portal_ || box[at_].token != token_)) ++at_;
  if (at_ >= box.size()) {
    over_ = true;
    return nullptr;
  }
  // Points into the queue, so it must not be used after answered() erases a report or the queue
  // grows.
  return &box[at_];
}

// Acts on the report at at_, which only next() matches against the address and token, so an answer
// needs a next() before it. With reports A, B and C of one profile, a 200 for A erases it and B
// slides to index 0; a 503 for B moves at_ to 1; a 429 for C ends the round with B and C still
// queued.
bool ResendRound::answered(Outbox& box, int status) {
  if (over_ || at_ >= box.size()) return false;
  switch (resend_verdict(status)) {
    case Resend::delivered:
      // The next report moves into its place.
      box.erase(box.begin() + std::ptrdiff_t(at_));
      return true;
    case Resend::kept:
      ++at_;
      return false;
    case Resend::stopped:
      over_ = true;
      return false;
  }
  return false;
}

}  // namespace records
