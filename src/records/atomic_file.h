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
  // tests stop here.
  std::function<bool(QFileDevice& temporary)> before_commit;
};

// Returns true when `path` now holds exactly `bytes`.
bool write_file_atomically(const QString& path, const QByteArray& bytes,
                           const WriteOptions& options = {});

// Reads at most `limit` bytes of `path` into `out`. False when the file cannot be opened or
// read; `truncated` tells whether the file was longer than `limit`.
bool read_file_capped(const QString& path, qint64 limit, QByteArray& out, bool& truncated);

}  // namespace records
