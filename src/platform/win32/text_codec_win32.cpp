/*
 * Converts text between UTF-8 and a given code page by way of UTF-16, lowers UTF-8 text the same
 * way, and reads and sets the thread's locale. Both conversions measure with a first system call
 * and fill with a second, and both fall back to the system's ANSI code page when the one asked for
 * is 0 or not installed.
 */
#include <windows.h>

#include "platform/platform.h"
#include "platform/text_codec.h"
#include "platform/widgets.h"

namespace vorlane::platform {

namespace {

UINT Known(uint32_t codePage) {
  CPINFO info;
  return codePage != 0 && GetCPInfo(codePage, &info) ? codePage : CP_ACP;
}

}  // namespace

std::string CodePageToUtf8(std::string_view bytes, uint32_t codePage) {
  if (bytes.empty()) return {};
  UINT cp = Known(codePage);
  int n = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string wide(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), reinterpret_cast<wchar_t*>(wide.data()), n);
  return Utf16ToUtf8(wide);
}

std::string Utf8ToCodePage(std::string_view text, uint32_t codePage) {
  if (text.empty()) return {};
  UINT cp = Known(codePage);
  std::u16string wide = Utf8ToUtf16(text);
  auto* w = reinterpret_cast<const wchar_t*>(wide.data());
  // Characters the code page lacks are replaced by its default character, so the way back may not
  // restore the text.
  int n = WideCharToMultiByte(cp, 0, w, static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(cp, 0, w, static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string LowerUtf8(std::string_view text) {
  std::u16string wide = Utf8ToUtf16(text);
  // Works in place on the units and keeps their number, so the buffer needs no second size.
  if (!wide.empty()) CharLowerBuffW(reinterpret_cast<wchar_t*>(wide.data()), static_cast<DWORD>(wide.size()));
  return Utf16ToUtf8(wide);
}

uint32_t ThreadLocaleId() { return GetThreadLocale(); }

bool SetThreadLocaleId(uint32_t localeId) { return SetThreadLocale(localeId) != FALSE; }

}  // namespace vorlane::platform
