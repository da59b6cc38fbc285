// The standard controls of the module's forms, and the non-visual
// components that live on them (menu items, file dialogs, string holders).
// Each declares the properties it holds by name; what the person does in the
// native control reaches the same properties and events as code does.
//
//   auto& chk = form.Create<ui::forms::CheckBox>("chkBegSignRE", &page);
//   chk.SetCaption("Regular expression");
//   chk.OnClick = [&](ui::forms::Component&) { UpdateEnabling(); };
//   chk.Click();                              // as the person's click: toggles, then OnClick
//
//   auto& sp = form.Create<ui::forms::SpinEdit>("spLocaleID", &page);
//   sp.SetRange(1, 30000);
//   sp.SetHexadecimal(true);
//   sp.SetValue(1033);                        // shows "0x409"
//
// Events: OnClick follows a click only (the person's, or Click()); OnChange
// follows every change of the edited value (Text, Checked, Value,
// ItemIndex), whether the person or code made it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/forms/control.h"

namespace vorlane::ui::forms {

// A plain container with a caption it does not show.
class Panel : public Control {
 public:
  Panel(std::string name, Control* parent, ComponentKind kind = ComponentKind::Panel);
};

// One page of a Notebook; pages fill the notebook and one is shown at a time.
class Page : public Panel {
 public:
  Page(std::string name, Control* parent);
};

// Pages selected by name.  The first page added is the active one.
class Notebook : public Control {
 public:
  Notebook(std::string name, Control* parent);
  std::vector<Page*> Pages() const;
  // Name of the page shown; setting a name no page has changes nothing.
  std::string ActivePage() const { return GetString(prop::ActivePage); }
  bool SetActivePage(std::string_view name);
  int32_t PageIndex() const { return GetInt(prop::PageIndex); }
  Page* ActivePageControl() const;
  // Shows the active page again: visible, filling the notebook, repainted.
  void ShowActivePage();
  Event OnPageChanged;

 protected:
  PropertyValue Coerce(std::string_view name, PropertyValue value) const override;
  void PropertyChanged(std::string_view name) override;
  void ChildrenChanged() override;

 private:
  void ShowOnly(const Page* page);
};

enum class TextAlign { Left, Center, Right };

class Label : public Control {
 public:
  Label(std::string name, Control* parent);
  TextAlign Alignment() const { return alignment_; }
  void SetAlignment(TextAlign a) { alignment_ = a; }
  // Single line, centred vertically in the label's height.
  bool CenterVertically() const { return centerVertically_; }
  void SetCenterVertically(bool c) { centerVertically_ = c; }
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool w) { wordWrap_ = w; }
  // "&" marks an accelerator (the default); off, it is shown as it is.
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool s) { showAccelChar_ = s; }

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::Label; }
  unsigned WidgetStyles() const override;

 private:
  TextAlign alignment_ = TextAlign::Left;
  bool centerVertically_ = false, wordWrap_ = false, showAccelChar_ = true;
};

// A push button that shows a picture instead of its caption (the caption
// stays for the hint and the language translation).
class ImageButton : public Control {
 public:
  ImageButton(std::string name, Control* parent);
  void SetImage(platform::Image image);

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::OwnerDrawButton; }
  void Paint(platform::Canvas& canvas, const platform::Rect& client, bool pressed) override;
  void PropertyChanged(std::string_view name) override;

 private:
  platform::Image image_;
};

// A thin etched line.
class Bevel : public Control {
 public:
  Bevel(std::string name, Control* parent);

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::Bevel; }
};

class Button : public Control {
 public:
  Button(std::string name, Control* parent);
  // A click first sets the form's modal result to this (when not 0).
  int32_t ModalResult() const { return modalResult_; }
  void SetModalResult(int32_t result) { modalResult_ = result; }
  // The button Return activates on its form.
  bool Default() const { return default_; }
  void SetDefault(bool isDefault);
  void Click() override;

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::Button; }
  unsigned WidgetStyles() const override;

 private:
  int32_t modalResult_ = 0;
  bool default_ = false;
};

class CheckBox : public Control {
 public:
  CheckBox(std::string name, Control* parent);
  bool Checked() const { return GetBool(prop::Checked); }
  void SetChecked(bool checked) { Set(prop::Checked, checked); }
  void Click() override;  // toggles, then OnClick

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::CheckBox; }
  bool IsValueProperty(std::string_view name) const override { return SameName(name, prop::Checked); }
};

// Radio buttons with the same parent form one group: checking one clears the others.
class RadioButton : public Control {
 public:
  RadioButton(std::string name, Control* parent);
  bool Checked() const { return GetBool(prop::Checked); }
  void SetChecked(bool checked) { Set(prop::Checked, checked); }
  void Click() override;  // checks, then OnClick

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::RadioButton; }
  bool IsValueProperty(std::string_view name) const override { return SameName(name, prop::Checked); }
  void PropertyChanged(std::string_view name) override;
};

// A captioned frame around controls.
class GroupBox : public Control {
 public:
  GroupBox(std::string name, Control* parent);
  platform::Rect ClientRect() const override;

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::GroupBox; }
};

// A captioned frame with one radio button per item, in columns filled top
// to bottom; ItemIndex is the item whose button is checked (-1: none).  The
// buttons are components of the group named "<group>_<index>"; a click on
// one selects its item and raises the group's OnClick.
class RadioGroup : public GroupBox {
 public:
  RadioGroup(std::string name, Control* parent);
  StringList Items() const { return GetStrings(prop::Items); }
  void SetItems(StringList items) { Set(prop::Items, std::move(items)); }
  int32_t ItemIndex() const { return GetInt(prop::ItemIndex); }
  void SetItemIndex(int32_t index) { Set(prop::ItemIndex, index); }
  int32_t ColumnCount() const { return columns_; }
  void SetColumnCount(int32_t columns);
  const std::vector<RadioButton*>& Buttons() const { return buttons_; }

 protected:
  PropertyValue Coerce(std::string_view name, PropertyValue value) const override;
  void PropertyChanged(std::string_view name) override;
  bool IsValueProperty(std::string_view name) const override { return SameName(name, prop::ItemIndex); }
  void LayoutChildren() override;

 private:
  void RebuildButtons();
  void CheckSelected();
  std::vector<RadioButton*> buttons_;
  int32_t columns_ = 1;
};

class Edit : public Control {
 public:
  Edit(std::string name, Control* parent, ComponentKind kind = ComponentKind::Edit);
  std::string Text() const { return GetString(prop::Text); }
  void SetText(std::string text) { Set(prop::Text, std::move(text)); }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool r) { readOnly_ = r; }
  // Typed letters become capitals (in the native control; set before it is shown).
  bool UpperCase() const { return upperCase_; }
  void SetUpperCase(bool u) { upperCase_ = u; }

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::Edit; }
  unsigned WidgetStyles() const override;
  bool IsValueProperty(std::string_view name) const override { return SameName(name, prop::Text); }
  void WidgetTextChanged(const std::string& text) override { FromWidget(prop::Text, text); }

 private:
  bool readOnly_ = false, upperCase_ = false;
};

// A multi-line edit; lines are separated by CR LF in Text.
class Memo : public Edit {
 public:
  Memo(std::string name, Control* parent);

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::Memo; }
};

enum class ComboStyle { DropDown, DropDownList };

// Text is the edit part (DropDown) or the selected item (DropDownList).
// A drop-down list may show its entries by other words than the names it
// stands for: with item values (one per item), Text is the selected entry's
// value, and a Text set selects the entry of that value; the items are only
// shown, and translated like any caption.
//
//   combo.SetItems({"No checksum", "NMEA"});
//   combo.SetItemValues({"None", "NMEA"});
//   combo.SetText("none");        // selects "No checksum"; Text() is "None"
class ComboBox : public Control {
 public:
  ComboBox(std::string name, Control* parent, ComboStyle style = ComboStyle::DropDownList);
  ComboStyle Style() const { return style_; }
  StringList Items() const { return GetStrings(prop::Items); }
  void SetItems(StringList items) { Set(prop::Items, std::move(items)); }
  int32_t ItemIndex() const { return GetInt(prop::ItemIndex); }
  void SetItemIndex(int32_t index) { Set(prop::ItemIndex, index); }
  std::string Text() const { return GetString(prop::Text); }
  void SetText(std::string text) { Set(prop::Text, std::move(text)); }
  const StringList& ItemValues() const { return values_; }
  // Empty: the items are their own values.  Set before Text is.
  void SetItemValues(StringList values);

 protected:
  platform::WidgetClass WidgetClassOf() const override;
  PropertyValue Coerce(std::string_view name, PropertyValue value) const override;
  void PropertyChanged(std::string_view name) override;
  bool IsValueProperty(std::string_view name) const override;
  void WidgetTextChanged(const std::string& text) override { FromWidget(prop::Text, text); }
  void WidgetSelectionChanged(int32_t index) override { FromWidget(prop::ItemIndex, index); }

 private:
  // What Text holds for entry i.
  std::string ValueOf(int32_t i, const StringList& items) const;

  ComboStyle style_;
  StringList values_;
};

class ListBox : public Control {
 public:
  ListBox(std::string name, Control* parent);
  StringList Items() const { return GetStrings(prop::Items); }
  void SetItems(StringList items) { Set(prop::Items, std::move(items)); }
  int32_t ItemIndex() const { return GetInt(prop::ItemIndex); }
  void SetItemIndex(int32_t index) { Set(prop::ItemIndex, index); }

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::ListBox; }
  PropertyValue Coerce(std::string_view name, PropertyValue value) const override;
  void PropertyChanged(std::string_view name) override;
  bool IsValueProperty(std::string_view name) const override { return SameName(name, prop::ItemIndex); }
  void WidgetSelectionChanged(int32_t index) override { FromWidget(prop::ItemIndex, index); }
};

// A number with up and down arrows.  Value is kept within the range when the
// range is not empty (max > min); the text shows the value, in hexadecimal
// as "0x409" when asked to.  Typed text becomes the value as soon as it
// reads as a number; the text is written afresh when the control is left.
class SpinEdit : public Control {
 public:
  SpinEdit(std::string name, Control* parent);
  double Value() const { return GetFloat(prop::Value); }
  void SetValue(double value) { Set(prop::Value, value); }
  std::string Text() const { return GetString(prop::Text); }
  void SetRange(double minValue, double maxValue);
  double MinValue() const { return min_; }
  double MaxValue() const { return max_; }
  double Increment() const { return increment_; }
  void SetIncrement(double step) { increment_ = step; }
  // 0: whole numbers.
  int32_t Decimals() const { return decimals_; }
  void SetDecimals(int32_t decimals);
  bool Hexadecimal() const { return hexadecimal_; }
  void SetHexadecimal(bool hex);
  // The text for a value and the value of a text (false when it is no number).
  std::string Format(double value) const;
  bool Parse(std::string_view text, double& value) const;

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::SpinEdit; }
  PropertyValue Coerce(std::string_view name, PropertyValue value) const override;
  void PropertyChanged(std::string_view name) override;
  bool IsValueProperty(std::string_view name) const override { return SameName(name, prop::Value); }
  void WidgetTextChanged(const std::string& text) override;
  void WidgetSpin(int32_t steps) override;
  void WidgetFocusChanged(bool focused) override;

 private:
  void ShowValue();
  double min_ = 0, max_ = 0, increment_ = 1;
  int32_t decimals_ = 0;
  bool hexadecimal_ = false;
  bool typing_ = false;
};

// A column of controls taller than the room it has: arrow strips at the top
// and bottom scroll it.  Children are placed in content coordinates (top 0
// is the top of the content); the scroll position moves the content up.
class Scroller : public Control {
 public:
  Scroller(std::string name, Control* parent);
  static constexpr int32_t kDefaultButtonSize = 14;
  int32_t ButtonSize() const { return buttonSize_; }
  void SetButtonSize(int32_t size);
  int32_t Margin() const { return margin_; }
  void SetMargin(int32_t margin);
  int32_t Position() const { return position_; }
  // Clamped to 0 .. ContentHeight() - viewport height.
  void SetPosition(int32_t position);
  int32_t ContentHeight() const;
  bool Scrollable() const;
  // Where the content shows, in the scroller's own coordinates.
  platform::Rect Viewport() const;
  int32_t MaxPosition() const;
  static constexpr int32_t kStep = 20;

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::Scroller; }
  platform::Rect ChildWindowRect(const Control& child) const override;
  void ContainerOffset(int32_t& x, int32_t& y) const override;
  void LayoutChildren() override;
  void PushAll() override;
  void Paint(platform::Canvas& canvas, const platform::Rect& client, bool pressed) override;
  void WidgetMouseDown(int32_t x, int32_t y) override;
  void WidgetWheel(int32_t notches) override;

 private:
  void Refresh();
  int32_t buttonSize_ = kDefaultButtonSize;
  int32_t margin_ = 0;
  int32_t position_ = 0;
};

// Items: one line per root item.  The item editor extends it.
class TreeView : public Control {
 public:
  TreeView(std::string name, Control* parent);

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::TreeView; }
};

// A report list: one row per item, its caption in the first column and its
// sub-items in the next, optionally a check box before each row; one row at
// a time is selected (ItemIndex, -1 none).  Columns holds the headers, which
// share the list's width; Items gives the rows as lines with the cells
// separated by tabs (setting it makes unchecked rows of those cells).
//
//   auto& list = form.Create<ui::forms::ListView>("Requests", &page);
//   list.SetCheckBoxes(true);
//   list.Set(ui::prop::Columns, ui::StringList{"Enabled/Request string", "Interval"});
//   int32_t row = list.AddRow({{"#01#03", "EVERY-2-1"}, true});
//   list.SetChecked(row, false);               // as the person's click on the box
//
// Events: OnChange follows every change of the rows (added, removed, a cell,
// a check) and of the selection, whoever made it; OnClick a click in the
// list; OnDblClick a double click.
class ListView : public Control {
 public:
  using Row = platform::ListRow;
  ListView(std::string name, Control* parent);

  // Fixed before the list gets its window.
  bool CheckBoxes() const { return checkBoxes_; }
  void SetCheckBoxes(bool on) { checkBoxes_ = on; }

  int32_t Count() const { return static_cast<int32_t>(rows_.size()); }
  // A row's caption, its sub-item `k` (0 is the first after the caption) and
  // its check; empty and false outside the list.
  std::string Caption(int32_t row) const { return Cell(row, 0); }
  std::string SubItem(int32_t row, int32_t k) const { return Cell(row, k + 1); }
  bool Checked(int32_t row) const;
  const std::vector<Row>& Rows() const { return rows_; }
  // Appends a row; its index.
  int32_t AddRow(Row row);
  void SetRow(int32_t index, Row row);
  void SetChecked(int32_t index, bool checked);
  // Removes a row; a selected row takes the selection with it.
  void DeleteRow(int32_t index);
  void Clear();
  int32_t ItemIndex() const { return GetInt(prop::ItemIndex); }
  void SetItemIndex(int32_t index) { Set(prop::ItemIndex, index); }

  Event OnDblClick;

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::ListView; }
  unsigned WidgetStyles() const override;
  PropertyValue Coerce(std::string_view name, PropertyValue value) const override;
  void PropertyChanged(std::string_view name) override;
  bool IsValueProperty(std::string_view name) const override { return SameName(name, prop::ItemIndex); }
  void Push(std::string_view name) override;
  void WidgetSelectionChanged(int32_t index) override { FromWidget(prop::ItemIndex, index); }
  void WidgetItemChecked(int32_t index, bool checked) override;
  void WidgetDoubleClicked() override;

 private:
  std::string Cell(int32_t row, int32_t col) const;
  // The rows changed: Items follows, the widget shows them, OnChange.
  void RowsChanged();
  std::vector<Row> rows_;
  bool checkBoxes_ = false;
  bool syncing_ = false;
};

// --- Non-visual components ---------------------------------------------------

// An entry of a menu; the caption "-" makes it a separator.
class MenuItem : public Component {
 public:
  explicit MenuItem(std::string name, std::string caption = {});
  std::string Caption() const { return GetString(prop::Caption); }
  void SetCaption(std::string caption) { Set(prop::Caption, std::move(caption)); }
  std::string Hint() const { return GetString(prop::Hint); }
  void SetHint(std::string hint) { Set(prop::Hint, std::move(hint)); }
  bool Enabled() const { return GetBool(prop::Enabled); }
  void SetEnabled(bool enabled) { Set(prop::Enabled, enabled); }
  bool Visible() const { return GetBool(prop::Visible); }
  void SetVisible(bool visible) { Set(prop::Visible, visible); }
};

// A menu of the MenuItem components it owns, in the order they are owned
// (the order of creation unless Insert placed one).
class PopupMenu : public Component {
 public:
  explicit PopupMenu(std::string name);
  std::vector<MenuItem*> Items() const;
  // A new item at `index` of Items (at the end when past it).
  MenuItem& Insert(std::size_t index, std::string name, std::string caption);
  // Raises OnPopup, then shows the visible items at a screen position, owned
  // by the form that owns the menu; the chosen item is clicked.  Returns it,
  // or null.
  MenuItem* Popup(int32_t x, int32_t y);
  Event OnPopup;
};

// The common open and save dialogs.  FileName and FilterIndex keep the last
// choice; Execute shows the dialog owned by the form that owns this one.
class FileDialog : public Component {
 public:
  FileDialog(std::string name, bool save);
  bool IsSave() const { return Kind() == ComponentKind::SaveDialog; }
  std::string FileName() const { return GetString(prop::FileName); }
  void SetFileName(std::string name) { Set(prop::FileName, std::move(name)); }
  int32_t FilterIndex() const { return GetInt(prop::FilterIndex); }
  void SetFilterIndex(int32_t index) { Set(prop::FilterIndex, index); }
  std::string Filter() const { return GetString(prop::Filter); }
  void SetFilter(std::string filter) { Set(prop::Filter, std::move(filter)); }
  void SetInitialDir(std::string dir) { Set(prop::InitialDir, std::move(dir)); }
  void SetDefaultExt(std::string ext) { Set(prop::DefaultExt, std::move(ext)); }
  bool overwritePrompt = false, hideReadOnly = false, fileMustExist = false;
  // True when a file was chosen (FileName and FilterIndex then hold the choice).
  bool Execute();
};

// Lines of text kept on a form (property maps, translation maps).
class StringHolder : public Component {
 public:
  explicit StringHolder(std::string name);
  StringList Strings() const { return GetStrings(prop::Strings); }
  void SetStrings(StringList lines) { Set(prop::Strings, std::move(lines)); }
};

// The window that dialogs of a component are owned by: its form's window,
// or the window the form itself is owned by while it has none.
platform::WindowHandle DialogOwner(Component& component);

}  // namespace vorlane::ui::forms
