// The documentation runs as written: every command of docs/quickstart.md in
// its order (against the simulator and a local broker), and the devices of
// docs/settings.md with their samples give the rows the page shows and no
// --check finding.  A page that drifts from the program fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "host_run.h"
#include "io/host_io.h"
#include "module_fixture.h"
#include "sources/capture.h"
#include "test_paths.h"

#ifndef _WIN32
#include "broker.h"
#include "device.h"
#include "process.h"
#endif

namespace vlhost {
namespace {

// A fenced block of a page: ```INFO NAME, its lines.
struct Block {
  std::string info, name, body;
};

std::vector<Block> Blocks(const std::string& relative) {
  std::ifstream in(hosttest::Source(relative), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<Block> out;
  const std::string page = text.str();
  static const std::regex kFence("```([a-z]*)[ ]?([a-z-]*)\n([\\s\\S]*?)```");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), kFence); it != std::sregex_iterator(); ++it)
    out.push_back({(*it)[1], (*it)[2], (*it)[3]});
  return out;
}

const Block* Find(const std::vector<Block>& blocks, const std::string& info, const std::string& name) {
  for (const Block& b : blocks)
    if (b.info == info && b.name == name) return &b;
  return nullptr;
}

std::string Temp(const std::string& name, const std::string& bytes) {
  const std::string path = hosttest::ProgramDir() + "host_docs_" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Each device: its settings, a sample in the byte-code notation, the rows.
TEST(Docs, TheDevicesOfTheSettingsReferenceGiveTheirRows) {
  SKIP_WITHOUT_PARSING();
  const std::vector<Block> blocks = Blocks("docs/settings.md");
  for (const char* device : {"plc", "meter", "tank"}) {
    SCOPED_TRACE(device);
    const Block* ini = Find(blocks, "ini", device);
    const Block* sample = Find(blocks, "text", std::string(device) + "-sample");
    const Block* rows = Find(blocks, "csv", std::string(device) + "-rows");
    ASSERT_TRUE(ini && sample && rows) << "docs/settings.md lacks a block of " << device;
    std::string bytes = sample->body;
    if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
    const std::string iniPath = Temp(std::string(device) + ".ini", ini->body);
    const std::string binPath = Temp(std::string(device) + ".bin", DecodeByteCodes(bytes));
    HostRunResult r = Host({"--ini", iniPath, "--file", binPath, "--format", "csv", "--no-standard", "--linger", "0"});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.out, rows->body) << r.err;
    HostRunResult check = Host({"--ini", iniPath, "--check", "--file", binPath});
    EXPECT_EQ(check.code, kExitOk) << check.out << check.err;
    std::remove(iniPath.c_str());
    std::remove(binPath.c_str());
  }
}

#ifndef _WIN32

// The quickstart's commands, one script in a fresh folder; the simulator's
// port and the broker's are free ones in place of the page's 5020 and 1883.
TEST(Docs, EveryCommandOfTheQuickstartRuns) {
  SKIP_WITHOUT_PARSING();
  const std::vector<Block> blocks = Blocks("docs/quickstart.md");
  hosttest::Broker broker;
  uint16_t port = 0;
  {
    vlsim::TcpEndpoint probe;
    port = probe.port();
  }
  auto ports = [&](std::string text) {
    text = std::regex_replace(text, std::regex("5020"), std::to_string(port));
    return std::regex_replace(text, std::regex("1883"), std::to_string(broker.port()));
  };
  std::string script = "set -euo pipefail\n", windows;
  for (const Block& b : blocks) {
    if (b.info == "sh" && b.name.empty()) script += ports(b.body);
    if (b.info == "sh" && b.name == "windows") windows += ports(b.body);
  }
  ASSERT_NE(script.find("--suggest"), std::string::npos) << "no command blocks found";
  const std::string dir = hosttest::ProgramDir() + "host_docs_quickstart/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::vector<std::pair<std::string, std::string>> env = {
      {"PATH", hosttest::ProgramDir() + ":" + std::getenv("PATH")}, {"VORLANE_REGISTRY_DIR", dir + "registry"}};
  hosttest::ProcessResult r = hosttest::RunProcess({"bash", "-c", "cd " + dir + " && " + script}, env, 120000);
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(": the sample: 20 frames: 20 rows"), std::string::npos) << r.out;
  std::size_t published = 0;
  for (std::size_t at = 0; (at = r.out.find("plant/scale/127.0.0.1:" + std::to_string(port) + " {", at)) != std::string::npos; ++at)
    ++published;
  EXPECT_EQ(published, 5u) << r.out << r.err;
  // The dialog's step needs the Windows build; this one says so.
  hosttest::ProcessResult dialog = hosttest::RunProcess({"bash", "-c", "cd " + dir + " && " + windows}, env, 30000);
  EXPECT_EQ(dialog.exitCode, kExitUsage) << dialog.err;
  EXPECT_NE(dialog.err.find("needs the Windows build"), std::string::npos) << dialog.err;
  std::filesystem::remove_all(dir);
}

#endif

}  // namespace
}  // namespace vlhost
