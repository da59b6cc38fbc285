// What the host's data types stand on: the process heap that host and module
// share, OLE strings, single-byte text in the ANSI code page, item names
// lower-cased as the system does, and GUIDs.  Declared here so the data
// types need nothing above them; the platform backend defines them.
//
//   void* block = sdk::HeapAllocate(64);   // the host may free it
//   sdk::HeapRelease(block);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorlane::sdk {

// The process heap that the host and the module share.
void* HeapAllocate(std::size_t size);
void* HeapReallocate(void* block, std::size_t size);
void HeapRelease(void* block);
// OLE string from UTF-16 units; null only when allocation fails.
uint16_t* BstrAllocate(const uint16_t* units, uint32_t count);
void BstrFree(uint16_t* bstr);
uint32_t BstrLength(const uint16_t* bstr);  // in units

// Single-byte text in the ANSI code page.
std::u16string AnsiToUtf16(std::string_view text);
std::string Utf16ToAnsi(std::u16string_view text);
// Lower- and upper-casing by the system's locale rules.
std::string LowerText(std::string_view text);
std::string UpperText(std::string_view text);

// A new GUID in registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string NewGuidText();

}  // namespace vorlane::sdk
