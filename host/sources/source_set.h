// The data sources of a run: files played chunk by chunk on the main loop,
// and live sources (standard input, serial ports, TCP devices) read by a
// thread each into one inbox the main loop takes from.  A live source that
// reconnects reports Lost and Back through the same inbox.
//
//   SourceSet set(args, /*reconnect=*/true);
//   set.OpenLive();                    // HostError(kExitSource)
//   set.StartReaders([&] { loop.Wake(); });
//   for (Inbox::Item& it : set.inbox().Take(256 << 10)) ...
//   set.StopReaders();                 // also on every way out (destructor)
//
// Each source may have at most kQueueLimit bytes waiting: its reader stops
// reading while they do, so a device faster than the module is held back by
// TCP flow control or the serial driver's buffer, not by host memory.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/plugin.h"
#include "io/host_io.h"
#include "sources/capture.h"
#include "sources/record.h"
#include "sources/source_arg.h"

namespace vlhost {

// Chunks from the reader threads to the main loop.  A reader blocked where
// it cannot be stopped (a console's standard input on Windows) may outlive
// the host; it holds this by shared pointer and finds the waker gone.
class Inbox {
 public:
  static constexpr std::size_t kQueueLimit = 1u << 20;
  struct Item {
    // Lost and Back: a source that reconnects went away, came back.
    enum Kind { Data, End, Error, Lost, Back } kind = Data;
    std::size_t source = 0;
    std::string bytes;  // Data: the bytes; End, Error, Lost: why
    bool repeated = false;  // Lost, Back: as the time before, without data between
  };

  void SetSources(std::size_t count);
  void SetWake(std::function<void()> wake);
  // Waits while the source's queue is full; false when the host stops.
  bool WaitForRoom(std::size_t source);
  void Push(Item it);
  // Items from the front, up to about maxBytes of data.
  std::deque<Item> Take(std::size_t maxBytes);
  bool Empty();
  // Readers stop, and the waker is dropped.
  void Stop();

 private:
  std::mutex mutex_;
  std::condition_variable room_;  // a reader waits here while its queue is full
  std::deque<Item> items_;
  std::vector<std::size_t> queued_;  // bytes waiting, per source
  std::function<void()> wake_;       // cleared at shutdown, under the mutex
  std::atomic<bool> stop_{false};
};

struct Source {
  SourceArg arg;
  SourceInfo info;
  uint32_t clientId = 0;  // TCP: a client per connection
  std::string clientName;
  std::unique_ptr<FilePlayer> player;
  std::optional<Chunk> next;  // the file's next chunk
  std::shared_ptr<io::Channel> channel;
  std::thread reader;
  std::shared_ptr<std::atomic<bool>> readerDone = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> ended{false};  // read by the send functions on any thread
  bool outagesQuiet = false;  // a device that closes at once again and again, said once
  std::unique_ptr<CaptureRecorder> recorder;
};

class SourceSet {
 public:
  // Files are opened here (HostError as FilePlayer's); the identifiers
  // count from 1 in the order given.
  SourceSet(const std::vector<SourceArg>& args, bool reconnect);
  ~SourceSet() { StopReaders(); }
  SourceSet(const SourceSet&) = delete;
  SourceSet& operator=(const SourceSet&) = delete;

  // Opens standard input, serial ports and TCP devices.
  void OpenLive();
  // --record: a capture for each source (RecordPath), from now on.
  void Record(const std::string& path);
  void StartReaders(std::function<void()> wake);
  void StopReaders();
  // The first chunk of every file.
  // The first chunk of every file; `failed` hears of a file that cannot
  // go on (it has ended then).
  void StartFiles(const std::function<void(Source&, const HostError&)>& failed);
  // The file's next chunk into s.next, or the file ends.
  static void NextChunk(Source& s, const std::function<void(Source&, const HostError&)>& failed);

  std::size_t size() const { return sources_.size(); }
  bool empty() const { return sources_.empty(); }
  Source& operator[](std::size_t i) { return *sources_[i]; }
  const Source& operator[](std::size_t i) const { return *sources_[i]; }
  auto begin() { return sources_.begin(); }
  auto end() { return sources_.end(); }
  auto begin() const { return sources_.begin(); }
  auto end() const { return sources_.end(); }

  Inbox& inbox() { return *inbox_; }
  std::vector<SourceInfo> Infos() const;
  // The source's short name, "source-N" for an identifier it does not know.
  std::string NameOf(uint32_t id) const;
  bool AllEnded() const;
  bool AnyLive() const;
  uint64_t FileBytesTotal() const { return fileBytesTotal_; }

  // Bytes to the writable devices of the identifier (0: every one); the
  // count written, -1 when none took them.  Each attempt is reported.
  using SendReport = std::function<void(const Source&, std::size_t bytes, const std::string* error)>;
  int32_t Send(uint32_t dataSourceId, std::string_view bytes, const SendReport& report);
  void TickRecorders();
  void FinishRecorders();

 private:
  std::vector<std::unique_ptr<Source>> sources_;
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
  bool reconnect_ = false;
  uint64_t fileBytesTotal_ = 0;
};

}  // namespace vlhost
