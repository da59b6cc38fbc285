// The options dialog's Data parsing page ("p_1_3"): the parser items as a
// two-level tree under one root, every field of an item a clickable value,
// with add, delete, clear, change and edit, and binding files ("bnd").
//
// Item text (the carrier Param.Hint, and binding files in the ANSI code
// page): one item per line, ended by CR LF, eleven fields each followed by
// "|", a "|" inside a field written "[7C]":
//   description|name|parser type|data type|fixpos|fixlen|enumsep|enumpos|default|regexp|regexpcnt|
//   Counter|COUNTER|0|String|||||?|||
// The parser type is written as its position in the parser type list; the
// fields of another parser type are empty.
//
//   page.ItemTextToTree("A|B|1|Integer|5|3||||\r\n");   // added after the items there are
//   std::string text = page.ItemTextFromTree();
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "ui/forms/controls.h"
#include "ui/forms/param_tree.h"
#include "ui/options/query_dialog.h"
#include "ui/options/toolkit.h"

namespace vorlane::ui::options {

class OptionsDialog;

// The parser types 0 to 4 (translated as a whole) and the data type names,
// as the anchors' list texts.
inline constexpr const char* kParserTypeList = "None|Fixed position|Delimited|Default value|Regular expression";
inline constexpr const char* kDataTypeList =
    "String|Memo|Bytes|Blob|Boolean|Float|Smallint|Word|Integer|Date|Time|DateTime|DWord|Byte|Shortint|Int64|Currency|";

// The fields of an item, in the order of the item text.
enum ItemField : std::size_t {
  kDescription, kName, kParserType, kDataType, kFixPos, kFixLen, kEnumSep, kEnumPos, kDefault, kRegExp,
  kRegExpCnt, kItemFieldCount
};
using ItemFields = std::array<std::string, kItemFieldCount>;

class ItemsPage {
 public:
  ItemsPage(OptionsDialog& dialog, Page& page);

  // The text's lines as items after the existing ones (lines of fewer than
  // nine fields skipped).
  void ItemTextToTree(std::string_view text);
  std::string ItemTextFromTree() const;
  // An item from its field values: the name derived when empty, types read
  // leniently, the type's own fields checked.
  void AddItem(const ItemFields& fields);

  // The parser type list in use (the dialog's translation replaces it).
  std::string ParserTypes = kParserTypeList;

  ParamTree::Node* Root() const;
  int32_t ItemCount() const;

  void UpdateDelButton();
  void UpdateSaveButton();
  void AskAndAddItem();
  void DeleteSelectedItem();
  // `ask`: the person chose the menu item (a file load asked already).
  void ClearItems(bool ask = true);
  void ChangeDescription();
  void EditSelectedValue();
  void EnableMenuItems();
  void LoadBindingFile();
  void SaveBindingFile();
  void Layout();

  Label* lblParams = nullptr;
  ParamTree* Param = nullptr;
  Panel* pItemButtons = nullptr;
  Button *btnAdd = nullptr, *btnDel = nullptr;
  ImageButton *btnOpen = nullptr, *btnSave = nullptr;
  PopupMenu* ListPopup = nullptr;
  MenuItem *pmAdd = nullptr, *pmEdit = nullptr, *pmChange = nullptr, *pmDel = nullptr, *pmClear = nullptr;
  // How the page asks for a text; the query dialog over the options dialog
  // unless replaced.
  QueryPrompt Prompt;

 private:
  std::vector<std::string> ParserTypeNames() const;
  std::string FieldNode(const char* caption, const char* anchor, const char* cls, const std::string& list,
                        const std::string& value, bool upperClose) const;
  void AddTypeFields(ParamTree::Node& item, int32_t type, const ItemFields& values);
  int32_t NextOrdinal(const ParamTree::Node& except) const;
  void AskForValue(ParamTree::Node& node, const std::string& href, std::string& value);
  void CheckChangedValue(ParamTree::Node& node, const std::string& href, const std::string& oldValue,
                         const std::string& newValue);
  void EditorEntered();
  void EditorLeft();
  bool Ask(std::string_view promptItem, std::string& value, QueryDialog::EditType type);

  OptionsDialog& dialog_;
};

}  // namespace vorlane::ui::options
