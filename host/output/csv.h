// CSV as RFC 4180 has it, with LF line ends on output: a field is quoted
// when it holds a comma, a quote, a line break or blanks at its ends, and a
// quote inside is doubled.  The reader takes LF or CR LF.
//
//   CsvField("a,b")        -> "\"a,b\""
//   ParseCsv("x,\"y\"\"z\"\n") -> {{"x", "y\"z"}}
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/host_io.h"

namespace vlhost {

std::string CsvField(std::string_view value);
void AppendCsvField(std::string& out, std::string_view value);
std::string CsvLine(const std::vector<std::string>& fields);  // with "\n"
// HostError(kExitUsage) "NAME: line N: ..." for an unterminated quote.
std::vector<std::vector<std::string>> ParseCsv(std::string_view text, const std::string& name = "CSV");

}  // namespace vlhost
