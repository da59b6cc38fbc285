#include "app/stream.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <unordered_set>

#include "output/mqtt.h"
#include "output/postgres_sink.h"
#include "output/sqlite_sink.h"

namespace vlhost {

namespace {

constexpr uint32_t kPollMs = 50;   // log and result polling without messages
constexpr uint32_t kRoundMs = 20;  // feeding due file chunks before the loop's other work
// The module's client buffer keeps 65,535 bytes: the unfinished packet a
// call leaves behind and the next call's bytes must fit together, so no
// call brings more than half of it.
constexpr std::size_t kMaxCallBytes = 32768;
constexpr std::size_t kMinCallBytes = 64;
constexpr std::size_t kModuleLogQueue = 101;  // lines the module keeps for GetLogEx
constexpr uint64_t kLargeFile = 1u << 20;  // files from this size show progress
// Bytes the main loop takes from the inbox before it looks at its limits
// (time, rows, interrupt) again.
constexpr std::size_t kTakeLimit = 256u << 10;

std::string Bytes(uint64_t n) {
  char buf[32];
  if (n < 10 * 1024) return std::to_string(n) + " bytes";
  if (n < 10ull * 1024 * 1024) std::snprintf(buf, sizeof buf, "%.1f KiB", n / 1024.0);
  else std::snprintf(buf, sizeof buf, "%.1f MiB", n / (1024.0 * 1024.0));
  return buf;
}

bool AllAscii(const std::vector<std::string>& names) {
  return std::all_of(names.begin(), names.end(), [](const std::string& n) {
    return std::all_of(n.begin(), n.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
  });
}

// The database sinks as row sinks of the run: opened once the columns are
// known (an error there ends the run before any row), and rows they did not
// store are the run's error.
class SqliteRows : public RowSink {
 public:
  SqliteRows(SqliteSettings settings, SqliteSink::Log log) : settings_(std::move(settings)), log_(std::move(log)) {}
  void Begin(const std::vector<Column>& columns) override {
    sink_ = std::make_unique<SqliteSink>(settings_, columns, log_);
  }
  void Row(const RowOrigin& from, RowView row) override { sink_->Row(from.sourceName, row); }
  SinkResult Finish() override {
    uint64_t lost = sink_->Finish();
    return {lost ? "SQLite: " + std::to_string(lost) + " rows not stored in " + settings_.path : std::string(),
            sink_->Summary()};
  }

 private:
  SqliteSettings settings_;
  SqliteSink::Log log_;
  std::unique_ptr<SqliteSink> sink_;
};

class PostgresRows : public RowSink {
 public:
  PostgresRows(PostgresSettings settings, uint32_t waitMs, PostgresSink::Log log)
      : settings_(std::move(settings)), waitMs_(waitMs), log_(std::move(log)) {}
  void Begin(const std::vector<Column>& columns) override {
    sink_ = std::make_unique<PostgresSink>(settings_, columns, log_);
  }
  void Row(const RowOrigin& from, RowView row) override { sink_->Row(from.sourceName, row); }
  SinkResult Finish() override {
    uint64_t lost = sink_->Finish(waitMs_);
    return {lost ? "PostgreSQL: " + std::to_string(lost) + " rows not stored" : std::string(), sink_->Summary()};
  }

 private:
  PostgresSettings settings_;
  uint32_t waitMs_;
  PostgresSink::Log log_;
  std::unique_ptr<PostgresSink> sink_;
};

SqliteSettings SqliteSettingsOf(const Options& o) {
  SqliteSettings s;
  s.path = o.sqlite;
  s.table = o.sqliteTable;
  s.hostName = io::HostName();
  return s;
}

PostgresSettings PostgresSettingsOf(const Options& o) {
  PostgresSettings s = ParsePostgresUrl(o.postgres);
  s.hostName = io::HostName();
  s.queueLimit = o.postgresQueue;
  s.waitWhenFull = std::all_of(o.sources.begin(), o.sources.end(),
                               [](const SourceArg& a) { return a.kind == SourceArg::Kind::File && !a.replay; });
  if (!o.postgresPasswordFile.empty()) {
    std::string text;
    try {
      text = io::ReadWholeFile(o.postgresPasswordFile);
    } catch (const HostError&) {
      throw HostError(kExitUsage, "cannot read the PostgreSQL password file " + o.postgresPasswordFile);
    }
    s.password = text.substr(0, text.find_first_of("\r\n"));
  }
  return s;
}

}  // namespace

int32_t StreamRun::Send(uint32_t hostTag, uint32_t dataSourceId, std::string_view bytes) {
  if (hostTag != session_.hostTag()) return -1;
  // Identifier 0 comes from hot keys and panel buttons: every device that
  // can be written gets the bytes.
  return sources_.Send(dataSourceId, bytes, [&](const Source& s, std::size_t n, const std::string* error) {
    if (error) {
      console_.Err("cannot send to " + s.info.name + ": " + *error);
      return;
    }
    sentBytes_ = true;
    if (o_.verbose || o_.logLevel == LogLevel::Debug)
      console_.Err("sent " + std::to_string(n) + " bytes to " + s.info.name + ": " + EncodeByteCodes(bytes));
  });
}

void StreamRun::SetUpSinks(const std::vector<PublishedItem>& items, OutputFormat format) {
  std::vector<Column> columns = ChooseColumns(items, o_.columns, o_.noStandard);
  std::unordered_set<std::string_view> published;
  for (const PublishedItem& it : items) published.insert(it.name);
  for (const std::string& c : o_.columns)
    if (!published.count(c)) console_.Err("note: column " + c + " is not among the items the module publishes");
  std::vector<Column> expectColumns;
  if (expect_) {
    for (const std::string& c : expect_->columns())
      if (!published.count(c)) console_.Err("note: expected column " + c + " is not among the items the module publishes");
    expectColumns = ChooseColumns(items, expect_->columns(), false);
  }
  // Only the values shown or compared are copied out of the rows.  Names
  // beyond ASCII are compared after conversion, so with those all are.
  std::vector<std::string> wanted;
  for (const Column& c : columns) wanted.push_back(c.name);
  for (const Column& c : expectColumns) wanted.push_back(c.name);
  if (!AllAscii(wanted) || format == OutputFormat::Text) wanted.clear();

  // Several sources: each on a thread of its own, up to one per core.
  std::size_t threads = 0;
  if (sources_.size() > 1)
    threads = std::min<std::size_t>(sources_.size(), std::max(1u, std::thread::hardware_concurrency()));
  mainLane_ = threads;
  callingThreads_ = std::max<std::size_t>(1, threads);
  RowOutputSettings settings;
  settings.lanes = threads + 1;
  settings.keepOnly = std::move(wanted);
  settings.maxRows = o_.maxRows;
  // A writer per lane where rows need nothing of other rows; the table
  // sizes its columns on all of them.
  const std::size_t writers = format == OutputFormat::Table ? 1 : settings.lanes;
  std::vector<std::unique_ptr<RowSink>> sinks;
  for (std::size_t i = 0; i < writers; ++i) {
    auto writer = std::make_unique<WriterSink>(
        MakeWriter(format, [this](std::string_view s) { return console_.Out(s); }, console_.outTerminal()), i == 0);
    if (format == OutputFormat::Text) writer->ShowPackets();
    writer->Begin(columns);
    writers_.push_back(writer.get());
    sinks.push_back(std::move(writer));
  }
  if (!o_.mqtt.url.empty())
    sinks_.Add(std::make_unique<MqttRows>(
        o_.mqtt, [this](const std::string& l) { console_.Err(l); }, [this] { return Limited(); },
        // At the end the broker is waited for until --mqtt-wait is over or
        // the user interrupts once more.
        [this] { return interrupt_.count.load() > interruptsAtFinish_.load(); }));
  auto log = [this](const std::string& l) { console_.Err(l); };
  if (!o_.sqlite.empty()) sinks_.Add(std::make_unique<SqliteRows>(SqliteSettingsOf(o_), log));
  if (!o_.postgres.empty()) sinks_.Add(std::make_unique<PostgresRows>(PostgresSettingsOf(o_), o_.postgresWaitMs, log));
  if (expect_) sinks_.Add(std::make_unique<ExpectSink>(*expect_, std::move(expectColumns)));
  sinks_.Begin(columns);
  output_ = std::make_unique<RowOutput>(
      std::move(settings), std::move(sinks), sinks_.empty() ? nullptr : &sinks_,
      [this](const char* call, int32_t rc, const std::string& source) { CallFailed(call, rc, source); },
      [this](uint32_t id) { return FactsOf(id); });
  if (threads)
    calls_ = std::make_unique<CallThreads>(threads, sources_.size(), [this] { loop_.Wake(); },
                                           [this] { output_->Nudge(); });
}

int StreamRun::Run(const std::vector<PublishedItem>& items, OutputFormat format, std::optional<Expectation> expect) {
  expect_ = std::move(expect);
  SetUpSinks(items, format);
  SetSendRouter(this);
  struct RouterReset {
    ~RouterReset() { SetSendRouter(nullptr); }
  } routerReset;
  portOpenEvents_ = session_.EventsSupported().find("PORT-OPEN") != std::string::npos;
  if (portOpenEvents_)
    for (const auto& s : sources_) session_.Event("PORT-OPEN", s->info.id);
  if (!o_.record.empty()) sources_.Record(o_.record);
  sources_.StartReaders([this] { loop_.Wake(); });
  messagesWake_ = io::MainLoop::HasMessages();
  std::string ignored, none;
  // The first ask starts the module's keeping of the lines.
  dropLines_ = o_.logLevel == LogLevel::Debug && session_.PacketCounts(0, ignored, &none);
  Loop();
  // Calls that wait when the run was cut short are not made; at the end
  // of the data every byte is.
  if (calls_) {
    if (Limited()) calls_->Drop();
    calls_->Finish();
  }
  sources_.StopReaders();
  sources_.FinishRecorders();
  return Finish();
}

bool StreamRun::Limited() const {
  if (interrupt_.flag || console_.outputFailed() || output_->LimitReached()) return true;
  return o_.timeoutS && io::NowMs() - startMs_ >= timeoutMs_;
}

// After the last byte of files a row can still come only from a packet the
// module holds unfinished, which a pause may still end; a device can also
// answer a request, and a live source's last bytes may be on their way.
bool StreamRun::RowsMayStillCome() {
  if (o_.lingerGiven || sentBytes_ || sources_.AnyLive()) return true;
  return std::any_of(sources_.begin(), sources_.end(), [&](const auto& s) {
    return session_.PendingBytes(s->info.id, s->clientId) != 0;  // -1: the module cannot say
  });
}

bool StreamRun::Feed(Source& s, std::string_view bytes, bool wait) {
  if (calls_) {
    const std::size_t index = s.info.id - 1;
    auto job = [this, &s, b = std::string(bytes)](std::size_t thread) { Call(thread, s, b); };
    if (wait) calls_->Post(index, bytes.size(), std::move(job));
    else if (!calls_->TryPost(index, bytes.size(), std::move(job))) return false;
  }
  if (s.recorder) s.recorder->Add(bytes);
  if (!calls_) Call(mainLane_, s, bytes);
  return true;
}

void StreamRun::Call(std::size_t lane, Source& s, std::string_view bytes) {
  // Calls still waiting on a source's thread when the run is cut short
  // are not made.
  if (Limited()) return;
  bytesFed_ += bytes.size();
  // Larger pieces go in calls the client buffer takes whole, so none of
  // their bytes is dropped.
  do {
    std::string_view piece = bytes.substr(0, callBytes_.load());
    bytes.remove_prefix(piece.size());
    if (messagesWake_) {
      output_->ProcessData(session_, lane, OriginOf(s), s.clientId, s.clientName, piece);
      continue;
    }
    // While the module's log overflows, the sources' threads call it in
    // turn, so that each collection finds the lines of its own call.
    std::unique_lock<std::mutex> turn(callTurn_, std::defer_lock);
    if (callingThreads_ > 1 && callBytes_.load() < kMaxCallBytes) turn.lock();
    output_->ProcessData(session_, lane, OriginOf(s), s.clientId, s.clientName, piece);
    CollectLogAfterCall(turn.owns_lock() ? 1 : callingThreads_);
  } while (!bytes.empty());
  PrintDrops();
}

void StreamRun::PrintDrops() {
  if (!dropLines_) return;
  // The lines since the last ask, from whichever thread asks: one at a time.
  std::lock_guard<std::mutex> lock(dropsMutex_);
  std::string summary, lines;
  if (!session_.PacketCounts(0, summary, &lines)) return;
  for (std::size_t start = 0; start < lines.size();) {
    std::size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    std::string_view line(lines.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) console_.Err(std::string(line));
    start = end + 1;
  }
}

void StreamRun::CollectLogAfterCall(std::size_t callsAtOnce) {
  // Without a window the module queues its lines, and keeps only the
  // latest 101 (it counts the others): they are collected after every call,
  // and a call that filled the queue makes the next calls smaller, until
  // one call's lines fit.
  // The queue is one for all the sources' threads: calls made at once,
  // whose lines are not collected yet, must fit together.
  std::lock_guard<std::mutex> lock(logMutex_);
  std::string text = session_.TakeLog();
  std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  const std::size_t share = std::max<std::size_t>(1, kModuleLogQueue / callsAtOnce);
  const std::size_t bytes = callBytes_.load();
  if (lines >= share) callBytes_ = std::max(kMinCallBytes, bytes / 4);
  else if (lines < share / 4) callBytes_ = std::min(kMaxCallBytes, bytes * 2);
  if (!text.empty()) console_.PrintLog(text);
}

void StreamRun::PrintModuleLog() {
  // In the order taken, beside the collections after the sources' calls.
  std::lock_guard<std::mutex> lock(logMutex_);
  console_.PrintLog(session_.TakeLog());
}

RowOrigin StreamRun::OriginOf(const Source& s) {
  // A file, a capture or standard input can wait for a sink's room.
  const bool canWait = s.arg.kind == SourceArg::Kind::File || s.arg.kind == SourceArg::Kind::Stdin;
  return {s.info.id, s.info.name, canWait};
}

RowOutput::SourceFacts StreamRun::FactsOf(uint32_t dataSourceId) const {
  for (const auto& s : sources_)
    if (s->info.id == dataSourceId) return {s->info.name, OriginOf(*s).canWait};
  return {sources_.NameOf(dataSourceId), false};
}

void StreamRun::PollData() {
  for (auto& sp : sources_) {
    Source& s = *sp;
    auto poll = [this, &s](std::size_t lane) {
      if (Limited()) return;
      output_->GetData(session_, lane, OriginOf(s), s.info.id, s.clientId);
      if (calls_) PrintDrops();
    };
    // A source whose thread is busy is asked the next time.
    if (calls_) calls_->TryPost(s.info.id - 1, 0, poll);
    else poll(mainLane_);
  }
}

void StreamRun::CallFailed(const char* call, int32_t rc, const std::string& source) {
  ++failedCalls_;
  if (rc != lastFailure_)
    console_.Err(std::string(call) + " returned " + std::to_string(rc) + (source.empty() ? "" : " for " + source));
  lastFailure_ = rc;
}

// Bytes after an outage must not complete a packet begun before it: the
// module drops the unfinished one (after the bytes before it, on the
// source's own thread), and a recording marks the place, so its replay
// drops the same bytes.
void StreamRun::Outage(Source& s, const std::string& why) {
  ++outages_;
  auto drop = [this, &s](std::size_t) {
    if (session_.DropPartial(s.info.id, s.clientId) > 0) ++partialsDropped_;
  };
  if (calls_) calls_->Post(s.info.id - 1, 0, drop);
  else drop(mainLane_);
  if (s.recorder) s.recorder->Outage(why);
}

void StreamRun::SourceCameOrWent(Source& s, bool back, const std::string& why, bool repeated) {
  if (!repeated) s.outagesQuiet = false;
  if (!back) {
    Outage(s, why);
    if (!repeated) {
      console_.Err(s.info.name + ": " + why + "; opening it again (every 0.5 s to 30 s)");
    } else if (!s.outagesQuiet) {
      // Four lines a second would bury everything else: said once.
      s.outagesQuiet = true;
      console_.Err(s.info.name + ": " + why + " again before it gave any data; opening it again less and less often "
                   "(up to every 30 s), without saying so each time");
    }
    return;
  }
  if (!repeated) console_.Err(s.info.name + ": open again");
  // As a real host does on each open: PORT-OPEN requests go out again.
  if (portOpenEvents_) session_.Event("PORT-OPEN", s.info.id);
}

void StreamRun::Progress() {
  if (!console_.errTerminal() || o_.quiet || sources_.FileBytesTotal() < kLargeFile) return;
  uint64_t now = io::NowMs();
  if (now - lastProgressMs_ < 250) return;
  lastProgressMs_ = now;
  double secs = std::max(0.001, (now - startMs_) / 1000.0);
  char buf[160];
  std::snprintf(buf, sizeof buf, "\r\x1b[Kfed %s of %s, %.0f packets/s", Bytes(bytesFed_).c_str(),
                Bytes(sources_.FileBytesTotal()).c_str(), output_->packets() / secs);
  console_.Progress(buf);
}

// Live bytes first: no more than kTakeLimit of them a round, so the limits,
// log lines and results get their turn.
void StreamRun::TakeLive() {
  for (Inbox::Item& it : sources_.inbox().Take(kTakeLimit)) {
    Source& s = sources_[it.source];
    if (it.kind == Inbox::Item::Data) {
      if (s.outagesQuiet) {
        s.outagesQuiet = false;
        console_.Err(s.info.name + ": open again");
      }
      if (!Limited()) Feed(s, it.bytes);
    } else if (it.kind == Inbox::Item::Lost || it.kind == Inbox::Item::Back) {
      SourceCameOrWent(s, it.kind == Inbox::Item::Back, it.bytes, it.repeated);
    } else {
      s.ended = true;
      if (it.kind == Inbox::Item::Error) {
        console_.Err(s.info.name + ": " + it.bytes);
        if (!sourceError_) sourceError_ = s.info.name + ": " + it.bytes;
      } else if (!it.bytes.empty()) {
        console_.Err(s.info.name + ": " + it.bytes);  // a TCP device closed the connection
      } else if (o_.verbose) {
        console_.Err(s.info.name + ": end of data");
      }
    }
  }
}

// The file chunks due now, for up to a round per source, without waiting
// between them: a chunk of one byte is a call, not a call and a wait.
// Returns when the next chunk is due (UINT64_MAX: none).
uint64_t StreamRun::FeedDueChunks() {
  const uint64_t now = io::NowMs();
  const uint64_t roundEnd = now + kRoundMs;
  uint64_t nextDue = UINT64_MAX;
  for (auto& s : sources_) {
    // A source whose thread has enough to do waits: the thread wakes the
    // loop when it has room again.
    bool held = false;
    while (s->next && startMs_ + s->next->dueMs <= now && !Limited()) {
      if (s->next->outage) {
        Outage(*s, "recorded outage");
      } else if (!Feed(*s, s->next->bytes, false)) {
        held = true;
        break;
      }
      SourceSet::NextChunk(*s, fileFailed_);
      if (io::NowMs() >= roundEnd) break;
    }
    if (s->next && !held) nextDue = std::min(nextDue, startMs_ + s->next->dueMs);
  }
  return nextDue;
}

uint32_t StreamRun::WaitMs(uint64_t nextDue, const std::optional<uint64_t>& lingerUntil) const {
  if (!sources_.inbox().Empty()) return 0;
  const uint64_t now = io::NowMs();
  auto until = [now](uint64_t wait, uint64_t at) { return std::min<uint64_t>(wait, at > now ? at - now : 0); };
  uint64_t wait = kPollMs;
  if (nextDue != UINT64_MAX) wait = until(wait, nextDue);
  if (lingerUntil) wait = until(wait, *lingerUntil);
  if (o_.timeoutS) wait = until(wait, startMs_ + timeoutMs_);
  return static_cast<uint32_t>(wait);
}

// What the module asked for during the wait, then, without window
// messages, a look at its log and at rows its timers completed.
void StreamRun::AfterWait(uint64_t& lastPoll) {
  if (messages_.logWaiting) {
    messages_.logWaiting = false;
    PrintModuleLog();
  }
  std::vector<std::intptr_t> refs;
  refs.swap(messages_.dataWaiting);
  for (std::intptr_t ref : refs)
    if (!Limited()) output_->GetData(session_, mainLane_, {}, static_cast<uint32_t>(ref), 0);
  if (!refs.empty()) PrintDrops();
  const uint64_t now = io::NowMs();
  if (!messagesWake_ && now - lastPoll >= kPollMs) {
    lastPoll = now;
    PrintModuleLog();
    PollData();
    PrintDrops();
  }
  output_->PollShared();
  sources_.TickRecorders();
  Progress();
}

void StreamRun::Loop() {
  startMs_ = io::NowMs();
  if (o_.timeoutS) timeoutMs_ = static_cast<uint64_t>(std::llround(*o_.timeoutS * 1000));
  std::optional<uint64_t> lingerUntil;
  uint64_t lastPoll = 0;
  sources_.StartFiles(fileFailed_);
  while (!Limited()) {
    TakeLive();
    const uint64_t nextDue = FeedDueChunks();
    // The last rows may still come from calls waiting on the sources' threads.
    const bool calling = calls_ && !calls_->Idle();
    if (sources_.AllEnded() && !lingerUntil && !calling) {
      const uint32_t linger = RowsMayStillCome() ? o_.lingerMs : 0;
      if (o_.verbose && linger) console_.Err("waiting " + std::to_string(linger) + " ms for late rows");
      lingerUntil = io::NowMs() + linger;
    }
    // What this round fed goes out now, not when more has gathered.
    output_->Nudge();
    loop_.Wait(calling && sources_.AllEnded() ? std::min<uint32_t>(WaitMs(nextDue, lingerUntil), 5)
                                              : WaitMs(nextDue, lingerUntil));
    if (calls_) calls_->Rethrow();
    AfterWait(lastPoll);
    output_->Nudge();
    if (lingerUntil && io::NowMs() >= *lingerUntil) break;
  }
}

void StreamRun::Summary(const std::vector<SinkResult>& sinkResults) {
  if (o_.quiet) return;
  double secs = (io::NowMs() - startMs_) / 1000.0;
  uint64_t rowsWritten = 0;
  for (const WriterSink* w : writers_) rowsWritten += w->rowsWritten();
  char buf[200];
  std::snprintf(buf, sizeof buf, "%llu packets, %llu rows, %s from %zu source%s in %.2f s%s",
                static_cast<unsigned long long>(output_->packets()), static_cast<unsigned long long>(rowsWritten),
                Bytes(bytesFed_).c_str(), sources_.size(), sources_.size() == 1 ? "" : "s", secs,
                interrupt_.flag ? " (interrupted)" : "");
  console_.Err(buf);
  if (!dropSummary_.empty()) console_.Err(dropSummary_);
  for (const SinkResult& r : sinkResults)
    if (!r.summary.empty()) console_.Err(r.summary);
  if (outages_)
    console_.Err(std::to_string(outages_) + " outage" + (outages_ == 1 ? "" : "s") + " of the sources, " +
                 std::to_string(partialsDropped_) + " unfinished packet" + (partialsDropped_ == 1 ? "" : "s") +
                 " dropped");
}

int StreamRun::Finish() {
  interruptsAtFinish_ = interrupt_.count.load();
  std::vector<SinkResult> sinkResults = output_->Finish();
  for (SinkResult& r : sinks_.Finish()) sinkResults.push_back(std::move(r));
  PrintModuleLog();
  PrintDrops();
  // Every packet accounted for: what became rows and why the rest did not.
  // With several sources, each one's counts after those of all together.
  if (session_.PacketCounts(0, dropSummary_, nullptr) && sources_.size() > 1)
    for (const auto& s : sources_) {
      std::string one;
      if (session_.PacketCounts(s->info.id, one, nullptr)) dropSummary_ += "\n  " + s->info.name + ": " + one;
    }
  session_.Unload();
  PrintModuleLog();
  session_.Release();
  console_.FinishLog();
  for (const std::string& e : fileErrors_) console_.Err(e);
  Summary(sinkResults);
  if (console_.outputError()) {
    console_.Err("cannot write the rows to standard output: " + *console_.outputError());
    return kExitOutput;
  }
  // After the summary and the unload, as a shell expects of an interrupted program.
  if (interrupt_.flag) return interrupt_.status;
  if (sourceError_) return kExitSource;
  // A sink that could not hand on every row (the writer's failure is the
  // output error above): its own status, or that of rows not written.
  int notHandedOn = 0;
  for (const SinkResult& r : sinkResults)
    if (!r.error.empty()) {
      console_.Err(r.error);
      if (!notHandedOn) notHandedOn = r.status ? r.status : kExitOutput;
    }
  if (notHandedOn) return notHandedOn;
  if (expect_) {
    std::string diff = expect_->Compare();
    if (!diff.empty()) {
      console_.Err("the rows differ from " + o_.expect + ":\n" + diff.substr(0, diff.size() - 1));
      return kExitFailed;
    }
    console_.Err("the rows match " + o_.expect + " (" + std::to_string(expect_->expectedRows()) + " rows)");
  }
  if (failedCalls_) return kExitFailed;
  return kExitOk;
}

}  // namespace vlhost
