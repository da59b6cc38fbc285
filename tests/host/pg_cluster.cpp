/*
 * Runs a private database server through the child processes initdb and pg_ctl, and queries it
 * through libpq. Get makes one attempt at Create and then Start, and keeps a successful cluster in
 * a function-local static that the test environment resets at the end. Create settles the folder,
 * port and program path; Start and Stop reuse them, so a stopped server comes back with the same
 * data and address.
 */
#ifndef _WIN32
#include "pg_cluster.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "process.h"

namespace hosttest {

namespace {

constexpr const char* kServerUser = "nobody";

// Binding to port 0 lets the kernel choose, and getsockname reads the choice back. The socket is
// closed so that the server can bind that number; 0 means failure.
uint16_t FreeLoopbackPort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  if (s >= 0) ::close(s);
  return port;
}

std::unique_ptr<PgCluster>& Instance() {
  static std::unique_ptr<PgCluster> cluster;
  return cluster;
}

// Stops the server before the program ends, whether or not a test used it.
class StopAtEnd : public ::testing::Environment {
 public:
  void TearDown() override { Instance().reset(); }
};
// Registered during static initialization, before the tests run. googletest owns the object and
// deletes it.
[[maybe_unused]] ::testing::Environment* const kStopAtEnd = ::testing::AddGlobalTestEnvironment(new StopAtEnd);

}  // namespace

// The flag is set before the attempt, so a failure is remembered and later calls return null at
// once. A half-made cluster is destroyed here, which removes its folder.
PgCluster* PgCluster::Get() {
  static bool tried = false;
  if (!tried) {
    tried = true;
    std::unique_ptr<PgCluster> c(new PgCluster);
    if (c->Create() && c->Start()) Instance() = std::move(c);
  }
  return Instance().get();
}

// As root, {initdb, -D} becomes {setpriv, ..., --, initdb, -D}; the "--" keeps setpriv from
// reading -D as its own option.
std::vector<std::string> PgCluster::AsServerUser(std::vector<std::string> argv) const {
  // initdb and the server refuse to run as root.
  if (::geteuid() == 0)
    argv.insert(argv.begin(), {"setpriv", "--reuid=" + std::string(kServerUser), "--regid=nogroup", "--clear-groups", "--"});
  return argv;
}

bool PgCluster::Create() {
  bin_ = "/usr/lib/postgresql/15/bin/";
  if (!std::filesystem::exists(bin_ + "initdb")) {
    std::cerr << "PostgreSQL tests: no " << bin_ << "initdb (package postgresql-15)\n";
    return false;
  }
  // mkdtemp writes the real name over the X's in place. dir_ is set only after success, so the
  // destructor has nothing to remove otherwise.
  std::string pattern = (std::filesystem::temp_directory_path() / "vorlane-pg-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return false;
  dir_ = pattern;
  data_ = dir_ + "/data";
  passwordFile_ = dir_ + "/password";
  std::ofstream(passwordFile_) << kPassword << "\n";
  // mkdtemp gives the folder to its creator alone, so the unprivileged user could not enter it
  // without this change of owner.
  if (::geteuid() == 0) {
    passwd* pw = ::getpwnam(kServerUser);
    if (!pw || ::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0 ||
        ::chown(passwordFile_.c_str(), pw->pw_uid, pw->pw_gid) != 0)
      return false;
  }
  port_ = FreeLoopbackPort();
  ProcessResult r = RunProcess(AsServerUser({bin_ + "initdb", "-D", data_, "-U", kUser, "--pwfile=" + passwordFile_,
                                             "-A", "scram-sha-256", "-E", "UTF8", "--no-sync", "--locale=C"}),
                               {}, 120000);
  if (r.exitCode != 0) {
    std::cerr << "PostgreSQL tests: initdb failed:\n" << r.out << r.err;
    return false;
  }
  return port_ != 0;
}

bool PgCluster::Start() {
  const std::string options = "-p " + std::to_string(port_) + " -k " + dir_ +
                              " -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=40";
  ProcessResult r =
      RunProcess(AsServerUser({bin_ + "pg_ctl", "-D", data_, "-l", dir_ + "/server.log", "-w", "-t", "60", "-o", options, "start"}),
                 {}, 90000);
  running_ = r.exitCode == 0;
  if (!running_) std::cerr << "PostgreSQL tests: pg_ctl start failed:\n" << r.out << r.err;
  return running_;
}

// Fast mode disconnects clients instead of waiting for them. After a failure running_ stays true,
// and the destructor tries again.
bool PgCluster::Stop() {
  ProcessResult r = RunProcess(AsServerUser({bin_ + "pg_ctl", "-D", data_, "-m", "fast", "-w", "stop"}), {}, 60000);
  running_ = r.exitCode != 0;
  return !running_;
}

PgCluster::~PgCluster() {
  if (running_) Stop();
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string PgCluster::Url(const std::string& table) const {
  return "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port_) + "/postgres" +
         (table.empty() ? std::string() : "?table=" + table);
}

std::vector<std::vector<std::string>> PgCluster::Query(const std::string& sql) const {
  const std::string url = Url();
  const char* keys[] = {"dbname", "password", nullptr};
  const char* values[] = {url.c_str(), kPassword, nullptr};
  // The final 1 makes libpq expand dbname as a whole URL. Each call has its own connection, so
  // session settings do not carry over.
  PGconn* c = PQconnectdbParams(keys, values, 1);
  std::unique_ptr<PGconn, void (*)(PGconn*)> own(c, PQfinish);
  if (PQstatus(c) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(c));
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  PGresult* r = PQexec(c, sql.c_str());
  std::unique_ptr<PGresult, void (*)(PGresult*)> result(r, PQclear);
  if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK)
    throw std::runtime_error(sql + ": " + PQresultErrorMessage(r));
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < PQntuples(r); ++i) {
    rows.emplace_back();
    // PQgetvalue returns an empty string for NULL, so only PQgetisnull can tell the two apart.
    for (int j = 0; j < PQnfields(r); ++j) rows.back().push_back(PQgetisnull(r, i, j) ? "<null>" : PQgetvalue(r, i, j));
  }
  return rows;
}

}  // namespace hosttest
#endif
