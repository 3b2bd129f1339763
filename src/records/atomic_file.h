#pragma once
// Whole-file replacement that never leaves a half-written file behind: the bytes go to a
// temporary file in the same folder, which is renamed over the target only when everything was
// written. A crash, a full disk or a failed rename leaves the old file as it was.
#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <functional>

namespace records {

struct WriteOptions {
  // The file may hold a secret: the temporary file is made readable and writable by its owner
  // alone before a byte is written, so the replaced file is 0600 from its first moment.
  bool owner_only = false;
  // Called with the temporary file after every byte is in it, just before it takes the target's
  // place; returning false abandons the write there. This is the moment a crash would hit, so
  // tests stop here. A hook that refuses may leave its reason in errno.
  std::function<bool(QFileDevice& temporary)> before_commit;
};

// Returns true when `path` now holds exactly `bytes`. On failure `error`, when given, receives
// the system's error number of the step that failed (ENOSPC for a full disk, ENOTDIR when a file
// stands where the folder should be, ...), never 0.
bool write_file_atomically(const QString& path, const QByteArray& bytes,
                           const WriteOptions& options = {}, int* error = nullptr);

// Reads at most `limit` bytes of `path` into `out`. False when the file cannot be opened or
// read, or is not a regular file: a pipe or a device in the file's place is never waited on.
// `truncated` tells whether the file was longer than `limit`.
bool read_file_capped(const QString& path, qint64 limit, QByteArray& out, bool& truncated);

}  // namespace records
