// A multiple-reader, single-writer lock whose readers may become the writer.
//
//   lock.BeginRead();
//   if (!found) {
//     if (!lock.BeginWrite()) { /* another writer ran: look again */ }
//     ... add ...
//     lock.EndWrite();      // still a reader here
//   }
//   lock.EndRead();
//
// Every take is matched by one release.  Takes nest on one thread.  A
// reader that asks for the write lock gives up its read hold while it waits
// (so two upgrading readers never wait on each other) and gets it back with
// the write lock; BeginWrite reports whether another writer ran in between,
// so the caller knows to look again before it changes anything.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace vorlane::base {

class RwLock {
 public:
  RwLock() = default;
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  void BeginRead();
  void EndRead();
  // True when no other thread wrote since this thread last held the lock.
  bool BeginWrite();
  void EndWrite();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::unordered_map<std::thread::id, int> reads_;  // read holds per thread
  int activeReaders_ = 0;  // holds of threads other than the writer
  int waitingWriters_ = 0;
  std::thread::id writer_{};
  int writeDepth_ = 0;
  uint64_t writes_ = 0;  // completed write acquisitions
};

// Scoped holds.
class ReadGuard {
 public:
  explicit ReadGuard(RwLock& lock) : lock_(lock) { lock_.BeginRead(); }
  ~ReadGuard() { lock_.EndRead(); }
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;

 private:
  RwLock& lock_;
};

class WriteGuard {
 public:
  explicit WriteGuard(RwLock& lock) : lock_(lock), clean_(lock_.BeginWrite()) {}
  ~WriteGuard() { lock_.EndWrite(); }
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;
  // False when another writer ran between this thread's read and this write.
  bool clean() const { return clean_; }

 private:
  RwLock& lock_;
  bool clean_;
};

}  // namespace vorlane::base
