// The host's file handling that is the same on every platform: whole files
// through the platform's FileReader, names, and writing, where the standard
// streams open UTF-8 names through std::filesystem (wide names on Windows).
#include <fstream>
#include <system_error>

#include "io/host_io.h"

namespace vlhost::io {

std::string ReadWholeFile(const std::string& path) {
  FileReader reader(path);
  std::string out;
  char buf[65536];
  for (;;) {
    std::size_t n = reader.Read(buf, sizeof buf);
    if (n == 0) break;
    out.append(buf, n);
  }
  return out;
}

std::string BaseName(const std::string& path) {
  std::size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::filesystem::path Utf8Path(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& error) {
  const std::filesystem::path target = Utf8Path(path);
  std::filesystem::path temp = target;
  temp += ".vorlane-new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      error = "cannot write " + temp.string();
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    error = ec.message();
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace vlhost::io
