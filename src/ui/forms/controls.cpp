#include "ui/forms/controls.h"

#include "base/text.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "ui/forms/form.h"

namespace vorlane::ui::forms {

namespace {

int32_t IndexIn(const StringList& items, const PropertyValue& value) {
  int32_t i = std::get<int32_t>(value);
  return i >= -1 && i < static_cast<int32_t>(items.size()) ? i : -1;
}

Form* FormOf(Component& component) {
  if (auto* control = dynamic_cast<Control*>(&component)) return control->ParentForm();
  for (Component* c = component.Owner(); c; c = c->Owner())
    if (auto* form = dynamic_cast<Form*>(c)) return form;
  return nullptr;
}

// A small triangle of pixel rows, pointing up or down, centred in r.
void Arrow(platform::Canvas& canvas, const platform::Rect& r, bool up, platform::Color c) {
  int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2 - 2;
  for (int32_t i = 0; i < 4; ++i) {
    int32_t half = up ? i : 3 - i;
    canvas.Fill({cx - half, cy + i, cx + half + 1, cy + i + 1}, c);
  }
}

}  // namespace

platform::WindowHandle DialogOwner(Component& component) {
  Form* form = FormOf(component);
  if (!form) return 0;
  return form->HandleAllocated() ? form->Handle() : form->OwnerWindow();
}

// --- Panel, Page, Notebook ----------------------------------------------------

Panel::Panel(std::string name, Control* parent, ComponentKind kind) : Control(kind, std::move(name), parent) {
  Declare(prop::Caption, std::string());
}

Page::Page(std::string name, Control* parent) : Panel(std::move(name), parent, ComponentKind::Page) {
  SetDock(Dock::Fill);
}

Notebook::Notebook(std::string name, Control* parent) : Control(ComponentKind::Notebook, std::move(name), parent) {
  Declare(prop::ActivePage, std::string());
  Declare(prop::PageIndex, int32_t{-1});
}

std::vector<Page*> Notebook::Pages() const {
  std::vector<Page*> pages;
  for (Control* c : Controls())
    if (auto* p = dynamic_cast<Page*>(c)) pages.push_back(p);
  return pages;
}

Page* Notebook::ActivePageControl() const {
  std::vector<Page*> pages = Pages();
  int32_t i = PageIndex();
  return i >= 0 && i < static_cast<int32_t>(pages.size()) ? pages[i] : nullptr;
}

bool Notebook::SetActivePage(std::string_view name) {
  Set(prop::ActivePage, std::string(name));
  return SameName(ActivePage(), name);
}

PropertyValue Notebook::Coerce(std::string_view name, PropertyValue value) const {
  std::vector<Page*> pages = Pages();
  if (SameName(name, prop::ActivePage)) {
    for (Page* p : pages)
      if (SameName(p->Name(), std::get<std::string>(value))) return p->Name();
    return ActivePage();
  }
  if (SameName(name, prop::PageIndex)) {
    int32_t i = std::get<int32_t>(value);
    return i >= 0 && i < static_cast<int32_t>(pages.size()) ? value : PropertyValue(PageIndex());
  }
  return value;
}

void Notebook::PropertyChanged(std::string_view name) {
  std::vector<Page*> pages = Pages();
  Page* shown = nullptr;
  if (SameName(name, prop::ActivePage)) {
    for (std::size_t i = 0; i < pages.size(); ++i)
      if (SameName(pages[i]->Name(), ActivePage())) {
        Store(prop::PageIndex, static_cast<int32_t>(i));
        shown = pages[i];
      }
  } else if (SameName(name, prop::PageIndex)) {
    shown = ActivePageControl();
    Store(prop::ActivePage, shown ? shown->Name() : std::string());
  } else {
    Control::PropertyChanged(name);
    return;
  }
  ShowOnly(shown);
  if (OnPageChanged) OnPageChanged(*this);
}

void Notebook::ChildrenChanged() {
  std::vector<Page*> pages = Pages();
  Page* active = nullptr;
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (SameName(pages[i]->Name(), ActivePage()) && !ActivePage().empty()) {
      active = pages[i];
      Store(prop::PageIndex, static_cast<int32_t>(i));
    }
  if (!active) {
    active = pages.empty() ? nullptr : pages.front();
    Store(prop::PageIndex, int32_t{active ? 0 : -1});
    Store(prop::ActivePage, active ? active->Name() : std::string());
  }
  ShowOnly(active);
}

void Notebook::ShowOnly(const Page* page) {
  for (Page* p : Pages()) p->SetVisible(p == page);
}

void Notebook::ShowActivePage() {
  Page* page = ActivePageControl();
  if (!page) return;
  page->SetVisible(true);
  Realign();
  page->Repaint();
}

// --- Simple controls ------------------------------------------------------------

Label::Label(std::string name, Control* parent) : Control(ComponentKind::Label, std::move(name), parent) {
  Declare(prop::Caption, std::string());
}

unsigned Label::WidgetStyles() const {
  using namespace platform::style;
  unsigned s = Control::WidgetStyles();
  if (alignment_ == TextAlign::Center) s |= kCenter;
  if (alignment_ == TextAlign::Right) s |= kRight;
  if (centerVertically_) s |= kVCenter;
  if (wordWrap_) s |= kWordWrap;
  if (!showAccelChar_) s |= kNoPrefix;
  return s;
}

ImageButton::ImageButton(std::string name, Control* parent)
    : Control(ComponentKind::Button, std::move(name), parent) {
  Declare(prop::Caption, std::string());
  SetTabStop(true);
}

void ImageButton::SetImage(platform::Image image) {
  image_ = std::move(image);
  Repaint();
}

void ImageButton::PropertyChanged(std::string_view name) {
  Control::PropertyChanged(name);
  if (SameName(name, prop::Enabled)) Repaint();
}

void ImageButton::Paint(platform::Canvas& canvas, const platform::Rect& client, bool pressed) {
  using platform::SystemColor;
  using platform::SystemColorId;
  canvas.Fill(client, pressed ? platform::Mix(Color(), SystemColor(SystemColorId::ButtonShadow), 64) : Color());
  canvas.Frame(client, SystemColor(SystemColorId::ButtonShadow));
  if (image_.Empty()) return;
  const int32_t shift = pressed ? 1 : 0;
  canvas.Blend((client.left + client.right - image_.width) / 2 + shift,
               (client.top + client.bottom - image_.height) / 2 + shift, image_, !Enabled());
}

Bevel::Bevel(std::string name, Control* parent) : Control(ComponentKind::Bevel, std::move(name), parent) {}

Button::Button(std::string name, Control* parent) : Control(ComponentKind::Button, std::move(name), parent) {
  Declare(prop::Caption, std::string());
  SetTabStop(true);
}

void Button::SetDefault(bool isDefault) {
  if (default_ == isDefault) return;
  default_ = isDefault;
  if (Form* form = ParentForm()) form->DefaultButtonChanged();
}

unsigned Button::WidgetStyles() const {
  return Control::WidgetStyles() | (default_ ? platform::style::kDefault : 0u);
}

void Button::Click() {
  if (modalResult_ != mrNone)
    if (Form* form = ParentForm()) form->SetModalResult(modalResult_);
  Component::Click();
}

CheckBox::CheckBox(std::string name, Control* parent) : Control(ComponentKind::CheckBox, std::move(name), parent) {
  Declare(prop::Caption, std::string());
  Declare(prop::Checked, false);
  SetTabStop(true);
}

void CheckBox::Click() {
  SetChecked(!Checked());
  Component::Click();
}

RadioButton::RadioButton(std::string name, Control* parent)
    : Control(ComponentKind::RadioButton, std::move(name), parent) {
  Declare(prop::Caption, std::string());
  Declare(prop::Checked, false);
  SetTabStop(true);
}

void RadioButton::Click() {
  SetChecked(true);
  Component::Click();
}

void RadioButton::PropertyChanged(std::string_view name) {
  Control::PropertyChanged(name);
  if (!SameName(name, prop::Checked) || !Checked() || !Parent()) return;
  for (Control* c : Parent()->Controls())
    if (auto* other = dynamic_cast<RadioButton*>(c); other && other != this) other->SetChecked(false);
}

GroupBox::GroupBox(std::string name, Control* parent) : Control(ComponentKind::GroupBox, std::move(name), parent) {
  Declare(prop::Caption, std::string());
}

platform::Rect GroupBox::ClientRect() const {
  // Room for the frame and, at the top, the caption.
  return {2, 15, std::max(2, Width() - 2), std::max(15, Height() - 2)};
}

RadioGroup::RadioGroup(std::string name, Control* parent) : GroupBox(std::move(name), parent) {
  Declare(prop::Items, StringList());
  Declare(prop::ItemIndex, int32_t{-1});
}

void RadioGroup::SetColumnCount(int32_t columns) {
  columns_ = std::max(columns, 1);
  Realign();
}

PropertyValue RadioGroup::Coerce(std::string_view name, PropertyValue value) const {
  if (SameName(name, prop::ItemIndex)) return IndexIn(Items(), value);
  return value;
}

void RadioGroup::PropertyChanged(std::string_view name) {
  if (SameName(name, prop::Items)) {
    RebuildButtons();
    if (ItemIndex() >= static_cast<int32_t>(Items().size())) Store(prop::ItemIndex, int32_t{-1});
    CheckSelected();
    return;
  }
  if (SameName(name, prop::ItemIndex)) {
    CheckSelected();
    return;
  }
  GroupBox::PropertyChanged(name);
}

void RadioGroup::RebuildButtons() {
  StringList items = Items();
  // New captions go to the buttons there are; only a change of count
  // makes or removes buttons.
  while (buttons_.size() > items.size()) {
    RadioButton* last = buttons_.back();
    buttons_.pop_back();
    DestroyComponent(*last);
  }
  for (std::size_t i = buttons_.size(); i < items.size(); ++i) {
    auto& b = Create<RadioButton>(Name() + "_" + std::to_string(i), this);
    b.OnClick = [this, i](Component&) {
      SetItemIndex(static_cast<int32_t>(i));
      Component::Click();
    };
    buttons_.push_back(&b);
  }
  for (std::size_t i = 0; i < items.size(); ++i) buttons_[i]->SetCaption(items[i]);
  Realign();
}

void RadioGroup::CheckSelected() {
  int32_t selected = ItemIndex();
  for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->SetChecked(static_cast<int32_t>(i) == selected);
}

void RadioGroup::LayoutChildren() {
  GroupBox::LayoutChildren();
  if (buttons_.empty()) return;
  const int32_t n = static_cast<int32_t>(buttons_.size());
  const int32_t cols = std::min(columns_, n);
  const int32_t rows = (n + cols - 1) / cols;
  const int32_t top = Caption().empty() ? 9 : 15, left = 8;
  const int32_t colWidth = std::max(0, (Width() - 2 * left) / cols);
  const int32_t rowHeight = std::max(1, (Height() - top - 4) / rows);
  const int32_t h = std::min(17, rowHeight);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t col = i / rows, row = i % rows;
    buttons_[i]->SetBounds(left + col * colWidth, top + row * rowHeight + (rowHeight - h) / 2, colWidth - 4, h);
  }
}

// --- Editors ------------------------------------------------------------------------

Edit::Edit(std::string name, Control* parent, ComponentKind kind) : Control(kind, std::move(name), parent) {
  Declare(prop::Text, std::string());
  SetTabStop(true);
}

unsigned Edit::WidgetStyles() const {
  return Control::WidgetStyles() | platform::style::kFramed | (readOnly_ ? platform::style::kReadOnly : 0u) |
         (upperCase_ ? platform::style::kUpperCase : 0u);
}

Memo::Memo(std::string name, Control* parent) : Edit(std::move(name), parent, ComponentKind::Memo) {}

ComboBox::ComboBox(std::string name, Control* parent, ComboStyle style)
    : Control(ComponentKind::ComboBox, std::move(name), parent), style_(style) {
  Declare(prop::Text, std::string());
  Declare(prop::Items, StringList());
  Declare(prop::ItemIndex, int32_t{-1});
  SetTabStop(true);
}

platform::WidgetClass ComboBox::WidgetClassOf() const {
  return style_ == ComboStyle::DropDownList ? platform::WidgetClass::ComboList : platform::WidgetClass::ComboEdit;
}

PropertyValue ComboBox::Coerce(std::string_view name, PropertyValue value) const {
  if (SameName(name, prop::ItemIndex)) return IndexIn(Items(), value);
  return value;
}

bool ComboBox::IsValueProperty(std::string_view name) const {
  return SameName(name, prop::Text) || SameName(name, prop::ItemIndex);
}

void ComboBox::SetItemValues(StringList values) {
  values_ = std::move(values);
  const int32_t i = ItemIndex();
  if (style_ == ComboStyle::DropDownList) Store(prop::Text, i >= 0 ? ValueOf(i, Items()) : std::string());
}

std::string ComboBox::ValueOf(int32_t i, const StringList& items) const {
  const auto at = static_cast<std::size_t>(i);
  if (style_ == ComboStyle::DropDownList && !values_.empty()) return at < values_.size() ? values_[at] : std::string();
  return items[at];
}

void ComboBox::PropertyChanged(std::string_view name) {
  StringList items = Items();
  if (SameName(name, prop::ItemIndex)) {
    int32_t i = ItemIndex();
    if (i >= 0)
      Store(prop::Text, ValueOf(i, items));
    else if (style_ == ComboStyle::DropDownList)
      Store(prop::Text, std::string());
    Control::PropertyChanged(name);
  } else if (SameName(name, prop::Text) && style_ == ComboStyle::DropDownList) {
    // As a drop-down list finds an entry: the whole text, case ignored; it
    // then shows the entry's own spelling.  With values, by its value.
    const std::string text = Text();
    const StringList& names = values_.empty() ? items : values_;
    auto it = std::find_if(names.begin(), names.end(), [&](const std::string& item) { return base::SameText(item, text); });
    int32_t index = it == names.end() ? -1 : static_cast<int32_t>(it - names.begin());
    if (index >= static_cast<int32_t>(items.size())) index = -1;
    Store(prop::ItemIndex, index);
    Store(prop::Text, index < 0 ? std::string() : ValueOf(index, items));
    Control::PropertyChanged(prop::ItemIndex);
  } else if (SameName(name, prop::Items)) {
    Control::PropertyChanged(name);
    if (ItemIndex() >= static_cast<int32_t>(items.size())) {
      Store(prop::ItemIndex, int32_t{-1});
      if (style_ == ComboStyle::DropDownList) Store(prop::Text, std::string());
    }
    Control::PropertyChanged(prop::ItemIndex);
  } else {
    Control::PropertyChanged(name);
  }
}

ListBox::ListBox(std::string name, Control* parent) : Control(ComponentKind::ListBox, std::move(name), parent) {
  Declare(prop::Items, StringList());
  Declare(prop::ItemIndex, int32_t{-1});
  SetTabStop(true);
  SetFramed(true);
}

PropertyValue ListBox::Coerce(std::string_view name, PropertyValue value) const {
  if (SameName(name, prop::ItemIndex)) return IndexIn(Items(), value);
  return value;
}

void ListBox::PropertyChanged(std::string_view name) {
  Control::PropertyChanged(name);
  if (SameName(name, prop::Items) && ItemIndex() >= static_cast<int32_t>(Items().size())) {
    Store(prop::ItemIndex, int32_t{-1});
    Control::PropertyChanged(prop::ItemIndex);
  }
}

SpinEdit::SpinEdit(std::string name, Control* parent) : Control(ComponentKind::SpinEdit, std::move(name), parent) {
  Declare(prop::Value, 0.0);
  Declare(prop::Text, std::string("0"));
  SetTabStop(true);
}

void SpinEdit::SetRange(double minValue, double maxValue) {
  min_ = minValue;
  max_ = maxValue;
  Set(prop::Value, Value());  // clamps
}

void SpinEdit::SetDecimals(int32_t decimals) {
  decimals_ = std::clamp(decimals, 0, 9);
  Set(prop::Value, Value());
  ShowValue();
}

void SpinEdit::SetHexadecimal(bool hex) {
  hexadecimal_ = hex;
  ShowValue();
}

std::string SpinEdit::Format(double value) const {
  char text[64];
  if (hexadecimal_) {
    double t = std::trunc(value);
    std::snprintf(text, sizeof text, "%s0x%llX", t < 0 ? "-" : "", static_cast<unsigned long long>(std::fabs(t)));
  } else if (decimals_ == 0) {
    std::snprintf(text, sizeof text, "%.0f", std::trunc(value));
  } else {
    std::snprintf(text, sizeof text, "%.*f", static_cast<int>(decimals_), value);
  }
  return text;
}

bool SpinEdit::Parse(std::string_view text, double& value) const {
  std::string_view t = base::TrimSpaces(text);
  bool negative = !t.empty() && t.front() == '-';
  if (negative) t.remove_prefix(1);
  if (hexadecimal_) {
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
      t.remove_prefix(2);
    else if (!t.empty() && t[0] == '$')
      t.remove_prefix(1);
    unsigned long long n = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n, 16);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return false;
    value = negative ? -static_cast<double>(n) : static_cast<double>(n);
    return true;
  }
  std::string s(t);
  std::replace(s.begin(), s.end(), ',', '.');  // either separator reads
  double d = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::fixed);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return false;
  value = negative ? -d : d;
  return true;
}

PropertyValue SpinEdit::Coerce(std::string_view name, PropertyValue value) const {
  if (!SameName(name, prop::Value)) return value;
  double v = std::get<double>(value);
  if (std::isnan(v)) return Value();
  if (decimals_ == 0) v = std::trunc(v);
  if (max_ > min_) v = std::clamp(v, min_, max_);
  return v;
}

void SpinEdit::PropertyChanged(std::string_view name) {
  if (SameName(name, prop::Value) && !typing_) ShowValue();
  Control::PropertyChanged(name);
}

void SpinEdit::ShowValue() {
  Store(prop::Text, Format(Value()));
  if (GetWidget()) GetWidget()->SetText(Text());
}

void SpinEdit::WidgetTextChanged(const std::string& text) {
  Store(prop::Text, text);
  double v = 0;
  if (!Parse(text, v)) return;
  typing_ = true;
  try {
    FromWidget(prop::Value, v);
  } catch (...) {
    typing_ = false;
    throw;
  }
  typing_ = false;
}

void SpinEdit::WidgetSpin(int32_t steps) { SetValue(Value() + steps * increment_); }

void SpinEdit::WidgetFocusChanged(bool focused) {
  if (!focused) ShowValue();
  Control::WidgetFocusChanged(focused);
}

// --- Scroller -------------------------------------------------------------------------

Scroller::Scroller(std::string name, Control* parent) : Control(ComponentKind::Scroller, std::move(name), parent) {}

void Scroller::SetButtonSize(int32_t size) {
  buttonSize_ = std::max(size, 0);
  Refresh();
}

void Scroller::SetMargin(int32_t margin) {
  margin_ = std::max(margin, 0);
  Refresh();
}

int32_t Scroller::ContentHeight() const {
  int32_t bottom = 0;
  for (const Control* c : Controls())
    if (c->Visible()) bottom = std::max(bottom, c->Top() + c->Height());
  return bottom > 0 ? bottom + margin_ : 0;
}

bool Scroller::Scrollable() const { return ContentHeight() > ClientHeight(); }

platform::Rect Scroller::Viewport() const {
  platform::Rect r = ClientRect();
  if (Scrollable()) {
    r.top = std::min(r.top + buttonSize_, r.bottom);
    r.bottom = std::max(r.top, r.bottom - buttonSize_);
  }
  return r;
}

int32_t Scroller::MaxPosition() const {
  platform::Rect v = Viewport();
  return std::max(0, ContentHeight() - (v.bottom - v.top));
}

void Scroller::SetPosition(int32_t position) {
  position = std::clamp(position, 0, MaxPosition());
  if (position == position_) return;
  position_ = position;
  PushChildBounds();
  Repaint();
}

platform::Rect Scroller::ChildWindowRect(const Control& child) const {
  platform::Rect b = child.Bounds();
  return {b.left, b.top - position_, b.right, b.bottom - position_};
}

void Scroller::ContainerOffset(int32_t& x, int32_t& y) const {
  platform::Rect v = Viewport();
  x += v.left;
  y += v.top;
}

void Scroller::LayoutChildren() {
  platform::Rect r = ClientRect();
  DockChildren({0, 0, r.right - r.left, r.bottom - r.top});
  Refresh();
}

void Scroller::Refresh() {
  position_ = std::clamp(position_, 0, MaxPosition());
  if (platform::Widget* w = GetWidget()) w->SetViewport(Viewport());
  PushChildBounds();
  Repaint();
}

void Scroller::PushAll() {
  Control::PushAll();
  GetWidget()->SetViewport(Viewport());
}

void Scroller::Paint(platform::Canvas& canvas, const platform::Rect& client, bool) {
  using platform::SystemColorId;
  canvas.Fill(client, Color());
  if (!Scrollable()) return;
  platform::Rect v = Viewport();
  platform::Color strip = platform::Mix(Color(), platform::SystemColor(SystemColorId::ButtonShadow), 48);
  platform::Color on = platform::SystemColor(SystemColorId::ButtonText);
  platform::Color off = platform::SystemColor(SystemColorId::GrayText);
  platform::Rect up{client.left, client.top, client.right, v.top};
  platform::Rect down{client.left, v.bottom, client.right, client.bottom};
  canvas.Fill(up, strip);
  canvas.Fill(down, strip);
  Arrow(canvas, up, true, position_ > 0 ? on : off);
  Arrow(canvas, down, false, position_ < MaxPosition() ? on : off);
}

void Scroller::WidgetMouseDown(int32_t, int32_t y) {
  if (!Scrollable()) return;
  platform::Rect v = Viewport();
  if (y < v.top)
    SetPosition(position_ - kStep);
  else if (y >= v.bottom)
    SetPosition(position_ + kStep);
}

void Scroller::WidgetWheel(int32_t notches) { SetPosition(position_ - notches * 2 * kStep); }

TreeView::TreeView(std::string name, Control* parent) : Control(ComponentKind::TreeView, std::move(name), parent) {
  Declare(prop::Items, StringList());
  SetTabStop(true);
  SetFramed(true);
}

ListView::ListView(std::string name, Control* parent) : Control(ComponentKind::ListView, std::move(name), parent) {
  Declare(prop::Columns, StringList());
  Declare(prop::Items, StringList());
  Declare(prop::ItemIndex, int32_t{-1});
  SetTabStop(true);
  SetFramed(true);
}

unsigned ListView::WidgetStyles() const {
  return Control::WidgetStyles() | (checkBoxes_ ? platform::style::kCheckBoxes : 0u);
}

std::string ListView::Cell(int32_t row, int32_t col) const {
  if (row < 0 || row >= Count() || col < 0) return {};
  const StringList& cells = rows_[static_cast<std::size_t>(row)].cells;
  return static_cast<std::size_t>(col) < cells.size() ? cells[static_cast<std::size_t>(col)] : std::string();
}

bool ListView::Checked(int32_t row) const { return row >= 0 && row < Count() && rows_[static_cast<std::size_t>(row)].checked; }

int32_t ListView::AddRow(Row row) {
  if (row.cells.empty()) row.cells.emplace_back();
  rows_.push_back(std::move(row));
  RowsChanged();
  return Count() - 1;
}

void ListView::SetRow(int32_t index, Row row) {
  if (index < 0 || index >= Count()) return;
  if (row.cells.empty()) row.cells.emplace_back();
  rows_[static_cast<std::size_t>(index)] = std::move(row);
  RowsChanged();
}

void ListView::SetChecked(int32_t index, bool checked) {
  if (index < 0 || index >= Count() || rows_[static_cast<std::size_t>(index)].checked == checked) return;
  rows_[static_cast<std::size_t>(index)].checked = checked;
  RowsChanged();
}

void ListView::DeleteRow(int32_t index) {
  if (index < 0 || index >= Count()) return;
  rows_.erase(rows_.begin() + index);
  const int32_t selected = ItemIndex();
  if (selected == index)
    Store(prop::ItemIndex, int32_t{-1});
  else if (selected > index)
    Store(prop::ItemIndex, selected - 1);
  RowsChanged();
}

void ListView::Clear() {
  if (rows_.empty()) return;
  rows_.clear();
  Store(prop::ItemIndex, int32_t{-1});
  RowsChanged();
}

void ListView::RowsChanged() {
  StringList lines;
  for (const Row& row : rows_) {
    std::string line;
    for (std::size_t i = 0; i < row.cells.size(); ++i) line += (i ? "\t" : "") + row.cells[i];
    lines.push_back(std::move(line));
  }
  syncing_ = true;
  Set(prop::Items, std::move(lines));
  syncing_ = false;
  if (GetWidget()) {
    GetWidget()->SetListRows(rows_);
    GetWidget()->SetItemIndex(ItemIndex());
  }
  if (OnChange) OnChange(*this);
}

PropertyValue ListView::Coerce(std::string_view name, PropertyValue value) const {
  if (SameName(name, prop::ItemIndex)) {
    int32_t i = std::get<int32_t>(value);
    return i >= -1 && i < Count() ? i : -1;
  }
  return value;
}

void ListView::PropertyChanged(std::string_view name) {
  if (SameName(name, prop::Items)) {
    if (syncing_) return;
    rows_.clear();
    for (const std::string& line : GetStrings(prop::Items)) {
      Row row;
      std::size_t start = 0;
      for (;;) {
        std::size_t tab = line.find('\t', start);
        row.cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
      rows_.push_back(std::move(row));
    }
    if (ItemIndex() >= Count()) Store(prop::ItemIndex, int32_t{-1});
    RowsChanged();
    return;
  }
  Control::PropertyChanged(name);
}

void ListView::Push(std::string_view name) {
  platform::Widget* w = GetWidget();
  if (SameName(name, prop::Items))
    w->SetListRows(rows_);
  else
    Control::Push(name);
}

void ListView::WidgetItemChecked(int32_t index, bool checked) {
  if (index < 0 || index >= Count() || rows_[static_cast<std::size_t>(index)].checked == checked) return;
  rows_[static_cast<std::size_t>(index)].checked = checked;
  if (OnChange) OnChange(*this);
}

void ListView::WidgetDoubleClicked() {
  if (OnDblClick) OnDblClick(*this);
}

// --- Non-visual components --------------------------------------------------------------

MenuItem::MenuItem(std::string name, std::string caption) : Component(ComponentKind::MenuItem, std::move(name)) {
  Declare(prop::Caption, std::move(caption));
  Declare(prop::Hint, std::string());
  Declare(prop::Checked, false);
  Declare(prop::Enabled, true);
  Declare(prop::Visible, true);
}

PopupMenu::PopupMenu(std::string name) : Component(ComponentKind::PopupMenu, std::move(name)) {}

std::vector<MenuItem*> PopupMenu::Items() const {
  std::vector<MenuItem*> items;
  for (const auto& c : Components())
    if (auto* m = dynamic_cast<MenuItem*>(c.get())) items.push_back(m);
  return items;
}

MenuItem& PopupMenu::Insert(std::size_t index, std::string name, std::string caption) {
  std::vector<MenuItem*> items = Items();
  MenuItem& item = Create<MenuItem>(std::move(name), std::move(caption));
  if (index < items.size()) {
    const auto& owned = Components();
    std::size_t at = 0;
    while (owned[at].get() != items[index]) ++at;
    MoveComponent(item, at);
  }
  return item;
}

MenuItem* PopupMenu::Popup(int32_t x, int32_t y) {
  if (OnPopup) OnPopup(*this);
  platform::MenuRequest request;
  request.owner = DialogOwner(*this);
  request.x = x;
  request.y = y;
  std::vector<MenuItem*> shown;
  for (MenuItem* m : Items()) {
    if (!m->GetBool(prop::Visible)) continue;
    shown.push_back(m);
    request.entries.push_back({m->Caption(), m->GetBool(prop::Enabled), m->GetBool(prop::Checked)});
  }
  int32_t chosen = platform::ShowMenu(request);
  if (chosen < 0 || chosen >= static_cast<int32_t>(shown.size()) || !shown[chosen]->GetBool(prop::Enabled))
    return nullptr;
  shown[chosen]->Click();
  return shown[chosen];
}

FileDialog::FileDialog(std::string name, bool save)
    : Component(save ? ComponentKind::SaveDialog : ComponentKind::OpenDialog, std::move(name)) {
  Declare(prop::FileName, std::string());
  Declare(prop::FilterIndex, int32_t{1});
  Declare(prop::Title, std::string());
  Declare(prop::Filter, std::string());
  Declare(prop::InitialDir, std::string());
  Declare(prop::DefaultExt, std::string());
}

bool FileDialog::Execute() {
  platform::FileRequest request;
  request.owner = DialogOwner(*this);
  request.save = IsSave();
  request.title = GetString(prop::Title);
  request.filter = Filter();
  request.filterIndex = FilterIndex();
  request.fileName = FileName();
  request.initialDir = GetString(prop::InitialDir);
  request.defaultExt = GetString(prop::DefaultExt);
  request.overwritePrompt = overwritePrompt;
  request.hideReadOnly = hideReadOnly;
  request.fileMustExist = fileMustExist;
  platform::FileAnswer answer = platform::ChooseFile(request);
  if (!answer.accepted) return false;
  SetFileName(answer.fileName);
  SetFilterIndex(answer.filterIndex);
  return true;
}

StringHolder::StringHolder(std::string name) : Component(ComponentKind::StringHolder, std::move(name)) {
  Declare(prop::Strings, StringList());
}

}  // namespace vorlane::ui::forms
