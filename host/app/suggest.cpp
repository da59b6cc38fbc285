#include "app/suggest.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "sources/capture.h"
#include "io/host_io.h"
#include "client/plugin.h"
#include "client/sdk_lists.h"

namespace vlhost {

namespace {

constexpr uint32_t kSuggestInstance = 1;
constexpr uint32_t kSuggestTag = 0x53554747;  // "SUGG"

// A suggestion judges the start of a stream: a megabyte holds thousands of
// packets, and the module's engine needs many times its sample in memory,
// so a larger file costs gigabytes and minutes without a better proposal.
constexpr std::size_t kSampleBytes = 1u << 20;
// A capture writes each byte as up to three characters, with its pauses.
constexpr std::size_t kCaptureSampleBytes = 4u << 20;
constexpr uint32_t kPipeQuietMs = 10000;  // a pipe that says nothing this long has nothing to say

struct Sample {
  std::string bytes;
  bool cut = false;
  uint64_t total = 0;  // the file's size; 0 when unknown (a pipe)
};

// At most `limit` + 1 bytes from the start of the file or pipe: one more
// than the limit tells that there was more.
Sample ReadStart(const std::string& path, std::size_t limit) {
  Sample s;
  std::string buf(64u << 10, '\0');
  if (io::IsPipe(path)) {
    std::unique_ptr<io::Channel> pipe = io::OpenPipe(path);
    uint64_t quietSince = io::NowMs();
    while (s.bytes.size() <= limit) {
      io::ReadResult r = pipe->Read(buf.data(), buf.size(), 100);
      if (r.kind == io::ReadResult::End) break;
      if (r.kind == io::ReadResult::Error) throw HostError(kExitUsage, "cannot read " + path + ": " + r.error);
      if (r.kind == io::ReadResult::Data) {
        s.bytes.append(buf, 0, r.count);
        quietSince = io::NowMs();
      } else if (io::NowMs() - quietSince >= kPipeQuietMs) {
        throw HostError(kExitUsage, path + ": nothing came from the pipe for " + std::to_string(kPipeQuietMs / 1000) + " s");
      }
    }
  } else {
    io::FileReader file(path);
    s.total = file.Size();
    while (s.bytes.size() <= limit) {
      std::size_t n = file.Read(buf.data(), std::min(buf.size(), limit + 1 - s.bytes.size()));
      if (n == 0) break;
      s.bytes.append(buf, 0, n);
    }
  }
  return s;
}

// The sample as the module's command reads it: the start of the file,
// bounded (a capture up to its last whole line).
Sample SampleOf(const std::string& path) {
  Sample s;
  try {
    s = ReadStart(path, kCaptureSampleBytes);
  } catch (const HostError& e) {
    throw HostError(kExitUsage, e.what());
  }
  if (s.bytes.empty()) throw HostError(kExitUsage, path + ": the file is empty");
  if (!IsCapture(s.bytes)) {
    s.cut = s.bytes.size() > kSampleBytes;
    if (s.cut) s.bytes.resize(kSampleBytes);
    s.bytes = EncodeByteCodes(s.bytes);
    return s;
  }
  s.cut = s.bytes.size() > kCaptureSampleBytes;
  if (s.cut) s.bytes.resize(s.bytes.rfind('\n', kCaptureSampleBytes) + 1);
  try {
    if (ParseCapture(s.bytes, path).empty()) throw HostError(kExitUsage, path + ": the capture holds no bytes");
  } catch (const HostError& e) {
    throw HostError(kExitUsage, e.what());
  }
  return s;
}

// The comment that says the proposal saw only the start of the file.
std::string CutNote(const std::string& path, const Sample& s, bool capture) {
  std::string of = s.total ? " (of " + std::to_string(s.total) + " bytes)" : std::string();
  return std::string("; Made from the first ") + (capture ? "4 MiB of the capture " : "1 MiB of ") + io::BaseName(path) +
         of + " only: a suggestion is judged on a sample, and a larger one\n"
              "; would cost memory and time, not give a better proposal.\n";
}

}  // namespace

int RunSuggest(const Options& o, const Console& console, const std::string& program) {
  const Sample sample = SampleOf(o.suggest);
  PluginModule module = PluginModule::Load(o.module.empty() ? io::DefaultModulePath() : o.module);
  Session session(module, kSuggestInstance, kSuggestTag);
  ParamsList p;
  p.Text("COMMAND", "SUGGEST").Text("SAMPLE", sample.bytes).Null("RESULT").Null("WHY");
  VlCallRec r;
  std::memset(&r, 0, sizeof r);
  r.RecSize = sizeof(VlCallRec);
  r.InstanceID = kSuggestInstance;
  r.HostTag = kSuggestTag;
  r.Params = p.get();
  const int32_t rc = module.fn().ExecutePluginCommand(&r);
  if (rc == 0) {
    std::string why;
    std::string proposal = p.TextOf("RESULT").value_or("");
    if (sample.cut) proposal = CutNote(o.suggest, sample, IsCapture(sample.bytes)) + proposal;
    if (console.out(proposal, why)) return kExitOk;
    console.err(program + ": cannot write the settings: " + (why.empty() ? "failed" : why) + "\n");
    return kExitOutput;
  }
  if (rc == 1) {
    console.err(program + ": nothing sensible found in " + o.suggest + ": " + p.TextOf("WHY").value_or("") + "\n");
    return kExitFailed;
  }
  console.err(program + ": the module does not suggest settings (SUGGEST returned " + std::to_string(rc) + ")\n");
  return kExitFailed;
}

}  // namespace vlhost
