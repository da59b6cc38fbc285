// Text helpers the Win32 backends share (io_win32.cpp, net_win32.cpp); the
// definitions are in io_win32.cpp.
//
//   CreateFileW(Wide(path).c_str(), ...);
//   error = SystemMessage(GetLastError());   // "Access is denied (error 5)"
#pragma once

#include <string>
#include <string_view>

namespace vlhost::io {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view w);
// The system's text for an error code, without its full stop, and the code:
// "The system cannot find the file specified (error 2)".  An insert ("%1")
// reads "the file".
std::string SystemMessage(unsigned long code);

}  // namespace vlhost::io
