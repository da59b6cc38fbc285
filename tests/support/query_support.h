// Helpers for the query tests: a clock whose local time moves with its tick,
// recording send functions to put in place of the host's, and a way to run
// the timers through virtual time.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/timer.h"
#include "vorlane/sdk.h"

namespace vorlane::testing {

// Local time = `start` + the ticks since the clock was made.
class AdvancingClock final : public platform::IClock {
 public:
  explicit AdvancingClock(platform::LocalDateTime start = {2024, 2, 3, 9, 5, 7, 250, 6}) : start_(start) {
    platform::SetClock(this);
  }
  ~AdvancingClock() override { platform::SetClock(nullptr); }
  uint32_t TickCount() override { return tick_.load(); }
  platform::LocalDateTime LocalTime() override {
    platform::LocalDateTime t = start_;
    int64_t ms = (((int64_t(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond) +
                 static_cast<uint32_t>(tick_.load() - base_);
    ms %= 86400000;
    t.millisecond = static_cast<int>(ms % 1000);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.hour = static_cast<int>(ms / 3600000);
    return t;
  }
  void Sleep(uint32_t ms) override { tick_ += ms; }
  void Advance(uint32_t ms) { tick_ += ms; }
  uint32_t Elapsed() const { return tick_.load() - base_; }

  // Moves time forward by `ms`, stopping at every moment a timer falls due.
  void RunFor(uint32_t ms) {
    uint32_t left = ms;
    for (;;) {
      platform::Timers().FireDue();
      auto next = platform::Timers().UntilNextDue();
      uint32_t step = next ? std::max<uint32_t>(*next, 1) : left;
      step = std::min(step, left);
      if (step == 0) return;
      tick_ += step;
      left -= step;
    }
  }

 private:
  platform::LocalDateTime start_;
  static constexpr uint32_t base_ = 500000;
  std::atomic<uint32_t> tick_{base_};
};

// What the module handed to the host's send functions.
struct SendCall {
  std::string function;  // "fSendData" or "fSendByte"
  uint32_t hostTag, dataSourceId, zero;
  std::string bytes;
  uint32_t tick;  // platform clock at the call
};

class SendRecorder {
 public:
  static SendRecorder& Instance() {
    static SendRecorder r;
    return r;
  }
  std::vector<SendCall> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
    forced_.reset();
  }
  // Every send answers this (below 0: nothing sent) until cleared.
  void Force(std::optional<int32_t> result) {
    std::lock_guard<std::mutex> lock(mutex_);
    forced_ = result;
  }
  int32_t Record(SendCall c, int32_t normal) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(c));
    return forced_.value_or(normal);
  }

  static int32_t VL_STDCALL Data(uint32_t tag, uint32_t source, uint32_t zero, const void* bytes, int32_t count) {
    std::string b = bytes && count > 0 ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(count)) : "";
    return Instance().Record({"fSendData", tag, source, zero, b, platform::Clock().TickCount()}, count);
  }
  static int32_t VL_STDCALL Byte(uint32_t tag, uint32_t source, uint32_t zero, uint32_t value) {
    return Instance().Record(
        {"fSendByte", tag, source, zero, std::string(1, static_cast<char>(value & 0xFF)), platform::Clock().TickCount()},
        1);
  }

 private:
  std::mutex mutex_;
  std::vector<SendCall> calls_;
  std::optional<int32_t> forced_;
};

}  // namespace vorlane::testing
