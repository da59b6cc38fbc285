#include "app/app.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "sources/capture.h"
#include "app/cli.h"
#include "output/expect.h"
#include "app/ini_check.h"
#include "output/log_filter.h"
#include "io/host_io.h"
#include "output/mqtt.h"
#include "app/options_dialog.h"
#include "output/output.h"
#include "client/plugin.h"
#include "sources/reconnect.h"
#include "sources/record.h"
#include "client/send_router.h"
#include "app/settings_check.h"
#include "app/suggest.h"

#ifndef VORLANE_HOST_VERSION
#define VORLANE_HOST_VERSION "1.0.0"
#endif

namespace vlhost {

namespace {

constexpr uint32_t kInstanceId = 1;
constexpr uint32_t kHostTag = 0x484F5354;  // "HOST"
constexpr uint32_t kPollMs = 50;           // log and result polling without messages
constexpr std::size_t kReadSize = 4096;
constexpr uint32_t kRoundMs = 20;         // feeding due file chunks before the loop's other work
// The module's client buffer keeps 65,535 bytes: the unfinished packet a
// call leaves behind and the next call's bytes must fit together, so no
// call brings more than half of it.
constexpr std::size_t kMaxCallBytes = 32768;
constexpr uint64_t kLargeFile = 1u << 20;  // files from this size show progress

std::atomic<bool> g_interrupted{false};
std::atomic<int> g_interruptStatus{0};  // the exit status the interrupt asks for

// Chunks from the reader threads to the main loop.  A reader blocked where
// it cannot be stopped (a console's standard input on Windows) may outlive
// the host; it holds this by shared pointer and finds the waker gone.
// Each source may have at most kQueueLimit bytes waiting: its reader stops
// reading while they do, so a device faster than the module is held back
// by TCP flow control or the serial driver's buffer, not by host memory.
constexpr std::size_t kQueueLimit = 1u << 20;
// Bytes the main loop takes from the queue before it looks at its limits
// (time, rows, interrupt) again.
constexpr std::size_t kTakeLimit = 256u << 10;

struct Inbox {
  struct Item {
    // Lost and Back: a source that reconnects went away, came back.
    enum Kind { Data, End, Error, Lost, Back } kind = Data;
    std::size_t source = 0;
    std::string bytes;
  };
  std::mutex mutex;
  std::condition_variable room;  // a reader waits here while its queue is full
  std::deque<Item> items;
  std::vector<std::size_t> queued;  // bytes waiting, per source
  std::function<void()> wake;  // cleared at shutdown, under the mutex
  std::atomic<bool> stop{false};

  explicit Inbox(std::size_t sources = 0) : queued(sources, 0) {}

  // Waits while the source's queue is full; false when the host stops.
  bool WaitForRoom(std::size_t source) {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stop && queued[source] >= kQueueLimit) room.wait_for(lock, std::chrono::milliseconds(100));
    return !stop;
  }
  void Push(Item it) {
    std::lock_guard<std::mutex> lock(mutex);
    queued[it.source] += it.bytes.size();
    items.push_back(std::move(it));
    if (wake) wake();
  }
  // Items from the front, up to about maxBytes of data.
  std::deque<Item> Take(std::size_t maxBytes) {
    std::deque<Item> out;
    {
      std::lock_guard<std::mutex> lock(mutex);
      std::size_t bytes = 0;
      while (!items.empty() && bytes < maxBytes) {
        Item& it = items.front();
        if (it.kind == Item::Data) {
          bytes += it.bytes.size();
          queued[it.source] -= it.bytes.size();
        }
        out.push_back(std::move(it));
        items.pop_front();
      }
    }
    room.notify_all();
    return out;
  }
  bool Empty() {
    std::lock_guard<std::mutex> lock(mutex);
    return items.empty();
  }
  void Stop() {
    stop = true;
    room.notify_all();
  }
};

void ReadLoop(std::shared_ptr<Inbox> inbox, std::shared_ptr<io::Channel> channel, std::size_t index,
              std::shared_ptr<std::atomic<bool>> done) {
  std::string buf(kReadSize, '\0');
  while (inbox->WaitForRoom(index)) {
    io::ReadResult r;
    try {
      r = channel->Read(buf.data(), buf.size(), 100);
    } catch (const std::exception& e) {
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

struct Source {
  SourceArg arg;
  SourceInfo info;
  uint32_t clientId = 0;
  std::string clientName;
  std::unique_ptr<FilePlayer> player;
  std::optional<Chunk> next;
  std::shared_ptr<io::Channel> channel;
  std::thread reader;
  std::shared_ptr<std::atomic<bool>> readerDone = std::make_shared<std::atomic<bool>>(false);
  bool ended = false;
  uint64_t bytes = 0;
  std::unique_ptr<CaptureRecorder> recorder;
};

std::string BaseName(const std::string& path) {
  std::size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string Bytes(uint64_t n) {
  char buf[32];
  if (n < 10 * 1024) return std::to_string(n) + " bytes";
  if (n < 10ull * 1024 * 1024) std::snprintf(buf, sizeof buf, "%.1f KiB", n / 1024.0);
  else std::snprintf(buf, sizeof buf, "%.1f MiB", n / (1024.0 * 1024.0));
  return buf;
}

class Host : public SendRouter {
 public:
  Host(Options o, const Console& console) : o_(std::move(o)), console_(console) {}
  ~Host() override { StopReaders(); }

  int Run();
  int32_t Send(uint32_t hostTag, uint32_t dataSourceId, std::string_view bytes) override;

 private:
  void Err(const std::string& line) {
    std::lock_guard<std::mutex> lock(errMutex_);
    log_.Finish();
    ErrLocked(line);
  }
  void ErrLocked(const std::string& line) {
    ClearProgressLocked();
    console_.err(line + "\n");
  }
  void Log(const LogLine& line) {
    std::lock_guard<std::mutex> lock(errMutex_);
    log_.Add(line);
  }
  bool Out(std::string_view text) {
    if (text.empty()) return true;
    if (outputError_) return false;
    {
      std::lock_guard<std::mutex> lock(errMutex_);
      if (console_.outTerminal) ClearProgressLocked();
    }
    std::string why;
    if (console_.out(text, why)) return true;
    // The run ends at once: nobody sees what it would still parse.
    outputError_ = why.empty() ? std::string("failed") : why;
    return false;
  }
  void ClearProgressLocked() {
    if (!progressShown_) return;
    console_.err("\r\x1b[K");
    progressShown_ = false;
  }
  void PrintLog(std::string_view text) {
    for (const LogLine& l : ParseLogText(text)) Log(l);
  }

  void PrepareSources();
  void OpenLiveSources();
  void StartReaders();
  void StopReaders();
  void Loop(Session& session);
  bool Limited() const;
  void Feed(Session& session, Source& s, std::string_view bytes);
  void Handle(const DataResult& r, const char* call, const Source* from);
  std::string SourceName(const DataResult& r, const Source* from) const;
  void SourceCameOrWent(Session& session, Source& s, bool back, const std::string& why);
  bool AllEnded() const;
  bool RowsMayStillCome() const;
  void Progress();

  Options o_;
  Console console_;
  std::mutex errMutex_;
  LogFilter log_{o_.logLevel, [this](const std::string& line) { ErrLocked(line); }};
  bool progressShown_ = false;
  std::vector<std::unique_ptr<Source>> sources_;
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
  std::unique_ptr<RowWriter> writer_;
  std::unique_ptr<MqttRows> mqtt_;
  std::vector<Column> columns_;
  std::optional<Expectation> expect_;
  std::vector<Column> expectColumns_;
  std::function<void(uint32_t)> loopWait_;
  // Set from message callbacks inside MainLoop::Wait, acted on after it.
  bool logWaiting_ = false;
  std::vector<std::intptr_t> dataWaiting_;
  uint64_t rows_ = 0, packets_ = 0, bytesFed_ = 0, calls_ = 0;
  uint64_t timeoutMs_ = 0;
  uint64_t startMs_ = 0, lastProgressMs_ = 0, fileBytesTotal_ = 0;
  int failedCalls_ = 0;
  int32_t lastFailure_ = 0;
  bool textFormat_ = false;
  bool sentBytes_ = false;     // a request went out: its answer may follow
  bool splitsBySigns_ = false;  // the INI file's packets end at signs, not after a pause
  std::optional<std::string> sourceError_;
  uint64_t outages_ = 0, partialsDropped_ = 0;
  bool portOpenEvents_ = false;
  std::optional<std::string> outputError_;
};

int32_t Host::Send(uint32_t hostTag, uint32_t dataSourceId, std::string_view bytes) {
  if (hostTag != kHostTag) return -1;
  // Identifier 0 comes from hot keys and panel buttons: every device that
  // can be written gets the bytes.
  int32_t result = -1;
  for (const auto& s : sources_) {
    if (dataSourceId != 0 && s->info.id != dataSourceId) continue;
    if (!s->channel || !s->channel->Writable() || s->ended) continue;
    std::string error;
    if (s->channel->Write(bytes.data(), bytes.size(), error)) {
      result = static_cast<int32_t>(bytes.size());
      sentBytes_ = true;
      if (o_.verbose || o_.logLevel == LogLevel::Debug) Err("sent " + std::to_string(bytes.size()) + " bytes to " + s->info.name + ": " + EncodeByteCodes(bytes));
    } else {
      Err("cannot send to " + s->info.name + ": " + error);
    }
  }
  return result;
}

void Host::PrepareSources() {
  uint32_t nextId = 1, nextClient = 1;
  for (const SourceArg& arg : o_.sources) {
    auto s = std::make_unique<Source>();
    s->arg = arg;
    s->info.id = nextId++;
    switch (arg.kind) {
      case SourceArg::Kind::File:
        s->player = std::make_unique<FilePlayer>(arg);
        fileBytesTotal_ += s->player->TotalBytes();
        s->info.name = BaseName(arg.path);
        s->info.fullName = "File " + io::FullPath(arg.path);
        break;
      case SourceArg::Kind::Stdin:
        s->info.name = "stdin";
        s->info.fullName = "Standard input";
        break;
      case SourceArg::Kind::Serial:
        s->info.name = arg.serial.port;
        s->info.fullName = "Serial " + arg.text;
        break;
      case SourceArg::Kind::Tcp:
        s->info.name = arg.host + ":" + std::to_string(arg.port);
        s->info.fullName = "TCP " + s->info.name;
        // One client per connection: rows then carry CLIENTID and the
        // address as DATA_SOURCE_NAME.
        s->clientId = nextClient++;
        s->clientName = s->info.name;
        break;
    }
    sources_.push_back(std::move(s));
  }
}

void Host::OpenLiveSources() {
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    Source* s = sources_[i].get();
    ReconnectingChannel::Opener open;
    switch (s->arg.kind) {
      case SourceArg::Kind::Stdin: s->channel = io::OpenStdin(); break;
      case SourceArg::Kind::Serial: open = [a = s->arg.serial] { return io::OpenSerial(a); }; break;
      case SourceArg::Kind::Tcp: open = [h = s->arg.host, p = s->arg.port] { return io::ConnectTcp(h, p, 3000); }; break;
      case SourceArg::Kind::File: break;
    }
    if (!open) continue;
    if (!o_.reconnect) {
      s->channel = open();
      continue;
    }
    // The events come on the reader thread: the main loop acts on them.
    std::shared_ptr<Inbox> inbox = inbox_;
    ReconnectingChannel::Events events;
    events.lost = [inbox, i](const std::string& why) { inbox->Push({Inbox::Item::Lost, i, why}); };
    events.back = [inbox, i] { inbox->Push({Inbox::Item::Back, i, {}}); };
    s->channel = std::make_shared<ReconnectingChannel>(open(), open, std::move(events));
  }
}

void Host::StartReaders() {
  {
    std::lock_guard<std::mutex> lock(inbox_->mutex);
    inbox_->queued.assign(sources_.size(), 0);
  }
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    Source& s = *sources_[i];
    if (!s.channel) continue;
    s.reader = std::thread(ReadLoop, inbox_, s.channel, i, s.readerDone);
  }
}

void Host::StopReaders() {
  inbox_->Stop();
  {
    std::lock_guard<std::mutex> lock(inbox_->mutex);
    inbox_->wake = nullptr;
  }
  for (auto& s : sources_) {
    if (!s->reader.joinable()) continue;
    // Readers look at the stop flag at least every 100 ms; one that stays
    // blocked (a console read) is left to end with the process.
    for (int i = 0; i < 30 && !*s->readerDone; ++i) io::SleepMs(10);
    if (*s->readerDone) s->reader.join();
    else s->reader.detach();
  }
}

bool Host::AllEnded() const {
  return std::all_of(sources_.begin(), sources_.end(), [](const auto& s) { return s->ended; });
}

// After the last byte of files in sign mode every row is out: the module
// made them in its data calls.  A pause can still end a packet in timeout
// mode, a device can still answer a request, and a live source's last
// bytes may still be on their way; settings from the registry are not
// known to the host.
bool Host::RowsMayStillCome() const {
  if (o_.lingerGiven || sentBytes_ || !splitsBySigns_) return true;
  return std::any_of(sources_.begin(), sources_.end(), [](const auto& s) { return !s->player; });
}

void Host::Handle(const DataResult& r, const char* call, const Source* from) {
  ++calls_;
  if (r.rc < 0) {
    ++failedCalls_;
    if (r.rc != lastFailure_)
      Err(std::string(call) + " returned " + std::to_string(r.rc) + (from ? " for " + from->info.name : std::string()));
    lastFailure_ = r.rc;
  }
  // A data request's text is the last packet a timer completed for the
  // client, which the client still holds when no new rows came: only text
  // that came with rows is new.  The rows tell how many packets there were,
  // one row each.
  bool dataRequest = std::string_view(call) == "GetData";
  if (!r.text.empty() && (!dataRequest || !r.rows.empty())) {
    // Only the text format shows the packets; the others only count them.
    if (textFormat_) {
      std::vector<std::string> packets = SplitPackets(r.text);
      if (!dataRequest) packets_ += packets.size();
      writer_->Packets(packets);
    } else if (!dataRequest) {
      packets_ += CountPackets(r.text);
    }
  }
  if (dataRequest) packets_ += r.rows.size();
  for (RowView row : r.rows) {
    if (o_.maxRows && rows_ >= *o_.maxRows) break;
    ++rows_;
    writer_->Row(row);
    if (mqtt_) mqtt_->Row(SourceName(r, from), row);
    if (expect_) expect_->Add(row, expectColumns_);
  }
}

std::string Host::SourceName(const DataResult& r, const Source* from) const {
  if (from) return from->info.name;
  for (const auto& s : sources_)
    if (s->info.id == r.dataSourceId) return s->info.name;
  return "source-" + std::to_string(r.dataSourceId);
}

void Host::SourceCameOrWent(Session& session, Source& s, bool back, const std::string& why) {
  if (!back) {
    ++outages_;
    Err(s.info.name + ": " + why + "; opening it again (every 0.5 s to 30 s)");
    // Bytes after the reopen must not complete a packet begun before it.
    if (session.DropPartial(s.info.id, s.clientId) > 0) ++partialsDropped_;
    return;
  }
  Err(s.info.name + ": open again");
  // As a real host does on each open: PORT-OPEN requests go out again.
  if (portOpenEvents_) session.Event("PORT-OPEN", s.info.id);
}

void Host::Progress() {
  if (!console_.errTerminal || o_.quiet || fileBytesTotal_ < kLargeFile) return;
  uint64_t now = io::NowMs();
  if (now - lastProgressMs_ < 250) return;
  lastProgressMs_ = now;
  double secs = std::max(0.001, (now - startMs_) / 1000.0);
  char buf[160];
  std::snprintf(buf, sizeof buf, "\r\x1b[Kfed %s of %s, %.0f packets/s", Bytes(bytesFed_).c_str(),
                Bytes(fileBytesTotal_).c_str(), packets_ / secs);
  std::lock_guard<std::mutex> lock(errMutex_);
  console_.err(buf);
  progressShown_ = true;
}

bool Host::Limited() const {
  if (g_interrupted || outputError_) return true;
  if (o_.timeoutS && io::NowMs() - startMs_ >= timeoutMs_) return true;
  return o_.maxRows && rows_ >= *o_.maxRows;
}

void Host::Feed(Session& session, Source& s, std::string_view bytes) {
  s.bytes += bytes.size();
  bytesFed_ += bytes.size();
  if (s.recorder) s.recorder->Add(bytes);
  // Larger pieces go in calls the client buffer takes whole, so none of
  // their bytes is dropped.
  do {
    std::string_view piece = bytes.substr(0, kMaxCallBytes);
    bytes.remove_prefix(piece.size());
    Handle(session.ProcessData(s.info.id, s.clientId, s.clientName, piece), "ProcessData", &s);
  } while (!bytes.empty());
}

void Host::Loop(Session& session) {
  startMs_ = io::NowMs();
  if (o_.timeoutS) timeoutMs_ = static_cast<uint64_t>(std::llround(*o_.timeoutS * 1000));
  std::optional<uint64_t> lingerUntil;
  uint64_t lastPoll = 0;
  const bool messages = io::MainLoop::HasMessages();
  for (auto& s : sources_)
    if (s->player) {
      Chunk c;
      if (s->player->Next(c)) s->next = std::move(c);
      else s->ended = true;
    }
  while (!Limited()) {
    // Live bytes first, then the file chunks that are due.  Neither runs
    // longer than a round: the limits, log lines and results get their turn.
    for (Inbox::Item& it : inbox_->Take(kTakeLimit)) {
      Source& s = *sources_[it.source];
      if (it.kind == Inbox::Item::Data) {
        if (!Limited()) Feed(session, s, it.bytes);
      } else if (it.kind == Inbox::Item::Lost || it.kind == Inbox::Item::Back) {
        SourceCameOrWent(session, s, it.kind == Inbox::Item::Back, it.bytes);
      } else {
        s.ended = true;
        if (it.kind == Inbox::Item::Error) {
          Err(s.info.name + ": " + it.bytes);
          if (!sourceError_) sourceError_ = s.info.name + ": " + it.bytes;
        } else if (o_.verbose) {
          Err(s.info.name + ": end of data");
        }
      }
    }
    uint64_t now = io::NowMs();
    const uint64_t roundEnd = now + kRoundMs;
    uint64_t nextDue = UINT64_MAX;
    for (auto& s : sources_) {
      // The chunks due now, for up to a round per source, without waiting
      // between them: a chunk of one byte is a call, not a call and a wait.
      while (s->next && startMs_ + s->next->dueMs <= now && !Limited()) {
        Feed(session, *s, s->next->bytes);
        // The next chunk goes into the same storage.
        if (!s->player->Next(*s->next)) {
          s->next.reset();
          s->ended = true;
        }
        if (io::NowMs() >= roundEnd) break;
      }
      if (s->next) nextDue = std::min(nextDue, startMs_ + s->next->dueMs);
    }

    if (AllEnded() && !lingerUntil) {
      const uint32_t linger = RowsMayStillCome() ? o_.lingerMs : 0;
      if (o_.verbose && linger) Err("waiting " + std::to_string(linger) + " ms for late rows");
      lingerUntil = io::NowMs() + linger;
    }
    now = io::NowMs();
    uint32_t wait = kPollMs;
    if (nextDue != UINT64_MAX) wait = static_cast<uint32_t>(std::min<uint64_t>(wait, nextDue > now ? nextDue - now : 0));
    if (lingerUntil) wait = static_cast<uint32_t>(std::min<uint64_t>(wait, *lingerUntil > now ? *lingerUntil - now : 0));
    if (o_.timeoutS) {
      uint64_t end = startMs_ + timeoutMs_;
      wait = static_cast<uint32_t>(std::min<uint64_t>(wait, end > now ? end - now : 0));
    }
    if (!inbox_->Empty()) wait = 0;
    loopWait_(wait);

    if (logWaiting_) {
      logWaiting_ = false;
      PrintLog(session.TakeLog());
    }
    std::vector<std::intptr_t> refs;
    refs.swap(dataWaiting_);
    for (std::intptr_t ref : refs)
      Handle(session.GetData(static_cast<uint32_t>(ref), 0), "GetData", nullptr);
    now = io::NowMs();
    if (!messages && now - lastPoll >= kPollMs) {
      // No window to tell us: look for log lines and for rows completed
      // by the module's timers ourselves.
      lastPoll = now;
      PrintLog(session.TakeLog());
      for (auto& s : sources_) Handle(session.GetData(s->info.id, s->clientId), "GetData", s.get());
    }
    writer_->Flush(false);
    for (auto& s : sources_)
      if (s->recorder) s->recorder->Tick();
    Progress();
    if (lingerUntil && io::NowMs() >= *lingerUntil) break;
  }
}

int Host::Run() {
  OutputFormat format = o_.format;
  if (format == OutputFormat::Auto) format = console_.outTerminal ? OutputFormat::Table : OutputFormat::Csv;

  // Everything that can be checked without the module is checked first.
  std::string iniFull;
  std::string iniText;
  if (!o_.ini.empty()) {
    iniText = CheckIniFile(o_.ini);
    iniFull = io::FullPath(o_.ini);
    const std::string common = o_.sectionPrefix.empty() ? "Common" : o_.sectionPrefix + ".Common";
    std::string timeout = IniValue(iniText, common, "Split by timeout").value_or("False");
    for (char& c : timeout) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    splitsBySigns_ = timeout == "false" || timeout == "0";
    // The module would take its defaults without a word.
    if (!o_.sectionPrefix.empty() && !IniHasSection(iniText, o_.sectionPrefix, true))
      Err("warning: " + o_.ini + " has no section " + o_.sectionPrefix + ".Common or other " + o_.sectionPrefix +
          ".*: the module uses its default settings");
  }
  if (!o_.expect.empty()) expect_ = Expectation::Load(o_.expect);
  PrepareSources();

  PluginModule module = PluginModule::Load(o_.module.empty() ? io::DefaultModulePath() : o_.module);
  OpenLiveSources();

  io::MessageSink sink;
  sink.copyData = [this](std::uintptr_t wParam, std::uintptr_t kind, std::string bytes) {
    if (wParam != kHostTag) return;
    if (kind == 2) Log(ParseLogLine(bytes));
    else PrintLog(bytes);
  };
  sink.logWaiting = [this](std::uintptr_t wParam) {
    if (wParam == kHostTag) logWaiting_ = true;
  };
  sink.dataWaiting = [this](std::uintptr_t wParam, std::intptr_t ref) {
    if (wParam == kHostTag) dataWaiting_.push_back(ref);
  };
  io::MainLoop loop(std::move(sink));
  // The readers wake the loop: they stop before it goes, on every way out.
  struct ReadersStop {
    Host* host;
    ~ReadersStop() { host->StopReaders(); }
  } readersStop{this};
  loopWait_ = [&loop](uint32_t ms) { loop.Wait(ms); };
  {
    std::lock_guard<std::mutex> lock(inbox_->mutex);
    inbox_->wake = [&loop] { loop.Wake(); };
  }

  Session session(module, kInstanceId, kHostTag);
  // The information entries come first, as a host reads them before LOAD.
  ModuleInfo info = session.Info();
  if (!(info.moduleType & (1 << VL_MTT_DATA_PARSER)))
    Err("note: " + module.path() + " does not declare the parser role; it may return no rows");
  if (o_.verbose) Err("module " + io::FullPath(module.path()) + ": " + info.description);
  if (o_.info) {
    std::string roles;
    static const char* const kRoles[] = {"query", "parser", "export", "events", "logging", "filter", "device", "menu"};
    for (int i = 0; i < 8; ++i)
      if (info.moduleType & (1 << i)) roles += (roles.empty() ? "" : ", ") + std::string(kRoles[i]);
    char minVersion[32];
    std::snprintf(minVersion, sizeof minVersion, "%g", static_cast<double>(info.minVersion));
    Out("module: " + io::FullPath(module.path()) + "\ndescription: " + info.description + "\ninterface: " +
        std::to_string(info.interfaceVersion & 0xFFFF) + "." + std::to_string((info.interfaceVersion >> 16) & 0xFFFF) +
        "\nroles: " + roles + "\nminimum host version: " + minVersion +
        "\nmulti-threaded calls: " + (info.multiThread ? "yes" : "no") + "\n");
  }
  if (o_.check) return CheckSettingsFile(session, o_.ini, iniFull, o_.sectionPrefix, [this](std::string_view t) { return Out(t); });
  LoadSettings settings;
  settings.iniFile = iniFull;
  settings.sectionPrefix = o_.sectionPrefix;
  settings.registryPath = o_.registryPath.empty() ? "Software\\Vorlane\\Host" : o_.registryPath;
  settings.language = o_.language;
  settings.window = loop.WindowHandle();
  if (o_.options) RequireDialogs();
  session.Load(settings);
  if (o_.options) {
    if (!sources_.empty())
      Err("note: the module offers no way to open its Preview page with a capture; load " + o_.sources[0].path +
          " there with the page's own button");
    return ShowOptions(session, settings, [this](const std::string& l) { Err(l); });
  }
  std::vector<SourceInfo> infos;
  for (const auto& s : sources_) infos.push_back(s->info);
  session.SetState(infos, kHostRoles, true);
  std::vector<PublishedItem> items = session.Items();
  PrintLog(session.TakeLog());
  if (o_.items) {
    std::size_t wName = 4, wType = 4;
    for (const PublishedItem& it : items) {
      wName = std::max(wName, it.name.size());
      wType = std::max(wType, it.typeName.size());
    }
    std::string out;
    auto line = [&](const std::string& a, const std::string& b, const std::string& c) {
      out += a + std::string(wName - std::min(wName, a.size()) + 2, ' ') + b +
             std::string(wType - std::min(wType, b.size()) + 2, ' ') + c + "\n";
    };
    line("NAME", "TYPE", "CAPTION");
    for (const PublishedItem& it : items) line(it.name, it.typeName, it.caption);
    Out(out);
  }
  if (sources_.empty()) return kExitOk;

  columns_ = ChooseColumns(items, o_.columns, o_.noStandard);
  std::unordered_set<std::string_view> published;
  for (const PublishedItem& it : items) published.insert(it.name);
  for (const std::string& c : o_.columns)
    if (!published.count(c)) Err("note: column " + c + " is not among the items the module publishes");
  if (expect_)
    for (const std::string& c : expect_->columns())
      if (!published.count(c)) Err("note: expected column " + c + " is not among the items the module publishes");
  if (expect_) expectColumns_ = ChooseColumns(items, expect_->columns(), false);
  {
    // Only the values shown or compared are copied out of the rows.  Names
    // beyond ASCII are compared after conversion, so with those all are.
    std::vector<std::string> wanted;
    for (const Column& c : columns_) wanted.push_back(c.name);
    for (const Column& c : expectColumns_) wanted.push_back(c.name);
    bool ascii = std::all_of(wanted.begin(), wanted.end(), [](const std::string& n) {
      return std::all_of(n.begin(), n.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    });
    if (ascii && !wanted.empty() && format != OutputFormat::Text) session.KeepOnly(std::move(wanted));
  }
  textFormat_ = format == OutputFormat::Text;
  writer_ = MakeWriter(format, [this](std::string_view s) { return Out(s); });
  writer_->Begin(columns_);
  if (!o_.mqtt.empty()) mqtt_ = std::make_unique<MqttRows>(o_, columns_, [this](const std::string& l) { Err(l); });

  SetSendRouter(this);
  struct RouterReset {
    ~RouterReset() { SetSendRouter(nullptr); }
  } routerReset;
  std::string events = session.EventsSupported();
  portOpenEvents_ = events.find("PORT-OPEN") != std::string::npos;
  if (portOpenEvents_)
    for (const auto& s : sources_) session.Event("PORT-OPEN", s->info.id);
  if (!o_.record.empty())
    for (std::size_t i = 0; i < sources_.size(); ++i)
      sources_[i]->recorder = std::make_unique<CaptureRecorder>(RecordPath(o_.record, i, sources_.size()),
                                                                sources_[i]->info.fullName, io::NowMs);
  StartReaders();

  Loop(session);

  StopReaders();
  for (auto& s : sources_)
    if (s->recorder) s->recorder->Finish();
  std::string mqttSummary = mqtt_ ? mqtt_->Finish() : std::string();
  writer_->Flush(true);
  PrintLog(session.TakeLog());
  session.Unload();
  PrintLog(session.TakeLog());
  session.Release();
  {
    std::lock_guard<std::mutex> lock(errMutex_);
    log_.Finish();
  }
  double secs = (io::NowMs() - startMs_) / 1000.0;
  if (!o_.quiet) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%llu packets, %llu rows, %s from %zu source%s in %.2f s%s",
                  static_cast<unsigned long long>(packets_), static_cast<unsigned long long>(writer_->rowsWritten()),
                  Bytes(bytesFed_).c_str(), sources_.size(), sources_.size() == 1 ? "" : "s", secs,
                  g_interrupted ? " (interrupted)" : "");
    Err(buf);
  }
  if (mqtt_ && !o_.quiet) Err(mqttSummary);
  if (outages_ && !o_.quiet)
    Err(std::to_string(outages_) + " outage" + (outages_ == 1 ? "" : "s") + " of the sources, " +
        std::to_string(partialsDropped_) + " unfinished packet" + (partialsDropped_ == 1 ? "" : "s") + " dropped");
  if (outputError_) {
    Err("cannot write the rows to standard output: " + *outputError_);
    return kExitOutput;
  }
  // After the summary and the unload, as a shell expects of an interrupted program.
  if (g_interrupted) return g_interruptStatus;
  if (sourceError_) return kExitSource;
  if (expect_) {
    std::string diff = expect_->Compare();
    if (!diff.empty()) {
      Err("the rows differ from " + o_.expect + ":\n" + diff.substr(0, diff.size() - 1));
      return kExitFailed;
    }
    Err("the rows match " + o_.expect + " (" + std::to_string(expect_->expectedRows()) + " rows)");
  }
  if (failedCalls_) return kExitFailed;
  return kExitOk;
}

}  // namespace

Console SystemConsole() {
  Console c;
  io::HoldStandardStreams();
  c.out = [](std::string_view s, std::string& error) { return io::Write(io::Stream::Out, s, &error); };
  c.err = [](std::string_view s) { io::Write(io::Stream::Err, s); };
  c.outTerminal = io::IsTerminal(io::Stream::Out);
  c.errTerminal = io::IsTerminal(io::Stream::Err);
  return c;
}

int RunHost(const std::vector<std::string>& args, const Console& console) {
  std::string program = args.empty() ? "vorlane-host" : BaseName(args[0]);
  if (program.size() > 4 && program.substr(program.size() - 4) == ".exe") program.resize(program.size() - 4);
  try {
    Options o = ParseArguments(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
    if (o.help) {
      std::string ignored;
      console.out(HelpText(program), ignored);
      return kExitOk;
    }
    if (o.version) {
      std::string ignored;
      console.out(program + " " VORLANE_HOST_VERSION "\n", ignored);
      return kExitOk;
    }
    if (!o.suggest.empty()) return RunSuggest(o, console, program);
    static bool handlerSet = false;
    if (!handlerSet) {
      handlerSet = true;
      io::OnInterrupt([](int status) {
        g_interruptStatus = status;
        g_interrupted = true;
      });
    }
    g_interrupted = false;
    Host host(std::move(o), console);
    return host.Run();
  } catch (const HostError& e) {
    console.err(program + ": " + e.what() + "\n");
    return e.code();
  } catch (const std::exception& e) {
    console.err(program + ": " + e.what() + "\n");
    return kExitFailed;
  }
}

}  // namespace vlhost
