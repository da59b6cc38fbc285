#include "ui/options/page_items.h"

#include <algorithm>

#include "parser/regex.h"
#include "platform/widgets.h"
#include "base/thread_lists.h"
#include "ui/options/options_dialog.h"
#include "ui/options/page_parts.h"

namespace vorlane::ui::options {

namespace {

constexpr int32_t kHelp = 185;
constexpr FileType kBindingFiles{1, "bnd"};
constexpr int32_t kNone = 0, kFixed = 1, kDelimited = 2, kRegExpType = 4;
// Name, parser type, data type and default value come first in every item.
constexpr std::size_t kCommonFields = 4;
// The anchors in the order the item text writes them (fields 1 to 10).
constexpr const char* kAnchors[] = {"name", "parsertype", "datatype", "fixpos", "fixlen",
                                    "enumsep", "enumpos", "default", "regexp", "regexpcnt"};

std::vector<std::string> SplitAt(std::string_view s, char at) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t p = s.find(at, start);
    if (p == std::string_view::npos) {
      if (start < s.size()) parts.emplace_back(s.substr(start));  // a closing separator adds nothing
      return parts;
    }
    parts.emplace_back(s.substr(start, p - start));
    start = p + 1;
  }
}

std::string ReplaceAll(std::string_view s, std::string_view what, std::string_view with) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t start = 0;;) {
    std::size_t p = s.find(what, start);
    out.append(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) return out;
    out.append(with);
    start = p + what.size();
  }
}

// Each character a digit or "-" (so the empty text passes).
bool DigitTest(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

int32_t IndexOf(const std::vector<std::string>& list, std::string_view name) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (SameName(list[i], name)) return static_cast<int32_t>(i);
  return -1;
}

// The text with every "<b>" and "</b>" removed, in any case.
std::string WithoutBold(std::string s) {
  for (const char* tag : {"<b>", "</b>"}) {
    const std::size_t n = std::char_traits<char>::length(tag);
    for (std::size_t i = 0; i + n <= s.size();) {
      if (SameName(std::string_view(s).substr(i, n), tag))
        s.erase(i, n);
      else
        ++i;
    }
  }
  return s;
}

std::string DerivedName(std::string_view description, int32_t index) {
  std::string name;
  for (char c : description) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == ' ')
      name += '_';
    else if (c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
      name += c;
  }
  return name.empty() ? "ITEM" + std::to_string(index) : name;
}

}  // namespace

ItemsPage::ItemsPage(OptionsDialog& dialog, Page& page) : dialog_(dialog) {
  page.SetHelpContext(kHelp);
  lblParams = &dialog.Create<Label>("lblParams", &page);
  lblParams->SetCaption("Parser params");
  lblParams->SetBounds(0, 0, 0, 17);
  lblParams->SetDock(Dock::Top);

  pItemButtons = &dialog.Create<Panel>("pItemButtons", &page);
  pItemButtons->SetBounds(0, 0, 0, 30);
  pItemButtons->SetDock(Dock::Bottom);
  // Wide: room for longer captions of a translation.
  btnAdd = &AddButton(dialog, *pItemButtons, "btnAdd", "Add item", {0, 4, 110}, kHelp);
  btnDel = &AddButton(dialog, *pItemButtons, "btnDel", "Delete item", {115, 4, 110}, kHelp);
  btnDel->SetEnabled(false);
  const FileButtons files = AddFileButtons(dialog, *pItemButtons, "btnOpen", "btnSave", 4, kHelp);
  btnOpen = files.open;
  btnSave = files.save;

  ListPopup = &dialog.Create<PopupMenu>("ListPopup");
  pmAdd = &ListPopup->Create<MenuItem>("pmAdd", "Add item");
  pmEdit = &ListPopup->Create<MenuItem>("pmEdit", "Edit");
  pmChange = &ListPopup->Create<MenuItem>("pmChange", "Change item's description");
  ListPopup->Create<MenuItem>("N1", "-");
  pmDel = &ListPopup->Create<MenuItem>("pmDel", "Delete item");
  ListPopup->Create<MenuItem>("N2", "-");
  pmClear = &ListPopup->Create<MenuItem>("pmClear", "Clear items list");

  Param = &dialog.Create<ParamTree>("Param", &page);
  Param->SetShowHint(false);  // the hint carries the item text
  Param->SetDock(Dock::Fill);
  Param->SetHelpContext(kHelp);
  Param->SetPopupMenu(ListPopup);
  Param->SetEditorWidths(45, 100);

  btnAdd->OnClick = [this](Component&) { AskAndAddItem(); };
  btnDel->OnClick = [this](Component&) { DeleteSelectedItem(); };
  btnOpen->OnClick = [this](Component&) { LoadBindingFile(); };
  btnSave->OnClick = [this](Component&) { SaveBindingFile(); };
  pmAdd->OnClick = [this](Component&) { AskAndAddItem(); };
  pmDel->OnClick = [this](Component&) { DeleteSelectedItem(); };
  pmClear->OnClick = [this](Component&) { ClearItems(true); };
  pmChange->OnClick = [this](Component&) { ChangeDescription(); };
  pmEdit->OnClick = [this](Component&) { EditSelectedValue(); };
  ListPopup->OnPopup = [this](Component&) { EnableMenuItems(); };
  Param->OnClick = [this](Component&) {
    UpdateDelButton();
    UpdateSaveButton();
  };
  // Delete follows the selection, also when the keys move it.
  Param->OnChange = [this](Component&) {
    UpdateDelButton();
    UpdateSaveButton();
  };
  Param->OnDblClick = [this](Component&) {
    UpdateDelButton();
    Param->EditSelected();
  };
  Param->OnMouseDown = [](ParamTree& tree, ParamTree::Node* node) {
    if (node) tree.Select(node);
  };
  Param->OnEditorEnter = [this](Component&) { EditorEntered(); };
  Param->OnEditorExit = [this](Component&) { EditorLeft(); };
  Param->OnParamClick = [this](ParamTree&, ParamTree::Node& node, const std::string& href, std::string& value) {
    AskForValue(node, href, value);
  };
  Param->OnParamChanged = [this](ParamTree&, ParamTree::Node& node, const std::string& href,
                                 const std::string& oldValue, const std::string& newValue) {
    CheckChangedValue(node, href, oldValue, newValue);
  };
  pItemButtons->OnResize = [this](Component&) { Layout(); };

  Prompt = [this](std::string_view prompt, std::string& value, QueryDialog::EditType type) {
    QueryDialog query(DialogOwner(dialog_));
    dialog_.Module().TranslateForm(query);
    return query.Execute(prompt, value, type);
  };
}

std::vector<std::string> ItemsPage::ParserTypeNames() const { return SplitAt(ParserTypes, '|'); }

ParamTree::Node* ItemsPage::Root() const {
  return Param->TopNodes().empty() ? nullptr : Param->TopNodes().front().get();
}

int32_t ItemsPage::ItemCount() const {
  ParamTree::Node* root = Root();
  return root ? static_cast<int32_t>(root->Children().size()) : 0;
}

void ItemsPage::ItemTextToTree(std::string_view text) {
  Param->BeginUpdate();
  for (std::string_view line : base::SplitLineViews(text)) {
    std::vector<std::string> fields = SplitAt(line, '|');
    for (auto& f : fields) f = ReplaceAll(f, "[7C]", "|");
    if (fields.size() < 9) continue;
    ItemFields values;
    for (std::size_t i = 0; i < kItemFieldCount && i < fields.size(); ++i) values[i] = fields[i];
    if (fields.size() < 11) {
      values[kRegExp] = std::string("(.+)");
      values[kRegExpCnt] = std::string("1");
    }
    AddItem(values);
  }
  Param->EndUpdate();
}

std::string ItemsPage::ItemTextFromTree() const {
  std::string text;
  ParamTree::Node* root = Root();
  if (!root) return text;
  const std::vector<std::string> types = ParserTypeNames();
  for (const auto& item : root->Children()) {
    text += ReplaceAll(WithoutBold(item->Text()), "|", "[7C]") + "|";
    for (const char* anchor : kAnchors) {
      std::string value;
      for (const auto& field : item->Children())
        if (std::optional<std::string> v = Param->ParamValue(*field, anchor)) {
          value = *v;
          break;
        }
      if (std::string_view(anchor) == "parsertype")
        text += std::to_string(IndexOf(types, value));
      else
        text += ReplaceAll(value, "|", "[7C]");
      text += "|";
    }
    text += "\r\n";
  }
  return text;
}

std::string ItemsPage::FieldNode(const char* caption, const char* anchor, const char* cls, const std::string& list,
                                 const std::string& value, bool upperClose) const {
  std::string html = dialog_.Msg(caption) + ": <U><A href=\"" + anchor + "\"";
  if (cls) html += std::string(" class=\"") + cls + "\"";
  if (!list.empty()) html += " props=\"" + HtmlEncode(list) + "\"";
  html += ">" + HtmlEncode(value) + (upperClose ? "</A></U>" : "</A></u>");
  return html;
}

void ItemsPage::AddItem(const ItemFields& fields) {
  Param->BeginUpdate();
  if (!Root()) Param->Add(nullptr, "<B>" + dialog_.Msg("ITEMS1") + "</B>");
  ParamTree::Node& root = *Root();
  ParamTree::Node& item = Param->Add(&root, "<B>" + fields[kDescription] + "</B>");

  const std::string name =
      fields[kName].empty() ? DerivedName(fields[kDescription], item.Index()) : fields[kName];
  const std::vector<std::string> types = ParserTypeNames();
  int32_t type = 0;
  if (!base::ReadDecimal(fields[kParserType], type)) type = std::max(IndexOf(types, fields[kParserType]), 0);
  const bool known = type >= 0 && type < static_cast<int32_t>(types.size());
  const std::string dataType =
      IndexOf(SplitAt(kDataTypeList, '|'), fields[kDataType]) >= 0 ? fields[kDataType] : std::string("String");

  Param->Add(&item, FieldNode("ItemName", "name", nullptr, {}, name, false));
  Param->Add(&item, FieldNode("ItemType", "parsertype", "LIST", ParserTypes, known ? types[type] : "", false));
  Param->Add(&item, FieldNode("ItemDataType", "datatype", "LIST", kDataTypeList, dataType, false));
  Param->Add(&item, FieldNode("ItemDefault", "default", nullptr, {}, fields[kDefault], true));
  AddTypeFields(item, known ? type : -1, fields);

  Param->Expand(root, false);
  Param->Expand(item, true);
  Param->SetTopNode(root);
  Param->EndUpdate();
}

int32_t ItemsPage::NextOrdinal(const ParamTree::Node& except) const {
  const std::vector<std::string> types = ParserTypeNames();
  int32_t largest = 0;
  ParamTree::Node* root = Root();
  for (const auto& item : root->Children()) {
    if (item.get() == &except) continue;
    std::optional<std::string> type, ordinal;
    for (const auto& field : item->Children()) {
      if (!type) type = Param->ParamValue(*field, "parsertype");
      if (!ordinal) ordinal = Param->ParamValue(*field, "enumpos");
    }
    int32_t n = 0;
    if (type && IndexOf(types, *type) == kDelimited && ordinal && base::ReadDecimal(*ordinal, n)) largest = std::max(largest, n);
  }
  return largest + 1;
}

void ItemsPage::AddTypeFields(ParamTree::Node& item, int32_t type, const ItemFields& values) {
  auto digits = [](const std::string& v, const char* otherwise) { return DigitTest(v) ? v : std::string(otherwise); };
  if (type == kFixed) {
    Param->Add(&item, FieldNode("ItemFixPos", "fixpos", "SPIN", {}, digits(values[kFixPos], "0"), false));
    Param->Add(&item, FieldNode("ItemFixedLen", "fixlen", "SPIN", {}, digits(values[kFixLen], "0"), false));
  } else if (type == kDelimited) {
    int32_t ordinal = 1;
    if (!base::ReadDecimal(digits(values[kEnumPos], "1"), ordinal) || ordinal < 0) ordinal = 1;
    if (ordinal == 0) ordinal = NextOrdinal(item);
    Param->Add(&item, FieldNode("ItemFieldsDel", "enumsep", nullptr, {}, values[kEnumSep], false));
    Param->Add(&item, FieldNode("ItemDelPos", "enumpos", "SPIN", {}, std::to_string(ordinal), false));
  } else if (type == kRegExpType) {
    Param->Add(&item, FieldNode("ItemRegExp", "regexp", nullptr, {}, values[kRegExp], false));
    Param->Add(&item, FieldNode("ItemRegExpPos", "regexpcnt", "SPIN", {}, digits(values[kRegExpCnt], "1"), false));
  }
}

bool ItemsPage::Ask(std::string_view promptItem, std::string& value, QueryDialog::EditType type) {
  return Prompt && Prompt(dialog_.Msg(promptItem), value, type);
}

void ItemsPage::AskForValue(ParamTree::Node&, const std::string& href, std::string& value) {
  const char* prompt = nullptr;
  QueryDialog::EditType type = QueryDialog::EditType::Normal;
  const std::string anchor = [&] {
    std::string a = href;
    for (char& c : a)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return a;
  }();
  if (anchor == "name") {
    prompt = "EnterName";
    type = QueryDialog::EditType::UpperCase;
  } else if (anchor == "enumsep") {
    prompt = "EnterSep";
  } else if (anchor == "default") {
    prompt = "EnterDef";
  } else if (anchor == "regexp") {
    prompt = "EnterRegExp";
  }
  if (!prompt) return;
  std::string entered = value;
  if (!Ask(prompt, entered, type)) return;
  value = entered.empty() ? "?" : entered;
}

void ItemsPage::CheckChangedValue(ParamTree::Node& node, const std::string& href, const std::string& oldValue,
                                  const std::string& newValue) {
  auto is = [&](const char* name) { return SameName(href, name); };
  if (is("fixlen") || is("fixpos") || is("enumpos") || is("regexpcnt")) {
    int32_t n = 0;
    if (DigitTest(newValue) && base::ReadDecimal(newValue, n) && n >= 0) return;
    dialog_.Warn(FormatText(dialog_.Msg("MsgInvalidPar"), {newValue}));
    Param->SetParamValue(node, href, oldValue);
  } else if (is("parsertype")) {
    if (newValue == oldValue) return;
    ParamTree::Node* item = node.Parent();
    if (!item) return;
    Param->BeginUpdate();
    while (item->Children().size() > kCommonFields) Param->Delete(*item->Children().back());
    ItemFields values;
    values[kFixPos] = "1";
    values[kFixLen] = "1";
    values[kEnumSep] = ";";
    values[kEnumPos] = "0";
    values[kRegExp] = "(.+)";
    values[kRegExpCnt] = "1";
    AddTypeFields(*item, IndexOf(ParserTypeNames(), newValue), values);
    Param->Expand(*item, true);
    Param->EndUpdate();
  } else if (is("regexp")) {
    // The tree hands values over decoded already.
    parser::Regex re(newValue, parser::kRegexParsing);
    if (re.IsCompiled()) return;
    dialog_.Warn(FormatText(dialog_.Msg("MsgRegExprError"), {newValue, parser::RegexCompileDetail(re)}));
    Param->SetParamValue(node, href, oldValue);
  }
}

void ItemsPage::EditorEntered() {
  Param->SetEditorWidths(45, 100);
  Param->SetSpinRange(0, 65535);
  dialog_.SetEditorActive(true);
}

void ItemsPage::EditorLeft() { dialog_.SetEditorActive(false); }

void ItemsPage::UpdateDelButton() {
  ParamTree::Node* selected = Param->Selected();
  btnDel->SetEnabled(selected && selected->Level() == 1);
}

void ItemsPage::UpdateSaveButton() { btnSave->SetEnabled(ItemCount() > 0); }

void ItemsPage::AskAndAddItem() {
  std::string description = "New item";
  if (Ask("EnterDesc", description, QueryDialog::EditType::Normal) && !description.empty()) {
    ItemFields fields;
    fields[kDescription] = description;
    fields[kParserType] = "0";
    fields[kDataType] = "String";
    fields[kFixPos] = "1";
    fields[kFixLen] = "1";
    fields[kEnumSep] = ";";
    fields[kEnumPos] = "1";
    fields[kDefault] = "?";
    fields[kRegExp] = "(.+)";
    fields[kRegExpCnt] = "1";
    AddItem(fields);
  }
  UpdateDelButton();
  UpdateSaveButton();
}

void ItemsPage::DeleteSelectedItem() {
  ParamTree::Node* selected = Param->Selected();
  // The root stays: only an item goes, with its fields.
  if (selected && selected->Level() == 1 && dialog_.AskYesNo(dialog_.Msg("MsgAreYousure"))) Param->Delete(*selected);
  UpdateDelButton();
  UpdateSaveButton();
}

void ItemsPage::ClearItems(bool ask) {
  ParamTree::Node* root = Root();
  if (!root) return;
  if (ask && !dialog_.AskYesNo(dialog_.Msg("MsgAreYousure"))) return;
  Param->BeginUpdate();
  while (!root->Children().empty()) Param->Delete(*root->Children().back());
  Param->EndUpdate();
  UpdateDelButton();
  UpdateSaveButton();
}

void ItemsPage::ChangeDescription() {
  ParamTree::Node* selected = Param->Selected();
  if (!selected || selected->Level() != 1) return;
  std::string description = WithoutBold(selected->Text());
  if (Ask("EnterDesc", description, QueryDialog::EditType::Normal)) Param->SetText(*selected, "<b>" + description + "</b>");
}

void ItemsPage::EditSelectedValue() { Param->EditSelected(); }

void ItemsPage::EnableMenuItems() {
  ParamTree::Node* selected = Param->Selected();
  const bool item = selected && selected->Level() == 1, field = selected && selected->Level() == 2;
  pmDel->Set(prop::Enabled, item);
  pmChange->Set(prop::Enabled, item);
  pmEdit->Set(prop::Enabled, field);
  pmClear->Set(prop::Enabled, Root() != nullptr);
  pmAdd->Set(prop::Enabled, true);
}

void ItemsPage::LoadBindingFile() {
  if (ItemCount() > 0 && dialog_.AskYesNo(dialog_.Msg("MsgClearBefore"))) ClearItems(false);
  std::string bytes;
  if (!LoadFile(dialog_, *dialog_.OpenDialog, bytes, kBindingFiles)) return;
  Param->EndEditing();
  ItemTextToTree(platform::AnsiToUtf8(bytes));
  UpdateDelButton();
  UpdateSaveButton();
}

void ItemsPage::SaveBindingFile() {
  SaveFile(dialog_, *dialog_.SaveDialog, [this] {
    Param->EndEditing();
    Param->SetHint(ItemTextFromTree());
    return platform::Utf8ToAnsi(Param->Hint());
  }, kBindingFiles);
}

void ItemsPage::Layout() { PlaceFileButtons(*pItemButtons, *btnOpen, *btnSave); }

}  // namespace vorlane::ui::options
