#include "records/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

namespace records {
namespace {

// The error number a failed step left, or the best guess from the target when the step failed
// before any system call (Qt refuses a folder or a read-only file up front).
int failure_of(int saved_errno, const QString& path) {
  if (saved_errno != 0) return saved_errno;
  const QFileInfo target(path);
  if (target.isDir()) return EISDIR;
  if (target.exists() && !target.isWritable()) return EACCES;
  return EIO;
}

}  // namespace

bool write_file_atomically(const QString& path, const QByteArray& bytes,
                           const WriteOptions& options, int* error) {
  if (path.isEmpty()) {
    // No data folder could be found for the file.
    if (error) *error = ENOENT;
    return false;
  }
  QSaveFile file(path);
  // Writing straight into the target would defeat the point: refuse instead.
  file.setDirectWriteFallback(false);
  const auto fail = [&](bool cancel) {
    // Read before cancelWriting, whose clean-up may overwrite it.
    const int saved = errno;
    if (cancel) file.cancelWriting();
    if (error) *error = failure_of(saved, path);
    return false;
  };
  errno = 0;
  if (!file.open(QIODevice::WriteOnly)) return fail(false);
  errno = 0;
  if (options.owner_only && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return fail(true);
  errno = 0;
  if (file.write(bytes) != bytes.size() || !file.flush()) return fail(true);
  errno = 0;
  if (options.before_commit && !options.before_commit(file)) {
    if (errno == 0) errno = ECANCELED;
    return fail(true);
  }
  errno = 0;
  if (!file.commit()) return fail(false);
  return true;
}

bool read_file_capped(const QString& path, qint64 limit, QByteArray& out, bool& truncated) {
  out.clear();
  truncated = false;
  // Without O_NONBLOCK, opening a pipe waits for a writer that never comes; the type is checked
  // on the open descriptor, so nothing can be swapped in between.
  const QByteArray native = QFile::encodeName(path);
  if (native.isEmpty()) return false;
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  out = file.read(limit);
  if (file.error() != QFileDevice::NoError) {
    out.clear();
    return false;
  }
  truncated = !file.atEnd();
  return true;
}

}  // namespace records
