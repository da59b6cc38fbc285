/*
 * Opens the sources of a run and moves their bytes to the main loop. A source with a player is
 * pulled one chunk at a time through NextChunk; the others get a channel in OpenLive and a thread
 * in StartReaders, which pushes into the shared Inbox until Take empties it. OpenLive has to come
 * before StartReaders, as a source without a channel gets no thread. Threads hold the inbox,
 * channel and done flag by shared pointer and never touch a Source, so one that cannot be stopped
 * may outlive the set.
 */
#include "sources/source_set.h"

#include <algorithm>
#include <chrono>

#include "sources/reconnect.h"

namespace vlhost {

namespace {

constexpr std::size_t kReadSize = 4096;

void ReadLoop(std::shared_ptr<Inbox> inbox, std::shared_ptr<io::Channel> channel, std::size_t index,
              std::shared_ptr<std::atomic<bool>> done) {
  std::string buf(kReadSize, '\0');
  // Room is checked before the read, so a queue can pass the limit by part of a read: with 1048575
  // bytes waiting, another 4096 may still come in.
  while (inbox->WaitForRoom(index)) {
    io::ReadResult r;
    try {
      r = channel->Read(buf.data(), buf.size(), 100);
    } catch (const std::exception& e) {
      // An exception that left the thread function would terminate the process, so it travels to
      // the main loop as an Error item.
      r = {io::ReadResult::Error, 0, e.what()};
    }
    if (r.kind == io::ReadResult::Timeout) continue;
    if (r.kind == io::ReadResult::Data) {
      inbox->Push({Inbox::Item::Data, index, buf.substr(0, r.count)});
      continue;
    }
    inbox->Push({r.kind == io::ReadResult::End ? Inbox::Item::End : Inbox::Item::Error, index, r.error});
    break;
  }
  *done = true;
}

}  // namespace

void Inbox::SetSources(std::size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // WaitForRoom indexes this without a check, so it must be sized before a reader starts.
  queued_.assign(count, 0);
}

void Inbox::SetWake(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_ = std::move(wake);
}

bool Inbox::WaitForRoom(std::size_t source) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_ && queued_[source] >= kQueueLimit) room_.wait_for(lock, std::chrono::milliseconds(100));
  // Stop notifies without holding the mutex, so its signal can fall between the test and the wait;
  // the 100 ms limit on the wait makes the loop look at the flag again.
  return !stop_;
}

void Inbox::Push(Item it) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (it.source < queued_.size()) queued_[it.source] += it.bytes.size();
  items_.push_back(std::move(it));
  // Called with the mutex held, so once Stop has returned no waker is running or will run. The
  // waker must not call back into the inbox, as the mutex is not recursive.
  if (wake_) wake_();
}

std::deque<Inbox::Item> Inbox::Take(std::size_t maxBytes) {
  std::deque<Item> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t bytes = 0;
    // The limit is tested before each item and items are not split: with maxBytes 5000 and items
    // of 4096 bytes, two come out, 8192 in all. Items other than Data do not count towards it.
    while (!items_.empty() && bytes < maxBytes) {
      Item& it = items_.front();
      if (it.kind == Item::Data) {
        bytes += it.bytes.size();
        queued_[it.source] -= it.bytes.size();
      }
      out.push_back(std::move(it));
      items_.pop_front();
    }
  }
  // The readers of all sources wait on this one condition, so each is woken to check its own
  // queue.
  room_.notify_all();
  return out;
}

bool Inbox::Empty() {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_.empty();
}

void Inbox::Stop() {
  // Set first, so that a woken reader sees it. Nothing clears it again: a stopped inbox stays
  // stopped.
  stop_ = true;
  room_.notify_all();
  std::lock_guard<std::mutex> lock(mutex_);
  wake_ = nullptr;
}

SourceSet::SourceSet(const std::vector<SourceArg>& args, bool reconnect) : reconnect_(reconnect) {
  uint32_t nextId = 1, nextClient = 1;
  for (const SourceArg& entry : args) {
    auto s = std::make_unique<Source>();
    s->arg = entry;
    s->info.id = nextId++;
    switch (entry.kind) {
      case SourceArg::Kind::File:
        // A pipe is read like standard input, on a reader (OpenLive).
        if (!io::IsPipe(entry.path)) {
          // Having a player is what marks a source as a file from here on; a pipe has none and
          // counts as live.
          s->player = std::make_unique<FilePlayer>(entry);
          fileBytesTotal_ += s->player->TotalBytes();
        }
        s->info.name = io::BaseName(entry.path);
        s->info.fullName = "File " + io::FullPath(entry.path);
        break;
      case SourceArg::Kind::Stdin:
        s->info.name = "stdin";
        s->info.fullName = "Standard input";
        break;
      case SourceArg::Kind::Serial:
        s->info.name = entry.serial.port;
        s->info.fullName = "Serial " + entry.text;
        break;
      case SourceArg::Kind::Tcp:
        s->info.name = entry.host + ":" + std::to_string(entry.port);
        s->info.fullName = "TCP " + s->info.name;
        // One client per connection: rows then carry CLIENTID and the
        // address as DATA_SOURCE_NAME.
        s->clientId = nextClient++;
        s->clientName = s->info.name;
        break;
    }
    sources_.push_back(std::move(s));
  }
  inbox_->SetSources(sources_.size());
}

void SourceSet::OpenLive() {
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    Source* s = sources_[i].get();
    ReconnectingChannel::Opener open;
    switch (s->arg.kind) {
      case SourceArg::Kind::Stdin: s->channel = io::OpenStdin(); break;
      case SourceArg::Kind::Serial: open = [a = s->arg.serial] { return io::OpenSerial(a); }; break;
      case SourceArg::Kind::Tcp: open = [h = s->arg.host, p = s->arg.port] { return io::ConnectTcp(h, p, 3000); }; break;
      case SourceArg::Kind::File:
        if (!s->player) s->channel = io::OpenPipe(s->arg.path);
        break;
    }
    // Standard input and pipes have no opener and so are not reopened, whatever reconnect_ says.
    if (!open) continue;
    if (!reconnect_) {
      s->channel = open();
      continue;
    }
    // The events come on the reader thread: the main loop acts on them.
    std::shared_ptr<Inbox> inbox = inbox_;
    ReconnectingChannel::Events events;
    // Captures the inbox and the index, not the set or the source, which may be gone while a
    // detached reader still runs.
    events.lost = [inbox, i](const std::string& why, bool repeated) {
      inbox->Push({Inbox::Item::Lost, i, why, repeated});
    };
    events.back = [inbox, i](bool repeated) { inbox->Push({Inbox::Item::Back, i, {}, repeated}); };
    // The first open happens here, on the calling thread: a device missing at the start throws out
    // of OpenLive and is not retried.
    s->channel = std::make_shared<ReconnectingChannel>(open(), open, std::move(events));
  }
}

void SourceSet::Record(const std::string& path) {
  for (std::size_t i = 0; i < sources_.size(); ++i)
    sources_[i]->recorder =
        std::make_unique<CaptureRecorder>(RecordPath(path, i, sources_.size()), sources_[i]->info.fullName, io::NowMs);
}

void SourceSet::StartReaders(std::function<void()> wake) {
  // Set before the threads start, so that the first item pushed already wakes the main loop.
  inbox_->SetWake(std::move(wake));
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    Source& s = *sources_[i];
    if (!s.channel) continue;
    s.reader = std::thread(ReadLoop, inbox_, s.channel, i, s.readerDone);
  }
}

void SourceSet::StopReaders() {
  inbox_->Stop();
  for (auto& s : sources_) {
    // A reader joined or detached earlier is skipped, so the destructor may call this again after
    // an explicit call.
    if (!s->reader.joinable()) continue;
    // Readers look at the stop flag at least every 100 ms; one that stays
    // blocked (a console read) is left to end with the process.
    for (int i = 0; i < 30 && !*s->readerDone; ++i) io::SleepMs(10);
    // The flag is the last thing ReadLoop sets, so the join returns almost at once. Without it,
    // after about 300 ms, the thread is let go so that shutdown does not hang.
    if (*s->readerDone) s->reader.join();
    else s->reader.detach();
  }
}

void SourceSet::StartFiles(const std::function<void(Source&, const HostError&)>& failed) {
  for (auto& s : sources_)
    if (s->player) NextChunk(*s, failed);
}

void SourceSet::NextChunk(Source& s, const std::function<void(Source&, const HostError&)>& failed) {
  try {
    if (!s.next) s.next.emplace();
    // The next chunk goes into the same storage.
    if (s.player->Next(*s.next)) return;
  } catch (const HostError& e) {
    // A capture line that is no piece ends the file, not the run: what came
    // before it is fed and written.
    failed(s, e);
  }
  // Reached at the plain end of the file and after a bad line alike. An empty next means there is
  // nothing more to feed.
  s.next.reset();
  s.ended = true;
}

std::vector<SourceInfo> SourceSet::Infos() const {
  std::vector<SourceInfo> out;
  for (const auto& s : sources_) out.push_back(s->info);
  return out;
}

std::string SourceSet::NameOf(uint32_t id) const {
  for (const auto& s : sources_)
    if (s->info.id == id) return s->info.name;
  return "source-" + std::to_string(id);
}

bool SourceSet::AllEnded() const {
  // Also true for a set without sources.
  return std::all_of(sources_.begin(), sources_.end(), [](const auto& s) { return s->ended.load(); });
}

bool SourceSet::AnyLive() const {
  // Goes by the kind of source, not its state: a live source that has ended still counts.
  return std::any_of(sources_.begin(), sources_.end(), [](const auto& s) { return !s->player; });
}

int32_t SourceSet::Send(uint32_t dataSourceId, std::string_view bytes, const SendReport& report) {
  // Not a sum over devices: 10 bytes sent to two of them return 10, even if one write fails, and
  // -1 is left only if no write succeeds. Devices that are read-only or have ended are passed over
  // without a report.
  int32_t result = -1;
  for (const auto& s : sources_) {
    if (dataSourceId != 0 && s->info.id != dataSourceId) continue;
    if (!s->channel || !s->channel->Writable() || s->ended) continue;
    std::string error;
    if (s->channel->Write(bytes.data(), bytes.size(), error)) {
      result = static_cast<int32_t>(bytes.size());
      report(*s, bytes.size(), nullptr);
    } else {
      report(*s, bytes.size(), &error);
    }
  }
  return result;
}

void SourceSet::TickRecorders() {
  for (auto& s : sources_)
    if (s->recorder) s->recorder->Tick();
}

// Once the files are closed, later Add, Outage and Tick calls on these recorders do nothing.
void SourceSet::FinishRecorders() {
  for (auto& s : sources_)
    if (s->recorder) s->recorder->Finish();
}

}  // namespace vlhost
