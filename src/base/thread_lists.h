// Lists shared between threads: the wrapped list is handed out between a
// lock and an unlock call.
//
//   ThreadObjectList<Client> clients(/*ownsObjects=*/true);
//   auto& list = clients.BeginRead();
//   ... read list ...
//   clients.EndRead();
//
//   ThreadStringList log;
//   log.SetText("a\r\nb");               // two lines
//   auto& lines = log.LockList();  ...  log.UnlockList();
//
// Prefer the scoped forms (ReadGuard / WriteGuard on Lock()) so every way out
// releases the lock.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/rw_lock.h"

namespace vorlane::base {

// A list of objects; when it owns them, removing or clearing frees them.
template <typename T>
class ObjectList {
 public:
  explicit ObjectList(bool ownsObjects) : owns_(ownsObjects) {}
  ~ObjectList() { Clear(); }
  ObjectList(const ObjectList&) = delete;
  ObjectList& operator=(const ObjectList&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  T* operator[](int i) const { return items_[static_cast<std::size_t>(i)]; }
  int IndexOf(const T* object) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i] == object) return static_cast<int>(i);
    return -1;
  }
  void Add(T* object) { items_.push_back(object); }
  void Delete(int i) {
    T* object = items_[static_cast<std::size_t>(i)];
    items_.erase(items_.begin() + i);
    if (owns_) delete object;
  }
  // Removes without freeing; the caller takes the object.
  T* Extract(int i) {
    T* object = items_[static_cast<std::size_t>(i)];
    items_.erase(items_.begin() + i);
    return object;
  }
  void Clear() {
    std::vector<T*> old;
    old.swap(items_);
    if (owns_)
      for (T* object : old) delete object;
  }
  bool OwnsObjects() const { return owns_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  bool owns_;
  std::vector<T*> items_;
};

template <typename T>
class ThreadObjectList {
 public:
  explicit ThreadObjectList(bool ownsObjects) : list_(ownsObjects) {}
  ThreadObjectList(const ThreadObjectList&) = delete;
  ThreadObjectList& operator=(const ThreadObjectList&) = delete;

  ObjectList<T>& BeginRead() {
    lock_.BeginRead();
    return list_;
  }
  void EndRead() { lock_.EndRead(); }
  ObjectList<T>& BeginWrite() {
    lock_.BeginWrite();
    return list_;
  }
  void EndWrite() { lock_.EndWrite(); }
  ObjectList<T>& LockList() { return BeginWrite(); }
  void UnlockList() { EndWrite(); }

  void Add(T* object) {
    WriteGuard g(lock_);
    list_.Add(object);
  }
  void Clear() {
    WriteGuard g(lock_);
    list_.Clear();
  }
  int Count() {
    ReadGuard g(lock_);
    return list_.Count();
  }
  RwLock& Lock() { return lock_; }
  // The list itself, for a caller that holds Lock().
  ObjectList<T>& Unlocked() { return list_; }

 private:
  RwLock lock_;
  ObjectList<T> list_;
};

// The list's objects replaced by `objects`, which it then owns (a list that
// does not own its objects must not be given new ones this way).
template <typename T>
void ReplaceAll(ObjectList<T>& list, std::vector<std::unique_ptr<T>> objects) {
  list.Clear();
  for (auto& object : objects) list.Add(object.release());
}
// The same under the list's write lock: compiled beforehand, so readers wait
// only for the swap.
template <typename T>
void ReplaceAll(ThreadObjectList<T>& list, std::vector<std::unique_ptr<T>> objects) {
  WriteGuard guard(list.Lock());
  ReplaceAll(list.Unlocked(), std::move(objects));
}

// Splits at CR, LF or CR LF; a final line break opens no further line.
std::vector<std::string> SplitLines(std::string_view text);
// The same lines as views into `text`, for a reader that keeps none of them.
std::vector<std::string_view> SplitLineViews(std::string_view text);
// Each line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

class ThreadStringList {
 public:
  ThreadStringList() = default;
  ~ThreadStringList() {
    WriteGuard g(lock_);
    lines_.clear();
  }
  ThreadStringList(const ThreadStringList&) = delete;
  ThreadStringList& operator=(const ThreadStringList&) = delete;

  std::vector<std::string>& LockList() {
    lock_.BeginWrite();
    return lines_;
  }
  void UnlockList() { lock_.EndWrite(); }
  void SetText(std::string_view text) {
    WriteGuard g(lock_);
    lines_ = SplitLines(text);
  }
  std::string Text() {
    WriteGuard g(lock_);
    return JoinLines(lines_);
  }
  RwLock& Lock() { return lock_; }

 private:
  RwLock lock_;
  std::vector<std::string> lines_;
};

}  // namespace vorlane::base
