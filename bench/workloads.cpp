/*
 * Generates the captures the benchmark feeds to the module, together with the settings that parse
 * them and sample rows saying what must come out. Each generator seeds its own random sequence,
 * describes its items and passes a lambda to Fill, which appends packets until the capture is
 * large enough and counts packets and rows. Packet text and expected values are made from the same
 * reading, so they cannot drift apart. GetWorkload builds a workload on first use and shares it
 * from then on.
 */
#include "workloads.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace vlbench {

namespace {

// splitmix64: the same numbers on every compiler and platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi].
  int32_t Between(int32_t lo, int32_t hi) {
    // The span is worked out in int32_t, so hi - lo + 1 must fit it; the widest range used here,
    // -99999999 to 99999999, gives 199 999 999.
    return lo + static_cast<int32_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
  }

 private:
  // The whole sequence follows from this value, so adding, removing or reordering a draw changes
  // the rest of a capture.
  uint64_t state_;
};

// "-12.05" for (-1205, 2 places).
std::string Fixed(int32_t scaled, int places) {
  // Handles one or two places; any other number would get the unit for two.
  int32_t unit = places == 1 ? 10 : 100;
  // The sign is printed separately because the integer part may be 0: -5 with two places gives
  // "-0.05".
  int32_t a = scaled < 0 ? -scaled : scaled;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%d.%0*d", scaled < 0 ? "-" : "", a / unit, places, a % unit);
  return buf;
}

double ExactDouble(std::string_view text) {
  // from_chars does not accept a leading plus, which the W5 weights carry.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double d = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  // The whole text must be consumed, so "12.5x" throws instead of quietly giving 12.5.
  if (ec != std::errc() || p != text.data() + text.size()) throw std::logic_error("bad number text");
  return d;
}

ExpectedValue Double(std::string name, std::string_view text) {
  return {std::move(name), ExpectedValue::Kind::Double, ExactDouble(text), 0};
}
ExpectedValue Int(std::string name, int32_t v) { return {std::move(name), ExpectedValue::Kind::Int, 0, v}; }
ExpectedValue Date(std::string name, double d) { return {std::move(name), ExpectedValue::Kind::Date, d, 0}; }

// Counts days from 1970-01-01, negative before it.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // The year is taken to begin in March, with January and February in the year before, which puts
  // the leap day at the very end.
  y -= m <= 2;
  // Works in blocks of 400 years, each 146097 days long. The adjustment makes the division round
  // down for negative years.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // Day of the year counted from 1 March as 0. For 1970-01-01 it is 306, doe is 135080, and 4 *
  // 146097 + 135080 - 719468 gives 0.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 is a leap year by the rule of 400, although it divides by 100.
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Parser item definition lines: fields each followed by "|", CR LF between lines.
std::string ItemLine(const std::string& name, int parserType, const std::string& type, const std::string& fixpos,
                     const std::string& fixlen, const std::string& sep, const std::string& pos,
                     const std::string& regexp, const std::string& regexpcnt) {
  // Empty fields keep their "|" so that later ones stay in place. The first W1 line reads
  // TEMP|TEMP|2|Float|||;|1|||| and then CR LF.
  return name + "|" + name + "|" + std::to_string(parserType) + "|" + type + "|" + fixpos + "|" + fixlen + "|" +
         sep + "|" + pos + "||" + regexp + "|" + regexpcnt + "|\r\n";
}

// Encoding turns the line breaks inside a value into %0D%0A, so a definition of several lines
// still takes one line in the settings.
std::string Key(const std::string& key, const std::string& value) {
  return key + "=" + EncodeSettingText(value) + "\r\n";
}

// Generates packets until the capture holds kCaptureBytes.  `next` appends
// one packet to data and returns whether it gives a row, filling `sample`
// when asked to.
template <typename Next>
void Fill(Workload& w, Next next) {
  // The last packet may carry the capture past kCaptureBytes; the spare 256 bytes take that
  // overshoot without a reallocation.
  w.data.reserve(kCaptureBytes + 256);
  SampleRow last;
  while (w.data.size() < kCaptureBytes) {
    SampleRow s;
    bool row = next(s);
    ++w.packets;
    // A packet without a row still counts in packets, so W4 ends up with more packets than rows.
    if (!row) continue;
    s.row = w.rows++;
    // Row 0 and every kSampleEvery-th row after it become samples; another row is merely
    // remembered in case it turns out to be the last.
    if (s.row % kSampleEvery == 0)
      w.samples.push_back(s);
    else
      last = std::move(s);
  }
  // Adds the final row unless it is a sample already, so the end of the capture is checked too and
  // the samples stay in ascending order.
  if (w.samples.empty() || w.samples.back().row != w.rows - 1) w.samples.push_back(std::move(last));
}

// The weather-station record of W1, W2 and W4.
struct Reading {
  std::string t, h, p;
  int32_t id;
  static Reading Make(Random& r) {
    // A braced list is evaluated from left to right, so the four draws come in a fixed order on
    // every compiler.
    return {Fixed(r.Between(-3000, 4500), 2), Fixed(r.Between(50, 999), 1), Fixed(r.Between(95000, 105000), 2),
            r.Between(0, 999)};
  }
  void Expect(SampleRow& s) const {
    // The order must be that of the item definitions, because RowChecker compares by position.
    s.values = {Double("TEMP", t), Double("HUM", h), Double("PRESS", p), Int("ID", id)};
  }
};

const std::string kDelimitedItems = ItemLine("TEMP", 2, "Float", "", "", ";", "1", "", "") +
                                    ItemLine("HUM", 2, "Float", "", "", ";", "2", "", "") +
                                    ItemLine("PRESS", 2, "Float", "", "", ";", "3", "", "") +
                                    ItemLine("ID", 2, "Integer", "", "", ";", "4", "", "");

const std::string kCrPackets = "Split by sign characters=True\r\nSplit by timeout=False\r\nEnd string=#0D\r\n";

Workload Delimited(WorkloadId id, bool withErrors) {
  Workload w;
  w.id = id;
  w.name = withErrors ? "W4" : "W1";
  w.title = withErrors ? "filtered" : "delimited";
  w.itemsPerRow = 4;
  w.commonSection = kCrPackets + Key("Parser config", kDelimitedItems);
  if (withErrors) w.commonSection += Key("Filter", "1||0||ERR||0");
  Random r(withErrors ? 4 : 1);
  Fill(w, [&](SampleRow& s) {
    // About one packet in ten is an error line that must give no row. W1 skips this draw
    // altogether, as withErrors is tested first.
    if (withErrors && r.Between(0, 9) == 0) {
      w.data += "ERR\r";
      return false;
    }
    Reading x = Reading::Make(r);
    // The body is the packet without its end character; full, built next, includes it.
    s.body = x.t + ";" + x.h + ";" + x.p + ";" + std::to_string(x.id);
    s.full = s.body + "\r";
    x.Expect(s);
    w.data += s.full;
    return true;
  });
  return w;
}

Workload Patterns() {
  Workload w;
  w.id = WorkloadId::W2;
  w.name = "W2";
  w.title = "regular expressions";
  w.itemsPerRow = 4;
  w.commonSection = kCrPackets + Key("Parser config", ItemLine("TEMP", 4, "Float", "", "", "", "", "T=([-0-9.]+)", "1") +
                                                         ItemLine("HUM", 4, "Float", "", "", "", "", "H=([-0-9.]+)", "1") +
                                                         ItemLine("PRESS", 4, "Float", "", "", "", "", "P=([-0-9.]+)", "1") +
                                                         ItemLine("ID", 4, "Integer", "", "", "", "", "ID=([0-9]+)", "1"));
  Random r(2);
  Fill(w, [&](SampleRow& s) {
    Reading x = Reading::Make(r);
    // The W1 kind of reading written with tags, for example T=-12.05 H=40.0 P=1013.25 ID=7, so
    // that each pattern finds its own value.
    s.body = "T=" + x.t + " H=" + x.h + " P=" + x.p + " ID=" + std::to_string(x.id);
    s.full = s.body + "\r";
    x.Expect(s);
    w.data += s.full;
    return true;
  });
  return w;
}

Workload Dates() {
  Workload w;
  w.id = WorkloadId::W3;
  w.name = "W3";
  w.title = "dates";
  w.itemsPerRow = 2;
  // Minutes are "nn": "mm" after the hour would read the month again.
  w.commonSection = kCrPackets + Key("Date and time format", "DD.MM.YYYY hh:nn:ss") + Key("Locale ID", "1033") +
                    Key("Parser config", ItemLine("TIME", 2, "DateTime", "", "", ";", "1", "", "") +
                                             ItemLine("VALUE", 2, "Float", "", "", ";", "2", "", ""));
  Random r(3);
  Fill(w, [&](SampleRow& s) {
    // The declarators are evaluated in order, so the day can depend on the year and month just
    // drawn and is a valid one for them.
    int y = r.Between(2000, 2030), mo = r.Between(1, 12), d = r.Between(1, DaysInMonth(y, mo));
    int h = r.Between(0, 23), mi = r.Between(0, 59), se = r.Between(0, 59);
    std::string v = Fixed(r.Between(-200, 400), 1);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d;%s", d, mo, y, h, mi, se, v.c_str());
    s.body = buf;
    s.full = s.body + "\r";
    s.values = {Date("TIME", OleDate(y, mo, d, h, mi, se)), Double("VALUE", v)};
    w.data += s.full;
    return true;
  });
  return w;
}

Workload Framed() {
  Workload w;
  w.id = WorkloadId::W5;
  w.name = "W5";
  w.title = "framed";
  w.itemsPerRow = 1;
  // Position 7 and length 10 fit the body: in ST;GS;+012345.67kg the sign is the seventh
  // character, and sign, six digits, point and two decimals make ten.
  w.commonSection = "Split by sign characters=True\r\nSplit by timeout=False\r\nStart string=#02\r\nEnd string=#03\r\n" +
                    Key("Parser config", ItemLine("WEIGHT", 1, "Float", "7", "10", "", "", "", ""));
  // Map 0 (data packets): commas become semicolons (code 44 -> 59).
  std::string map = "N\r\nN\r\n0\r\n";
  // Codes 0 to 43 get an empty line each, which puts C59 on the line for code 44.
  for (int code = 0; code < 44; ++code) map += "\r\n";
  map += "C59";
  w.extraSections = "[Translation]\r\n" + Key("Map0", map);
  Random r(5);
  Fill(w, [&](SampleRow& s) {
    int32_t weight = r.Between(-99999999, 99999999);
    int32_t a = weight < 0 ? -weight : weight;
    char number[16];
    // The sign and the leading zeros keep the width fixed: -1234567 gives -012345.67.
    std::snprintf(number, sizeof number, "%c%06d.%02d", weight < 0 ? '-' : '+', a / 100, a % 100);
    std::string status = r.Between(0, 3) == 0 ? "US" : "ST";
    std::string mode = r.Between(0, 1) == 0 ? "GS" : "NT";
    // The capture holds commas and a CR LF after the end character. The sample built below has
    // semicolons and no CR LF, since the translation has been applied and the line break lies
    // outside the frame.
    w.data += "\x02" + status + "," + mode + "," + number + "kg\x03\r\n";
    s.body = status + ";" + mode + ";" + number + "kg";
    s.full = "\x02" + s.body + "\x03";
    s.values = {Double("WEIGHT", number)};
    return true;
  });
  return w;
}

Workload Make(WorkloadId id) {
  switch (id) {
    case WorkloadId::W1: return Delimited(id, false);
    case WorkloadId::W2: return Patterns();
    case WorkloadId::W3: return Dates();
    case WorkloadId::W4: return Delimited(id, true);
    case WorkloadId::W5: return Framed();
  }
  throw std::logic_error("unknown workload");
}

}  // namespace

const Workload& GetWorkload(WorkloadId id) {
  static std::mutex mutex;
  static std::unique_ptr<Workload> made[5];
  // Held while the workload is built, so a second thread asking for it waits instead of building
  // its own.
  std::lock_guard<std::mutex> lock(mutex);
  // Uses the enumerator's value as the index, so the values must stay within 0 to 4.
  auto& slot = made[static_cast<int>(id)];
  // If Make throws, the slot stays empty and the next call tries again. Once filled it is not
  // replaced, so returned references stay valid while the program runs.
  if (!slot) slot = std::make_unique<Workload>(Make(id));
  return *slot;
}

std::string EncodeSettingText(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // Spaces are escaped just at the two ends of the text: " a b " becomes %20a b%20.
    bool edge = i == 0 || i + 1 == text.size();
    if (c == '%') {
      out += "%%";
    } else if (c < 32 || c == '+' || (c == ' ' && edge)) {
      out.push_back('%');
      // Writes the high four bits, then the low four: a carriage return, 13, gives %0D.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Whole days since 1899-12-30 plus the fraction of the day: 1970-01-01 at noon is 25569.5.
double OleDate(int year, int month, int day, int hour, int minute, int second) {
  double date = static_cast<double>(DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30));
  // The milliseconds are whole numbers and exact in a double, so the division is the one rounding
  // here. Another order of operations could change the last bit, which the exact comparison in
  // RowChecker would notice.
  double time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0) / 86400000.0;
  return date + time;
}

}  // namespace vlbench
