#pragma once
// One thread for the game's writes to the disk, so that the thread that draws and takes input
// never waits for a disk that is busy: a save costs it the time to queue the bytes. Jobs run one
// after another in the order they were queued, so what must land before something else does
// (the history and the settings before the saved match goes). A write of a file that is still
// waiting its turn takes the newer bytes instead: only the last one matters.
//
// Each job's outcome is announced by `finished`, emitted on the writer's thread: a receiver on
// the game's thread gets it queued, at its next turn of the event loop.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace records {

class FileWriter : public QObject {
  Q_OBJECT
 public:
  // What a job does on the writer's thread; it returns 0, or the system's error number of the
  // step that failed.
  using Job = std::function<int()>;

  // How long closing the window or quitting waits for the queue: longer than any save takes on
  // a sound disk, short enough that a hung one does not hold the game open.
  static constexpr std::chrono::milliseconds DRAIN_LIMIT{2000};

  explicit FileWriter(QObject* parent = nullptr);
  // Drains the queue (at most DRAIN_LIMIT), drops what is still waiting after that, lets the
  // job under way end and stops the thread.
  ~FileWriter() override;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Replaces `path` atomically with `bytes` (write_file_atomically; `owner_only` for a file
  // that holds a secret). When the last job queued for `path` is a write still waiting, it
  // takes these bytes in its place instead; otherwise the write joins the end of the queue.
  void write(const QString& path, QByteArray bytes, bool owner_only = false);
  // Removes `path` (a file already gone counts as removed). With `unless_failed`, nothing is
  // removed when the last job run under that key failed: for a file that must stay until what
  // replaces it is on disk.
  void remove(const QString& path, const QString& unless_failed = {});
  // Any other job, under `key`, the name its outcome is announced with.
  void run(const QString& key, Job job);

  // Waits until every queued job is done or `at_most` has passed, and ends a hold. True when
  // nothing is left.
  bool drain(std::chrono::milliseconds at_most = DRAIN_LIMIT);

  // For tests, which must know what is on disk when they look. While held, the thread starts no
  // further job (one under way ends) until release() or drain().
  void hold();
  void release();
  // Waits until the thread is idle: nothing under way, and nothing queued unless held. It never
  // waits for a hold to end.
  void settle();

 signals:
  // A job is done: `key` is the path written or removed, or the key of run(); `error` is 0 or
  // the system's error number.
  void finished(const QString& key, int error);

 private:
  struct Item {
    enum class Kind { write, remove, job };
    Kind kind = Kind::job;
    QString key;
    QByteArray bytes;
    bool owner_only = false;
    QString unless_failed;
    Job job;
  };

  void push(Item item);
  void loop();
  int carry_out(const Item& item);

  std::mutex mutex_;
  std::condition_variable work_;  // the thread waits here for a job
  std::condition_variable idle_;  // drain() and settle() wait here
  std::deque<Item> queue_;
  bool busy_ = false;  // a job is under way
  bool held_ = false;
  bool stopping_ = false;
  // The writer's thread alone: the outcome of the last job run under each key.
  std::map<QString, int> last_error_;
  std::thread thread_;
};

}  // namespace records
