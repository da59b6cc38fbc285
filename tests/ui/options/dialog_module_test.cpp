// The options dialog through the module's entry point: after OK the module
// parses with what the dialog stored, and so does every instance that
// shares the settings location; Cancel changes nothing.
#include <gtest/gtest.h>

#include "support/ui_dialog_support.h"

namespace vorlane::testing {
namespace {

constexpr uint8_t kParser = 1u << VL_MTT_DATA_PARSER;

class DialogModuleTest : public ::testing::Test {
 protected:
  ~DialogModuleTest() override {
    platform::SetModalHook(nullptr);
    for (uint32_t id : ids_) Release(id);
  }
  uint32_t Start() {
    uint32_t id = NewInstanceId();
    ids_.push_back(id);
    Params load;
    load.Text("RegistryPath", "Software\\Host\\Vorlane").Text("INI-FILE", ini_);
    EXPECT_EQ(Command(id, load, "LOAD"), 0);
    Params state;
    state.Text("DATA-SOURCES-IN-CFG", "7;COM1;Port COM1").Int("RESULT", 1);
    EXPECT_EQ(Command(id, state, "SET-STATE", kParser), 0);
    return id;
  }
  // The packets one call gives, joined as the output text has them.
  std::string Packets(uint32_t id, std::string_view bytes, uint32_t client) {
    Params p;
    VlCallRec r = DataRec(id, p.get(), kParser, 7, client, bytes);
    int32_t n = ProcessData(&r);
    void* data = V(r.Data);
    return n > 0 && data ? std::string(static_cast<const char*>(data), static_cast<size_t>(n)) : std::string();
  }
  // ShowOptionsDialog with the dialog driven by `drive`; the result value.
  intptr_t Show(uint32_t id, const std::function<void(ui::options::OptionsDialog&)>& drive) {
    platform::SetModalHook([&](platform::WindowHandle h) {
      auto* d = dynamic_cast<ui::options::OptionsDialog*>(ui::forms::Control::FromHandle(h));
      ASSERT_NE(d, nullptr);
      drive(*d);
    });
    Params p;  // a host names its settings file with every call
    p.Text("INI-FILE", ini_).Int("OWNERFORM", static_cast<int32_t>(host_.handle()));
    VlCallRec r = Rec(id, p.get(), kParser);
    ShowOptionsDialog(&r);
    platform::SetModalHook(nullptr);
    return V(r.ResultValue);
  }

  RegistrySandbox sandbox_;
  MessageBoxCapture boxes_;
  platform::posix::FakeHostWindow host_;
  std::string ini_ = sandbox_.File("vorlane.ini");
  std::vector<uint32_t> ids_;
};

TEST_F(DialogModuleTest, OkSwapsInTheStoredConfigurationEverywhere) {
  uint32_t a = Start(), b = Start();
  EXPECT_EQ(Packets(a, "A1\rB2\x03", 1), "A1<{[::]}>");
  EXPECT_EQ(Show(a, [](ui::options::OptionsDialog& d) {
              EXPECT_EQ(d.Tag(), 10) << "no query role: the Data packet page";
              Type(*d.Find<ui::forms::Edit>("EndSign"), "#03");
              Click(*d.btnOK);
            }),
            VL_DIALOG_ACCEPTED);
  config::IniFile ini;
  ini.Parse(ReadFile(ini_));
  std::string end;
  ASSERT_TRUE(ini.Read("Common", "End string", end));
  EXPECT_EQ(end, "#03");
  EXPECT_EQ(Packets(a, "C3\x03", 2), "C3<{[::]}>");
  EXPECT_EQ(Packets(b, "D4\x03", 3), "D4<{[::]}>") << "the instance at the same location reloaded";
}

TEST_F(DialogModuleTest, CancelKeepsTheConfiguration) {
  uint32_t a = Start();
  EXPECT_EQ(Show(a, [](ui::options::OptionsDialog& d) {
              Type(*d.Find<ui::forms::Edit>("EndSign"), "#03");
              Click(*d.btnCancel);
            }),
            VL_DIALOG_CANCELLED);
  EXPECT_EQ(Packets(a, "A1\rB2\x03", 1), "A1<{[::]}>");
}

}  // namespace
}  // namespace vorlane::testing
