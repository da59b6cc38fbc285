#include <windows.h>

#include "platform/win32/code_pages_win32.h"
#include "platform/platform.h"
#include "platform/text_codec.h"
#include "platform/widgets.h"

namespace vorlane::platform {

namespace win32 {

std::u16string ToUtf16(std::string_view bytes, UINT codePage) {
  if (bytes.empty()) return {};
  int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string wide(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                      reinterpret_cast<wchar_t*>(wide.data()), n);
  return wide;
}

std::string FromUtf16(std::u16string_view text, UINT codePage) {
  if (text.empty()) return {};
  auto* w = reinterpret_cast<const wchar_t*>(text.data());
  int n = WideCharToMultiByte(codePage, 0, w, static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, w, static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace win32

namespace {

UINT Known(uint32_t codePage) {
  CPINFO info;
  return codePage != 0 && GetCPInfo(codePage, &info) ? codePage : CP_ACP;
}

}  // namespace

std::string CodePageToUtf8(std::string_view bytes, uint32_t codePage) {
  if (bytes.empty()) return {};
  return Utf16ToUtf8(win32::ToUtf16(bytes, Known(codePage)));
}

std::string Utf8ToCodePage(std::string_view text, uint32_t codePage) {
  if (text.empty()) return {};
  return win32::FromUtf16(Utf8ToUtf16(text), Known(codePage));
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
