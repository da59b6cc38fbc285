// What the database tests share: rows made of named values, a temporary
// folder, and an SQLite file read back with the library.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/values.h"
#include "output/csv.h"

namespace hosttest {

inline vlhost::Row MakeRow(std::vector<std::pair<std::string, vlhost::Value>> fields) {
  vlhost::Row row;
  for (auto& [name, value] : fields) row.push_back({name, std::move(value)});
  return row;
}

// A fresh folder, removed with what it holds at scope end.
class ScratchDir {
 public:
  ScratchDir() {
    static int n = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("vorlane-db-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
             std::to_string(++n));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Every value as text (NULL "<null>", a real number in its shortest form, a
// blob in hex "02 41 FF"); throws on an error.
inline std::vector<std::vector<std::string>> SqliteQuery(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("open " + file + ": " + why);
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    std::string why = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(sql + ": " + why);
  }
  std::vector<std::vector<std::string>> rows;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    rows.emplace_back();
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL: rows.back().push_back("<null>"); break;
        // A number in its shortest exact form, as the host's outputs give it.
        case SQLITE_FLOAT: rows.back().push_back(vlhost::FormatDouble(sqlite3_column_double(st, i))); break;
        case SQLITE_BLOB: {
          auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
          rows.back().push_back(vlhost::HexBytes(std::string(p, p + sqlite3_column_bytes(st, i))));
          break;
        }
        default: rows.back().push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
      }
    }
  }
  std::string why = sqlite3_errmsg(db);
  sqlite3_finalize(st);
  sqlite3_close(db);
  if (rc != SQLITE_DONE) throw std::runtime_error(sql + ": " + why);
  return rows;
}

// A CSV's rows without its header, the Boolean column `boolean` as a
// database gives it back (yes / no for "true" / "false").
inline std::vector<std::vector<std::string>> CsvRows(const std::string& csv, std::size_t boolean, const char* yes,
                                                     const char* no) {
  std::vector<std::vector<std::string>> rows = vlhost::ParseCsv(csv);
  if (!rows.empty()) rows.erase(rows.begin());
  for (auto& r : rows)
    if (boolean < r.size()) r[boolean] = r[boolean] == "true" ? yes : no;
  return rows;
}

#ifndef _WIN32
// A small file system of its own (tmpfs) in dir_, for a disk that fills or
// is read-only; mounting needs root, the tests skip without it.
class SmallFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "skipped: mounting a small file system needs root";
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, kSize) != 0) GTEST_SKIP() << "skipped: cannot mount a tmpfs here";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool MakeReadOnly() { return ::mount("tmpfs", dir_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, kSize) == 0; }
  static constexpr const char* kSize = "size=192k";
  ScratchDir dir_;
  bool mounted_ = false;
};
#endif

}  // namespace hosttest
