// A translation map and a text: the map is compiled from its text, then
// translates.
//   fields: map text, text
#include "fuzz_support.h"
#include "parser/character_map.h"

using namespace vorlane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto f = fuzz::Fields(data, size, 2);
  parser::CharacterMap table;
  table.CompileText(f[0]);
  std::string out = table.Translate(f[1]);
  fuzz::Require(out.size() <= f[1].size() * (table.MaxReplacementLength() > 1 ? table.MaxReplacementLength() : 1),
                "no character grows beyond the longest replacement");
  std::string into = "left over";
  table.TranslateInto(f[1], into);
  fuzz::Require(into == out, "TranslateInto and Translate agree");
  for (int c = 0; c < 256; ++c) (void)table.Item(static_cast<uint8_t>(c));
  return 0;
}
