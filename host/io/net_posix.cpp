// POSIX byte channels: serial ports through termios, TCP connections and
// standard input, all read with poll() so a reader can stop within its
// timeout.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "io/host_io.h"

namespace vlhost::io {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

// Owns one file descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

// Waits for fd to be readable (or writable) for at most timeoutMs:
// 1 ready, 0 timeout, -1 error (errno set).
int WaitFor(int fd, short events, int timeoutMs, short* revents = nullptr) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (revents) *revents = p.revents;
    return r;
  }
}

bool WriteAll(int fd, const void* bytes, std::size_t count, std::string& error) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  while (count > 0) {
    ssize_t n = ::write(fd, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (WaitFor(fd, POLLOUT, 5000) <= 0) {
          error = "write timed out";
          return false;
        }
        continue;
      }
      error = ErrnoText(errno);
      return false;
    }
    p += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

// A descriptor read with poll; kind tells how the end of the stream looks.
class FdChannel : public Channel {
 public:
  enum class Kind { Serial, Socket, Input };
  FdChannel(int fd, Kind kind, bool owned) : fd_(owned ? fd : -1), raw_(fd), kind_(kind) {}

  ReadResult Read(void* buffer, std::size_t capacity, uint32_t timeoutMs) override {
    ReadResult r;
    short revents = 0;
    int w = WaitFor(raw_, POLLIN, static_cast<int>(timeoutMs), &revents);
    if (w < 0) return {ReadResult::Error, 0, ErrnoText(errno)};
    if (w == 0) return r;
    for (;;) {
      ssize_t n = kind_ == Kind::Socket ? ::recv(raw_, buffer, capacity, 0) : ::read(raw_, buffer, capacity);
      if (n > 0) return {ReadResult::Data, static_cast<std::size_t>(n), {}};
      if (n == 0) {
        // A terminal that reports readable but yields nothing has hung up
        // (the other end of a pseudo-terminal closed).
        return {ReadResult::End, 0, kind_ == Kind::Socket ? std::string(kClosedByDevice) : std::string()};
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return r;
      if (kind_ == Kind::Socket && errno == ECONNRESET) return {ReadResult::Error, 0, std::string(kConnectionReset)};
      // A pseudo-terminal whose master side closed reads EIO: the device left.
      if (kind_ == Kind::Serial && errno == EIO) return {ReadResult::End, 0, {}};
      return {ReadResult::Error, 0, ErrnoText(errno)};
    }
  }

  bool Write(const void* bytes, std::size_t count, std::string& error) override {
    if (kind_ == Kind::Input) {
      error = "standard input cannot be written";
      return false;
    }
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (kind_ == Kind::Socket) {
      const auto* p = static_cast<const char*>(bytes);
      while (count > 0) {
        ssize_t n = ::send(raw_, p, count, MSG_NOSIGNAL);
        if (n < 0) {
          if (errno == EINTR) continue;
          if (errno == EAGAIN && WaitFor(raw_, POLLOUT, 5000) > 0) continue;
          error = ErrnoText(errno);
          return false;
        }
        p += n;
        count -= static_cast<std::size_t>(n);
      }
      return true;
    }
    return WriteAll(raw_, bytes, count, error);
  }

  bool Writable() const override { return kind_ != Kind::Input; }

 private:
  Fd fd_;
  int raw_;
  Kind kind_;
  std::mutex writeMutex_;
};

speed_t BaudConstant(uint32_t baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
#ifdef B460800
    case 460800: return B460800;
#endif
#ifdef B921600
    case 921600: return B921600;
#endif
    default: return 0;
  }
}

}  // namespace

std::unique_ptr<Channel> OpenSerial(const SerialSettings& s) {
  const std::string what = "cannot open serial port " + s.port + ": ";
  speed_t speed = BaudConstant(s.baud);
  if (!speed) throw HostError(kExitSource, what + "baud rate " + std::to_string(s.baud) + " is not supported here");
  if (s.stopBits == 15) throw HostError(kExitSource, what + "1.5 stop bits are not supported here");
  if (s.parity == 'M' || s.parity == 'S')
    throw HostError(kExitSource, what + "mark and space parity are not supported here");
  Fd fd(::open(s.port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) throw HostError(kExitSource, what + ErrnoText(errno));
  if (!isatty(fd.get())) throw HostError(kExitSource, what + "not a serial port");
  termios t{};
  if (tcgetattr(fd.get(), &t) != 0) throw HostError(kExitSource, what + ErrnoText(errno));
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  switch (s.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  if (s.parity == 'E') t.c_cflag |= PARENB;
  if (s.parity == 'O') t.c_cflag |= PARENB | PARODD;
  if (s.stopBits == 20) t.c_cflag |= CSTOPB;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  if (s.flow == SerialSettings::Flow::RtsCts) t.c_cflag |= CRTSCTS;
  if (s.flow == SerialSettings::Flow::XonXoff) t.c_iflag |= IXON | IXOFF;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  if (tcsetattr(fd.get(), TCSANOW, &t) != 0) throw HostError(kExitSource, what + ErrnoText(errno));
  int f = fd.release();
  return std::make_unique<FdChannel>(f, FdChannel::Kind::Serial, true);
}

std::unique_ptr<Channel> ConnectTcp(const std::string& host, uint16_t port, uint32_t timeoutMs) {
  const std::string what = "cannot connect to " + host + ":" + std::to_string(port) + ": ";
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int gai = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (gai != 0) throw HostError(kExitSource, what + gai_strerror(gai));
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);
  std::string reason = "no address";
  for (addrinfo* a = found; a; a = a->ai_next) {
    Fd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
    if (fd.get() < 0) {
      reason = ErrnoText(errno);
      continue;
    }
    if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        reason = ErrnoText(errno);
        continue;
      }
      int w = WaitFor(fd.get(), POLLOUT, static_cast<int>(timeoutMs));
      if (w == 0) {
        reason = "timed out after " + std::to_string(timeoutMs) + " ms";
        continue;
      }
      int err = 0;
      socklen_t len = sizeof err;
      getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len);
      if (w < 0 || err != 0) {
        reason = ErrnoText(w < 0 ? errno : err);
        continue;
      }
    }
    int one = 1;
    setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int f = fd.release();
    return std::make_unique<FdChannel>(f, FdChannel::Kind::Socket, true);
  }
  throw HostError(kExitSource, what + reason);
}

std::unique_ptr<Channel> OpenStdin() { return std::make_unique<FdChannel>(0, FdChannel::Kind::Input, false); }

bool IsPipe(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

std::unique_ptr<Channel> OpenPipe(const std::string& path) {
  // Non-blocking, so the open does not wait for a writer; the reads wait
  // in poll, with the reader's timeout.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw HostError(kExitSource, "cannot open " + path + ": " + ErrnoText(errno));
  return std::make_unique<FdChannel>(fd, FdChannel::Kind::Input, true);
}

}  // namespace vlhost::io
