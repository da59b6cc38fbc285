// --check with a sample: the configuration run over the sample as the
// Preview runs it, and what in the result makes no rows or empty values:
// a start or end sign the sample never holds, a filter that drops every
// packet, a checksum that fails on every one, items that never get a value
// (with why: the regular expression found nothing, the template failed on
// every value).  The drop counts are no finding (a sample may hold noise on
// purpose) but come beside them as the summary.
//
//   CheckSample(cfg, captions, "T=1#0DT=2#0D", lineOf)
//     -> {}        when every packet gives a row and every item a value
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "module/settings_check.h"
#include "parser/apply_config.h"

namespace vorlane::config {
class DataSourceSettings;
}

namespace vorlane::module {

// lineOf: the INI line of a setting by its property path ("Filters.Hint"),
// 0 when the file does not hold it.  The sample: a capture text or "#XX"
// text (parser::PreviewSample).
// summary: the sample's parser::DropSummary.
std::vector<SettingsFinding> CheckSample(const config::DataSourceSettings& cfg, const parser::MessageCaptions& captions,
                                         std::string_view sample, const std::function<int(std::string_view)>& lineOf,
                                         std::string& summary);

}  // namespace vorlane::module
