#include "query/request_scheduler.h"

#include "base/text.h"

#include <algorithm>
#include <cmath>

#include "parser/regex.h"

namespace vorlane::query {

namespace {

uint32_t Tick() { return platform::Clock().TickCount(); }

// Keeps a long digit string from overflowing the width or asking for huge padding.
constexpr std::size_t kMaxMacroWidth = 255;

// Milliseconds since local midnight: 08:00:01.250 gives 28,801,250.
int64_t MsOfDay(const platform::LocalDateTime& t) {
  return ((static_cast<int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

int64_t SlotMs(const TimeSlot& slot) { return std::llround(slot.Time * 86400.0) * 1000; }

// Once and every: sent never, or longer ago than the period (0 for once).
bool Due(const RequestItem& r, uint32_t now) { return r.LastTick == 0 || now - r.LastTick > r.Interval; }

bool QueryRoleActive(QueryHost& m) { return m.QueryRoleActive(); }

// The state of one pass.
struct Pass {
  Pass(RequestQueue& w, QueryHost& m, SendWarning& sw, base::ObjectList<RequestItem>& l,
       bool reset, uint32_t tick)
      : worker(w), module(m), warning(sw), list(l), resetFirst(reset), now(tick) {}
  RequestQueue& worker;
  QueryHost& module;
  SendWarning& warning;
  base::ObjectList<RequestItem>& list;
  bool resetFirst;
  uint32_t now;
  bool timeTriggered = false;
  uint32_t nextInterval = kQueueIntervalMs;
  int64_t dayMs = -1;  // read once per pass, when a time request is examined

  int64_t TimeOfDay() {
    if (dayMs < 0) dayMs = MsOfDay(platform::Clock().LocalTime());
    return dayMs;
  }

  // The first due request from `start` on, or -1.
  int Scan(int start) {
    for (int i = start; i < list.Count(); ++i) {
      RequestItem& r = *list[i];
      if (resetFirst) r.LastTick = 0;
      switch (r.Kind) {
        case RequestKind::Time: {
          int64_t t = TimeOfDay();
          for (TimeSlot& slot : r.TimeSlots) {
            int64_t at = SlotMs(slot);
            if (t < at) slot.Done = false;
            if (t - at > kSlotWindowMs && !r.Waiting) slot.Done = false;
            if (!slot.Done && !r.Waiting && t >= at && t - at < kSlotWindowMs) {
              slot.Done = true;
              timeTriggered = true;
              return i;
            }
          }
          break;
        }
        case RequestKind::PortOpen:
          if (r.LastTick == 0) {
            r.LastTick = Stamp(Tick());
            return i;
          }
          break;
        case RequestKind::Once:
        case RequestKind::Every:
          if (Due(r, now)) return i;
          break;
        case RequestKind::HotKey:
          break;  // sent by its key only
      }
    }
    return -1;
  }

  int32_t SendWhole(const std::string& bytes) {
    if (!module.SendDataFunction()) {
      warning.Missing(module, "fSendData");
      return 0;  // nothing sent, the cycle goes on (see the header)
    }
    return module.SendDataFunction()(module.SendTag(), static_cast<uint32_t>(worker.DataSourceID()), 0, bytes.data(),
                           static_cast<int32_t>(bytes.size()));
  }

  int32_t SendByte(unsigned char byte) {
    if (!module.SendByteFunction()) {
      warning.Missing(module, "fSendByte");
      return 0;
    }
    return module.SendByteFunction()(module.SendTag(), static_cast<uint32_t>(worker.DataSourceID()), 0, byte);
  }

  // One byte of a byte-by-byte request, or its end.
  void ByteStep(RequestItem& r) {
    int32_t result = -1;
    if (r.BytePos <= static_cast<int64_t>(r.LastSent.size()))
      result = SendByte(static_cast<unsigned char>(r.LastSent[static_cast<std::size_t>(r.BytePos - 1)]));
    bool sent = result >= 0;
    if (sent) ++r.BytePos;
    if (r.BytePos > static_cast<int64_t>(r.LastSent.size())) {
      r.BytePos = 0;
      r.LastTick = Stamp(Tick());
      r.Waiting = true;  // the timeout counts from the last byte
    } else if (sent) {
      nextInterval = static_cast<uint32_t>(r.ByteDelay);
    }
  }

  // The request's bytes go out, and the pass waits for its answer.
  void Send(RequestItem& r) {
    r.Waiting = true;
    r.LastTick = Stamp(Tick());
    std::string bytes = ExpandMacros(r.Data, platform::Clock().LocalTime());
    if (bytes.empty()) return;
    r.LastSent = bytes;
    if (r.ByteDelay > 0) {
      r.BytePos = 1;
      r.Waiting = false;
      ByteStep(r);
      return;
    }
    if (SendWhole(bytes) < 0 && (r.Kind == RequestKind::Once || r.Kind == RequestKind::PortOpen)) {
      r.LastTick = 0;  // tried again on the next pass
      r.Waiting = false;
    }
  }

  // Steps 3 to 7; the request chosen, or -1.
  int Run(int tag) {
    int chosen;
    int start = 0;
    if (tag >= 0 && tag < list.Count())
      chosen = tag;
    else
      chosen = Scan(start);
    for (;;) {
      if (chosen < 0) return -1;
      RequestItem& r = *list[chosen];
      uint32_t elapsed = now - r.LastTick;
      if (r.Waiting) {
        if (r.LastTick != 0 && elapsed <= static_cast<uint32_t>(r.Timeout)) return chosen;  // keep waiting
        // The cycle is over: the scan goes on behind this request.
        worker.LastCycleTick = Stamp(now);
        r.Waiting = false;
        start = chosen + 1;
        chosen = Scan(start);
        continue;
      }
      if (r.BytePos > 0) {
        ByteStep(r);
        return chosen;
      }
      uint32_t minInterval = worker.MinRequestInterval, lastCycle = worker.LastCycleTick;
      if (minInterval > 0 && lastCycle != 0 && now - lastCycle < minInterval) return chosen;  // held back
      if (r.Kind == RequestKind::Time && !timeTriggered) {
        chosen = Scan(chosen);
        continue;
      }
      if ((r.Kind == RequestKind::Once && r.LastTick != 0) ||
          ((r.Kind == RequestKind::Once || r.Kind == RequestKind::Every) && !Due(r, now))) {
        chosen = Scan(chosen + 1);
        continue;
      }
      Send(r);
      return chosen;
    }
  }
};

void Replace(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  std::string out;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = text.find(what, from);
    if (at == std::string::npos) break;
    out.append(text, from, at - from);
    out.append(with);
    from = at + what.size();
  }
  // No match was found: any match moves past 0, since the searched text is not empty.
  if (from == 0) return;
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

std::string MacroValue(std::string_view letters, std::string_view widthText, const platform::LocalDateTime& t) {
  int value = 0;
  switch (letters[0]) {
    case 'S': value = t.second; break;
    case 'N': value = t.minute; break;
    case 'H': value = t.hour; break;
    case 'D': value = t.day; break;
    case 'M': value = t.month; break;
    case 'Y': value = t.year; break;
    case 'U': value = t.year % 100; break;
    case 'Z': value = t.millisecond; break;
    default: break;
  }
  std::string text;
  if (letters.size() >= 2 && letters[1] == 'H') {
    unsigned v = static_cast<unsigned>(value);
    do {
      text.push_back(base::kHexDigits[v % 16]);
      v /= 16;
    } while (v != 0);
    std::reverse(text.begin(), text.end());
  } else {
    text = std::to_string(value);
  }
  std::size_t width = 0;
  for (char c : widthText) width = std::min<std::size_t>(width * 10 + static_cast<std::size_t>(c - '0'), kMaxMacroWidth);
  if (letters.size() >= 3 && width > text.size() && (letters[2] == 'S' || letters[2] == 'Z'))
    return std::string(width - text.size(), letters[2] == 'S' ? ' ' : '0') + text;
  return text;
}

}  // namespace

void SendWarning::Missing(QueryHost& module, const char* function) {
  if (said_.exchange(true)) return;
  std::string_view format = kMsgNoSendFunction;
  std::size_t at = format.find("%s");
  std::string line(format.substr(0, at));
  line += function;
  line += format.substr(at + 2);
  module.LogLine(1, line);
}

std::string ExpandMacros(std::string_view data, const platform::LocalDateTime& now) {
  // Compiled once; a compiled pattern is immutable and shared by threads.
  static const parser::Regex re(kMacroPattern, parser::kRegexMacros);
  std::string result(data);
  parser::RegexMatch m;
  // The walk reads the original data while the edits go to a copy, so replacements cannot shift
  // the matches.
  parser::MatchWalker walk(re, data, m);
  while (walk.Next() == parser::MatchStatus::Matched) {
    std::string_view letters, width;
    if (!m.Group(1, letters) || !m.Group(2, width) || letters.empty()) continue;
    // Replaces every copy of this macro at once; a later match of the same text then finds nothing
    // to change.
    Replace(result, m.Text(), MacroValue(letters, width, now));
  }
  return result;
}

void ProcessRequestQueue(RequestQueue& worker, bool resetFirst, SendWarning& warning) {
  QueryHost& module = worker.Host();
  worker.Queue.SetEnabled(false);
  if (!QueryRoleActive(module)) return;
  uint32_t nextInterval;
  bool empty;
  {
    // Held for the whole pass, the host's send functions included.
    base::WriteGuard guard(worker.RequestList.Lock());
    Pass pass(worker, module, warning, worker.RequestList.Unlocked(), resetFirst, Tick());
    int chosen = pass.Run(worker.QueueTag);
    worker.QueueTag = chosen;
    nextInterval = pass.nextInterval;
    empty = pass.list.Count() == 0;
  }
  worker.Queue.SetInterval(nextInterval);
  if (QueryRoleActive(module) && !empty) worker.Queue.SetEnabled(true);
}

void RequestAnswered(RequestQueue& worker) {
  base::WriteGuard guard(worker.RequestList.Lock());
  auto& list = worker.RequestList.Unlocked();
  int tag = worker.QueueTag;
  if (tag < 0 || tag >= list.Count()) return;
  RequestItem& r = *list[tag];
  uint32_t now = Stamp(Tick());
  r.Waiting = false;
  r.LastTick = now;
  worker.LastCycleTick = now;
}

void RestartScheduler(RequestQueue& worker, SendWarning& warning) {
  // Each step on its own: a failure skips to the next.
  try {
    base::WriteGuard guard(worker.RequestList.Lock());
    worker.LastCycleTick = 0;
    worker.QueueTag = -1;
    for (RequestItem* r : worker.RequestList.Unlocked()) {
      r->Waiting = false;
      r->BytePos = 0;
    }
  } catch (...) {
  }
  try {
    ProcessRequestQueue(worker, true, warning);
  } catch (...) {
  }
}

void ResetForPortOpen(RequestQueue& worker, bool queryRoleActive) {
  worker.Queue.SetEnabled(false);
  {
    base::WriteGuard guard(worker.RequestList.Lock());
    worker.LastCycleTick = 0;
    worker.QueueTag = -1;
    for (RequestItem* r : worker.RequestList.Unlocked()) {
      r->LastTick = 0;
      r->Waiting = false;
      r->BytePos = 0;
    }
  }
  worker.Queue.SetInterval(kQueueIntervalMs);
  if (queryRoleActive) worker.Queue.SetEnabled(true);
}

void SendFromUser(QueryHost& module, const std::string& data, SendWarning& warning) {
  if (data.empty()) return;
  if (!module.SendDataFunction()) {
    warning.Missing(module, "fSendData");
    return;
  }
  module.SendDataFunction()(module.SendTag(), 0, 0, data.data(), static_cast<int32_t>(data.size()));
}

}  // namespace vorlane::query
