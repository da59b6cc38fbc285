// One data source as the run names it: a file (raw bytes or a capture, fed
// as recorded, replayed with its pauses or in chunks), standard input, a
// serial port or a TCP device.  The command line fills these in; the
// sources are opened from them later.
//
//   SourceArg s;
//   s.kind = SourceArg::Kind::Tcp;
//   s.host = "127.0.0.1", s.port = 5020, s.text = "127.0.0.1:5020";
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/host_io.h"

namespace vlhost {

struct SourceArg {
  enum class Kind { File, Stdin, Serial, Tcp };
  Kind kind = Kind::File;
  std::string text;  // as given on the command line
  // File
  std::string path;
  bool replay = false;
  double speed = 1.0;
  std::size_t chunk = 0;  // 0 = as recorded (captures) or 4096-byte reads
  // Serial
  io::SerialSettings serial;
  // TCP
  std::string host;
  uint16_t port = 0;
};

}  // namespace vlhost
