/*
 * Cuts a captured byte stream into packets, converts their fields with a parser per format, and
 * either stores the values or builds rows from them. Make picks the format by workload and
 * instantiates Limit or Floor with it, so parsing calls are bound at compile time. In a pass,
 * ForEachChunk feeds a fresh Splitter, which hands each completed body to Parse; false drops the
 * packet, true leaves its values in a reused Packet. Formats keep scratch buffers and match data
 * between calls, so one baseline object serves one thread at a time.
 */
#include "baselines.h"

#include <pcre2.h>

#include <array>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "client/sdk_lists.h"

namespace vlbench {

namespace {

// The converted values of one packet: doubles (and dates) in order, and the
// integer of W1, W2 and W4.
struct Values {
  // W3 fills d[0] and d[1], W5 only d[0]; neither touches i, which then stays 0.
  double d[3] = {0, 0, 0};
  int32_t i = 0;
};

// The views own nothing: body points into the chunk, the splitter's carry or a format's own
// buffer, so it must be used before the packet's callback returns.
struct Packet {
  std::string_view prefix, body, suffix;  // the full packet is prefix + body + suffix
  Values v;
};

// std::from_chars rejects a leading plus, so "+000123.45" loses it first. The whole field must
// convert: "21.5x" stops at the x, p differs from last and the result is false, as it is for an
// empty field.
bool ToDouble(const char* first, const char* last, double& out) {
  if (first < last && *first == '+') ++first;
  auto [p, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && p == last;
}

bool ToInt(const char* first, const char* last, int32_t& out) {
  auto [p, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && p == last;
}

// Packets of a stream: the bytes up to each end byte, after a start byte
// when there is one; a packet split across chunks is completed from a carry
// buffer that keeps its capacity.
class Splitter {
 public:
  Splitter(int start, char end) : start_(start), end_(end) { carry_.reserve(4096); }

  // May call onBody several times or not at all for one chunk. A body without its end byte waits
  // in carry_ for the next call, and is dropped if the splitter goes away first.
  template <typename OnBody>
  void Feed(const char* p, std::size_t n, OnBody&& onBody) {
    const char* e = p + n;
    while (p < e) {
      // Bytes between packets are skipped up to the start byte. With start_ at -1 there is no
      // search, and a packet begins right after the previous end byte.
      if (start_ >= 0 && !inPacket_) {
        p = static_cast<const char*>(std::memchr(p, start_, static_cast<std::size_t>(e - p)));
        if (!p) return;
        ++p;
        // Has to outlive the call: if the start byte is the last of a chunk, carry_ stays empty
        // and only this flag tells the next call that a body has begun.
        inPacket_ = true;
      }
      const char* end = static_cast<const char*>(std::memchr(p, end_, static_cast<std::size_t>(e - p)));
      if (!end) {
        carry_.append(p, static_cast<std::size_t>(e - p));
        return;
      }
      // A packet lying whole in the chunk is passed on without a copy. Otherwise "21.5" from one
      // chunk and "3;40.1" from the next are joined in carry_ before the callback sees them.
      if (carry_.empty()) {
        onBody(std::string_view(p, static_cast<std::size_t>(end - p)));
      } else {
        carry_.append(p, static_cast<std::size_t>(end - p));
        onBody(std::string_view(carry_));
        carry_.clear();
      }
      inPacket_ = false;
      p = end + 1;
    }
  }

 private:
  int start_;
  char end_;
  bool inPacket_ = false;
  std::string carry_;
};

// W1 and W4: "21.53;40.1;1013.25;17"; W4 drops packets containing ERR.
struct DelimitedFormat {
  static constexpr int kStart = -1;
  static constexpr char kEnd = '\r';
  bool filtered = false;
  explicit DelimitedFormat(const Workload& w) : filtered(w.id == WorkloadId::W4) {}

  bool Parse(std::string_view b, Packet& out) {
    // Tested before any conversion, so a dropped packet costs only the search.
    if (filtered && b.find("ERR") != std::string_view::npos) return false;
    out.body = b;
    out.suffix = "\r";
    const char* p = b.data();
    const char* e = p + b.size();
    // For "21.53;40.1;1013.25;17" the separators are found at 5, 10 and 18, and the rest from 19
    // goes to ToInt. A further semicolon would make that last conversion fail.
    for (double& d : out.v.d) {
      const char* sep = static_cast<const char*>(std::memchr(p, ';', static_cast<std::size_t>(e - p)));
      if (!sep || !ToDouble(p, sep, d)) return false;
      p = sep + 1;
    }
    return ToInt(p, e, out.v.i);
  }
  void Emit(const Values& v, RowFloor& f) {
    f.Double(0, v.d[0]);
    f.Double(1, v.d[1]);
    f.Double(2, v.d[2]);
    f.Int(3, v.i);
  }
};

// W2: "T=21.53 H=40.1 P=1013.25 ID=17", four patterns compiled as the
// module compiles them (caseless, dot-all) and run with PCRE2's JIT.
class PatternFormat {
 public:
  static constexpr int kStart = -1;
  static constexpr char kEnd = '\r';
  explicit PatternFormat(const Workload&) {
    const char* patterns[4] = {"T=([-0-9.]+)", "H=([-0-9.]+)", "P=([-0-9.]+)", "ID=([0-9]+)"};
    for (int k = 0; k < 4; ++k) {
      int code;
      PCRE2_SIZE offset;
      code_[k] = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(patterns[k]), PCRE2_ZERO_TERMINATED,
                               PCRE2_CASELESS | PCRE2_DOTALL | PCRE2_NEVER_UTF, &code, &offset, nullptr);
      // Parse calls pcre2_jit_match, which needs JIT code for the pattern, so a failed JIT compile
      // ends construction instead of falling back to the interpreter.
      if (!code_[k] || pcre2_jit_compile(code_[k], PCRE2_JIT_COMPLETE) != 0)
        throw std::runtime_error("PCRE2 JIT is not available");
    }
    match_ = pcre2_match_data_create(4, nullptr);
  }
  ~PatternFormat() {
    pcre2_match_data_free(match_);
    for (pcre2_code* c : code_) pcre2_code_free(c);
  }
  // A copy would hold the same PCRE2 handles, and both destructors would free them.
  PatternFormat(const PatternFormat&) = delete;
  PatternFormat& operator=(const PatternFormat&) = delete;

  bool Parse(std::string_view b, Packet& out) {
    out.body = b;
    out.suffix = "\r";
    for (int k = 0; k < 4; ++k) {
      // Every pattern searches from offset 0, so the order of the fields in the line does not
      // matter. The match data is overwritten by each search and has to be read before the next.
      int rc = pcre2_jit_match(code_[k], reinterpret_cast<PCRE2_SPTR>(b.data()), b.size(), 0, 0, match_, nullptr);
      // A match returns the highest captured group plus one, so 2 means group 1 is set; no match
      // and errors are negative.
      if (rc < 2) return false;
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match_);
      // Entries 2 and 3 bound group 1. In "T=21.53 H=40.1 ..." the first pattern gives 2 and 7,
      // hence "21.53".
      const char* first = b.data() + ov[2];
      const char* last = b.data() + ov[3];
      if (!(k < 3 ? ToDouble(first, last, out.v.d[k]) : ToInt(first, last, out.v.i))) return false;
    }
    return true;
  }
  void Emit(const Values& v, RowFloor& f) {
    f.Double(0, v.d[0]);
    f.Double(1, v.d[1]);
    f.Double(2, v.d[2]);
    f.Int(3, v.i);
  }

 private:
  pcre2_code* code_[4] = {};
  pcre2_match_data* match_ = nullptr;
};

// W3: "05.11.2021 13:45:10;21.5", the date and time by fixed positions.
struct DateFormat {
  static constexpr int kStart = -1;
  static constexpr char kEnd = '\r';
  explicit DateFormat(const Workload&) {}

  bool Parse(std::string_view b, Packet& out) {
    out.body = b;
    out.suffix = "\r";
    // 21 bytes are 19 of date and time, the semicolon and at least one character of the value; the
    // check keeps the fixed positions below inside the body.
    if (b.size() < 21 || b[19] != ';') return false;
    auto two = [&](std::size_t at) { return (b[at] - '0') * 10 + (b[at + 1] - '0'); };
    // For "05.11.2021 13:45:10", two(6) is 20 and two(8) is 21, giving 2021; the month is read at
    // 3 and the day at 0.
    out.v.d[0] = OleDate(two(6) * 100 + two(8), two(3), two(0), two(11), two(14), two(17));
    return ToDouble(b.data() + 20, b.data() + b.size(), out.v.d[1]);
  }
  void Emit(const Values& v, RowFloor& f) {
    f.Date(0, v.d[0]);
    f.Double(1, v.d[1]);
  }
};

// W5: STX "ST,GS,+000123.45kg" ETX, commas translated to semicolons, the
// weight at position 7 for 10 characters.
struct FrameFormat {
  static constexpr int kStart = 0x02;
  static constexpr char kEnd = 0x03;
  std::array<char, 256> map{};
  std::string translated;
  explicit FrameFormat(const Workload&) {
    for (int c = 0; c < 256; ++c) map[static_cast<std::size_t>(c)] = static_cast<char>(c);
    map[','] = ';';
    translated.reserve(256);
  }

  bool Parse(std::string_view b, Packet& out) {
    translated.resize(b.size());
    // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
    for (std::size_t k = 0; k < b.size(); ++k) translated[k] = map[static_cast<unsigned char>(b[k])];
    out.prefix = "\x02";
    out.body = translated;
    out.suffix = "\x03";
    // The weight takes indexes 6 to 15, so 16 bytes are needed. "ST;GS;+000123.45kg" yields
    // "+000123.45", which is 123.45.
    if (translated.size() < 16) return false;
    return ToDouble(translated.data() + 6, translated.data() + 16, out.v.d[0]);
  }
  void Emit(const Values& v, RowFloor& f) { f.Double(0, v.d[0]); }
};

// Takes the names from the first sample row, so there must be one, and its order has to match the
// column numbers that Emit uses.
std::vector<std::string> ItemNames(const Workload& w) {
  std::vector<std::string> names;
  for (const ExpectedValue& e : w.samples.front().values) names.push_back(e.name);
  return names;
}

// The last chunk may be shorter: 10,000 bytes in chunks of 4,096 give 4,096, 4,096 and 1,808. An
// empty capture makes no call.
template <typename OnChunk>
void ForEachChunk(const Workload& w, OnChunk&& onChunk) {
  const char* p = w.data.data();
  std::size_t left = w.data.size();
  while (left > 0) {
    std::size_t n = left < kChunkBytes ? left : kChunkBytes;
    onChunk(p, n);
    p += n;
    left -= n;
  }
}

template <typename Format>
class Limit final : public Baseline {
 public:
  explicit Limit(const Workload& w) : w_(w), format_(w), out_(static_cast<std::size_t>(w.rows)) {}

  int64_t Pass() override {
    Splitter split(Format::kStart, Format::kEnd);
    int64_t row = 0;
    const auto size = static_cast<int64_t>(out_.size());
    Packet packet;
    ForEachChunk(w_, [&](const char* p, std::size_t n) {
      split.Feed(p, n, [&](std::string_view body) {
        if (!format_.Parse(body, packet)) return;
        // Rows beyond the expected count are not stored but still counted, so CheckedPass sees the
        // surplus.
        if (row < size) out_[static_cast<std::size_t>(row)] = packet.v;
        ++row;
      });
    });
    return row;
  }

  bool CheckedPass(std::string& error) override {
    // Cleared so that values left by an earlier pass cannot satisfy the comparison.
    out_.assign(out_.size(), Values{});
    int64_t rows = Pass();
    if (rows != w_.rows) {
      error = w_.name + " limit: " + std::to_string(rows) + " rows instead of " + std::to_string(w_.rows);
      return false;
    }
    for (const SampleRow& s : w_.samples) {
      const Values& v = out_[static_cast<std::size_t>(s.row)];
      std::size_t next = 0;
      for (const ExpectedValue& e : s.values) {
        // Values other than Int, dates included, take d in order through next; doubles must be
        // exactly equal.
        bool ok = e.kind == ExpectedValue::Kind::Int ? v.i == e.i : v.d[next++] == e.d;
        if (!ok) {
          error = w_.name + " limit: row " + std::to_string(s.row) + " value " + e.name + " is wrong";
          return false;
        }
      }
    }
    return true;
  }

 private:
  const Workload& w_;
  Format format_;
  std::vector<Values> out_;
};

template <typename Format>
class Floor final : public Baseline {
 public:
  Floor(const Workload& w, const SourceInfo& source)
      : w_(w), source_(source), format_(w), rows_(source, ItemNames(w)) {}

  int64_t Pass() override {
    return Run([](const VlParamsList*) { return true; });
  }

  bool CheckedPass(std::string& error) override {
    RowChecker check(w_, source_);
    Run([&](const VlParamsList* list) { return check.Take(list); });
    if (check.Finish()) return true;
    error = "floor: " + check.error();
    return false;
  }

 private:
  template <typename OnList>
  int64_t Run(OnList&& onList) {
    Splitter split(Format::kStart, Format::kEnd);
    int64_t row = 0;
    Packet packet;
    bool ok = true;
    ForEachChunk(w_, [&](const char* p, std::size_t n) {
      // Begin comes once per chunk, so a packet completed from the carry lands in the list of the
      // chunk that ends it.
      rows_.Begin(LocalOleNow());
      split.Feed(p, n, [&](std::string_view body) {
        if (!format_.Parse(body, packet)) return;
        rows_.Standard(packet.prefix, packet.body, packet.suffix);
        format_.Emit(packet.v, rows_);
        rows_.EndRow();
        ++row;
      });
      // After the first false the lists are no longer checked, yet each is still emptied and the
      // pass runs to its end.
      if (ok) ok = onList(rows_.list());
      vlhost::EmptyModuleList(rows_.list());
    });
    return row;
  }

  const Workload& w_;
  SourceInfo source_;
  Format format_;
  RowFloor rows_;
};

// W1 and W4 share a format, which reads w.id itself to turn on the ERR filter.
template <template <typename> class Kind, typename... Args>
std::unique_ptr<Baseline> Make(const Workload& w, Args&&... args) {
  switch (w.id) {
    case WorkloadId::W1:
    case WorkloadId::W4: return std::make_unique<Kind<DelimitedFormat>>(w, args...);
    case WorkloadId::W2: return std::make_unique<Kind<PatternFormat>>(w, args...);
    case WorkloadId::W3: return std::make_unique<Kind<DateFormat>>(w, args...);
    case WorkloadId::W5: return std::make_unique<Kind<FrameFormat>>(w, args...);
  }
  throw std::logic_error("unknown workload");
}

}  // namespace

std::unique_ptr<Baseline> MakeLimit(const Workload& w) { return Make<Limit>(w); }
std::unique_ptr<Baseline> MakeFloor(const Workload& w, const SourceInfo& source) { return Make<Floor>(w, source); }

}  // namespace vlbench
