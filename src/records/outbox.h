#pragma once
// Match reports the portal never answered, kept until it does. Each keeps the body exactly as it
// was first sent, so its `match_id` (made at the match's end) lets the portal take a second
// delivery for the retry it is, and the portal address and token it was made for, so it goes
// only where it belongs. A small JSON file beside the settings, owner-only (it holds tokens):
// pure parse and format, with thin load and save around them, and the rules of a resend round.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

namespace records {

// The file's name inside the per-user data directory.
inline constexpr char OUTBOX_FILE[] = "outbox.json";
// The file's format, the value of its one key besides the reports.
inline constexpr char OUTBOX_MAGIC[] = "tarvel-outbox";
inline constexpr int OUTBOX_FORMAT = 1;
// At most this many reports wait; a new one pushes out the oldest.
inline constexpr int OUTBOX_CAP = 200;
// A report that has waited longer than this goes, whatever its profile.
inline constexpr qint64 OUTBOX_KEEP_SECONDS = 30LL * 24 * 60 * 60;
// The largest body worth keeping: the portal takes no larger report (272 KiB), so one past it
// would only be sent again and again.
inline constexpr qsizetype OUTBOX_BODY_LIMIT = 272 * 1024;
// A file longer than this is no queue of ours (the cap's worth of the largest bodies, each a
// JSON string of its own).
inline constexpr qint64 OUTBOX_READ_LIMIT = 64LL * 1024 * 1024;

struct Unsent {
  QString portal;   // the base address the report was made for, without a trailing "/"
  QString token;    // the token it was made with
  qint64 made = 0;  // Unix seconds at the match's end
  QByteArray body;  // the request body as first sent
  bool operator==(const Unsent&) const = default;
};
// Oldest first.
using Outbox = std::vector<Unsent>;

QByteArray format_outbox(const Outbox& box);
// Nothing when the text is not a queue of this format: not a JSON object, another format, more
// reports than the cap, a report without its address, token, moment (whole seconds) or body, a
// body past the limit.
std::optional<Outbox> parse_outbox(QByteArrayView text);

// A missing file is an empty queue; one that cannot be read or does not parse is set aside
// (keep_damaged) and reads as empty.
Outbox load_outbox(const QString& path);
// The queue's only write: atomic and owner-only; an empty queue removes the file. False when the
// write failed (the old file is then as it was); `error` as write_file_atomically gives it.
bool save_outbox(const QString& path, const Outbox& box, int* error = nullptr);

// Drops the reports that waited past OUTBOX_KEEP_SECONDS at `now`; true when any went.
bool drop_stale(Outbox& box, qint64 now);
// Queues a report that could not be delivered: stale reports go, and the oldest beyond the cap.
// A body past OUTBOX_BODY_LIMIT is not kept; false then.
bool keep_unsent(Outbox& box, Unsent report, qint64 now);

// What the portal's answer to a resent report does with it.
enum class Resend {
  delivered,  // 200, a refusal no resend would change (400, 401, 409, 422), any status but these
  kept,       // an error of the portal's own (5xx): it stays, the round goes on
  stopped,    // no answer at all, or 429: it stays and the round ends until later
};
// `status` 0 stands for no answer.
Resend resend_verdict(int status);

// One pass over the queue for one profile: its reports oldest first, one at a time; those of
// other addresses or tokens are passed over and stay.
class ResendRound {
 public:
  ResendRound(QString portal, QString token);

  // The report to send now, or null when the round is over. Asking again before answered()
  // gives the same report.
  const Unsent* next(const Outbox& box);
  // The answer to the report next() gave (`status` 0 for none). Returns true when the queue
  // changed.
  bool answered(Outbox& box, int status);
  bool over() const { return over_; }
  // Ends the round now; what is left stays for a later one.
  void stop() { over_ = true; }

 private:
  QString portal_;
  QString token_;
  std::size_t at_ = 0;
  bool over_ = false;
};

}  // namespace records
