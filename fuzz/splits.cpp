// Packets that fit the client's buffer, cut into data calls at the split
// points the input chooses: every packet comes out whole and in order,
// however the calls split it (a call may end inside a sign, hold several
// packets or be larger than the buffer).
//   input: framing byte (plain end sign, start and end sign, pattern end
//   sign), packet count, then per packet two bytes of its length (up to
//   the buffer's room for it), then two bytes per call for the call sizes
//   (repeated when used up)
#include <string>
#include <vector>

#include "config/cfg_options.h"
#include "fuzz_support.h"
#include "parser/preview.h"

using namespace vorlane;

namespace {

struct Framing {
  const char* start;
  const char* end;
  bool endPattern;
  std::string before, after;  // the signs as they appear in the stream
};

const Framing kFramings[] = {
    {"", "#0D", false, "", "\r"},
    {"#02", "#03", false, "\x02", "\x03"},
    {"", "\\r\\n", true, "", "\r\n"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ByteReader in(std::string_view(reinterpret_cast<const char*>(data), size));
  const Framing& framing = kFramings[in.Byte() % 3];
  config::DataSourceSettings cfg;
  cfg.BegSign_Text = framing.start;
  cfg.EndSign_Text = framing.end;
  cfg.chkEndSignRE_Checked = framing.endPattern;
  // The largest packet that fits the buffer of 65535 bytes with its signs.
  const std::size_t most = 65535 - framing.before.size() - framing.after.size();
  std::vector<std::string> packets(1 + in.Byte() % 6);
  std::string stream;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    std::size_t length = (in.Byte() | (static_cast<std::size_t>(in.Byte()) << 8)) % (most + 1);
    packets[i].assign(length, static_cast<char>('a' + i));
    if (length > 0) packets[i][0] = static_cast<char>('0' + i);
    stream += framing.before + packets[i] + framing.after;
  }
  std::string_view sizes = in.Rest();
  std::vector<parser::PreviewPiece> pieces;
  for (std::size_t at = 0, k = 0; at < stream.size(); k += 2) {
    std::size_t n = 1 + 70000;
    if (sizes.size() >= 2) {
      std::size_t i = k % (sizes.size() & ~std::size_t{1});
      n = 1 + ((static_cast<uint8_t>(sizes[i]) | (static_cast<std::size_t>(static_cast<uint8_t>(sizes[i + 1])) << 8)) % 70000);
    }
    pieces.push_back({0, stream.substr(at, n)});
    at += pieces.back().bytes.size();
  }
  parser::PreviewRun run(cfg, parser::MessageCaptions{}, std::move(pieces), packets.size() + 1);
  while (!run.Step(1 << 20)) {
  }
  fuzz::Require(run.Packets().size() == packets.size(), "every packet is completed");
  for (std::size_t i = 0; i < packets.size(); ++i)
    fuzz::Require(run.Packets()[i].text == packets[i], "a packet comes out whole");
  fuzz::Require(run.Pending() == 0, "nothing is left over");
  return 0;
}
