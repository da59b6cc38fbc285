#include "app/suggest.h"

#include <cstring>

#include "sources/capture.h"
#include "io/host_io.h"
#include "client/plugin.h"
#include "client/sdk_lists.h"

namespace vlhost {

namespace {

constexpr uint32_t kSuggestInstance = 1;
constexpr uint32_t kSuggestTag = 0x53554747;  // "SUGG"

}  // namespace

int RunSuggest(const Options& o, const Console& console, const std::string& program) {
  const std::string sample = SampleText(o.suggest);
  PluginModule module = PluginModule::Load(o.module.empty() ? io::DefaultModulePath() : o.module);
  Session session(module, kSuggestInstance, kSuggestTag);
  ParamsList p;
  p.Text("COMMAND", "SUGGEST").Text("SAMPLE", sample).Null("RESULT").Null("WHY");
  VlCallRec r;
  std::memset(&r, 0, sizeof r);
  r.RecSize = sizeof(VlCallRec);
  r.InstanceID = kSuggestInstance;
  r.HostTag = kSuggestTag;
  r.Params = p.get();
  const int32_t rc = module.fn().ExecutePluginCommand(&r);
  if (rc == 0) {
    std::string why;
    if (console.out(p.TextOf("RESULT").value_or(""), why)) return kExitOk;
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
