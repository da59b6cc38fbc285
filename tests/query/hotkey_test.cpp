// GlobalHotKey over the POSIX hot key service: the atom, the hidden
// window, registration with the modifier mapping, presses, and freeing.
#include "query/global_hotkey.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/hotkeys.h"
#include "query/request_items.h"

namespace vorlane::query {
namespace {

using platform::HotKeys;

bool IsRegistered(const GlobalHotKey& key) {
  for (const auto& k : HotKeys().Registered())
    if (k.window == key.Window() && k.id == key.Atom()) return true;
  return false;
}

TEST(GlobalHotKeyTest, CreationMakesAnAtomNamedByTheAddressAndAWindowButRegistersNothing) {
  size_t windows = HotKeys().WindowCount();
  auto key = std::make_unique<GlobalHotKey>();
  EXPECT_TRUE(key->Active());
  EXPECT_EQ(key->HotKey(), 0);
  EXPECT_EQ(key->LastError(), 0u);
  ASSERT_NE(key->Atom(), 0);
  EXPECT_EQ(platform::GlobalAtomName(key->Atom()), std::to_string(reinterpret_cast<std::uintptr_t>(key.get())));
  EXPECT_NE(key->Window(), 0u);
  EXPECT_EQ(HotKeys().WindowCount(), windows + 1);
  EXPECT_FALSE(IsRegistered(*key));
  GlobalHotKey other;
  EXPECT_NE(other.Atom(), key->Atom()) << "every instance has its own identifier";
  uint16_t atom = key->Atom();
  platform::WindowHandle window = key->Window();
  key.reset();
  EXPECT_EQ(platform::GlobalAtomName(atom), "") << "the atom is released";
  EXPECT_EQ(HotKeys().WindowCount(), windows + 1) << "only the other one's window is left";
  EXPECT_FALSE(HotKeys().Post(window, atom)) << "the window is gone";
}

TEST(GlobalHotKeyTest, ModifiersMapAndPressesReachOnKeyDown) {
  struct Case {
    uint16_t shortcut;
    uint32_t modifiers;
    uint8_t shift;
  } cases[] = {
      {0x4000 | 'R', platform::kModControl, kSsCtrl},
      {0x8000 | 'R', platform::kModAlt, kSsAlt},
      {0x2000 | 0x70, platform::kModShift, kSsShift},
      {0xE000 | 'Q', platform::kModControl | platform::kModAlt | platform::kModShift, kSsShift | kSsAlt | kSsCtrl},
      {'Z', 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortcut);
    GlobalHotKey key;
    key.SetActive(false);
    key.SetHotKey(c.shortcut);
    EXPECT_FALSE(IsRegistered(key)) << "inactive: only stored";
    int presses = 0;
    uint16_t seenKey = 0;
    uint8_t seenShift = 0xFF;
    key.OnKeyDown = [&](GlobalHotKey& sender, uint16_t& k, uint8_t shift) {
      EXPECT_EQ(&sender, &key);
      ++presses;
      seenKey = k;
      seenShift = shift;
    };
    key.SetActive(true);
    ASSERT_TRUE(IsRegistered(key));
    auto regs = HotKeys().Registered();
    for (const auto& r : regs)
      if (r.window == key.Window()) {
        EXPECT_EQ(r.modifiers, c.modifiers);
        EXPECT_EQ(r.virtualKey, c.shortcut & 0xFFu);
      }
    EXPECT_TRUE(HotKeys().Press(c.modifiers, c.shortcut & 0xFF));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(seenKey, c.shortcut & 0xFF);
    EXPECT_EQ(seenShift, c.shift);
    // WM_HOTKEY posted to the window with the key's identifier does the same.
    EXPECT_TRUE(HotKeys().Post(key.Window(), key.Atom()));
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(HotKeys().Post(key.Window(), static_cast<uint16_t>(key.Atom() + 1)));
    EXPECT_EQ(presses, 2) << "another identifier is not this key";
  }
}

TEST(GlobalHotKeyTest, DeactivatingOrClearingUnregisters) {
  GlobalHotKey key;
  key.SetActive(false);
  key.SetHotKey(0x4000 | 'A');
  key.SetActive(true);
  ASSERT_TRUE(IsRegistered(key));
  key.SetActive(false);
  EXPECT_FALSE(IsRegistered(key));
  EXPECT_FALSE(HotKeys().Press(platform::kModControl, 'A'));
  key.SetActive(true);
  EXPECT_TRUE(IsRegistered(key));
  key.SetHotKey(0);
  EXPECT_FALSE(IsRegistered(key)) << "a key of 0 while active is unregistered";
  key.SetHotKey(0x4000 | 'B');
  EXPECT_TRUE(HotKeys().Press(platform::kModControl, 'B')) << "a new key while active takes the old one's place";
  key.SetActive(true);  // unchanged: ignored
  EXPECT_EQ(HotKeys().Registered().size(), 1u);
}

TEST(GlobalHotKeyTest, AKeyAnotherProgramHoldsStaysUnregisteredAndSilent) {
  HotKeys().SetTakenElsewhere(platform::kModAlt, 'X', true);
  {
    GlobalHotKey key;
    key.SetActive(false);
    key.SetHotKey(0x8000 | 'X');
    int presses = 0;
    key.OnKeyDown = [&](GlobalHotKey&, uint16_t&, uint8_t) { ++presses; };
    key.SetActive(true);
    EXPECT_TRUE(key.Active());
    EXPECT_EQ(key.LastError(), platform::kErrorHotKeyAlreadyRegistered);
    EXPECT_FALSE(IsRegistered(key));
    EXPECT_FALSE(HotKeys().Press(platform::kModAlt, 'X'));
    EXPECT_EQ(presses, 0);
    HotKeys().SetTakenElsewhere(platform::kModAlt, 'X', false);
    key.SetActive(false);
    key.SetActive(true);
    EXPECT_EQ(key.LastError(), 0u) << "0 after a success";
  }
  HotKeys().SetTakenElsewhere(platform::kModAlt, 'X', false);
}

TEST(GlobalHotKeyTest, FreeingUnregistersAndAHandlerMayFreeItsOwnKey) {
  auto key = std::make_unique<GlobalHotKey>();
  key->SetActive(false);
  key->SetHotKey(0x4000 | 'F');
  key->OnKeyDown = [&](GlobalHotKey&, uint16_t&, uint8_t) { key.reset(); };
  key->SetActive(true);
  EXPECT_TRUE(HotKeys().Press(platform::kModControl, 'F'));
  EXPECT_EQ(key, nullptr);
  EXPECT_FALSE(HotKeys().Press(platform::kModControl, 'F'));
  EXPECT_TRUE(HotKeys().Registered().empty());
}

TEST(GlobalHotKeyTest, ARequestsHotKeyIsMadeByItsKindAndGoesWithIt) {
  RequestItem r;
  EXPECT_EQ(r.HotKeyComponent, nullptr);
  r.SetKind(RequestKind::HotKey);
  ASSERT_NE(r.HotKeyComponent, nullptr);
  EXPECT_FALSE(r.HotKeyComponent->Active()) << "created inactive";
  EXPECT_EQ(r.HotKeyComponent->Request, &r);
  RequestHotKey* same = r.HotKeyComponent.get();
  r.SetKind(RequestKind::HotKey);
  EXPECT_EQ(r.HotKeyComponent.get(), same) << "the kind in force changes nothing";
  r.HotKeyComponent->SetHotKey(0x4000 | 'H');
  r.HotKeyComponent->SetActive(true);
  EXPECT_EQ(HotKeys().Registered().size(), 1u);
  r.SetKind(RequestKind::Once);
  EXPECT_EQ(r.HotKeyComponent, nullptr);
  EXPECT_TRUE(HotKeys().Registered().empty()) << "freeing the component unregistered the key";
}

TEST(GlobalHotKeyTest, ALinkEndsWithItsRequest) {
  auto r = std::make_unique<RequestItem>();
  r->Data = "abc";
  std::shared_ptr<RequestLink> link = r->Link();
  EXPECT_EQ(r->Link(), link) << "one link per request";
  std::string data;
  QueryHost* module = nullptr;
  EXPECT_TRUE(link->Read(data, module));
  EXPECT_EQ(data, "abc");
  RequestItem moved = std::move(*r);
  EXPECT_TRUE(link->Alive()) << "a moved request keeps its link";
  r.reset();
  EXPECT_TRUE(link->Alive());
  { RequestItem gone = std::move(moved); }
  EXPECT_FALSE(link->Alive());
  EXPECT_FALSE(link->Read(data, module));
}

// Presses on one thread while another frees the key: once the destructor has
// returned no press reaches the handler.
TEST(GlobalHotKeyTest, FreeingOnAnotherThreadWhilePressesArrive) {
  for (int round = 0; round < 50; ++round) {
    std::atomic<bool> freed{false}, lateCall{false}, stop{false};
    auto key = std::make_unique<GlobalHotKey>();
    key->SetActive(false);
    key->SetHotKey(0x4000 | 'T');
    key->OnKeyDown = [&](GlobalHotKey&, uint16_t&, uint8_t) {
      if (freed) lateCall = true;
    };
    key->SetActive(true);
    std::thread presser([&] {
      while (!stop) HotKeys().Press(platform::kModControl, 'T');
    });
    std::this_thread::yield();
    key.reset();
    freed = true;
    stop = true;
    presser.join();
    EXPECT_FALSE(lateCall);
  }
}

}  // namespace
}  // namespace vorlane::query
