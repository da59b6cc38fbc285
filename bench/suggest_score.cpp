// Scores the configurations the suggestion proposes against what a person
// reads from the samples: for every folder of bench/suggest, the sample
// (sample.txt raw bytes, or sample.vcap a capture with pauses) and
// expected.csv (a header of names, then one row per packet).  A value
// counts when the proposal's row gives it typed (numbers as numbers, dates
// as dates, Booleans, text) and in the item's place in packet order; rows
// are aligned so that a row too many or too few costs only that row.
// Then the time of a suggestion for about 1 MB of samples, median of 5.
//
//   build/native/vorlane_suggest_score bench/suggest
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "parser/suggest.h"

namespace {

namespace fs = std::filesystem;
using vorlane::parser::PreviewPacket;
using vorlane::parser::PreviewPiece;
using vorlane::parser::Suggestion;

// Binary mode keeps CR, LF and control bytes as they are on disk, so the suggestion sees the
// sample unchanged. A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts with one empty field and adds one per comma, so "a,,b" gives three fields and an empty
// line gives one. There is no quoting: a comma always separates, and CR is dropped so that CR LF
// files compare equal.
std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == ',')
      out.emplace_back();
    else if (c != '\r')
      out.back() += c;
  }
  return out;
}

struct Got {
  std::string value, kind;
};

// True only when strtod consumes the whole text: "12.5" passes, "12.5 m" does not. Dates and times
// stop at their first '-' or ':' and so fall through to the date test in Matches. v may be written
// even when the result is false.
bool IsNumber(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return *end == 0;
}

// "2024-05-17", "10:15:00", "2024-05-17T10:15:00" against the preview's
// "YYYY-MM-DD HH:MM:SS".
bool SameDate(const std::string& want, const std::string& got) {
  // Guards the two substr calls below, which need 19 characters.
  if (got.size() < 19) return false;
  std::string date = got.substr(0, 10), time = got.substr(11, 8);
  // A date alone also demands midnight, whereas a time alone (next case) ignores the date part.
  if (want.size() == 10 && want[4] == '-') return date == want && time == "00:00:00";
  if (want.size() == 8 && want[2] == ':') return time == want;
  if (want.size() == 19 && want[10] == 'T') return date == want.substr(0, 10) && time == want.substr(11);
  return false;
}

bool LooksLikeDate(const std::string& s) {
  return (s.size() == 10 && s[4] == '-' && s[7] == '-') || (s.size() == 8 && s[2] == ':' && s[5] == ':') ||
         (s.size() == 19 && s[10] == 'T');
}

// The order of the tests matters: the empty check makes want[0] valid, and the apostrophe must
// come before the number test. It forces text, so '007 matches only an OleStr "007", while a plain
// 007 needs a numeric kind equal to 7.
bool Matches(const std::string& want, const Got& got) {
  const bool number = got.kind == "Integer" || got.kind == "Double" || got.kind == "Int64" || got.kind == "Currency";
  if (want.empty()) return got.kind == "Null" || got.kind == "Empty" || (got.kind == "OleStr" && got.value.empty());
  if (want[0] == '\'') return got.kind == "OleStr" && got.value == want.substr(1);
  if (want == "true" || want == "false") return got.kind == "Boolean" && (got.value == "True") == (want == "true");
  double w = 0, g = 0;
  // The tolerance is absolute up to 1 and relative above it: 1e-9 for 0.5, but 0.002 for 2000000.
  if (IsNumber(want, w)) return number && IsNumber(got.value, g) && std::fabs(w - g) <= 1e-9 * std::max(1.0, std::fabs(w));
  if (LooksLikeDate(want)) return got.kind == "Date" && SameDate(want, got.value);
  return got.kind == "OleStr" && got.value == want;
}

// Compares by position up to the shorter row. Missing values earn nothing, and surplus produced
// values cost nothing.
std::size_t RowScore(const std::vector<std::string>& want, const std::vector<Got>& got) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < want.size() && i < got.size(); ++i) n += Matches(want[i], got[i]) ? 1 : 0;
  return n;
}

// The best alignment of expected and produced rows, in order (rows may be
// left out on either side).
std::size_t Align(const std::vector<std::vector<std::string>>& want, const std::vector<std::vector<Got>>& got) {
  const std::size_t n = want.size(), m = got.size();
  std::vector<std::vector<std::size_t>> best(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= m; ++j)
      best[i][j] = std::max({best[i - 1][j], best[i][j - 1], best[i - 1][j - 1] + RowScore(want[i - 1], got[j - 1])});
  return best[n][m];
}

// A capture wins when both files exist. Raw bytes are cut into kPreviewPiece blocks, the last one
// possibly shorter; an empty file gives no pieces.
std::vector<PreviewPiece> Pieces(const fs::path& dir) {
  if (fs::exists(dir / "sample.vcap")) return vorlane::parser::PreviewSample(ReadAll(dir / "sample.vcap"));
  std::string bytes = ReadAll(dir / "sample.txt");
  std::vector<PreviewPiece> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += vorlane::parser::kPreviewPiece)
    pieces.push_back({0, bytes.substr(at, vorlane::parser::kPreviewPiece)});
  return pieces;
}

double Seconds(const std::vector<PreviewPiece>& pieces) {
  std::vector<double> runs;
  for (int i = 0; i < 5; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    Suggestion s = vorlane::parser::Suggest(pieces);
    // The clock is read before s is destroyed, so freeing the result is not timed.
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    // A run without a proposal ends the measurement with -1 in place of a time.
    if (!s.found) return -1;
  }
  std::sort(runs.begin(), runs.end());
  return runs[2];
}

}  // namespace

int main(int argc, char** argv) {
  fs::path root = argc > 1 ? fs::path(argv[1]) : fs::path("bench/suggest");
  std::vector<fs::path> dirs;
  for (const auto& e : fs::directory_iterator(root))
    if (e.is_directory() && fs::exists(e.path() / "expected.csv")) dirs.push_back(e.path());
  // Directory iteration has no defined order; sorting keeps the table the same from run to run.
  std::sort(dirs.begin(), dirs.end());
  if (dirs.empty()) {
    std::fprintf(stderr, "no samples under %s\n", root.string().c_str());
    return 2;
  }
  std::size_t total = 0, right = 0, below80 = 0, failing = 0;
  std::printf("%-20s %7s %6s %5s %8s  %s\n", "sample", "values", "right", "%", "failures", "proposal");
  for (const fs::path& dir : dirs) {
    std::vector<std::vector<std::string>> want;
    std::istringstream csv(ReadAll(dir / "expected.csv"));
    std::string line;
    std::getline(csv, line);  // names
    while (std::getline(csv, line))
      if (!line.empty()) want.push_back(SplitCsv(line));
    std::size_t values = 0;
    // Empty expected fields count too, since Matches can score them.
    for (const auto& r : want) values += r.size();
    vorlane::parser::SuggestOptions options;
    options.keepPackets = 1 << 20;
    Suggestion s = vorlane::parser::Suggest(Pieces(dir), options);
    std::vector<std::vector<Got>> got;
    std::string items;
    if (s.found) {
      for (const PreviewPacket& p : s.packets) {
        // Packets that were not accepted give no row, so Align treats their expected rows as
        // missing.
        if (!p.accepted) continue;
        std::vector<Got> row;
        for (const auto& v : p.row)
          if (!v.standard) row.push_back({v.value, v.kind});
        got.push_back(std::move(row));
      }
      // The proposal column shows names and kinds from the first accepted packet only.
      for (const PreviewPacket& p : s.packets)
        if (p.accepted) {
          items.clear();
          for (const auto& v : p.row)
            if (!v.standard) items += v.name + ":" + v.kind + " ";
          break;
        }
    } else {
      items = "none: " + s.why;
    }
    // Without a proposal got is empty and the score is 0, yet the sample's values still enter the
    // total.
    std::size_t ok = Align(want, got);
    double pct = values ? 100.0 * ok / values : 0;
    total += values;
    right += ok;
    below80 += pct < 80 ? 1 : 0;
    // Counts samples with at least one failure, not the failures themselves.
    failing += s.counts.logLines ? 1 : 0;
    std::printf("%-20s %7zu %6zu %5.1f %8zu  %s\n", dir.filename().string().c_str(), values, ok, pct,
                s.counts.logLines, items.c_str());
  }
  // Weighted by values, not a mean of the percentages: 10 of 10 and 0 of 90 give 10 %, not 50 %.
  std::printf("%-20s %7zu %6zu %5.1f\n", "total", total, right, total ? 100.0 * right / total : 0);
  std::printf("samples below 80 %%: %zu, samples with conversion failures: %zu\n", below80, failing);

  // About 1 MB: each sample's bytes repeated.
  for (const char* name : {"csv-header", "nmea-mixed", "kv-weather", "logger-fixed", "meter-block", "plc-stx-bcc"}) {
    if (!fs::exists(root / name)) continue;
    std::vector<PreviewPiece> one = Pieces(root / name), big;
    std::size_t bytes = 0;
    // Whole samples are appended with their piece boundaries kept, so the size can pass 1 MB by up
    // to one sample.
    while (bytes < (1u << 20))
      for (const PreviewPiece& p : one) {
        big.push_back(p);
        bytes += p.bytes.size();
      }
    double sec = Seconds(big);
    std::printf("1 MB (%s repeated, %zu bytes): %.3f s (median of 5)\n", name, bytes, sec);
  }
  // Shapes no sample has: random bytes, and lines of 200 fields.
  {
    std::string noise;
    uint32_t x = 21;
    while (noise.size() < (1u << 20)) {
      // The unsigned arithmetic wraps at 32 bits, and the fixed seed gives the same noise on every
      // run. The top byte is used because the low bits of such a generator repeat after short
      // periods.
      x = x * 1664525u + 1013904223u;
      noise += static_cast<char>(x >> 24);
    }
    std::string wide;
    for (int row = 0; wide.size() < (1u << 20); ++row) {
      // Each row starts 7 higher than the one before, modulo 1000: row 0 runs from 0 to 199, row 1
      // from 7 to 206. Only whole lines are written, so the text always ends with CR LF.
      for (int c = 0; c < 200; ++c) wide += std::to_string((row * 7 + c) % 1000) + (c < 199 ? "," : "\r\n");
    }
    for (const auto& [name, bytes] : {std::pair<const char*, std::string*>{"random bytes", &noise}, {"200 fields a line", &wide}}) {
      std::vector<PreviewPiece> pieces;
      for (std::size_t at = 0; at < bytes->size(); at += vorlane::parser::kPreviewPiece)
        pieces.push_back({0, bytes->substr(at, vorlane::parser::kPreviewPiece)});
      // Timed here rather than through Seconds, which would give -1 where nothing is found; for
      // these inputs the time counts either way.
      std::vector<double> runs;
      for (int i = 0; i < 5; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        Suggestion s = vorlane::parser::Suggest(pieces);
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      }
      std::sort(runs.begin(), runs.end());
      std::printf("1 MB (%s, %zu bytes): %.3f s (median of 5)\n", name, bytes->size(), runs[2]);
    }
  }
  // The exit code does not depend on the scores; only a folder without samples returns 2.
  return 0;
}
