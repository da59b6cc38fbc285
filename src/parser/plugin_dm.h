// TaPlugin: this module's concrete instance class.  It sets the module's
// identity and binds the data module's handlers; the registry creates one
// per InstanceID.
#pragma once

#include "plugin/plugin_base.h"

namespace vorlane::parser {

class TaPlugin : public plugin::TdekPlugin {
 public:
  explicit TaPlugin(VlCallRec* rec);
};

}  // namespace vorlane::parser
