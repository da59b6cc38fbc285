/*
 * Plays the device's side of a connection to a host, over a loopback TCP socket or a
 * pseudo-terminal. Both endpoints share the same write and read helpers, and hold -1 in a
 * descriptor that is closed. RunDevice calls Serve, which sends nothing until WaitForHost
 * succeeds, then either plays a planned stream or answers poll requests one record at a time. It
 * lingers for holdMs before RunDevice hangs up. Waits are cut into short slices so that the
 * caller's stop flag is noticed quickly.
 */
#include "device.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace vlsim {

namespace {

// Reads errno, so callers build the exception before close(), which may overwrite it.
std::runtime_error Failure(const std::string& what) { return std::runtime_error(what + ": " + std::strerror(errno)); }

// A steady clock, so setting the system time during a run cannot stretch or cut a deadline.
uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Sleeps up to ms, waking early on stop.
bool Pause(uint32_t ms, const std::atomic<bool>& stop) {
  // Sleeps in slices of at most 10 ms: with 25 ms left it sleeps about 10, 10 and 5. A pause of 0
  // returns true at once, unless stop is already set.
  uint64_t until = NowMs() + ms;
  while (!stop) {
    uint64_t now = NowMs();
    if (now >= until) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint64_t>(until - now, 10)));
  }
  return false;
}

bool WriteAll(int fd, std::string_view bytes, bool socket) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of SIGPIPE. write() has no
    // such flag; main ignores the signal for it.
    ssize_t n = socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) : ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 1000);
        continue;
      }
      return false;
    }
    // The kernel may take only part of the bytes, so drop what went out and loop for the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// 1 data appended, 0 timeout, -1 gone.
int ReadSome(int fd, std::string& out, uint32_t timeoutMs, bool socket) {
  pollfd p{fd, POLLIN, 0};
  // poll also wakes when the peer closes; the read below then tells data from an end.
  int r = ::poll(&p, 1, static_cast<int>(timeoutMs));
  if (r <= 0) return r < 0 && errno != EINTR ? -1 : 0;
  char buf[4096];
  ssize_t n = socket ? ::recv(fd, buf, sizeof buf, 0) : ::read(fd, buf, sizeof buf);
  if (n > 0) {
    out.append(buf, static_cast<std::size_t>(n));
    return 1;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  // Zero bytes after poll reported the descriptor ready means an orderly close, which counts as
  // gone just like a hard error.
  return -1;
}

}  // namespace

// -------------------------------------------------------------------- TCP

TcpEndpoint::TcpEndpoint(uint16_t port) {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_ < 0) throw Failure("socket");
  int one = 1;
  // Lets a new run bind the same port while connections of the last one are still in TIME_WAIT.
  setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 1) != 0) {
    std::runtime_error e = Failure("listening on 127.0.0.1:" + std::to_string(port));
    ::close(listen_);
    throw e;
  }
  // Port 0 makes the kernel choose, so the real number has to be read back; port() and Describe()
  // report that one.
  socklen_t len = sizeof a;
  getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

TcpEndpoint::~TcpEndpoint() { HangUp(); }

bool TcpEndpoint::WaitForHost(uint32_t timeoutMs, const std::atomic<bool>& stop) {
  uint64_t until = NowMs() + timeoutMs;
  while (!stop && NowMs() < until) {
    pollfd p{listen_, POLLIN, 0};
    // Slices of 50 ms keep stop responsive; a timeout or a failed accept goes round again until
    // the deadline.
    if (::poll(&p, 1, 50) <= 0) continue;
    conn_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn_ < 0) continue;
    int one = 1;
    // Without this, Nagle's algorithm could hold a small piece back and join it to the next,
    // undoing the planned splits.
    setsockopt(conn_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
  }
  return false;
}

bool TcpEndpoint::Send(std::string_view bytes) { return conn_ >= 0 && WriteAll(conn_, bytes, true); }

bool TcpEndpoint::Receive(std::string& out, uint32_t timeoutMs) {
  // A timeout with no data still counts as success; only a peer that is gone, or no connection,
  // gives false.
  return conn_ >= 0 && ReadSome(conn_, out, timeoutMs, true) >= 0;
}

std::string TcpEndpoint::Describe() const { return "127.0.0.1:" + std::to_string(port_); }

void TcpEndpoint::Reset() {
  if (conn_ >= 0) {
    linger now{1, 0};  // close at once with RST
    setsockopt(conn_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  }
  HangUp();
}

void TcpEndpoint::HangUp() {
  if (conn_ >= 0) ::close(conn_);
  if (listen_ >= 0) ::close(listen_);
  // Marking both closed makes a second call harmless: the destructor calls this again after
  // RunDevice has done so.
  conn_ = listen_ = -1;
}

// --------------------------------------------------------- pseudo-terminal

PtyEndpoint::PtyEndpoint(const std::string& link) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) throw Failure("posix_openpt");
  char name[128];
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
    std::runtime_error e = Failure("pseudo-terminal");
    ::close(master_);
    throw e;
  }
  path_ = name;
  // On Linux, reads from the master fail with EIO once no slave is open, so holding one keeps the
  // line usable before the host opens it.
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) {
    std::runtime_error e = Failure("opening " + path_);
    ::close(master_);
    throw e;
  }
  // Start as a line that nobody has set up: canonical, no echo (an echo
  // would send the device's own bytes back to it).
  termios t{};
  tcgetattr(slave_, &t);
  t.c_lflag |= ICANON;
  // With ISIG off, 0x03, the usual interrupt character and the last byte of a scale record, passes
  // as data.
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ISIG);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  cfsetispeed(&t, B300);
  cfsetospeed(&t, B300);
  tcsetattr(slave_, TCSANOW, &t);
  if (!link.empty()) {
    ::unlink(link.c_str());
    // symlink refuses a name that exists, hence the unlink before it. A throwing constructor runs
    // no destructor, so the descriptors are closed by hand on failure.
    if (::symlink(path_.c_str(), link.c_str()) != 0) {
      std::runtime_error e = Failure("linking " + link);
      ::close(slave_);
      ::close(master_);
      throw e;
    }
    link_ = link;
  }
}

PtyEndpoint::~PtyEndpoint() {
  if (!link_.empty()) ::unlink(link_.c_str());
  HangUp();
}

bool PtyEndpoint::WaitForHost(uint32_t timeoutMs, const std::atomic<bool>& stop) {
  uint64_t until = NowMs() + timeoutMs;
  // Both ends of a pseudo-terminal share one set of line settings, so a change the host makes
  // through its own descriptor shows here.
  while (!stop && NowMs() < until) {
    termios t{};
    // Opening the port the way a serial port is opened turns canonical
    // input off: the host is there and nothing of ours is cooked any more.
    if (tcgetattr(slave_, &t) == 0 && !(t.c_lflag & ICANON)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool PtyEndpoint::Send(std::string_view bytes) { return WriteAll(master_, bytes, false); }

bool PtyEndpoint::Receive(std::string& out, uint32_t timeoutMs) { return ReadSome(master_, out, timeoutMs, false) >= 0; }

std::string PtyEndpoint::Describe() const { return link_.empty() ? path_ : link_ + " -> " + path_; }

void PtyEndpoint::HangUp() {
  // With both ends of ours closed the host's reads fail: the device left.
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  slave_ = master_ = -1;
}

// ------------------------------------------------------------------ device

namespace {
DeviceReport Serve(Endpoint& line, const std::vector<std::string>& records, const DeviceOptions& o,
                   const std::atomic<bool>& stop) {
  DeviceReport report;
  if (!line.WaitForHost(o.waitHostMs, stop)) return report;
  report.hostCame = true;
  // One planned write: pause, send, count, then collect waiting input without blocking. False
  // means stop or a failed send, and ends the session.
  auto send = [&](const Write& w) {
    if (!Pause(w.delayMs, stop)) return false;
    if (!line.Send(w.bytes)) return false;
    report.bytesSent += w.bytes.size();
    line.Receive(report.received, 0);  // what the host sent meanwhile
    return true;
  };
  if (o.pollRequest.empty()) {
    // Records go out whole or in pieces; a record counts as sent with its
    // last byte, which the plan cannot tell, so count by records' bytes.
    std::vector<Write> plan = PlanStream(records, o.stream);
    for (const Write& w : plan)
      if (!send(w)) return report;
    report.recordsSent = records.size();
  } else {
    std::string pending;
    uint64_t idleSince = NowMs();
    while (!stop && report.recordsSent < records.size()) {
      std::size_t before = pending.size();
      if (!line.Receive(pending, 50)) return report;
      // Incoming bytes restart the idle timer even when they hold no complete request.
      if (pending.size() > before) idleSince = NowMs();
      if (NowMs() - idleSince > o.waitHostMs) return report;
      std::size_t at;
      // One read may hold several requests or part of one. With the request "R?" and pending
      // "xR?R", "xR?" moves to the report, one record goes out, and "R" waits for its other half.
      while ((at = pending.find(o.pollRequest)) != std::string::npos && report.recordsSent < records.size()) {
        report.received += pending.substr(0, at + o.pollRequest.size());
        pending.erase(0, at + o.pollRequest.size());
        for (const Write& w : PlanRecord(records[report.recordsSent], o.stream, report.recordsSent))
          if (!send(w)) return report;
        // Counted only after its last piece is sent; the count is also the index of the next
        // record.
        ++report.recordsSent;
      }
    }
    report.received += pending;
  }
  // Let the last bytes reach the host before the line goes down.
  uint64_t until = NowMs() + o.holdMs;
  while (!stop && NowMs() < until)
    if (!line.Receive(report.received, 20)) break;
  return report;
}
}  // namespace

DeviceReport RunDevice(Endpoint& line, const std::vector<std::string>& records, const DeviceOptions& o,
                       const std::atomic<bool>& stop) {
  // Serve returns from many places; wrapping it here puts the hang-up after each of them.
  DeviceReport report = Serve(line, records, o, stop);
  line.HangUp();
  return report;
}

}  // namespace vlsim
