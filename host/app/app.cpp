#include "app/app.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/cli.h"
#include "app/ini_check.h"
#include "app/module_report.h"
#include "app/options_dialog.h"
#include "app/run_console.h"
#include "app/settings_check.h"
#include "app/stream.h"
#include "app/suggest.h"
#include "client/plugin.h"
#include "io/host_io.h"
#include "output/expect.h"
#include "sources/record.h"
#include "sources/capture.h"
#include "sources/source_set.h"

#ifndef VORLANE_HOST_VERSION
#define VORLANE_HOST_VERSION "1.0.0"
#endif

namespace vlhost {

namespace {

constexpr uint32_t kInstanceId = 1;
constexpr uint32_t kHostTag = 0x484F5354;  // "HOST"

std::atomic<bool> g_interrupted{false};
std::atomic<int> g_interruptStatus{0};  // the exit status the interrupt asks for
std::atomic<int> g_interruptCount{0};

// One run of the modes that load the module: --info, --check, --options,
// --items and streaming, in that order; a run may combine --info and
// --items with streaming.
class Host {
 public:
  Host(Options o, const Console& console) : o_(std::move(o)), console_(console, o_.logLevel) {}

  int Run();

 private:
  std::string CheckIni();
  void RefuseRecordingOverInputs() const;
  void WarnOfMergingReplays(const std::string& iniText);
  io::MessageSink MessagesTo(ModuleMessages& messages);
  LoadSettings SettingsFor(const std::string& iniFull, std::uintptr_t window) const;
  int OptionsDialog(Session& session, const LoadSettings& settings);

  Options o_;
  RunConsole console_;
};

// The INI file is read before the module is loaded: what is wrong with it
// is said first.  Its full path, for the module.
std::string Host::CheckIni() {
  if (o_.ini.empty()) return {};
  // The dialog makes a new settings file: it opens on the defaults, and OK
  // writes the file.
  if (o_.options && !io::IsRegularFile(o_.ini) && !io::IsFolder(o_.ini)) {
    console_.Err("note: " + o_.ini + " does not exist yet: the dialog shows the defaults, OK creates the file");
    return io::FullPath(o_.ini);
  }
  const std::string iniText = CheckIniFile(o_.ini);
  // The module would take its defaults without a word.
  if (!o_.sectionPrefix.empty() && !IniHasSection(iniText, o_.sectionPrefix, true))
    console_.Err("warning: " + o_.ini + " has no section " + o_.sectionPrefix + ".Common or other " + o_.sectionPrefix +
                 ".*: the module uses its default settings");
  WarnOfMergingReplays(iniText);
  return io::FullPath(o_.ini);
}

// --record creates its files anew: one that is also an input of the run
// (by identity, so another name or a link for it counts) would be emptied
// before it is read.
void Host::RefuseRecordingOverInputs() const {
  if (o_.record.empty()) return;
  std::vector<std::pair<std::string, std::string>> inputs;  // what, path
  for (const SourceArg& s : o_.sources)
    if (s.kind == SourceArg::Kind::File) inputs.push_back({"--file", s.path});
  if (!o_.ini.empty()) inputs.push_back({"--ini", o_.ini});
  if (!o_.expect.empty()) inputs.push_back({"--expect", o_.expect});
  for (std::size_t i = 0; i < o_.sources.size(); ++i) {
    const std::string path = RecordPath(o_.record, i, o_.sources.size());
    for (const auto& [what, input] : inputs)
      if (io::SameFile(path, input))
        throw HostError(kExitUsage, "--record " + path + " is the " + what + " file " + input +
                                        ": recording would overwrite it; record to another file");
  }
}

// In timeout mode a pause ends a packet: a replay faster than recorded may
// shorten pauses below the split timeout, and their packets merge.
void Host::WarnOfMergingReplays(const std::string& iniText) {
  const std::string common = o_.sectionPrefix.empty() ? "Common" : o_.sectionPrefix + ".Common";
  std::string timed = IniValue(iniText, common, "Split by timeout").value_or("False");
  if (timed != "1" && !(timed.size() == 4 && (timed[0] == 'T' || timed[0] == 't'))) return;
  double timeout = 500;
  if (std::optional<std::string> t = IniValue(iniText, common, "Split timeout")) timeout = std::atof(t->c_str());
  for (const SourceArg& s : o_.sources) {
    if (s.kind != SourceArg::Kind::File || !s.replay || s.speed <= 1) continue;
    std::size_t merged = 0;
    try {
      merged = PausesMergedAtSpeed(ParseCapture(io::ReadWholeFile(s.path), s.path), s.speed, static_cast<uint32_t>(timeout));
    } catch (const HostError&) {
      continue;  // said when the file is played
    }
    if (merged == 0) continue;
    char speed[32];
    std::snprintf(speed, sizeof speed, "%g", s.speed);
    console_.Err("warning: --speed " + std::string(speed) + " makes " + std::to_string(merged) + " pause" +
                 (merged == 1 ? "" : "s") + " of " + s.path + " shorter than the split timeout (" +
                 std::to_string(static_cast<uint32_t>(timeout)) + " ms): the packets they separate will merge");
  }
}

io::MessageSink Host::MessagesTo(ModuleMessages& messages) {
  io::MessageSink sink;
  sink.copyData = [this](std::uintptr_t wParam, std::uintptr_t kind, std::string bytes) {
    if (wParam != kHostTag) return;
    if (kind == 2) console_.Log(ParseLogLine(bytes));
    else console_.PrintLog(bytes);
  };
  sink.logWaiting = [&messages](std::uintptr_t wParam) {
    if (wParam == kHostTag) messages.logWaiting = true;
  };
  sink.dataWaiting = [&messages](std::uintptr_t wParam, std::intptr_t ref) {
    if (wParam == kHostTag) messages.dataWaiting.push_back(ref);
  };
  return sink;
}

LoadSettings Host::SettingsFor(const std::string& iniFull, std::uintptr_t window) const {
  LoadSettings settings;
  settings.iniFile = iniFull;
  settings.sectionPrefix = o_.sectionPrefix;
  settings.registryPath = o_.registryPath.empty() ? "Software\\Vorlane\\Host" : o_.registryPath;
  settings.language = o_.language;
  settings.window = window;
  return settings;
}

int Host::OptionsDialog(Session& session, const LoadSettings& settings) {
  if (!o_.sources.empty())
    console_.Err("note: the module offers no way to open its Preview page with a capture; load " +
                 o_.sources[0].path + " there with the page's own button");
  return ShowOptions(session, settings, [this](const std::string& l) { console_.Err(l); });
}

int Host::Run() {
  OutputFormat format = o_.format;
  if (format == OutputFormat::Auto) format = console_.outTerminal() ? OutputFormat::Table : OutputFormat::Csv;
  // Everything that can be checked without the module is checked first.
  RefuseRecordingOverInputs();
  const std::string iniFull = CheckIni();
  std::optional<Expectation> expect;
  if (!o_.expect.empty()) expect = Expectation::Load(o_.expect);
  SourceSet sources(o_.sources, o_.reconnect);

  PluginModule module = PluginModule::Load(o_.module.empty() ? io::DefaultModulePath() : o_.module);
  sources.OpenLive();
  ModuleMessages messages;
  io::MainLoop loop(MessagesTo(messages));
  // The readers wake the loop: they stop before it goes, on every way out.
  struct ReadersStop {
    SourceSet& sources;
    ~ReadersStop() { sources.StopReaders(); }
  } readersStop{sources};

  Session session(module, kInstanceId, kHostTag);
  // The information entries come first, as a host reads them before LOAD.
  ModuleInfo info = session.Info();
  if (!(info.moduleType & (1 << VL_MTT_DATA_PARSER)))
    console_.Err("note: " + module.path() + " does not declare the parser role; it may return no rows");
  if (o_.verbose) console_.Err("module " + io::FullPath(module.path()) + ": " + info.description);
  if (o_.info) console_.Out(ModuleInfoText(info, io::FullPath(module.path())));
  if (o_.check) {
    const std::string sample = o_.sources.empty() ? std::string() : SampleText(o_.sources[0].path);
    return CheckSettingsFile(session, o_.ini, iniFull, o_.sectionPrefix, sample,
                             [this](std::string_view t) { return console_.Out(t); });
  }
  const LoadSettings settings = SettingsFor(iniFull, loop.WindowHandle());
  if (o_.options) RequireDialogs();
  session.Load(settings);
  if (o_.options) return OptionsDialog(session, settings);

  session.SetState(sources.Infos(), kHostRoles, true);
  const std::vector<PublishedItem> items = session.Items();
  console_.PrintLog(session.TakeLog());
  if (o_.items) console_.Out(ItemsTable(items));
  if (sources.empty()) return kExitOk;

  StreamRun stream(o_, console_, session, sources, messages, loop, Interrupt{g_interrupted, g_interruptStatus, g_interruptCount});
  return stream.Run(items, format, std::move(expect));
}

void CatchInterrupts() {
  static bool handlerSet = false;
  if (!handlerSet) {
    handlerSet = true;
    io::OnInterrupt([](int status) {
      if (!g_interrupted) g_interruptStatus = status;  // the first one says how the run ended
      g_interrupted = true;
      ++g_interruptCount;
    });
  }
  g_interrupted = false;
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
  std::string program = args.empty() ? "vorlane-host" : io::BaseName(args[0]);
  if (program.size() > 4 && program.substr(program.size() - 4) == ".exe") program.resize(program.size() - 4);
  std::string ignored;
  try {
    Options o = ParseArguments(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
    if (o.help) return console.out(HelpText(program), ignored), kExitOk;
    if (o.version) return console.out(program + " " VORLANE_HOST_VERSION "\n", ignored), kExitOk;
    if (!o.suggest.empty()) return RunSuggest(o, console, program);
    CatchInterrupts();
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
