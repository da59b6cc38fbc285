#include <iconv.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/text_codec.h"
#include "platform/widgets.h"

namespace vorlane::platform {

namespace {

// The iconv name of a Windows code page; empty for the ANSI code page.
std::string IconvName(uint32_t codePage) {
  switch (codePage) {
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1361: return "JOHAB";
    default: break;
  }
  if (codePage >= 1250 && codePage <= 1258) return "CP" + std::to_string(codePage);
  return {};
}

// Converts with iconv; a byte sequence it cannot read becomes `bad` and the
// conversion goes on after it.  False when iconv does not know the pair.
bool Convert(const std::string& to, const std::string& from, std::string_view in, const std::string& bad,
             std::string& out) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  struct Close {
    iconv_t cd;
    ~Close() { iconv_close(cd); }
  } close{cd};
  std::string src(in);
  char* ip = src.data();
  std::size_t ileft = src.size();
  std::vector<char> buffer(src.size() * 4 + 16);
  while (ileft > 0) {
    char* op = buffer.data();
    std::size_t oleft = buffer.size();
    std::size_t r = iconv(cd, &ip, &ileft, &op, &oleft);
    out.append(buffer.data(), static_cast<std::size_t>(op - buffer.data()));
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    out += bad;  // EILSEQ or EINVAL: skip one byte
    ++ip;
    --ileft;
  }
  return true;
}

char32_t LowerCodePoint(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149 && c != 0x178) {
    // Latin Extended-A pairs: even upper / odd lower, shifted by one in 0x139..0x148 and 0x179..0x17E.
    bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (shifted ? (c % 2 == 1) : (c % 2 == 0)) return c + 1;
    return c;
  }
  if (c == 0x178) return 0xFF;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

}  // namespace

std::string CodePageToUtf8(std::string_view bytes, uint32_t codePage) {
  std::string name = IconvName(codePage);
  std::string out;
  if (!name.empty() && Convert("UTF-8", name, bytes, "\xEF\xBF\xBD", out)) return out;
  return AnsiToUtf8(bytes);
}

std::string Utf8ToCodePage(std::string_view text, uint32_t codePage) {
  std::string name = IconvName(codePage);
  std::string out;
  if (!name.empty() && Convert(name, "UTF-8", text, "?", out)) return out;
  return Utf8ToAnsi(text);
}

std::string LowerUtf8(std::string_view text) {
  std::u16string wide = Utf8ToUtf16(text);
  for (char16_t& u : wide)
    if (u < 0xD800 || u > 0xDFFF) u = static_cast<char16_t>(LowerCodePoint(u));
  return Utf16ToUtf8(wide);
}

namespace {
uint32_t g_threadLocale = 1033;  // US English, as on a Windows host by default; tests read back what they set
}

uint32_t ThreadLocaleId() { return g_threadLocale; }

bool SetThreadLocaleId(uint32_t localeId) {
  g_threadLocale = localeId;
  return true;
}

}  // namespace vorlane::platform
