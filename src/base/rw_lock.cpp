#include "base/rw_lock.h"

namespace vorlane::base {

void RwLock::BeginRead() {
  std::unique_lock<std::mutex> lock(mutex_);
  auto me = std::this_thread::get_id();
  int& mine = reads_[me];
  if (writer_ == me) {
    ++mine;  // the writer reads freely
    return;
  }
  // Waiting writers go first, except for a thread that already reads: it
  // would otherwise wait for a writer that waits for it.
  if (mine == 0)
    changed_.wait(lock, [&] { return writer_ == std::thread::id() && waitingWriters_ == 0; });
  else
    changed_.wait(lock, [&] { return writer_ == std::thread::id(); });
  ++reads_[me];
  ++activeReaders_;
}

void RwLock::EndRead() {
  std::lock_guard<std::mutex> lock(mutex_);
  auto me = std::this_thread::get_id();
  auto it = reads_.find(me);
  if (it == reads_.end() || it->second == 0) return;  // unmatched release
  if (--it->second == 0) reads_.erase(it);
  if (writer_ != me && --activeReaders_ == 0) changed_.notify_all();
}

bool RwLock::BeginWrite() {
  std::unique_lock<std::mutex> lock(mutex_);
  auto me = std::this_thread::get_id();
  if (writer_ == me) {
    ++writeDepth_;
    return true;
  }
  uint64_t seen = writes_;
  auto it = reads_.find(me);
  int mine = it == reads_.end() ? 0 : it->second;
  activeReaders_ -= mine;  // give up the read hold while waiting
  if (mine) changed_.notify_all();
  ++waitingWriters_;
  changed_.wait(lock, [&] { return writer_ == std::thread::id() && activeReaders_ == 0; });
  --waitingWriters_;
  writer_ = me;
  writeDepth_ = 1;
  bool clean = writes_ == seen;
  ++writes_;
  return clean;
}

void RwLock::EndWrite() {
  std::lock_guard<std::mutex> lock(mutex_);
  auto me = std::this_thread::get_id();
  if (writer_ != me) return;  // unmatched release
  if (--writeDepth_ > 0) return;
  writer_ = std::thread::id();
  auto it = reads_.find(me);
  if (it != reads_.end()) activeReaders_ += it->second;  // the read hold comes back
  changed_.notify_all();
}

}  // namespace vorlane::base
