#include "base/fifo_stream.h"

#include <algorithm>
#include <cstring>

namespace vorlane::base {

FifoStream::FifoStream(std::size_t capacity, std::size_t chunk, bool overwrite)
    : capacity_(capacity), chunk_(chunk), overwrite_(overwrite) {}

std::size_t FifoStream::Size() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return size_;
}

std::size_t FifoStream::FreeSpace() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return capacity_ - size_;
}

void FifoStream::Clear() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  size_ = 0;
}

void FifoStream::Discard(std::size_t n) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  DiscardLocked(n);
}

void FifoStream::DiscardLocked(std::size_t n) {
  n = std::min(n, size_);
  if (n == 0) return;
  std::memmove(storage_.data(), storage_.data() + n, size_ - n);
  size_ -= n;
}

void FifoStream::Write(const void* bytes, std::size_t n) {
  if (n == 0) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const auto* src = static_cast<const unsigned char*>(bytes);
  std::size_t free = capacity_ - size_;
  if (n > free) {
    if (!overwrite_) throw EFIFOStream();
    if (n >= capacity_) {
      // Only the newest bytes can stay: the whole buffer is overwritten.
      src += n - capacity_;
      n = capacity_;
      size_ = 0;
    } else {
      DiscardLocked(std::max(n - free, chunk_));
    }
  }
  if (storage_.size() < size_ + n) storage_.resize(std::min(capacity_, std::max(size_ + n, storage_.size() * 2)));
  std::memcpy(storage_.data() + size_, src, n);
  size_ += n;
}

}  // namespace vorlane::base
