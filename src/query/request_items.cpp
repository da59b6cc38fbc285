#include "query/request_items.h"

#include "base/text.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "parser/byte_codes.h"

namespace vorlane::query {

namespace {

constexpr char kInvalidTime[] = "Invalid time string: ";
// Slot times are whole seconds, so a request can name each second of the
// day once; beyond that a time list only repeats itself.  The cap keeps a
// list like "*:*:*;*:*:*;..." from taking unbounded memory.
constexpr std::size_t kMaxSlots = 24 * 60 * 60;
// Magnitude at which whole numbers saturate: far beyond every field's
// range, and small enough that period arithmetic cannot overflow.
constexpr int64_t kSaturation = 1'000'000'000'000;

std::vector<std::string_view> TrimmedParts(std::string_view s, char separator) {
  auto parts = base::Split(s, separator);
  for (auto& p : parts) p = base::Trim(p);
  return parts;
}

std::string_view PartOr(const std::vector<std::string_view>& parts, std::size_t i) {
  return i < parts.size() ? parts[i] : std::string_view{};
}

// A whole number: optional sign and decimal digits.  Long digit strings are
// still whole numbers; they saturate, and each field limits them to its own
// range.
std::optional<int64_t> WholeNumber(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = std::min(v * 10 + (c - '0'), kSaturation);
  }
  return negative ? -v : v;
}

int32_t ToInt32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t WholeOr(std::string_view s, int32_t fallback) {
  auto v = WholeNumber(s);
  return v ? ToInt32(*v) : fallback;
}

// Timeouts and delays: a negative wait is no wait.
int32_t DurationOr(std::string_view s, int32_t fallback) { return std::max(WholeOr(s, fallback), 0); }

// EVERY-n-u.  A period beyond 32 bits of milliseconds (about 49.7 days)
// cannot be told apart from a shorter one by a wrapping tick difference; it
// is limited to the longest period that can (wrapping it would turn a long
// period into an arbitrary short one).  A negative period is 0: as often as
// the scheduler runs, the same as EVERY-0.
uint32_t EveryPeriod(std::string_view n, std::string_view u) {
  int64_t count = WholeNumber(n).value_or(1000);
  int64_t unitMs = 1;
  switch (WholeNumber(u).value_or(0)) {
    case 1: unitMs = 1000; break;
    case 2: unitMs = 60'000; break;
    case 3: unitMs = 3'600'000; break;
    default: break;
  }
  return static_cast<uint32_t>(
      std::clamp<int64_t>(count * unitMs, 0, std::numeric_limits<uint32_t>::max()));
}

// HOTKEY: a hexadecimal shortcut code without prefix; anything else, or a
// value that is not 16 bits, is no key.
uint32_t ShortcutCode(std::string_view s) {
  if (s.empty()) return 0;
  uint32_t v = 0;
  for (char c : s) {
    int d = base::HexDigit(c);
    if (d < 0) return 0;
    v = v * 16 + static_cast<uint32_t>(d);
    if (v > 0xFFFF) return 0;
  }
  return v;
}

struct Range {
  int64_t from = 0, to = 0, step = 1;
};

// One part of a time: a number v is (v, v), "*" every value, "*/k" every
// k-th value from 0.  A step of 0 or below has no meaning, nor has "*"
// followed by anything but "/"; rather than guess (every value could mean a
// request every second), the time is rejected.  False then.
bool PartRange(std::string_view part, int64_t maximum, Range& out) {
  if (part.empty() || part.front() != '*') {
    int64_t v = WholeNumber(part).value_or(0);
    out = {v, v, 1};
    return true;
  }
  int64_t step = 1;
  if (part.size() >= 2) {
    if (part[1] != '/') return false;
    step = WholeNumber(base::Trim(part.substr(2))).value_or(1);
    if (step <= 0) return false;
  }
  out = {0, maximum, step};
  return true;
}

void ExpandTime(std::string_view time, std::vector<TimeSlot>& slots, std::vector<std::string>& warnings) {
  auto parts = TrimmedParts(time, ':');
  Range h, m, s;
  if (!PartRange(PartOr(parts, 0), 23, h) || !PartRange(PartOr(parts, 1), 59, m) ||
      !PartRange(PartOr(parts, 2), 59, s)) {
    warnings.push_back(kInvalidTime + std::string(time));
    return;
  }
  for (int64_t hour = h.from; hour <= h.to; hour += h.step)
    for (int64_t minute = m.from; minute <= m.to; minute += m.step)
      for (int64_t second = s.from; second <= s.to; second += s.step) {
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
          warnings.push_back(kInvalidTime + std::string(time));
          continue;
        }
        if (slots.size() >= kMaxSlots) return;
        slots.push_back({static_cast<double>(hour * 3600 + minute * 60 + second) / 86400.0, false});
      }
}

void ExpandTimeList(std::string_view list, std::vector<TimeSlot>& slots,
                    std::vector<std::string>& warnings) {
  for (std::string_view time : TrimmedParts(list, ';'))
    if (!time.empty()) ExpandTime(time, slots, warnings);
}

// BUTTON-caption;left;top;width;height
void ApplyButton(std::string_view element, RequestItem& r) {
  std::size_t dash = element.find('-');
  std::string_view value = dash == std::string_view::npos ? std::string_view{} : element.substr(dash + 1);
  auto parts = TrimmedParts(value, ';');
  if (!PartOr(parts, 0).empty()) r.Caption = std::string(parts[0]);
  r.BtnLeft = WholeOr(PartOr(parts, 1), 5);
  r.BtnTop = WholeOr(PartOr(parts, 2), 5);
  r.BtnWidth = WholeOr(PartOr(parts, 3), 5);
  r.BtnHeight = WholeOr(PartOr(parts, 4), 5);
}

void ApplyOption(std::string_view element, RequestItem& r) {
  auto parts = TrimmedParts(element, '-');
  std::string_view keyword = parts[0];
  if (keyword == "TIMEOUT")
    r.Timeout = DurationOr(PartOr(parts, 1), 500);
  else if (keyword == "DELAY")
    r.ByteDelay = DurationOr(PartOr(parts, 1), 0);
  else if (keyword == "BUTTON")
    ApplyButton(element, r);
}

// Null when the line defines no request (disabled, empty, unknown mode, or a
// hot key that is to be dropped).
std::unique_ptr<RequestItem> CompileLine(std::string_view line, const RequestCompileOptions& options,
                                          std::vector<std::string>& warnings) {
  auto fields = base::Split(line, '|');
  if (fields.size() < 2 || base::Trim(fields[0]) != "1" || fields[1].empty()) return nullptr;
  auto r = std::make_unique<RequestItem>();
  r->Caption = std::string(fields[1]);
  r->Data = parser::DecodeByteCodes(fields[1]);
  r->DataLen = static_cast<int32_t>(std::min<std::size_t>(r->Data.size(), std::numeric_limits<int32_t>::max()));

  auto elements = base::Split(base::Trim(PartOr(fields, 2)), ',');
  auto mode = TrimmedParts(elements[0], '-');
  std::string_view kind = mode[0];
  if (kind == "EVERY") {
    r->Kind = RequestKind::Every;
    r->Interval = EveryPeriod(PartOr(mode, 1), PartOr(mode, 2));
  } else if (kind == "ONCE") {
    r->Kind = RequestKind::Once;
  } else if (kind == "PORT") {
    r->Kind = RequestKind::PortOpen;
    // LastTick 0 means "never sent", which would send it at once.
    r->LastTick = options.nowTick != 0 ? options.nowTick : 1;
  } else if (kind == "HOTKEY") {
    if (options.dropHotKeys) return nullptr;
    r->Kind = RequestKind::HotKey;
    r->Interval = ShortcutCode(PartOr(mode, 2));
  } else if (kind == "TIME") {
    r->Kind = RequestKind::Time;
    ExpandTimeList(PartOr(mode, 1), r->TimeSlots, warnings);
  } else {
    return nullptr;
  }
  for (std::size_t i = 1; i < elements.size(); ++i) ApplyOption(elements[i], *r);
  return r;
}

}  // namespace

void RequestItem::SetKind(RequestKind kind) {
  if (kind == Kind) return;
  Kind = kind;
  if (kind == RequestKind::HotKey)
    HotKeyComponent = std::make_unique<RequestHotKey>(this);
  else
    HotKeyComponent.reset();
}

RequestHotKey& RequestItem::EnsureHotKeyComponent() {
  if (!HotKeyComponent) HotKeyComponent = std::make_unique<RequestHotKey>(this);
  return *HotKeyComponent;
}

std::shared_ptr<RequestLink> RequestItem::Link() {
  if (!LinkHolder.Get()) LinkHolder.Set(std::make_shared<RequestLink>(Data, Module));
  return LinkHolder.Get();
}

CompiledRequests CompileRequests(std::string_view definitions, const RequestCompileOptions& options) {
  CompiledRequests out;
  for (const std::string& line : base::SplitLines(definitions))
    if (auto r = CompileLine(line, options, out.warnings)) out.items.push_back(std::move(r));
  return out;
}

std::vector<std::string> BuildRequestList(RequestList& list, std::string_view definitions,
                                          const RequestCompileOptions& options) {
  // Compiled outside the lock: a pass of the scheduler waits only for the swap.
  CompiledRequests compiled = CompileRequests(definitions, options);
  base::WriteGuard guard(list.Lock());
  auto& items = list.Unlocked();
  items.Clear();
  for (auto& r : compiled.items) {
    items.Add(r.get());
    r.release();  // the list owns it now
  }
  return std::move(compiled.warnings);
}

uint32_t MinRequestInterval(double settingMs) {
  if (!(settingMs >= 1)) return 0;  // also NaN
  if (settingMs >= static_cast<double>(std::numeric_limits<uint32_t>::max()))
    return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(std::trunc(settingMs));
}

}  // namespace vorlane::query
