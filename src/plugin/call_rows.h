// The rows a data call returns, one list per calling thread.
//
// A host may call the data entries of one instance from several threads at
// once.  The rows of a call must come back on that call and stay readable
// until the same thread's next data call, so every host thread gets a list of
// its own: a call fills the list of its thread, the framework hands that list
// over, and no other thread's call ever clears or fills it.
//
//   rows.Open();                          // at the first LOAD
//   VlParamsList* mine = rows.Mine();     // this thread's list, created on use
//   rows.Close();                         // at the final UNLOAD: all freed
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "vorlane/sdk.h"

namespace vorlane::plugin {

class CallRows {
 public:
  CallRows() = default;
  ~CallRows() { Close(); }
  CallRows(const CallRows&) = delete;
  CallRows& operator=(const CallRows&) = delete;

  void Open();
  void Close();
  bool IsOpen() const;
  // The calling thread's rows list; null while closed.
  VlParamsList* Mine();

 private:
  struct PerThread {
    VlParamsList* rows = nullptr;
  };
  mutable std::mutex mutex_;
  bool open_ = false;
  std::unordered_map<std::thread::id, PerThread> lists_;
};

}  // namespace vorlane::plugin
