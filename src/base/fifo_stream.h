// A fixed-capacity first-in first-out byte buffer with its own re-entrant
// lock.  The queued bytes always start at the beginning of the storage, so
// they can be searched in place while the lock is held.
//
//   FifoStream buf(65535, 64, /*overwrite=*/true);
//   buf.Write(bytes, n);          // drops the oldest bytes (at least 64) when full
//   {
//     auto hold = buf.Hold();     // lock; hold.data() / hold.size()
//     ... search ...
//     buf.Discard(packetEnd);     // re-entrant: fine while holding
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/errors.h"

namespace vorlane::base {

class EFIFOStream : public PluginError {
 public:
  EFIFOStream() : PluginError("Buffer over-run.") {}
};

class FifoStream {
 public:
  FifoStream(std::size_t capacity, std::size_t chunk, bool overwrite);

  std::size_t Size() const;
  std::size_t FreeSpace() const;
  std::size_t Capacity() const { return capacity_; }
  void Clear();
  // Drops the first min(n, size) bytes.
  void Discard(std::size_t n);
  // Appends n bytes; see the class comment for a full buffer.
  void Write(const void* bytes, std::size_t n);

  class HoldGuard {
   public:
    explicit HoldGuard(const FifoStream& s) : s_(s), lock_(s.mutex_) {}
    const unsigned char* data() const { return s_.storage_.data(); }
    std::size_t size() const { return s_.size_; }

   private:
    const FifoStream& s_;
    std::unique_lock<std::recursive_mutex> lock_;
  };
  // Locks the buffer for reading the queued bytes in place.
  HoldGuard Hold() const { return HoldGuard(*this); }

 private:
  void DiscardLocked(std::size_t n);
  std::size_t capacity_;
  std::size_t chunk_;
  bool overwrite_;
  std::size_t size_ = 0;
  std::vector<unsigned char> storage_;
  mutable std::recursive_mutex mutex_;
};

}  // namespace vorlane::base
