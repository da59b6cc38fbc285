// The options dialog under native tests: a module base at a private INI
// file with a fake host window as its owner, the dialog shown modally and
// driven from the modal hook as the person drives it, message boxes and file
// dialogs answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/cfg_options.h"
#include "config/ini_file.h"
#include "support/config_test_support.h"
#include "module/module_hosts.h"
#include "module/vorlane_module.h"
#include "platform/posix/host_window.h"
#include "support/test_support.h"
#include "ui/options/options_dialog.h"
#include "ui/options/page_filter.h"
#include "ui/options/page_packet.h"
#include "ui/options/page_translation.h"

namespace vorlane::testing {

inline platform::WidgetEvents& Person(ui::forms::Control& c) { return c; }

// The person types into an edit (or a spin edit).
inline void Type(ui::forms::Control& c, const std::string& text) { Person(c).WidgetTextChanged(text); }
// The person picks an entry of a combo box or a list.
inline void Pick(ui::forms::Control& c, int32_t index) { Person(c).WidgetSelectionChanged(index); }
inline void Click(ui::forms::Control& c) { Person(c).WidgetClicked(); }
inline void KeyPress(ui::forms::Form& f, uint32_t key) {
  Person(f).WidgetKey(key, true);
  Person(f).WidgetKey(key, false);
}

// Every message box asked, answered with `answer`.
class MessageAnswers {
 public:
  explicit MessageAnswers(platform::MessageAnswer answer = platform::MessageAnswer::No) : answer_(answer) {
    platform::SetMessageResponder([this](const platform::MessageRequest& r) {
      asked.push_back(r);
      return answer_;
    });
  }
  ~MessageAnswers() { platform::SetMessageResponder(nullptr); }
  MessageAnswers(const MessageAnswers&) = delete;
  MessageAnswers& operator=(const MessageAnswers&) = delete;
  void Answer(platform::MessageAnswer a) { answer_ = a; }
  std::vector<platform::MessageRequest> asked;

 private:
  platform::MessageAnswer answer_;
};

// Every file dialog asked; answered with `file` (nothing chosen when empty).
class FileAnswers {
 public:
  FileAnswers() {
    platform::SetFileResponder([this](const platform::FileRequest& r) {
      asked.push_back(r);
      platform::FileAnswer a;
      a.accepted = !file.empty();
      a.fileName = file.empty() ? r.fileName : file;
      a.filterIndex = r.filterIndex;
      return a;
    });
  }
  ~FileAnswers() { platform::SetFileResponder(nullptr); }
  FileAnswers(const FileAnswers&) = delete;
  FileAnswers& operator=(const FileAnswers&) = delete;
  std::string file;
  std::vector<platform::FileRequest> asked;
};

// A module base with its settings in a private INI file, under the
// section prefix a host passes, owned by a fake host window.
class DialogTest : public ::testing::Test {
 protected:
  DialogTest() : rec_(Rec(NewInstanceId())), module_(&rec_) {
    module_.IniFile = ini_;
    module_.INISectionPrefix = "Instance7";
    module_.Description = "Vorlane";
    module_.OwnerForm = host_.handle();
    host_.SetBounds({100, 100, 900, 700});
  }
  ~DialogTest() override { platform::SetModalHook(nullptr); }

  // A dialog opening on `page`, driven by `drive` while it is shown; its
  // modal result.
  int32_t Run(const std::function<void(ui::options::OptionsDialog&)>& drive, int32_t page = 10) {
    ui::options::OptionsDialog dialog(options_, properties_, captions_, page);
    platform::SetModalHook([&](platform::WindowHandle) { drive(dialog); });
    int32_t result = dialog.ShowModal();
    platform::SetModalHook(nullptr);
    return result;
  }
  std::unique_ptr<ui::options::OptionsDialog> Make(int32_t page = 10) {
    return std::make_unique<ui::options::OptionsDialog>(options_, properties_, captions_, page);
  }
  // A value of the INI file; nullopt when absent.
  std::optional<std::string> Stored(const std::string& section, const std::string& key) const {
    config::IniFile ini;
    ini.Parse(ReadFile(ini_));
    std::string v;
    if (!ini.Read("Instance7." + section, key, v)) return std::nullopt;
    return v;
  }
  std::vector<std::string> StoredKeys(const std::string& section) const {
    config::IniFile ini;
    ini.Parse(ReadFile(ini_));
    return ini.Keys("Instance7." + section);
  }
  void Store(const std::string& text) { WriteFile(ini_, text); }

  RegistrySandbox sandbox_;
  MessageBoxCapture storeBoxes_;
  platform::posix::FakeHostWindow host_;
  std::string ini_ = sandbox_.File("vorlane.ini");
  VlCallRec rec_;
  plugin::ModuleBase module_;
  module::PluginOptionsHost options_{module_};
  std::vector<std::string> properties_ = config::DataSourcePropertyMap();
  std::vector<std::string> captions_ = module::BuildCharCaptions();
};

}  // namespace vorlane::testing
