// Forms shown modally through the platform's loop, driven by the modal hook
// as a person would drive them; message boxes answered by a responder.
#include "ui/forms/form.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/posix/headless_widgets.h"
#include "ui/forms/controls.h"

namespace vorlane::ui::forms {
namespace {

platform::WidgetEvents& Person(Control& c) { return c; }

// The modal hook for one test.
class Driving {
 public:
  // The hook is global to the platform and captures this, so the object has to stay put until its
  // destructor removes the hook. It stands in for the modal loop: when drive returns, the loop is
  // over.
  explicit Driving(std::function<void(Form&)> drive) {
    platform::SetModalHook([this, drive = std::move(drive)](platform::WindowHandle h) {
      ++runs;
      auto* form = dynamic_cast<Form*>(Control::FromHandle(h));
      ASSERT_NE(form, nullptr) << "the hook gets the form's own handle";
      EXPECT_TRUE(platform::posix::HeadlessWidget(h)->visible) << "shown while it runs";
      drive(*form);
    });
  }
  ~Driving() { platform::SetModalHook(nullptr); }
  int runs = 0;
};

struct Dialog {
  Dialog() {
    form.SetBounds(465, 277, 464, 419);
    form.SetOwnerWindow(0x4242);
    auto& bottom = form.Create<Panel>("pBot", &form);
    bottom.SetDock(Dock::Bottom);
    bottom.SetBounds(0, 0, 0, 46);
    ok = &form.Create<Button>("btnOK", &bottom);
    ok->SetCaption("OK");
    ok->SetModalResult(mrOk);
    cancel = &form.Create<Button>("btnCancel", &bottom);
    cancel->SetCaption("Cancel");
    cancel->SetModalResult(mrCancel);
    cancel->SetDefault(true);
    // The handlers capture this, so a Dialog must not be copied or moved.
    form.OnShow = [this](Form& f) { log.push_back("show " + std::to_string(f.ModalResult())); };
    form.OnClose = [this](Form& f) { log.push_back("close " + std::to_string(f.ModalResult())); };
    ok->OnClick = [this](Component&) { log.push_back("ok clicked " + std::to_string(form.ModalResult())); };
  }
  Form form{"frmOption"};
  Button* ok = nullptr;
  Button* cancel = nullptr;
  std::vector<std::string> log;
};

TEST(UiFormTest, OkEndsTheModalLoopWithItsResult) {
  Dialog d;
  Driving driving([&](Form&) { d.ok->Click(); });
  EXPECT_EQ(d.form.ShowModal(), mrOk);
  EXPECT_EQ(driving.runs, 1);
  // The numbers in the log are modal results: 0 while none is set, 1 for mrOk, and 2 for mrCancel
  // in the next test.
  EXPECT_EQ(d.log, (std::vector<std::string>{"show 0", "ok clicked 1", "close 1"}))
      << "the modal result is set before the button's handler runs";
  EXPECT_FALSE(d.form.IsModal());
  EXPECT_FALSE(d.form.Visible());
  // Ending the loop hides the window without destroying it, so the handle can still be looked up.
  EXPECT_FALSE(platform::posix::HeadlessWidget(d.form.Handle())->visible);
  EXPECT_EQ(platform::posix::HeadlessWidget(d.form.Handle())->blueprint.owner, 0x4242u);
  EXPECT_EQ(platform::posix::HeadlessWidget(d.form.Handle())->defaultId, d.cancel->ControlId())
      << "Return activates Cancel";
}

TEST(UiFormTest, EveryOtherWayOutIsCancelAndClosesOnce) {
  struct Way {
    const char* name;
    std::function<void(Dialog&)> act;
  };
  const Way ways[] = {
      {"Cancel button", [](Dialog& d) { d.cancel->Click(); }},
      {"close button", [](Dialog& d) { Person(d.form).WidgetCloseRequested(); }},
      {"nothing done", [](Dialog&) {}},
  };
  for (const Way& way : ways) {
    // A new dialog for each way keeps the logs apart.
    Dialog d;
    Driving driving([&](Form&) { way.act(d); });
    // In the "nothing done" case the hook returns with the result still 0, and ShowModal turns
    // that into mrCancel, so a caller gets a decision either way.
    EXPECT_EQ(d.form.ShowModal(), mrCancel) << way.name;
    EXPECT_EQ(d.log, (std::vector<std::string>{"show 0", "close 2"})) << way.name;
  }
}

TEST(UiFormTest, AResultSetWhileShowingSkipsTheLoop) {
  Dialog d;
  Driving driving([](Form&) {});
  // Replaces the dialog's own logging handler, which is why the log has no "show" entry. OnClose
  // still runs once although the loop was skipped.
  d.form.OnShow = [](Form& f) { f.SetModalResult(mrOk); };
  EXPECT_EQ(d.form.ShowModal(), mrOk);
  EXPECT_EQ(driving.runs, 0);
  EXPECT_EQ(d.log, (std::vector<std::string>{"close 1"}));
}

TEST(UiFormTest, AnErrorInAHandlerLeavesTheFormUsable) {
  Dialog d;
  {
    Driving driving([](Form&) { throw std::runtime_error("handler failed"); });
    // The exception travels out through ShowModal, which has to undo the modal state and hide the
    // window on the way. Left modal, the form would refuse the second showing.
    EXPECT_THROW(d.form.ShowModal(), std::runtime_error);
  }
  EXPECT_FALSE(d.form.IsModal());
  EXPECT_FALSE(platform::posix::HeadlessWidget(d.form.Handle())->visible);
  Driving again([&](Form&) { d.ok->Click(); });
  EXPECT_EQ(d.form.ShowModal(), mrOk) << "a second showing works";
}

TEST(UiFormTest, ShowingModallyTwiceAtOnceIsRefused) {
  Dialog d;
  bool refused = false;
  Driving driving([&](Form& f) {
    // The refusal must be caught inside the hook, or it would end the outer showing too. The outer
    // loop is unharmed and still returns mrOk.
    try {
      f.ShowModal();
    } catch (const std::logic_error&) {
      refused = true;
    }
    d.ok->Click();
  });
  EXPECT_EQ(d.form.ShowModal(), mrOk);
  EXPECT_TRUE(refused);
}

TEST(UiFormTest, KeysReachTheFormOnlyWithKeyPreview) {
  Dialog d;
  std::vector<uint32_t> up;
  d.form.OnKeyUp = [&](Form&, uint32_t key) { up.push_back(key); };
  // The second argument tells a key going down, true, from one coming up, false. With preview on,
  // the pair of calls gives one OnKeyUp.
  Person(d.form).WidgetKey(key::Escape, false);
  EXPECT_TRUE(up.empty());
  d.form.SetKeyPreview(true);
  Person(d.form).WidgetKey(key::Escape, true);
  Person(d.form).WidgetKey(key::Escape, false);
  EXPECT_EQ(up, (std::vector<uint32_t>{key::Escape}));
}

TEST(UiFormTest, MovingTheWindowUpdatesTheBoundsAndTheLayoutOnly) {
  Dialog d;
  d.form.CreateHandle();
  const auto* w = platform::posix::HeadlessWidget(d.form.Handle());
  Panel& bottom = *d.form.Find<Panel>("pBot");
  // The platform reports the edges, so the width becomes 1000 - 500 = 500. The form's own widget
  // keeps the first bounds, 465 + 464 = 929 and 277 + 419 = 696, since the report is not sent
  // back; the children's widgets are told their new places.
  Person(d.form).WidgetBoundsChanged({500, 300, 1000, 800});
  EXPECT_EQ(d.form.Bounds(), (platform::Rect{500, 300, 1000, 800}));
  EXPECT_EQ(GetPath(d.form, "Width"), PropertyValue(int32_t{500}));
  EXPECT_EQ(w->bounds, (platform::Rect{465, 277, 929, 696})) << "the window is not told what it reported";
  EXPECT_EQ(bottom.Width(), d.form.ClientWidth()) << "the children follow";
  EXPECT_EQ(platform::posix::HeadlessWidget(bottom.Handle())->bounds.right, d.form.ClientWidth());
}

TEST(UiFormTest, MessageBoxesAreOwnedByTheDialogAndCaptionedByTheCaller) {
  Dialog d;
  std::vector<platform::MessageRequest> asked;
  platform::SetMessageResponder([&](const platform::MessageRequest& r) {
    asked.push_back(r);
    return platform::MessageAnswer::Yes;
  });
  // No window has been created yet, so the owner set by SetOwnerWindow is used. Inside the modal
  // loop the same call finds the form's handle.
  EXPECT_EQ(d.form.Ask("Are You sure?", "Attention", platform::MessageButtons::YesNo, platform::MessageIcon::Question),
            platform::MessageAnswer::Yes);
  Driving driving([&](Form& f) {
    f.Ask("An invalid parameter value x.", "Attention", platform::MessageButtons::Ok, platform::MessageIcon::Warning);
    f.Close();
  });
  d.form.ShowModal();
  // Removed because the responder refers to asked, and because the last two questions check the
  // answers given without one.
  platform::SetMessageResponder(nullptr);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].owner, 0x4242u) << "before the dialog has a window: the host's";
  EXPECT_EQ(asked[0].text, "Are You sure?");
  EXPECT_EQ(asked[0].caption, "Attention");
  EXPECT_EQ(asked[0].icon, platform::MessageIcon::Question);
  EXPECT_EQ(asked[1].owner, d.form.Handle()) << "the dialog's own window";
  EXPECT_EQ(asked[1].buttons, platform::MessageButtons::Ok);

  // Without a responder the headless backend takes the safe answer.
  EXPECT_EQ(d.form.Ask("?", "Attention", platform::MessageButtons::YesNo, platform::MessageIcon::Question),
            platform::MessageAnswer::No);
  EXPECT_EQ(d.form.Ask("?", "Attention", platform::MessageButtons::OkCancel, platform::MessageIcon::None),
            platform::MessageAnswer::Cancel);
}

}  // namespace
}  // namespace vorlane::ui::forms
