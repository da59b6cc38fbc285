// --reconnect: a serial port or TCP device that goes away (unplugged,
// connection closed or reset) is opened again, with a growing pause
// between attempts, while the run goes on.  The reader thread keeps reading
// from the same channel object; between a loss and a reopen it reads
// nothing (Timeout) and writes fail.
//
//   ReconnectingChannel c(io::OpenSerial(s), [s] { return io::OpenSerial(s); },
//                         {.lost = [](const std::string& why, bool repeated) { ... },
//                          .back = [](bool repeated) { ... }});
//   c.Read(buf, n, 100);   // Data, or Timeout while the device is away
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "io/host_io.h"

namespace vlhost {

// Pauses between attempts: 0.5 s, doubling, at most 30 s.
class Backoff {
 public:
  static constexpr uint32_t kFirstMs = 500, kMaxMs = 30000;
  uint32_t Next() {
    uint32_t now = next_;
    next_ = next_ >= kMaxMs / 2 ? kMaxMs : next_ * 2;
    return now;
  }
  void Reset() { next_ = kFirstMs; }

 private:
  uint32_t next_ = kFirstMs;
};

// The time the channel waits by (injected by tests).
struct ReconnectClock {
  std::function<uint64_t()> now = io::NowMs;
  std::function<void(uint32_t)> sleep = io::SleepMs;
};

class ReconnectingChannel : public io::Channel {
 public:
  // Throws HostError when the device cannot be opened (yet).
  using Opener = std::function<std::unique_ptr<io::Channel>()>;
  // `repeated`: the device was opened again and went away before it gave
  // any data (a server that accepts and closes at once), as it did the
  // time before: the caller need not say it each time.
  struct Events {
    std::function<void(const std::string& why, bool repeated)> lost;  // once per outage, on the reader thread
    std::function<void(bool repeated)> back;                         // once per reopen
  };
  using Clock = ReconnectClock;
  ReconnectingChannel(std::unique_ptr<io::Channel> first, Opener open, Events events, Clock clock = Clock());

  io::ReadResult Read(void* buffer, std::size_t capacity, uint32_t timeoutMs) override;
  bool Write(const void* bytes, std::size_t count, std::string& error) override;
  bool Writable() const override;

 private:
  std::shared_ptr<io::Channel> Current() const;

  Opener open_;
  Events events_;
  Clock clock_;
  mutable std::mutex mutex_;
  std::shared_ptr<io::Channel> current_;  // null while the device is away
  bool writable_ = false;
  // The pause grows until a reopened device gives data: one that accepts
  // and closes at once must not be hammered every half second.
  Backoff backoff_;
  uint64_t nextTry_ = 0;
  bool dataSinceOpen_ = false;
  bool reopenedWithoutData_ = false;  // since the last data
  bool lastLossRepeated_ = false;
};

}  // namespace vlhost
