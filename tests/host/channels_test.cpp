// The native host's byte channels against the simulator's ends of the
// line: bytes both ways, and the end of the line seen as the end of the
// source.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <atomic>

#include "device.h"
#include "io/host_io.h"

namespace vlhost {
namespace {

// Reads until count bytes came or the channel ended.
std::string ReadBytes(io::Channel& c, std::size_t count, io::ReadResult::Kind* last = nullptr) {
  std::string got;
  char buf[256];
  // At most 100 reads of up to 50 ms each, so a silent line ends the wait after about five seconds
  // and the caller gets what came so far. The result can be longer than count, as one read takes
  // up to 256 bytes.
  for (int i = 0; i < 100 && got.size() < count; ++i) {
    io::ReadResult r = c.Read(buf, sizeof buf, 50);
    if (last) *last = r.kind;
    if (r.kind == io::ReadResult::Data) got.append(buf, r.count);
    if (r.kind == io::ReadResult::End || r.kind == io::ReadResult::Error) break;
  }
  return got;
}

// Hanging up comes last, because nothing can be exchanged afterwards.
void BothWaysThenHangUp(vlsim::Endpoint& device, io::Channel& host) {
  // The literal is split after "\x02" because a hex escape would otherwise take in the letters a,
  // b and c as further digits.
  ASSERT_TRUE(device.Send(std::string("\x02" "abc\x03\r\n", 7)));
  EXPECT_EQ(ReadBytes(host, 7), std::string("\x02" "abc\x03\r\n", 7)) << "raw bytes, nothing cooked";
  std::string error;
  ASSERT_TRUE(host.Write("?\r", 2, error)) << error;
  std::string received;
  // The two bytes may arrive separately, so this tries up to 50 times, about a second in all.
  for (int i = 0; i < 50 && received.size() < 2; ++i) ASSERT_TRUE(device.Receive(received, 20));
  EXPECT_EQ(received, "?\r");
  device.HangUp();
  // Starts as Timeout so that only a read that really reports End can satisfy the check below.
  io::ReadResult::Kind last = io::ReadResult::Timeout;
  EXPECT_EQ(ReadBytes(host, 1, &last), "");
  EXPECT_EQ(last, io::ReadResult::End) << "a line that went down ends the source";
}

TEST(HostChannels, TcpBothWaysAndTheEnd) {
  vlsim::TcpEndpoint device;
  // The host connects before the device waits for it, so the endpoint must have its port open once
  // constructed.
  std::unique_ptr<io::Channel> host = io::ConnectTcp("127.0.0.1", device.port(), 2000);
  std::atomic<bool> stop{false};
  ASSERT_TRUE(device.WaitForHost(2000, stop));
  EXPECT_TRUE(host->Writable());
  BothWaysThenHangUp(device, *host);
}

TEST(HostChannels, PseudoTerminalAsSerialPort) {
  vlsim::PtyEndpoint device;
  io::SerialSettings s;
  s.port = device.path();
  s.baud = 115200;
  std::unique_ptr<io::Channel> host = io::OpenSerial(s);
  std::atomic<bool> stop{false};
  ASSERT_TRUE(device.WaitForHost(2000, stop)) << "opening the port sets the line up";
  BothWaysThenHangUp(device, *host);
}

TEST(HostChannels, WhatAPortCannotDoIsSaidWhenItOpens) {
  vlsim::PtyEndpoint device;
  struct Case {
    uint32_t baud;
    int stop;
    char parity;
    const char* mentions;
  };
  // Each row departs from an ordinary setup in one setting, so the message can only be about that
  // one. Stop bits are in tenths: 15 is 1.5.
  const Case cases[] = {{12345, 10, 'N', "baud rate 12345 is not supported"},
                        {9600, 15, 'N', "1.5 stop bits"},
                        {9600, 10, 'M', "mark and space parity"}};
  for (const Case& c : cases) {
    io::SerialSettings s;
    s.port = device.path();
    s.baud = c.baud;
    s.stopBits = c.stop;
    s.parity = c.parity;
    try {
      io::OpenSerial(s);
      ADD_FAILURE() << "opened with " << c.mentions;
    } catch (const HostError& e) {
      EXPECT_EQ(e.code(), kExitSource);
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
  }
  std::string error;
  // Standard input can only be read: a write returns false and does not throw.
  EXPECT_FALSE(io::OpenStdin()->Writable());
  EXPECT_FALSE(io::OpenStdin()->Write("x", 1, error));
}

}  // namespace
}  // namespace vlhost
#endif
