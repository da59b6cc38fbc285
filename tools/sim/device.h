// The device's end of the line — a loopback TCP server or a pseudo-terminal
// whose other end the host opens as a serial port — and the device itself,
// which streams its records or answers poll requests with them.
//
//   TcpEndpoint line;                          // 127.0.0.1, a free port
//   start the host with --tcp 127.0.0.1:<line.port()>
//   DeviceReport r = RunDevice(line, records, options, stop);
//
//   PtyEndpoint pty;                           // host opens pty.path() (--serial)
//   RunDevice(pty, records, options, stop);    // starts once the host set the port up
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stream.h"

namespace vlsim {

class Endpoint {
 public:
  virtual ~Endpoint() = default;
  // Waits until the host is there: a connection accepted, or the port
  // opened and set up.  False on timeout or stop.
  virtual bool WaitForHost(uint32_t timeoutMs, const std::atomic<bool>& stop) = 0;
  virtual bool Send(std::string_view bytes) = 0;
  // Appends what the host sent within timeoutMs; false once the host left.
  virtual bool Receive(std::string& out, uint32_t timeoutMs) = 0;
  virtual std::string Describe() const = 0;
  // Ends the line, so the host sees the device go.
  virtual void HangUp() = 0;
};

class TcpEndpoint : public Endpoint {
 public:
  // Listens on 127.0.0.1 (port 0: a free one).  Throws std::runtime_error.
  explicit TcpEndpoint(uint16_t port = 0);
  ~TcpEndpoint() override;
  TcpEndpoint(const TcpEndpoint&) = delete;
  TcpEndpoint& operator=(const TcpEndpoint&) = delete;
  uint16_t port() const { return port_; }

  bool WaitForHost(uint32_t timeoutMs, const std::atomic<bool>& stop) override;
  bool Send(std::string_view bytes) override;
  bool Receive(std::string& out, uint32_t timeoutMs) override;
  std::string Describe() const override;
  void HangUp() override;
  // Ends the connection with a reset instead of an orderly close, as a
  // device that crashes or refuses the connection does.
  void Reset();

 private:
  int listen_ = -1, conn_ = -1;
  uint16_t port_ = 0;
};

class PtyEndpoint : public Endpoint {
 public:
  // Throws std::runtime_error.  link: also make this symbolic link to the
  // port (removed again by the destructor).
  explicit PtyEndpoint(const std::string& link = {});
  ~PtyEndpoint() override;
  PtyEndpoint(const PtyEndpoint&) = delete;
  PtyEndpoint& operator=(const PtyEndpoint&) = delete;
  const std::string& path() const { return path_; }

  // The host has set the port up when its line settings changed from the
  // ones this end started with.
  bool WaitForHost(uint32_t timeoutMs, const std::atomic<bool>& stop) override;
  bool Send(std::string_view bytes) override;
  bool Receive(std::string& out, uint32_t timeoutMs) override;
  std::string Describe() const override;
  void HangUp() override;

 private:
  int master_ = -1, slave_ = -1;  // the slave stays open so the line lives on
  std::string path_, link_;
};

struct DeviceOptions {
  StreamOptions stream;
  std::string pollRequest;     // empty: stream; else send a record per request
  uint32_t waitHostMs = 30000; // for the host to come, and between poll requests
  uint32_t holdMs = 200;       // after the last record, before hanging up
};

struct DeviceReport {
  bool hostCame = false;
  std::size_t recordsSent = 0;
  std::size_t bytesSent = 0;
  std::string received;  // everything the host sent
};

// Hangs up when done (also when the host never came).
DeviceReport RunDevice(Endpoint& line, const std::vector<std::string>& records, const DeviceOptions& o,
                       const std::atomic<bool>& stop);

}  // namespace vlsim
