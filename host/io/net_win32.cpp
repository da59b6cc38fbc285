// Win32 byte channels: serial ports through CreateFile / SetCommState with
// overlapped I/O (so a write never waits behind a pending read), TCP through
// Winsock, and standard input.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <mutex>

#include "io/host_io.h"
#include "io/win32_text.h"

namespace vlhost::io {

namespace {

// Owns a kernel handle.
class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }

 private:
  HANDLE h_;
};

// ----------------------------------------------------------------- serial

class SerialChannel : public Channel {
 public:
  explicit SerialChannel(HANDLE port) : port_(port), readEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
                               writeEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

  ReadResult Read(void* buffer, std::size_t capacity, uint32_t timeoutMs) override {
    // The port's timeouts end a read 100 ms after the last byte or with
    // nothing; the wait here only bounds a driver that does not honour them.
    OVERLAPPED ov{};
    ov.hEvent = readEvent_.get();
    ResetEvent(ov.hEvent);
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, 65536));
    if (!ReadFile(port_.get(), buffer, want, &got, &ov)) {
      DWORD e = GetLastError();
      if (e != ERROR_IO_PENDING) return Failed(e);
      if (WaitForSingleObject(ov.hEvent, timeoutMs + 1000) != WAIT_OBJECT_0) CancelIo(port_.get());
      if (!GetOverlappedResult(port_.get(), &ov, &got, TRUE)) {
        e = GetLastError();
        if (e != ERROR_OPERATION_ABORTED) return Failed(e);
      }
    }
    if (got == 0) return {};
    return {ReadResult::Data, got, {}};
  }

  bool Write(const void* bytes, std::size_t count, std::string& error) override {
    std::lock_guard<std::mutex> lock(writeMutex_);
    const auto* p = static_cast<const char*>(bytes);
    while (count > 0) {
      OVERLAPPED ov{};
      ov.hEvent = writeEvent_.get();
      ResetEvent(ov.hEvent);
      DWORD done = 0;
      DWORD n = static_cast<DWORD>(std::min<std::size_t>(count, 65536));
      if (!WriteFile(port_.get(), p, n, &done, &ov)) {
        DWORD e = GetLastError();
        if (e != ERROR_IO_PENDING) {
          error = SystemMessage(e);
          return false;
        }
        if (WaitForSingleObject(ov.hEvent, 5000) != WAIT_OBJECT_0) CancelIo(port_.get());
        if (!GetOverlappedResult(port_.get(), &ov, &done, TRUE)) {
          error = SystemMessage(GetLastError());
          return false;
        }
      }
      if (done == 0) {
        error = "write timed out";
        return false;
      }
      p += done;
      count -= done;
    }
    return true;
  }

  bool Writable() const override { return true; }

 private:
  // A line whose other end hung up (a pseudo-terminal under Wine) has ended;
  // anything else is a failure of the port.
  static ReadResult Failed(DWORD e) {
    if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return {ReadResult::End, 0, {}};
    return {ReadResult::Error, 0, SystemMessage(e)};
  }

  Handle port_;
  Handle readEvent_, writeEvent_;
  std::mutex writeMutex_;
};

// -------------------------------------------------------------------- TCP

class Winsock {
 public:
  Winsock() { ok_ = WSAStartup(MAKEWORD(2, 2), &data_) == 0; }
  ~Winsock() {
    if (ok_) WSACleanup();
  }
  bool ok() const { return ok_; }

 private:
  WSADATA data_{};
  bool ok_ = false;
};

Winsock& Sockets() {
  static Winsock w;
  return w;
}

std::string SocketMessage(int code) { return SystemMessage(static_cast<DWORD>(code)); }

// Owns a socket.
class Socket {
 public:
  explicit Socket(SOCKET s = INVALID_SOCKET) : s_(s) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (s_ != INVALID_SOCKET) closesocket(s_);
  }
  SOCKET get() const { return s_; }
  SOCKET release() {
    SOCKET s = s_;
    s_ = INVALID_SOCKET;
    return s;
  }

 private:
  SOCKET s_;
};

// 1 ready, 0 timeout, -1 error.
int WaitSocket(SOCKET s, bool forWrite, uint32_t timeoutMs) {
  fd_set set, except;
  FD_ZERO(&set);
  FD_ZERO(&except);
  FD_SET(s, &set);
  FD_SET(s, &except);
  timeval tv{static_cast<long>(timeoutMs / 1000), static_cast<long>((timeoutMs % 1000) * 1000)};
  int r = select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, &except, &tv);
  if (r == SOCKET_ERROR) return -1;
  if (r == 0) return 0;
  return FD_ISSET(s, &set) ? 1 : -1;
}

class TcpChannel : public Channel {
 public:
  explicit TcpChannel(SOCKET s) : socket_(s) {}

  ReadResult Read(void* buffer, std::size_t capacity, uint32_t timeoutMs) override {
    int w = WaitSocket(socket_.get(), false, timeoutMs);
    if (w == 0) return {};
    int n = recv(socket_.get(), static_cast<char*>(buffer), static_cast<int>(std::min<std::size_t>(capacity, 65536)), 0);
    if (n > 0) return {ReadResult::Data, static_cast<std::size_t>(n), {}};
    if (n == 0) return {ReadResult::End, 0, std::string(kClosedByDevice)};
    int e = WSAGetLastError();
    if (e == WSAEWOULDBLOCK) return {};
    if (e == WSAECONNRESET) return {ReadResult::Error, 0, std::string(kConnectionReset)};
    return {ReadResult::Error, 0, SocketMessage(e)};
  }

  bool Write(const void* bytes, std::size_t count, std::string& error) override {
    std::lock_guard<std::mutex> lock(writeMutex_);
    const auto* p = static_cast<const char*>(bytes);
    while (count > 0) {
      int n = send(socket_.get(), p, static_cast<int>(std::min<std::size_t>(count, 65536)), 0);
      if (n == SOCKET_ERROR) {
        int e = WSAGetLastError();
        if (e == WSAEWOULDBLOCK && WaitSocket(socket_.get(), true, 5000) > 0) continue;
        error = SocketMessage(e);
        return false;
      }
      p += n;
      count -= static_cast<std::size_t>(n);
    }
    return true;
  }

  bool Writable() const override { return true; }

 private:
  Socket socket_;
  std::mutex writeMutex_;
};

// ---------------------------------------------------------- standard input

class StdinChannel : public Channel {
 public:
  ReadResult Read(void* buffer, std::size_t capacity, uint32_t timeoutMs) override {
    HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
    if (!h || h == INVALID_HANDLE_VALUE) return {ReadResult::End, 0, {}};
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, 65536));
    DWORD type = GetFileType(h);
    if (type == FILE_TYPE_PIPE) {
      // A pipe is read only when bytes wait, so the reader can stop.
      DWORD start = GetTickCount();
      for (;;) {
        DWORD avail = 0;
        if (!PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr)) {
          DWORD e = GetLastError();
          if (e == ERROR_BROKEN_PIPE) return {ReadResult::End, 0, {}};
          break;  // not a pipe this can peek at: read and wait
        }
        if (avail) {
          want = std::min(want, avail);
          break;
        }
        if (GetTickCount() - start >= timeoutMs) return {};
        Sleep(10);
      }
    } else if (type == FILE_TYPE_CHAR) {
      if (WaitForSingleObject(h, timeoutMs) == WAIT_TIMEOUT) return {};
    }
    DWORD got = 0;
    if (!ReadFile(h, buffer, want, &got, nullptr)) {
      DWORD e = GetLastError();
      if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return {ReadResult::End, 0, {}};
      return {ReadResult::Error, 0, SystemMessage(e)};
    }
    if (got == 0) return type == FILE_TYPE_CHAR ? ReadResult{} : ReadResult{ReadResult::End, 0, {}};
    return {ReadResult::Data, got, {}};
  }

  bool Write(const void*, std::size_t, std::string& error) override {
    error = "standard input cannot be written";
    return false;
  }
  bool Writable() const override { return false; }
};

}  // namespace

std::unique_ptr<Channel> OpenSerial(const SerialSettings& s) {
  const std::string what = "cannot open serial port " + s.port + ": ";
  // COM10 and above exist only under the device namespace.
  std::string device = s.port.rfind("\\\\", 0) == 0 ? s.port : "\\\\.\\" + s.port;
  HANDLE raw = CreateFileW(Wide(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
  if (raw == INVALID_HANDLE_VALUE) throw HostError(kExitSource, what + SystemMessage(GetLastError()));
  Handle port(raw);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port.get(), &dcb)) throw HostError(kExitSource, what + "not a serial port: " + SystemMessage(GetLastError()));
  dcb.BaudRate = s.baud;
  dcb.ByteSize = static_cast<BYTE>(s.dataBits);
  dcb.Parity = s.parity == 'E' ? EVENPARITY : s.parity == 'O' ? ODDPARITY : s.parity == 'M' ? MARKPARITY
               : s.parity == 'S' ? SPACEPARITY : NOPARITY;
  dcb.StopBits = s.stopBits == 20 ? TWOSTOPBITS : s.stopBits == 15 ? ONE5STOPBITS : ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = s.parity != 'N';
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  bool rtscts = s.flow == SerialSettings::Flow::RtsCts;
  dcb.fOutxCtsFlow = rtscts;
  dcb.fRtsControl = rtscts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  bool xon = s.flow == SerialSettings::Flow::XonXoff;
  dcb.fOutX = xon;
  dcb.fInX = xon;
  if (!SetCommState(port.get(), &dcb)) throw HostError(kExitSource, what + "cannot apply " + std::to_string(s.baud) + " baud and the frame: " + SystemMessage(GetLastError()));
  COMMTIMEOUTS t{};
  // Return what has arrived as soon as something has, else after 100 ms.
  t.ReadIntervalTimeout = MAXDWORD;
  t.ReadTotalTimeoutMultiplier = MAXDWORD;
  t.ReadTotalTimeoutConstant = 100;
  t.WriteTotalTimeoutConstant = 5000;
  if (!SetCommTimeouts(port.get(), &t)) throw HostError(kExitSource, what + SystemMessage(GetLastError()));
  return std::make_unique<SerialChannel>(port.release());
}

std::unique_ptr<Channel> ConnectTcp(const std::string& host, uint16_t port, uint32_t timeoutMs) {
  const std::string what = "cannot connect to " + host + ":" + std::to_string(port) + ": ";
  if (!Sockets().ok()) throw HostError(kExitSource, what + "Winsock cannot be started");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) throw HostError(kExitSource, what + SocketMessage(rc));
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);
  std::string reason = "no address";
  for (addrinfo* a = found; a; a = a->ai_next) {
    Socket s(socket(a->ai_family, a->ai_socktype, a->ai_protocol));
    if (s.get() == INVALID_SOCKET) {
      reason = SocketMessage(WSAGetLastError());
      continue;
    }
    u_long nonBlocking = 1;
    ioctlsocket(s.get(), FIONBIO, &nonBlocking);
    if (connect(s.get(), a->ai_addr, static_cast<int>(a->ai_addrlen)) == SOCKET_ERROR) {
      int e = WSAGetLastError();
      if (e != WSAEWOULDBLOCK) {
        reason = SocketMessage(e);
        continue;
      }
      int w = WaitSocket(s.get(), true, timeoutMs);
      if (w == 0) {
        reason = "timed out after " + std::to_string(timeoutMs) + " ms";
        continue;
      }
      int err = 0;
      int len = sizeof err;
      getsockopt(s.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
      if (w < 0 || err != 0) {
        reason = SocketMessage(err ? err : WSAECONNREFUSED);
        continue;
      }
    }
    BOOL one = TRUE;
    setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return std::make_unique<TcpChannel>(s.release());
  }
  throw HostError(kExitSource, what + reason);
}

std::unique_ptr<Channel> OpenStdin() { return std::make_unique<StdinChannel>(); }

bool IsPipe(const std::string&) { return false; }

std::unique_ptr<Channel> OpenPipe(const std::string& path) {
  throw HostError(kExitSource, "cannot open " + path + ": named pipes are read as files on Windows");
}

}  // namespace vlhost::io
