// Entry of the Wine test host: the module is loaded once for the whole run,
// as a host application does, and unloaded at the end so that the library's
// finalisation runs too.
#include "host.h"

namespace {

class ModuleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(vlhost::loadModule(error)) << error;
    vlhost::hostWindow();  // the message loop runs before the first LOAD
    // Left loaded on purpose, as a host that exits without UNLOAD or release
    // does: the library's finalisation must destroy it.
    leftBehind_ = vlhost::freshInstanceId();
    vlhost::HostList p;
    p.text("COMMAND", "LOAD")
        .integer("HANDLE", static_cast<int32_t>(reinterpret_cast<intptr_t>(vlhost::hostModule())))
        .integer("MessagesProcessorHandle",
                 static_cast<int32_t>(reinterpret_cast<intptr_t>(vlhost::hostWindow().hwnd())));
    VlCallRec r = vlhost::callRec(leftBehind_, p.get());
    ASSERT_EQ(vlhost::dll().ExecutePluginCommand(&r), 0);
  }

  void TearDown() override {
    EXPECT_TRUE(vlhost::unloadModule()) << "FreeLibrary failed";
    EXPECT_EQ(GetModuleHandleW(L"vorlane.dll"), nullptr) << "the library stayed loaded after FreeLibrary";
  }

 private:
  uint32_t leftBehind_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);
  return RUN_ALL_TESTS();
}
