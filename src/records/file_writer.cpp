/*
 * Hands disk work from the calling threads to one worker thread. Callers append an Item under the
 * mutex, and loop() takes the front one, carries it out with the mutex released and then emits
 * `finished`. The mutex guards the queue and the three flags, while last_error_ needs no lock
 * because only the worker touches it.
 */
#include "records/file_writer.h"

#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "records/atomic_file.h"

namespace records {

// thread_ is the last member declared, so the mutex, the conditions and the flags exist before
// loop() first uses them.
FileWriter::FileWriter(QObject* parent) : QObject(parent), thread_([this] { loop(); }) {}

FileWriter::~FileWriter() {
  drain();
  {
    std::lock_guard lock(mutex_);
    // Past the limit the disk is hung: what still waits is dropped rather than holding the
    // game open; the job under way cannot be interrupted and is waited for.
    queue_.clear();
    stopping_ = true;
  }
  work_.notify_all();
  thread_.join();
}

void FileWriter::write(const QString& path, QByteArray bytes, bool owner_only) {
  {
    std::lock_guard lock(mutex_);
    // Searched from the back, so the first match is the newest job of the path. With write, remove
    // queued for one path, a further write joins the end as a third job.
    for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
      if (it->key != path) continue;
      // Only the newest job of the path may take the bytes: one behind a removal would land
      // before the removal and be undone by it.
      if (it->kind == Item::Kind::write) {
        it->bytes = std::move(bytes);
        it->owner_only = owner_only;
        return;
      }
      break;
    }
  }
  Item item;
  item.kind = Item::Kind::write;
  item.key = path;
  item.bytes = std::move(bytes);
  item.owner_only = owner_only;
  push(std::move(item));
}

void FileWriter::remove(const QString& path, const QString& unless_failed) {
  Item item;
  item.kind = Item::Kind::remove;
  item.key = path;
  item.unless_failed = unless_failed;
  push(std::move(item));
}

void FileWriter::run(const QString& key, Job job) {
  Item item;
  item.kind = Item::Kind::job;
  item.key = key;
  item.job = std::move(job);
  push(std::move(item));
}

void FileWriter::push(Item item) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(item));
  }
  work_.notify_one();
}

bool FileWriter::drain(std::chrono::milliseconds at_most) {
  std::unique_lock lock(mutex_);
  // A hold must end here, or a held queue could not empty and the wait would run to its limit.
  held_ = false;
  work_.notify_one();
  return idle_.wait_for(lock, at_most, [this] { return queue_.empty() && !busy_; });
}

void FileWriter::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void FileWriter::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  work_.notify_one();
}

void FileWriter::settle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !busy_ && (queue_.empty() || held_); });
}

void FileWriter::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // stopping_ comes first, so the thread also ends while held.
    work_.wait(lock, [this] { return stopping_ || (!held_ && !queue_.empty()); });
    if (stopping_) return;
    Item item = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    // Released during the disk work so that callers can go on queueing; busy_ tells drain() and
    // settle() that an empty queue is not yet the end.
    lock.unlock();
    const int error = carry_out(item);
    last_error_[item.key] = error;
    // Emitted before busy_ falls, so a drain() that returns true has every outcome announced
    // already.
    emit finished(item.key, error);
    lock.lock();
    busy_ = false;
    idle_.notify_all();
  }
}

int FileWriter::carry_out(const Item& item) {
  switch (item.kind) {
    case Item::Kind::write: {
      WriteOptions options;
      options.owner_only = item.owner_only;
      int error = 0;
      return write_file_atomically(item.key, item.bytes, options, &error) ? 0 : error;
    }
    case Item::Kind::remove: {
      if (!item.unless_failed.isEmpty()) {
        const auto it = last_error_.find(item.unless_failed);
        // A key that has not run yet does not block the removal. The ECANCELED is itself stored
        // under this item's key.
        if (it != last_error_.end() && it->second != 0) return ECANCELED;
      }
      const QByteArray native = QFile::encodeName(item.key);
      if (native.isEmpty() || ::unlink(native.constData()) == 0 || errno == ENOENT) return 0;
      return errno;
    }
    case Item::Kind::job:
      return item.job ? item.job() : 0;
  }
  return 0;
}

}  // namespace records
