/*
 * Guards a map of row lists with one mutex: between Open and Close, Mine finds the caller's list
 * or creates it on demand.
 */
#include "plugin/call_rows.h"

#include "sdk/params_list.h"

namespace vorlane::plugin {

void CallRows::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = true;
}

void CallRows::Close() {
  std::unordered_map<std::thread::id, PerThread> doomed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    // Emptying the map under the lock lets the lists be destroyed after it is released; pointers
    // that Mine returned earlier are dead from then on.
    doomed.swap(lists_);
  }
  for (auto& [id, mine] : doomed) sdk::DestroyList(mine.rows);
}

bool CallRows::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

VlParamsList* CallRows::Mine() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return nullptr;
  VlParamsList*& list = lists_[std::this_thread::get_id()].rows;
  if (!list) list = sdk::CreateList(sdk::ListKind::Rows);
  return list;
}

}  // namespace vorlane::plugin
