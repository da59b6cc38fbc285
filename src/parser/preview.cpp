/*
 * Turns sample text into pieces of bytes, feeds them through the parsing pipeline and records what
 * became of each packet. Step passes one piece at a time to ReceiveBytes, which reports outcomes
 * to Record; in timeout mode CompletePaused sends the queued bytes through CompleteQueued to the
 * same Record. All of them share one rows list, which the pipeline fills and Record reads and then
 * clears, so outcomes must be recorded one by one, before the next packet writes its row.
 */
#include "parser/preview.h"

#include <algorithm>
#include <cstdio>

#include "config/cfg_options.h"
#include "parser/byte_codes.h"
#include "parser/assembly.h"
#include "base/ole_date.h"
#include "sdk/params_list.h"
#include "sdk/parser_items.h"

namespace vorlane::parser {

namespace {

// The values sdk::AddStandardValues puts first in every row.
bool IsStandardName(std::string_view name) {
  static constexpr std::string_view kNames[] = {"FULL_DATA_PACKET",      "DATA_PACKET",      "DATE_TIME_STAMP",
                                                "DATA_SOURCE_ID",        "DATA_SOURCE_NAME", "CLIENTID",
                                                "DATA_SOURCE_FULL_NAME"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

}  // namespace

std::string PreviewValueText(const VlVariant& v) {
  if (v.vt != VL_VT_DATE) return sdk::VariantToText(v);
  base::LocalDateTime t = base::DecodeOleDate(v.u.date);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  std::string out = buf;
  if (t.millisecond) {
    // buf can be reused because out already holds its own copy; 5 ms is appended as ".005".
    std::snprintf(buf, sizeof buf, ".%03d", t.millisecond);
    out += buf;
  }
  return out;
}

// The rows list CompletePacket writes a packet's row into; read back and
// emptied after every packet.
struct PreviewRun::Rows {
  Rows() : list(sdk::CreateList(sdk::ListKind::Rows)) {}
  ~Rows() { sdk::DestroyList(list); }
  // A copy would share the list pointer, and both destructors would destroy the same list.
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;
  VlParamsList* list;
};

namespace {

// Bytes arriving at one instant, in the pieces a host would hand over.
std::vector<PreviewPiece> AtOnce(const std::string& bytes) {
  std::vector<PreviewPiece> pieces;
  // 10000 bytes become pieces of 4096, 4096 and 1808, all with pause 0. Empty input gives no
  // piece, and the first Step then ends the run.
  for (std::size_t at = 0; at < bytes.size(); at += kPreviewPiece) pieces.push_back({0, bytes.substr(at, kPreviewPiece)});
  return pieces;
}

}  // namespace

std::vector<PreviewPiece> PreviewSample(std::string_view text, std::vector<int>* badLines) {
  // Plain text has no line format to check, so badLines is left as the caller passed it.
  if (!capture::IsCapture(text)) return AtOnce(DecodeByteCodes(text));
  return capture::Read(text, badLines);
}

std::string CaptureText(std::string_view bytes) {
  constexpr std::size_t kLine = 64;
  // CR LF: the Preview page's edit control shows it as line breaks.
  std::string text = capture::Header({}, "\r\n");
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = std::min(bytes.size(), start + kLine);
    // The search sees only the current window, so lf counts from start. 100 bytes with an LF at
    // index 9 give pieces of 10, 64 and 26 bytes; the LF stays in its piece.
    std::size_t lf = bytes.substr(start, end - start).find('\n');
    if (lf != std::string_view::npos) end = start + lf + 1;
    capture::AppendPiece(text, 0, bytes.substr(start, end - start), "\r\n");
    start = end;
  }
  return text;
}

PreviewRun::PreviewRun(const config::DataSourceSettings& cfg, const MessageCaptions& captions,
                       std::vector<PreviewPiece> pieces, std::size_t keepPackets)
    : rows_(std::make_unique<Rows>()), pieces_(std::move(pieces)), keep_(keepPackets) {
  // The parsing side as a loaded module with the parser role compiles it.
  rt_ = BuildRuntime(cfg, true, nullptr, captions, log_);
  client_ = std::make_unique<parser::AsciiClientState>(parser::ClientIdentity{});
  scratch_.wantNotes = true;
  for (const PreviewPiece& p : pieces_) total_ += p.bytes.size();
}

PreviewRun::PreviewRun(const config::DataSourceSettings& cfg, const MessageCaptions& captions, std::string bytes,
                       std::size_t keepPackets)
    : PreviewRun(cfg, captions, AtOnce(bytes), keepPackets) {}

// Defined here because destroying rows_ needs the complete Rows type, which the header only
// declares.
PreviewRun::~PreviewRun() = default;

bool PreviewRun::Step(std::size_t budget) {
  if (done_) return true;
  if (cancelled_) {
    done_ = true;
    return true;
  }
  // A budget of 0 counts as 1, so the call still makes progress. Pieces are never split: with
  // 4096-byte pieces a budget of 10000 feeds three, 12288 bytes.
  const std::size_t target = fed_ + std::max<std::size_t>(budget, 1);
  const bool timed = rt_->settings.splitByTime;
  std::vector<std::string> errors;
  while (next_ < pieces_.size() && fed_ < target && !cancelled_) {
    const PreviewPiece& piece = pieces_[next_++];
    // Must run before elapsed_ grows, because the queued bytes complete during the pause, not
    // after it. With a timeout of 100, a pause of 250 and 1000 ms elapsed, they complete at start
    // + 1101 and this piece arrives at start + 1250. A pause equal to the timeout completes
    // nothing.
    if (timed && piece.pauseMs > rt_->settings.splitTimeoutMs) CompletePaused();
    elapsed_ += piece.pauseMs;
    errors.clear();
    ReceiveBytes(*rt_, *client_, piece.bytes, kPreviewStartTick + elapsed_, source_, rows_->list, scratch_, errors,
                 [this](const PacketOutcome& out) { Record(out); });
    fed_ += piece.bytes.size();
    // The packets took their own lines, which come first; what is left
    // belongs to no packet.
    for (std::size_t i = attributed_; i < errors.size(); ++i) {
      ++counts_.logLines;
      if (log_.size() < keep_) log_.push_back(std::move(errors[i]));
    }
    attributed_ = 0;
  }
  // The end of the sample acts as a long enough pause; a cancelled run leaves its queued bytes
  // uncompleted.
  if (next_ >= pieces_.size() && !cancelled_) {
    if (timed) CompletePaused();
    done_ = true;
  }
  // Cancel may come from another thread while the loop runs; this ends the run in the same call.
  if (cancelled_) done_ = true;
  return done_;
}

void PreviewRun::CompletePaused() {
  // With nothing queued, a pause must not produce an empty packet.
  if (client_->Buffer.Size() == 0) return;
  // The timer completes what waits once the pause is longer than the timeout.
  PacketOutcome out;
  if (CompleteQueued(*rt_, *client_, kPreviewStartTick + elapsed_ + rt_->settings.splitTimeoutMs + 1, source_,
                     rows_->list, scratch_, out))
    Record(out);
}

void PreviewRun::Record(const PacketOutcome& out) {
  // Counted before the early return below, so drops_ also covers the outcomes that are not listed.
  drops_.Add(out);
  // Bytes that were no packet are counted, not listed.
  if (DropsBytes(out.drop)) return;
  // Unfinished bytes take a place in packets_ but no number: a packet, a restart and a packet are
  // numbered 1, 0, 2.
  const bool unfinished = out.drop == PacketDrop::Restarted || out.drop == PacketDrop::Expired;
  if (!unfinished) ++counts_.packets;
  counts_.logLines += out.errors.size();
  attributed_ += out.errors.size();
  switch (out.drop) {
    case PacketDrop::None: ++counts_.accepted; break;
    case PacketDrop::Length: ++counts_.byLength; break;
    case PacketDrop::MinInterval: ++counts_.byInterval; break;
    case PacketDrop::Filter: ++counts_.byFilter; break;
    case PacketDrop::TooShort:
    case PacketDrop::TooLong: ++counts_.byBounds; break;
    case PacketDrop::Checksum: ++counts_.byChecksum; break;
    case PacketDrop::Restarted: ++counts_.restarts; break;
    case PacketDrop::Expired: ++counts_.expired; break;
    case PacketDrop::BeforeStart:
    case PacketDrop::Overflow: break;
  }
  VlParamsList* list = rows_->list;
  if (packets_.size() < keep_) {
    PreviewPacket p;
    p.number = unfinished ? 0 : counts_.packets;
    p.text.assign(out.text);
    p.accepted = out.accepted;
    p.drop = out.drop;
    p.filterRule = out.filterRule;
    p.checksumExpected = out.checksum.expected;
    p.checksumFound = out.checksum.found;
    p.checksumInTrailer = out.drop == PacketDrop::Checksum && out.checksum.inTrailer;
    p.bytes = out.bytes;
    p.log = out.errors;
    p.notes = out.notes;
    bool leading = true;
    for (int i = 0; i < list->Count; ++i) {
      const VlParamsListItem* item = list->Items[i];
      std::string_view name = sdk::ItemName(item);
      if (name == VL_NEW_ROW) break;
      // Once another name has appeared, leading stays false, so a later item that happens to be
      // called CLIENTID is still shown as a configured item with its type.
      leading = leading && IsStandardName(name);
      p.row.push_back({std::string(name), PreviewValueText(item->Value), VariantKindName(item->Value.vt),
                       leading ? std::string() : ItemTypeName(name), leading});
    }
    packets_.push_back(std::move(p));
  }
  // Needed even when keep_ is reached and no details were copied; otherwise the next packet's row
  // would follow this one's in the list.
  sdk::Clear(list);
}

std::string PreviewRun::ItemTypeName(std::string_view name) const {
  const base::ObjectList<ItemRule>& items = rt_->framing->items;
  // If several rules share a name, the first one's type is shown.
  for (int i = 0; i < items.Count(); ++i)
    if (items[i]->ItemName == name) return std::string(sdk::TypeName(items[i]->DataType));
  return {};
}

std::size_t PreviewRun::Pending() const { return client_->Buffer.Size(); }

std::string VariantKindName(uint16_t vt) {
  switch (vt) {
    case VL_VT_EMPTY: return "Empty";
    case VL_VT_NULL: return "Null";
    case VL_VT_I4: return "Integer";
    case VL_VT_R8: return "Double";
    case VL_VT_CY: return "Currency";
    case VL_VT_DATE: return "Date";
    case VL_VT_BSTR: return "OleStr";
    case VL_VT_BOOL: return "Boolean";
    case VL_VT_I8: return "Int64";
    case VL_VT_STRING: return "String";
    default: return "Type " + std::to_string(vt);
  }
}

}  // namespace vorlane::parser
