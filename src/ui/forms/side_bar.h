// SideBar: the navigation bar on the left of a dialog.  Built from a
// definition text into headers, each with a column of page buttons that
// carry 32 x 32 pictures.  A page button shows the notebook page of its
// number, puts its caption into the title control and reports the page
// change; a header button opens its header's buttons, accordion-fashion.
// The bar knows nothing of what the pages hold.
//
//   ui::forms::ImageList images = ui::NavBarPictures();
//   auto& bar = form.Create<ui::forms::SideBar>(form, /*listMode=*/true, &lblTitle, &nb, &images,
//                                            "Query\r Requests;0\rParser\r Data packet;1");
//   bar.OnNavBarPageChange = [](ui::forms::SideBar&, int32_t oldPage, int32_t newPage) { ... };
//   bar.SetActiveNavBarPage(10);   // "Data packet": page "p_1_0", title "Data packet"
//
// Definition text: lines separated by CR (LF and CR LF read too; a final
// line break adds no line).  A line that is empty or does not begin with a
// blank (space or tab) is a header line, its trimmed text the caption.  A
// line beginning with a blank is a button of the header above it: the text
// before the first ";" (trimmed) is the caption, the number in the at most
// three characters after the ";" the picture's index (-1 without one).  A
// button line before any header line has no header and is ignored.
// Captions are UTF-8; text that is not UTF-8 is read in the ANSI code page.
//
// Page number of button b of header h: h * 10 + b (at most ten buttons per
// header can be told apart); its notebook page is named "p_" h "_" b.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/forms/controls.h"
#include "ui/forms/pictures.h"

namespace vorlane::ui::forms {

class Form;
class SideBar;
class SideBarHeader;

using SideBarPageChangeEvent = std::function<void(SideBar& sender, int32_t oldPage, int32_t newPage)>;

// A page button (flat, owner-drawn, one of a radio group across the bar).
class SideBarButton : public Control {
 public:
  SideBarButton(SideBar& bar, SideBarHeader& header, int32_t index, std::string caption,
                    int32_t imageIndex, Control* parent);
  int32_t PageNumber() const;
  int32_t Index() const { return index_; }
  SideBarHeader& Header() const { return header_; }
  int32_t ImageIndex() const { return imageIndex_; }
  bool Down() const { return GetBool(prop::Checked); }
  void Click() override;
  void Paint(platform::Canvas& canvas, const platform::Rect& client, bool pressed) override;

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::OwnerDrawButton; }
  void PropertyChanged(std::string_view name) override;

 private:
  SideBar& bar_;
  SideBarHeader& header_;
  int32_t index_;
  int32_t imageIndex_;
};

// The button that opens a header.
class SideBarHeaderButton : public Control {
 public:
  SideBarHeaderButton(SideBar& bar, SideBarHeader& header, std::string caption, Control* parent);
  SideBarHeader& Header() const { return header_; }
  void Click() override;
  void Paint(platform::Canvas& canvas, const platform::Rect& client, bool pressed) override;

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::OwnerDrawButton; }

 private:
  SideBar& bar_;
  SideBarHeader& header_;
};

using SideBarButtons = std::vector<SideBarButton*>;

// One header: its number (from 0), its header button "navbarhdr1_<n>", its
// page scroller "navbarhdr2_<n>" and its buttons.  The controls are
// components of the bar.
class SideBarHeader {
 public:
  int32_t Number = 0;
  SideBarHeaderButton* HeaderButton = nullptr;
  Scroller* PageScroller = nullptr;
  SideBarButtons Buttons;
};
using SideBarHeaders = std::vector<std::unique_ptr<SideBarHeader>>;

class SideBar : public Control {
 public:
  // Builds the bar, docks it on the left of `form` and widens the form by
  // the bar's width.  Title, notebook and images may be null.
  SideBar(Form& form, bool listMode, Control* title, Notebook* notebook, const ImageList* images,
              std::string_view definition);
  ~SideBar() override;

  // The last reported page; before any report, the page of the button that
  // is down; -1 when no button is down.
  int32_t ActiveNavBarPage() const;
  // Selects page p (a negative p is 0): opens its header and clicks its
  // button.  A page whose header does not exist changes nothing; one whose
  // button does not exist only opens the header.  The selected button is
  // scrolled into view as opening a header does.
  void SetActiveNavBarPage(int32_t page);
  bool AlwaysFirstButton() const { return alwaysFirstButton_; }
  void SetAlwaysFirstButton(bool always) { alwaysFirstButton_ = always; }
  SideBarPageChangeEvent OnNavBarPageChange;

  const SideBarHeaders& Headers() const { return headers_; }
  int32_t OpenHeader() const { return openHeader_; }
  bool ListMode() const { return listMode_; }
  const ImageList* Images() const { return images_; }
  SideBarButton* DownButton() const;

  static constexpr int32_t kListWidth = 120, kWidth = 100;
  static constexpr int32_t kHeaderHeight = 25, kListButtonHeight = 40, kButtonHeight = 75;

 private:
  friend class SideBarButton;
  friend class SideBarHeaderButton;
  void Build(std::string_view definition);
  void RemoveHeaders();
  void AddHeader(std::string caption);
  void AddButton(SideBarHeader& header, std::string caption, int32_t imageIndex);
  void ButtonClicked(SideBarButton& button);
  void HeaderClicked(SideBarHeader& header);
  // Scrolls the header's button that is down to 10 pixels below the visible top.
  void ScrollToDownButton(SideBarHeader& header);
  // Non-list mode: the visible buttons from top 2, 2 pixels apart.
  void Restack(SideBarHeader& header);

  bool listMode_;
  Control* title_;
  Notebook* notebook_;
  const ImageList* images_;
  SideBarHeaders headers_;
  int32_t openHeader_ = -1;
  int32_t reportedPage_ = -1;
  bool alwaysFirstButton_ = false;
  int32_t headerLines_ = 0;
};

}  // namespace vorlane::ui::forms
