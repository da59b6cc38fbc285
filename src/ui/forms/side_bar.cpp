#include "ui/forms/side_bar.h"

#include "base/text.h"
#include <charconv>

#include "base/thread_lists.h"
#include "ui/forms/form.h"

namespace vorlane::ui::forms {

namespace {

using platform::SystemColor;
using platform::SystemColorId;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Trimmed as the definition's reader trims: every character up to a blank.
std::string Decode(std::string_view caption) {
  return platform::IsUtf8(caption) ? std::string(caption) : platform::AnsiToUtf8(caption);
}

int32_t PictureIndex(std::string_view digits) {
  digits = base::Trim(digits);
  int32_t n = -1;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ? -1 : n;
}

std::string Numbered(std::string_view prefix, int32_t n) { return std::string(prefix) + std::to_string(n); }

}  // namespace

// --- Page button ---------------------------------------------------------------

SideBarButton::SideBarButton(SideBar& bar, SideBarHeader& header, int32_t index,
                                     std::string caption, int32_t imageIndex, Control* parent)
    : Control(ComponentKind::SideBarButton,
              "navbarbtn_" + std::to_string(header.Number) + "_" + std::to_string(index), parent),
      bar_(bar), header_(header), index_(index), imageIndex_(imageIndex) {
  Declare(prop::Caption, std::move(caption));
  Declare(prop::Checked, false);
  SetTabStop(false);
}

int32_t SideBarButton::PageNumber() const { return header_.Number * 10 + index_; }

void SideBarButton::Click() {
  bar_.ButtonClicked(*this);
  Component::Click();
}

void SideBarButton::PropertyChanged(std::string_view name) {
  Control::PropertyChanged(name);
  if (SameName(name, prop::Checked)) Repaint();
  if (SameName(name, prop::Visible) && !bar_.listMode_) bar_.Restack(header_);
}

void SideBarButton::Paint(platform::Canvas& canvas, const platform::Rect& client, bool pressed) {
  const platform::Color face = Parent() ? Parent()->Color() : SystemColor(SystemColorId::ButtonFace);
  const platform::Color window = SystemColor(SystemColorId::Window);
  const platform::Color highlight = SystemColor(SystemColorId::Highlight);
  canvas.Fill(client, face);
  if (Down() || pressed) {
    platform::Rect box{client.left + 2, client.top + 1, client.right - 2, client.bottom - 1};
    canvas.Fill(box, platform::Mix(window, highlight, pressed ? 88 : 52));
    canvas.Frame(box, platform::Mix(window, highlight, 176));
  }
  const platform::Image* picture = bar_.images_ ? bar_.images_->At(imageIndex_) : nullptr;
  const platform::Color ink = Enabled() ? SystemColor(SystemColorId::WindowText) : SystemColor(SystemColorId::GrayText);
  const int32_t w = client.right - client.left, h = client.bottom - client.top;
  const int32_t size = bar_.images_ ? bar_.images_->Size() : 32;
  if (bar_.listMode_) {
    if (picture) canvas.Blend(client.left + 6, client.top + (h - size) / 2, *picture, !Enabled());
    platform::Rect text{client.left + 6 + size + 6, client.top + 3, client.right - 5, client.bottom - 3};
    int32_t needed = canvas.MeasureText(text, Caption(), Font(), platform::text::kWordBreak);
    int32_t top = client.top + std::max(3, (h - needed) / 2);
    canvas.Text({text.left, top, text.right, std::min(text.bottom, top + needed)}, Caption(), Font(), ink,
                platform::text::kWordBreak | platform::text::kEndEllipsis);
  } else {
    if (picture) canvas.Blend(client.left + (w - size) / 2, client.top + 6, *picture, !Enabled());
    canvas.Text({client.left + 3, client.top + 6 + size + 4, client.right - 3, client.bottom - 3}, Caption(), Font(),
                ink, platform::text::kCenter | platform::text::kWordBreak | platform::text::kEndEllipsis);
  }
}

// --- Header button ---------------------------------------------------------------

SideBarHeaderButton::SideBarHeaderButton(SideBar& bar, SideBarHeader& header, std::string caption,
                                                 Control* parent)
    : Control(ComponentKind::SideBarHeaderButton, Numbered("navbarhdr1_", header.Number), parent),
      bar_(bar), header_(header) {
  Declare(prop::Caption, std::move(caption));
  SetTabStop(false);
}

void SideBarHeaderButton::Click() {
  bar_.HeaderClicked(header_);
  Component::Click();
}

void SideBarHeaderButton::Paint(platform::Canvas& canvas, const platform::Rect& client, bool pressed) {
  const platform::Color face = SystemColor(SystemColorId::ButtonFace);
  const platform::Color shadow = SystemColor(SystemColorId::ButtonShadow);
  bool open = bar_.openHeader_ == header_.Number;
  canvas.Fill(client, platform::Mix(face, shadow, pressed ? 110 : open ? 72 : 40));
  canvas.Fill({client.left, client.top, client.right, client.top + 1}, SystemColor(SystemColorId::ButtonHighlight));
  canvas.Fill({client.left, client.bottom - 1, client.right, client.bottom}, shadow);
  canvas.Text({client.left + 4, client.top, client.right - 4, client.bottom}, Caption(), Font(),
              SystemColor(SystemColorId::WindowText),
              platform::text::kCenter | platform::text::kVCenter | platform::text::kSingleLine |
                  platform::text::kEndEllipsis);
}

// --- The bar ------------------------------------------------------------------------

SideBar::SideBar(Form& form, bool listMode, Control* title, Notebook* notebook, const ImageList* images,
                         std::string_view definition)
    : Control(ComponentKind::SideBar, "NavBar", &form),
      listMode_(listMode), title_(title), notebook_(notebook), images_(images) {
  Declare(prop::Caption, std::string());
  Build(definition);
  form.SetBounds(form.Left(), form.Top(), form.Width() + Width(), form.Height());
}

SideBar::~SideBar() { RemoveHeaders(); }

void SideBar::RemoveHeaders() {
  SideBarHeaders doomed = std::move(headers_);
  headers_.clear();
  openHeader_ = -1;
  for (auto& h : doomed) {
    for (SideBarButton* b : h->Buttons) DestroyComponent(*b);
    DestroyComponent(*h->HeaderButton);
    DestroyComponent(*h->PageScroller);
  }
}

void SideBar::Build(std::string_view definition) {
  RemoveHeaders();
  SetDock(Dock::Left);
  SetTabStop(false);
  SetTabOrder(1);
  SetCaption({});
  SetFramed(true);
  SetBounds(-1, 0, listMode_ ? kListWidth : kWidth, Height());
  // The look of the bar does not follow the host's dialog font unless that is Tahoma already.
  if (Font().name != "Tahoma") SetFont(platform::FontSpec{"Tahoma", -11, false, platform::kDefaultCharset});
  else SetParentFont(true);

  std::vector<std::string_view> lines = base::SplitLineViews(definition);
  headerLines_ = 0;
  for (std::string_view line : lines)
    if (line.empty() || !IsBlank(line.front())) ++headerLines_;
  for (std::string_view line : lines) {
    if (line.empty() || !IsBlank(line.front())) {
      AddHeader(Decode(base::Trim(line)));
      continue;
    }
    if (headers_.empty()) continue;
    std::size_t semicolon = line.find(';');
    if (semicolon == std::string_view::npos)
      AddButton(*headers_.back(), Decode(base::Trim(line)), -1);
    else
      AddButton(*headers_.back(), Decode(base::Trim(line.substr(0, semicolon))),
                PictureIndex(line.substr(semicolon + 1, 3)));
  }
  SetActiveNavBarPage(0);
}

void SideBar::AddHeader(std::string caption) {
  auto header = std::make_unique<SideBarHeader>();
  header->Number = static_cast<int32_t>(headers_.size());
  SideBarHeader& h = *header;
  headers_.push_back(std::move(header));

  h.HeaderButton = &Create<SideBarHeaderButton>(*this, h, std::move(caption), this);
  platform::FontSpec bold = Font();
  bold.bold = true;
  h.HeaderButton->SetFont(bold);
  h.HeaderButton->SetBounds(0, 0, 0, kHeaderHeight);
  h.HeaderButton->SetDock(Dock::Top);
  h.HeaderButton->SetVisible(headerLines_ > 1);

  h.PageScroller = &Create<Scroller>(Numbered("navbarhdr2_", h.Number), this);
  h.PageScroller->SetVisible(false);
  h.PageScroller->SetDock(Dock::Fill);
  h.PageScroller->SetButtonSize(Scroller::kDefaultButtonSize);
  h.PageScroller->SetColor(SystemColor(SystemColorId::ButtonFace));
  h.PageScroller->SetTabStop(false);
  if (!listMode_) {
    h.PageScroller->SetMargin(4);
    h.PageScroller->OnResize = [this, &h](Component&) { Restack(h); };
  }
}

void SideBar::AddButton(SideBarHeader& header, std::string caption, int32_t imageIndex) {
  auto index = static_cast<int32_t>(header.Buttons.size());
  auto& button = Create<SideBarButton>(*this, header, index, std::move(caption), imageIndex, header.PageScroller);
  header.Buttons.push_back(&button);
  if (listMode_) {
    button.SetBounds(0, index * (kListButtonHeight + 2), 0, kListButtonHeight);
    button.SetDock(Dock::Top);
  } else {
    button.SetBounds(4, index * (kButtonHeight + 2), header.PageScroller->ClientWidth() - 8, kButtonHeight);
  }
}

void SideBar::Restack(SideBarHeader& header) {
  int32_t width = header.PageScroller->ClientWidth() - 8;
  int32_t top = 2;
  for (SideBarButton* b : header.Buttons) {
    if (!b->Visible()) continue;
    b->SetBounds(4, top, width, kButtonHeight);
    top += kButtonHeight + 2;
  }
  header.PageScroller->Realign();
}

SideBarButton* SideBar::DownButton() const {
  for (const auto& h : headers_)
    for (SideBarButton* b : h->Buttons)
      if (b->Down()) return b;
  return nullptr;
}

int32_t SideBar::ActiveNavBarPage() const {
  if (reportedPage_ >= 0) return reportedPage_;
  SideBarButton* down = DownButton();
  return down ? down->PageNumber() : -1;
}

void SideBar::SetActiveNavBarPage(int32_t page) {
  if (page < 0) page = 0;
  std::size_t h = static_cast<std::size_t>(page / 10), b = static_cast<std::size_t>(page % 10);
  if (h >= headers_.size()) return;
  SideBarHeader& header = *headers_[h];
  if (header.Number != openHeader_) header.HeaderButton->Click();
  if (b >= header.Buttons.size()) return;
  for (const auto& other : headers_)
    for (SideBarButton* x : other->Buttons)
      if (x != header.Buttons[b]) x->Set(prop::Checked, false);
  header.Buttons[b]->Click();
  // The header was opened while another header's button was down; bring the
  // selected button into view as opening does.
  ScrollToDownButton(header);
}

void SideBar::ScrollToDownButton(SideBarHeader& header) {
  for (SideBarButton* b : header.Buttons)
    if (b->Down()) header.PageScroller->SetPosition(b->Top() - 10);
}

void SideBar::ButtonClicked(SideBarButton& button) {
  for (const auto& h : headers_)
    for (SideBarButton* x : h->Buttons)
      if (x != &button) x->Set(prop::Checked, false);
  button.Set(prop::Checked, true);

  const std::string page = "p_" + std::to_string(button.Header().Number) + "_" + std::to_string(button.Index());
  if (notebook_) {
    if (SameName(notebook_->ActivePage(), page) && notebook_->PageIndex() > 0)
      notebook_->ShowActivePage();
    else
      notebook_->SetActivePage(page);
  }
  if (title_) {
    if (title_->Kind() == ComponentKind::Label && title_->Font().charset != button.Font().charset) {
      platform::FontSpec f = title_->Font();
      f.charset = button.Font().charset;
      title_->SetFont(f);
    }
    title_->SetCaption(button.Caption());
  }
  SideBarButton* down = DownButton();
  const int32_t oldPage = reportedPage_;
  const int32_t newPage = down ? down->PageNumber() : -1;
  // Remembered before the report, so a handler that reads the page, or
  // selects another one, sees the page that is shown.
  reportedPage_ = newPage;
  if (OnNavBarPageChange) OnNavBarPageChange(*this, oldPage, newPage);
}

void SideBar::HeaderClicked(SideBarHeader& header) {
  if (header.Number == openHeader_) return;
  const int32_t previous = openHeader_;
  openHeader_ = header.Number;
  for (const auto& h : headers_) {
    h->HeaderButton->SetDock(h->Number <= openHeader_ ? Dock::Top : Dock::Bottom);
    h->PageScroller->SetVisible(h->Number == openHeader_);
  }
  Realign();
  for (const auto& h : headers_)
    if (h->Number == previous || h->Number == openHeader_) h->HeaderButton->Repaint();
  ScrollToDownButton(header);
  if (alwaysFirstButton_ && !header.Buttons.empty()) header.Buttons.front()->Click();
}

}  // namespace vorlane::ui::forms
