// Compiling a loaded configuration into the packet path's run-time form.
//
//   std::vector<std::string> errors;
//   auto rt = BuildRuntime(cfg, parserRoleActive, previous, captions, errors);
//   // log each error line at level 0, then swap rt in
//
// The translation maps, signs, characters to delete and parser items are
// compiled together, the filters apart: when either part fails, that part of
// `previous` stays in force and the failure becomes a "LogPreProc" line.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parser/packet_pipeline.h"

namespace vorlane::config {
class DataSourceSettings;
}

namespace vorlane::parser {

inline constexpr std::string_view kLogPreProcCaption =
    "Error occurred while changing the configuration (%s)";

// The module's message texts the packet path logs with (a language file may
// replace them).
struct MessageCaptions {
  std::string logPreProc{kLogPreProcCaption};
  std::string msgRegExprError{kMsgRegExprErrorCaption};
  std::string logPar{kLogParCaption};
  std::string msgCovertError{kMsgCovertErrorCaption};
};

// A setting that makes no sense as the packet path reads it (a sign that
// can match empty text, lengths that drop every packet), named by its
// property path ("spMaxLen.Value") for a line number.
struct SettingFault {
  std::string propertyPath;
  std::string text;
};
// The faults of cfg: BuildRuntime logs them, --check reports them.
std::vector<SettingFault> SettingFaults(const config::DataSourceSettings& cfg);

// Without parserRoleActive the module has no signs and no parser items,
// whatever the configuration says.
std::shared_ptr<ParserRuntime> BuildRuntime(const config::DataSourceSettings& cfg, bool parserRoleActive,
                                            const std::shared_ptr<const ParserRuntime>& previous,
                                            const MessageCaptions& captions,
                                            std::vector<std::string>& errors);

}  // namespace vorlane::parser
