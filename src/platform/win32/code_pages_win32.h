// Text between a Windows code page and UTF-16, for the backend's own use:
// the ANSI services and the text codec share these two conversions.
//
//   std::u16string w = win32::ToUtf16("\xE4", 1252);   // u"ä"
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace vorlane::platform::win32 {

std::u16string ToUtf16(std::string_view bytes, UINT codePage);
std::string FromUtf16(std::u16string_view text, UINT codePage);

}  // namespace vorlane::platform::win32
