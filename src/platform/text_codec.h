// Text in a given Windows code page, locale-aware lower-casing of UTF-8
// text and the calling thread's locale: what the language translator needs
// beyond the ANSI helpers of platform.h.
//
//   platform::CodePageToUtf8("\xC4", 1251);   // "Д"
//   platform::CodePageToUtf8("\xC4", 0);      // the system's ANSI code page
//   platform::LowerUtf8("CANCEL Ä");          // "cancel ä"
//
// A byte the code page has no character for becomes U+FFFD; a code page the
// system does not know reads as the ANSI code page.  The POSIX backend
// converts through iconv and lower-cases Latin, Greek and Cyrillic letters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlane::platform {

std::string CodePageToUtf8(std::string_view bytes, uint32_t codePage);
// Characters the code page lacks become "?".
std::string Utf8ToCodePage(std::string_view text, uint32_t codePage);
std::string LowerUtf8(std::string_view text);

// The locale identifier of the calling thread, and setting it (false when
// the system refuses the identifier).  POSIX keeps one value for the process.
uint32_t ThreadLocaleId();
bool SetThreadLocaleId(uint32_t localeId);

}  // namespace vorlane::platform
