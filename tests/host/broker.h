// Debian's mosquitto broker for the host's tests: started on a free local
// port in a folder of its own beside the test program, stopped and removed
// at the end.  POSIX only.
//
//   hosttest::Broker broker;
//   broker.Subscribe("plant/#");       // a persistent session
//   ... vorlane-host --mqtt broker.Url("plant") ...
//   broker.Collect("plant/#", 10);     // the payloads
#pragma once
#ifndef _WIN32

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "device.h"
#include "io/host_io.h"
#include "process.h"
#include "test_paths.h"

namespace hosttest {

using vlhost::HostError;
namespace io = vlhost::io;

// Debian's mosquitto on a free local port, with a persistent store, so a
// subscriber's session and the messages waiting for it outlive a restart.
class Broker {
 public:
  Broker() {
    {
      vlsim::TcpEndpoint probe;
      port_ = probe.port();
    }
    dir_ = hosttest::ProgramDir() + "host_e2e_broker_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ + "mosquitto.conf") << "listener " << port_ << " 127.0.0.1\nallow_anonymous true\n"
                                           << "persistence true\npersistence_location " << dir_
                                           << "\nmax_queued_messages 100000\n"
                                           // Run as root, it would change to the user "mosquitto", who
                                           // cannot write the store here.
                                           << "user " << getpwuid(getuid())->pw_name << "\n";
    Start();
  }
  ~Broker() {
    Stop();
    std::filesystem::remove_all(dir_);
  }
  void Start() {
    std::string conf = dir_ + "mosquitto.conf", log = dir_ + "broker.log";
    pid_ = fork();
    if (pid_ == 0) {
      FILE* out = std::freopen(log.c_str(), "a", stderr);
      (void)out;
      execlp("mosquitto", "mosquitto", "-c", conf.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 300; ++i) {
      try {
        io::ConnectTcp("127.0.0.1", port_, 200);
        return;
      } catch (const HostError&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    ADD_FAILURE() << "mosquitto did not start on port " << port_;
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);  // it saves its store on the way out
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  uint16_t port() const { return port_; }
  std::string Url(const std::string& prefix) const { return "mqtt://127.0.0.1:" + std::to_string(port_) + "/" + prefix; }
  // A subscriber's persistent session: "-E" subscribes and leaves, so the
  // broker keeps what comes for it; Collect takes it all afterwards.
  void Subscribe(const std::string& topic) {
    ProcessResult r = hosttest::RunProcess(Sub(topic, {"-E"}), {}, 10000);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // The payloads, in their order: everything that arrives within a second,
  // up to one more than `expected` (which would be a duplicate).
  std::vector<std::string> Collect(const std::string& topic, std::size_t expected) {
    ProcessResult r = hosttest::RunProcess(Sub(topic, {"-C", std::to_string(expected + 1), "-W", "1"}), {}, 15000);
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t eol; (eol = r.out.find('\n', start)) != std::string::npos; start = eol + 1)
      out.push_back(r.out.substr(start, eol - start));
    return out;
  }

 private:
  std::vector<std::string> Sub(const std::string& topic, std::vector<std::string> more) const {
    std::vector<std::string> argv = {"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port_), "-c", "-i",
                                     "vorlane-test-sub", "-q", "1", "-v", "-t", topic};
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
  }
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  std::string dir_;
};

}  // namespace hosttest

#endif
