// A throw-away PostgreSQL 15 server for the tests: made by initdb in a
// temporary folder, run by pg_ctl as an unprivileged user (nobody, when
// the tests run as root) on a free loopback port, password logins only.
// It starts when a test first asks for it and is stopped and removed when
// the test program ends.
//
//   PgCluster* pg = PgCluster::Get();   // null: no PostgreSQL 15 here
//   if (!pg) GTEST_SKIP() << ...;
//   pg->Exec("DROP TABLE IF EXISTS t");
//   auto rows = pg->Query("SELECT count(*) FROM t");   // rows[0][0] == "0"
//   pg->Stop(); pg->Start();             // the server away and back
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hosttest {

class PgCluster {
 public:
  static constexpr const char* kUser = "vorlane";
  static constexpr const char* kPassword = "test-password-4711";
  // Started on the first call; null when it cannot be (the reason on stderr).
  static PgCluster* Get();

  // postgresql://vorlane@127.0.0.1:PORT/postgres, plus "?table=..." when given.
  std::string Url(const std::string& table = {}) const;
  // A file holding the password, for --postgres-password-file.
  const std::string& passwordFile() const { return passwordFile_; }
  uint16_t port() const { return port_; }
  bool Start();
  bool Stop();
  // Every value as text, NULL as "<null>"; throws std::runtime_error on an error.
  std::vector<std::vector<std::string>> Query(const std::string& sql) const;
  void Exec(const std::string& sql) const { Query(sql); }

  ~PgCluster();

 private:
  PgCluster() = default;
  bool Create();
  std::vector<std::string> AsServerUser(std::vector<std::string> argv) const;

  std::string dir_, data_, bin_, passwordFile_;
  uint16_t port_ = 0;
  bool running_ = false;
};

}  // namespace hosttest
