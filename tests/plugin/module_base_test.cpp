// The module base's own services: creation defaults and form geometry.
#include "plugin/module_base.h"

#include <gtest/gtest.h>

#include "platform/posix/host_window.h"
#include "support/test_support.h"
#include "ui/forms/form.h"

namespace vorlane::plugin {
namespace {

TEST(PluginBaseTest, CreationDefaults) {
  VlCallRec r = testing::Rec(1);
  ModuleBase p(&r);
  EXPECT_EQ(p.LoadCount.load(), 0);
  EXPECT_FLOAT_EQ(p.MinVersion, 4.0f);
  EXPECT_TRUE(p.LogTitle.empty());
  EXPECT_TRUE(p.IsMultiThreadSupported);
  EXPECT_EQ(p.MsgNoData, "No data for processing");
  EXPECT_EQ(p.Language, "EN") << "no language file next to the test program";
  EXPECT_FALSE(p.LanguageApplied);
  EXPECT_EQ(p.RegistryRootKey, RegistryRoot::LocalMachine);
  EXPECT_EQ(p.SecondRegistryRoot, RegistryRoot::CurrentUser);
  for (const auto& s : p.ModuleState) EXPECT_FALSE(s.load());
  EXPECT_EQ(p.VersionText, "1.0.0 build 0");
  EXPECT_FALSE(p.ModuleFileName.empty());
  ASSERT_FALSE(p.ModulePath.empty());
  EXPECT_EQ(p.ModulePath.back(), '/');
  EXPECT_EQ(p.DataRows.Mine(), nullptr);
}

// A form at the given outer bounds.
struct Placed {
  explicit Placed(platform::Rect r) { form.SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top); }
  ui::forms::Form form{"frm"};
};

TEST(PluginBaseTest, CenterOnOwnerTruncatesTowardZero) {
  platform::posix::FakeHostWindow owner;
  owner.SetBounds({100, 50, 401, 252});  // 301 x 202
  VlCallRec r = testing::Rec(1);
  ModuleBase p(&r);
  Placed form({0, 0, 100, 100});
  EXPECT_FALSE(p.CenterOnOwner(form.form)) << "no owner yet";
  EXPECT_EQ(form.form.Bounds(), (platform::Rect{0, 0, 100, 100}));
  p.OwnerForm = owner.handle();
  EXPECT_TRUE(p.CenterOnOwner(form.form));
  EXPECT_EQ(form.form.Bounds(), (platform::Rect{200, 101, 300, 201}));
  Placed wide({0, 0, 500, 10});  // wider than the owner: a negative half
  p.CenterOnOwner(wide.form);
  EXPECT_EQ(wide.form.Left(), 100 + (301 - 500) / 2);
}

TEST(PluginBaseTest, DialogBoundsChangedNeedsOwnerAndRememberedBounds) {
  VlCallRec r = testing::Rec(1);
  ModuleBase p(&r);
  Placed form({10, 20, 110, 220});
  p.RememberDialogBounds(form.form);
  EXPECT_FALSE(p.DialogBoundsChanged(Placed({0, 0, 5, 5}).form)) << "no owner form";
  p.OwnerForm = 1;
  EXPECT_FALSE(p.DialogBoundsChanged(form.form));
  EXPECT_TRUE(p.DialogBoundsChanged(Placed({10, 20, 111, 220}).form));
  p.RememberDialogBounds(Placed({0, 0, 0, 0}).form);
  EXPECT_FALSE(p.DialogBoundsChanged(Placed({0, 0, 5, 5}).form)) << "nothing remembered";
}

}  // namespace
}  // namespace vorlane::plugin
