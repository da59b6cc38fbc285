/*
 * Gives the reader thread one channel that outlasts the device behind it. Read does the work, a
 * step per call: it passes data through, drops the inner channel on an end or error, waits out the
 * pause, then reopens. Writers on other threads share current_ with it, so the mutex guards that
 * pointer.
 */
#include "sources/reconnect.h"

#include <algorithm>
#include <cstring>

#include "client/plugin.h"

namespace vlhost {

ReconnectingChannel::ReconnectingChannel(std::unique_ptr<io::Channel> first, Opener open, Events events, Clock clock)
    : open_(std::move(open)), events_(std::move(events)), clock_(std::move(clock)), current_(std::move(first)) {
  // Asked once, of the first channel: the answer stays the same through an outage and needs no
  // lock.
  writable_ = current_ && current_->Writable();
}

std::shared_ptr<io::Channel> ReconnectingChannel::Current() const {
  // The caller gets its own reference, so a Write under way keeps its channel alive when Read
  // drops it.
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

io::ReadResult ReconnectingChannel::Read(void* buffer, std::size_t capacity, uint32_t timeoutMs) {
  if (std::shared_ptr<io::Channel> c = Current()) {
    io::ReadResult r = c->Read(buffer, capacity, timeoutMs);
    if (r.kind == io::ReadResult::Data && r.count > 0 && !dataSinceOpen_) {
      dataSinceOpen_ = true;
      reopenedWithoutData_ = false;
      backoff_.Reset();
    }
    if (r.kind == io::ReadResult::Data || r.kind == io::ReadResult::Timeout) return r;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      current_.reset();
    }
    // Without data in between, the pauses run 500, 1000, 2000 ms and so on up to 30000.
    nextTry_ = clock_.now() + backoff_.Next();
    lastLossRepeated_ = reopenedWithoutData_;
    if (events_.lost)
      events_.lost(r.kind == io::ReadResult::End && r.error.empty() ? std::string("the device went away") : r.error,
                   lastLossRepeated_);
    return {};
  }
  uint64_t now = clock_.now();
  if (now < nextTry_) {
    clock_.sleep(static_cast<uint32_t>(std::min<uint64_t>(timeoutMs, nextTry_ - now)));
    if (clock_.now() < nextTry_) return {};
  }
  std::unique_ptr<io::Channel> opened;
  try {
    // Runs without the mutex, so a slow open does not hold up Write, which fails at once
    // meanwhile.
    opened = open_();
  } catch (const std::exception&) {
    // Still away; the outage was reported when it began.
  }
  if (!opened) {
    nextTry_ = clock_.now() + backoff_.Next();
    return {};
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = std::move(opened);
  }
  dataSinceOpen_ = false;
  reopenedWithoutData_ = true;
  if (events_.back) events_.back(lastLossRepeated_);
  return {};
}

bool ReconnectingChannel::Write(const void* bytes, std::size_t count, std::string& error) {
  std::shared_ptr<io::Channel> c = Current();
  if (!c) {
    error = "the device is away (reopening)";
    return false;
  }
  return c->Write(bytes, count, error);
}

bool ReconnectingChannel::Writable() const { return writable_; }

}  // namespace vlhost
