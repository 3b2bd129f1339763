#include "records/atomic_file.h"

#include <QFile>
#include <QSaveFile>

namespace records {

bool write_file_atomically(const QString& path, const QByteArray& bytes,
                           const WriteOptions& options) {
  QSaveFile file(path);
  // Writing straight into the target would defeat the point: refuse instead.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (options.owner_only &&
      !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    file.cancelWriting();
    return false;
  }
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    file.cancelWriting();
    return false;
  }
  if (options.before_commit && !options.before_commit(file)) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

bool read_file_capped(const QString& path, qint64 limit, QByteArray& out, bool& truncated) {
  out.clear();
  truncated = false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  out = file.read(limit);
  if (file.error() != QFileDevice::NoError) {
    out.clear();
    return false;
  }
  truncated = !file.atEnd();
  return true;
}

}  // namespace records
