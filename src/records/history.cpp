#include "records/history.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include "records/atomic_file.h"
#include "records/store.h"

namespace records {
namespace {

// HALL_CAP records take some tens of kilobytes; far beyond that the file is not a history.
constexpr qint64 HALL_READ_LIMIT = 32 << 20;

}  // namespace

QJsonObject HallRecord::to_json() const {
  QJsonObject object;
  object.insert(QStringLiteral("at"), QJsonValue(at));
  object.insert(QStringLiteral("result"), result);
  object.insert(QStringLiteral("level"), level);
  return object;
}

HallRecord hall_record(bool won, const QString& level, qint64 unix_seconds) {
  return {unix_seconds, won ? QStringLiteral("win") : QStringLiteral("loss"), level_key(level)};
}

std::optional<HallEntries> parse_hall(QByteArrayView text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toByteArray(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
  return doc.array();
}

QByteArray format_hall(const HallEntries& entries) {
  return QJsonDocument(entries).toJson(QJsonDocument::Compact);
}

HallEntries load_hall(const QString& path) {
  if (!QFileInfo::exists(path)) return {};
  QByteArray bytes;
  bool truncated = false;
  std::optional<HallEntries> entries;
  if (read_file_capped(path, HALL_READ_LIMIT, bytes, truncated) && !truncated)
    entries = parse_hall(bytes);
  if (!entries) {
    // The next match end writes a fresh file; whatever the player had stays beside it.
    keep_damaged(path);
    return {};
  }
  return *entries;
}

bool save_hall(const QString& path, const HallEntries& entries) {
  return write_file_atomically(path, format_hall(entries));
}

void remember_hall(HallEntries& entries, const HallRecord& record) {
  entries.append(record.to_json());
  const qsizetype excess = entries.size() - HALL_CAP;
  if (excess <= 0) return;
  HallEntries newest;
  for (qsizetype i = excess; i < entries.size(); ++i) newest.append(entries.at(i));
  entries = newest;
}

QString keep_damaged(const QString& path) {
  for (int n = 1; n <= 100; ++n) {
    const QString aside =
        n == 1 ? path + QStringLiteral(".damaged") : path + QStringLiteral(".damaged-%1").arg(n);
    if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink()) continue;
    // A rename keeps the bytes and the permissions and needs no read access to the file.
    if (QFile::rename(path, aside)) return aside;
    return {};
  }
  return {};
}

}  // namespace records
