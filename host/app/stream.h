// The streaming mode: the sources' bytes go through the module, its rows to
// the sinks (the output writer, MQTT, --expect), until every source ended
// and no row can come any more, a limit (--timeout, --rows) is reached or
// the user interrupts.  Then the module is unloaded and the summary
// printed; the exit code says how it went.
//
//   StreamRun run(options, console, session, sources, messages, loop, interrupt);
//   return run.Run(items, format, std::move(expectation));
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/run_console.h"
#include "client/plugin.h"
#include "client/send_router.h"
#include "output/expect.h"
#include "output/row_output.h"
#include "output/row_sink.h"
#include "sources/call_threads.h"
#include "sources/source_set.h"

namespace vlhost {

// What the module's window messages asked for during a wait; the main
// loop acts on it after the wait.
struct ModuleMessages {
  bool logWaiting = false;
  std::vector<std::intptr_t> dataWaiting;
};

struct Interrupt {
  const std::atomic<bool>& flag;
  const std::atomic<int>& status;  // the exit status it asks for
  const std::atomic<int>& count;   // signals so far: a further one ends every wait
};

class StreamRun : public SendRouter {
 public:
  // loop: the module's window messages, woken by the source readers.
  StreamRun(const Options& o, RunConsole& console, Session& session, SourceSet& sources, ModuleMessages& messages,
            io::MainLoop& loop, Interrupt interrupt)
      : o_(o), console_(console), session_(session), sources_(sources), messages_(messages), loop_(loop),
        interrupt_(interrupt) {}

  int Run(const std::vector<PublishedItem>& items, OutputFormat format, std::optional<Expectation> expect);
  int32_t Send(uint32_t hostTag, uint32_t dataSourceId, std::string_view bytes) override;

 private:
  void SetUpSinks(const std::vector<PublishedItem>& items, OutputFormat format);
  void Loop();
  void TakeLive();
  uint64_t FeedDueChunks();
  uint32_t WaitMs(uint64_t nextDue, const std::optional<uint64_t>& lingerUntil) const;
  void AfterWait(uint64_t& lastPoll);
  bool Limited() const;
  bool RowsMayStillCome();
  // False when the source's calls wait on their thread and wait is false:
  // the bytes are not taken then.
  bool Feed(Source& s, std::string_view bytes, bool wait = true);
  void Call(std::size_t lane, Source& s, std::string_view bytes);
  // On the thread that made the data call (any lane's).
  // callsAtOnce: the data calls that may have been made since the last
  // collection (one while the threads take turns).
  void CollectLogAfterCall(std::size_t callsAtOnce);
  void PrintModuleLog();
  static RowOrigin OriginOf(const Source& s);
  RowOutput::SourceFacts FactsOf(uint32_t dataSourceId) const;
  void PollData();
  void CallFailed(const char* call, int32_t rc, const std::string& source);
  void SourceCameOrWent(Source& s, bool back, const std::string& why, bool repeated);
  void Outage(Source& s, const std::string& why);
  void Progress();
  // At the debug level: one line per packet the module dropped since the
  // last look (and per note of its packets).
  void PrintDrops();
  int Finish();
  void Summary(const std::vector<SinkResult>& sinkResults);

  const Options& o_;
  RunConsole& console_;
  Session& session_;
  SourceSet& sources_;
  ModuleMessages& messages_;
  io::MainLoop& loop_;
  Interrupt interrupt_;
  RowFanOut sinks_;  // beside the writers: MQTT, --expect
  std::vector<WriterSink*> writers_;  // in output_
  std::unique_ptr<RowOutput> output_;
  // With several sources, their data calls on threads of their own (up to
  // one per core); the loop's own calls are then the lane after theirs.
  std::unique_ptr<CallThreads> calls_;
  std::size_t mainLane_ = 0;
  std::optional<Expectation> expect_;
  std::atomic<uint64_t> bytesFed_{0};
  uint64_t timeoutMs_ = 0, startMs_ = 0, lastProgressMs_ = 0;
  int failedCalls_ = 0;
  int32_t lastFailure_ = 0;
  std::atomic<bool> sentBytes_{false};  // a request went out: its answer may follow
  bool portOpenEvents_ = false;
  bool messagesWake_ = false;  // the module's window messages reach the loop
  // The most bytes a data call takes; smaller while the module's log overflows.
  std::atomic<std::size_t> callBytes_{32768};
  std::size_t callingThreads_ = 1;  // that make data calls at once
  std::optional<std::string> sourceError_;
  uint64_t outages_ = 0;
  std::atomic<uint64_t> partialsDropped_{0};
  std::atomic<int> interruptsAtFinish_{0};
  // A file that cannot go on ends the run as a source's failure does; its
  // error is said after the rows before it are written.
  std::vector<std::string> fileErrors_;
  std::function<void(Source&, const HostError&)> fileFailed_ = [this](Source&, const HostError& e) {
    fileErrors_.push_back(e.what());
    if (!sourceError_) sourceError_ = e.what();
  };
  bool dropLines_ = false;    // the module keeps its drop lines for us
  std::string dropSummary_;   // the module's counts, taken before the unload (lines)
  // The module's log and its drop lines are taken by every calling thread,
  // one at a time, and printed in the order taken.
  std::mutex logMutex_, dropsMutex_;
  std::mutex callTurn_;  // the sources' threads' turns while the log overflows
};

}  // namespace vlhost
