#include "ui/forms/param_tree.h"

#include "base/text.h"
#include <algorithm>


namespace vorlane::ui::forms {

namespace {

// Where `what` (lower case) starts in s from `from`, ignoring ASCII case.
std::size_t FindNoCase(std::string_view s, std::string_view what, std::size_t from) {
  for (std::size_t i = from; i + what.size() <= s.size(); ++i) {
    std::size_t k = 0;
    while (k < what.size() && base::LowerAscii(s[i + k]) == what[k]) ++k;
    if (k == what.size()) return i;
  }
  return std::string_view::npos;
}

struct Tag {
  std::string name;  // lower case, "/" first for a closing tag
  std::string href, cls, props;
  std::size_t end = 0;  // just after ">"
};

// The tag starting at s[at] == '<'; nullopt when no ">" closes it.
std::optional<Tag> ReadTag(std::string_view s, std::size_t at) {
  std::size_t gt = s.find('>', at);
  if (gt == std::string_view::npos) return std::nullopt;
  std::string_view body = s.substr(at + 1, gt - at - 1);
  Tag tag;
  tag.end = gt + 1;
  std::size_t i = 0;
  while (i < body.size() && body[i] != ' ' && body[i] != '\t') tag.name += base::LowerAscii(body[i++]);
  while (i < body.size()) {
    while (i < body.size() && (body[i] == ' ' || body[i] == '\t')) ++i;
    std::string name;
    while (i < body.size() && body[i] != '=' && body[i] != ' ' && body[i] != '\t') name += base::LowerAscii(body[i++]);
    std::string value;
    if (i < body.size() && body[i] == '=') {
      ++i;
      if (i < body.size() && body[i] == '"') {
        std::size_t close = body.find('"', i + 1);
        if (close == std::string_view::npos) close = body.size();
        value = body.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        while (i < body.size() && body[i] != ' ' && body[i] != '\t') value += body[i++];
      }
    }
    if (name == "href") tag.href = HtmlDecode(value);
    if (name == "class") tag.cls = HtmlDecode(value);
    if (name == "props") tag.props = HtmlDecode(value);
  }
  return tag;
}

// The value of an anchor whose opening tag ends at `start`: up to "</a".
std::size_t AnchorEnd(std::string_view s, std::size_t start) {
  std::size_t close = FindNoCase(s, "</a", start);
  return close == std::string_view::npos ? s.size() : close;
}

std::vector<std::string> Choices(const std::string& props) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = props.find('|', start);
    if (bar == std::string::npos) {
      if (start < props.size()) out.push_back(props.substr(start));  // a closing "|" adds no entry
      return out;
    }
    out.push_back(props.substr(start, bar - start));
    start = bar + 1;
  }
}

}  // namespace

std::string HtmlEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string HtmlDecode(std::string_view text) {
  // In one pass, so that a decoded "&" never starts another entity: the
  // exact inverse of HtmlEncode.
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&')
      for (const auto& [entity, c] : kEntities)
        if (text.substr(i, entity.size()) == entity) {
          out += c;
          i += entity.size();
          replaced = true;
          break;
        }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::vector<ParamAnchor> ParamAnchors(std::string_view html) {
  std::vector<ParamAnchor> anchors;
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] != '<') {
      ++i;
      continue;
    }
    std::optional<Tag> tag = ReadTag(html, i);
    if (!tag) break;
    i = tag->end;
    if (tag->name != "a") continue;
    ParamAnchor a;
    a.href = tag->href;
    a.cls = tag->cls;
    a.props = tag->props;
    a.valueStart = tag->end;
    a.valueLength = AnchorEnd(html, tag->end) - tag->end;
    a.value = html.substr(a.valueStart, a.valueLength);
    i = a.valueStart + a.valueLength;
    anchors.push_back(std::move(a));
  }
  return anchors;
}

std::vector<platform::TreeRun> HtmlRuns(std::string_view html) {
  std::vector<platform::TreeRun> runs;
  bool bold = false, underline = false;
  int32_t link = 0;
  std::string plain;
  auto flush = [&] {
    if (!plain.empty()) runs.push_back({HtmlDecode(plain), bold, underline, -1});
    plain.clear();
  };
  for (std::size_t i = 0; i < html.size();) {
    std::optional<Tag> tag = html[i] == '<' ? ReadTag(html, i) : std::nullopt;
    if (!tag) {
      plain += html[i++];
      continue;
    }
    flush();
    i = tag->end;
    if (tag->name == "b" || tag->name == "/b") bold = tag->name == "b";
    if (tag->name == "u" || tag->name == "/u") underline = tag->name == "u";
    if (tag->name != "a") continue;
    const std::size_t end = AnchorEnd(html, i);
    std::string value = HtmlDecode(html.substr(i, end - i));
    runs.push_back({value.empty() ? std::string("?") : value, bold, true, link++});
    i = end;
  }
  flush();
  return runs;
}

int32_t ParamTree::Node::Level() const {
  int32_t level = 0;
  for (const Node* p = parent_; p; p = p->parent_) ++level;
  return level;
}

int32_t ParamTree::Node::Index() const {
  if (!parent_) return -1;
  const auto& siblings = parent_->children_;
  for (std::size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return static_cast<int32_t>(i);
  return -1;
}

ParamTree::ParamTree(std::string name, Control* parent)
    : Control(ComponentKind::TreeView, std::move(name), parent) {
  SetTabStop(true);
  SetFramed(true);
  SetColor(platform::SystemColor(platform::SystemColorId::Window));
}

ParamTree::~ParamTree() = default;

ParamTree::Node& ParamTree::Add(Node* parent, std::string html) {
  auto node = std::make_unique<Node>();
  node->text_ = std::move(html);
  node->parent_ = parent;
  node->id_ = nextId_++;
  Node& ref = *node;
  (parent ? parent->children_ : top_).push_back(std::move(node));
  PushItems();
  return ref;
}

bool ParamTree::Contains(const Node& ancestor, const Node* node) const {
  for (; node; node = node->parent_)
    if (node == &ancestor) return true;
  return false;
}

void ParamTree::Delete(Node& node) {
  if (editing_ && Contains(node, FindNode(editing_->id))) EndEditing(false);
  auto& siblings = node.parent_ ? node.parent_->children_ : top_;
  auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& n) { return n.get() == &node; });
  if (it == siblings.end()) return;
  Node* next = nullptr;
  const bool moveSelection = Contains(node, selected_);
  if (moveSelection) {
    if (it + 1 != siblings.end())
      next = (it + 1)->get();
    else if (it != siblings.begin())
      next = (it - 1)->get();
    else
      next = node.parent_;
    selected_ = nullptr;
  }
  siblings.erase(it);
  PushItems();
  if (moveSelection) Select(next);
}

void ParamTree::Clear() {
  EndEditing(false);
  const bool hadSelection = selected_ != nullptr;
  selected_ = nullptr;
  top_.clear();
  PushItems();
  if (hadSelection && OnChange) OnChange(*this);
}

void ParamTree::SetText(Node& node, std::string html) {
  node.text_ = std::move(html);
  PushItems();
}

ParamTree::Node* ParamTree::FindNode(int32_t id) const {
  std::function<Node*(const std::vector<std::unique_ptr<Node>>&)> find =
      [&](const std::vector<std::unique_ptr<Node>>& nodes) -> Node* {
    for (const auto& n : nodes) {
      if (n->id_ == id) return n.get();
      if (Node* found = find(n->children_)) return found;
    }
    return nullptr;
  };
  return id > 0 ? find(top_) : nullptr;
}

void ParamTree::Expand(Node& node, bool recurse) {
  std::function<void(Node&)> open = [&](Node& n) {
    n.expanded_ = true;
    if (recurse)
      for (auto& c : n.children_) open(*c);
  };
  open(node);
  PushItems();
}

void ParamTree::SetTopNode(Node& node) {
  if (updating_ > 0) {
    pendingTop_ = node.id_;  // once the widget knows the node
    return;
  }
  if (platform::Widget* w = GetWidget()) w->SetTreeTop(node.id_);
}

void ParamTree::EndUpdate() {
  if (updating_ == 0 || --updating_ > 0) return;
  if (dirty_) PushItems();
  if (Node* top = FindNode(pendingTop_)) SetTopNode(*top);
  pendingTop_ = 0;
}

void ParamTree::Select(Node* node) {
  if (node == selected_) return;
  selected_ = node;
  PushSelection();
  if (OnChange) OnChange(*this);
}

std::optional<std::string> ParamTree::ParamValue(const Node& node, std::string_view href) const {
  for (const ParamAnchor& a : ParamAnchors(node.text_))
    if (SameName(a.href, href)) return HtmlDecode(a.value);
  return std::nullopt;
}

bool ParamTree::SetParamValue(Node& node, std::string_view href, std::string_view value) {
  for (const ParamAnchor& a : ParamAnchors(node.text_)) {
    if (!SameName(a.href, href)) continue;
    node.text_.replace(a.valueStart, a.valueLength, HtmlEncode(value));
    PushItems();
    return true;
  }
  return false;
}

void ParamTree::ClickParam(Node& node, int32_t link) {
  std::vector<ParamAnchor> anchors = ParamAnchors(node.text_);
  if (link < 0 || link >= static_cast<int32_t>(anchors.size())) return;
  EndEditing();
  // The edit may have rebuilt the node's text; read it again.
  anchors = ParamAnchors(node.text_);
  if (link >= static_cast<int32_t>(anchors.size())) return;
  const ParamAnchor& a = anchors[link];
  const std::string cls = base::LowerAscii(a.cls);
  const std::string value = HtmlDecode(a.value);
  if (cls == "spin" || cls == "list") {
    platform::TreeEdit edit;
    edit.id = node.id_;
    edit.link = link;
    edit.list = cls == "list";
    edit.value = value;
    if (edit.list) edit.choices = Choices(a.props);
    edit.width = edit.list ? listWidth_ : spinWidth_;
    edit.min = spinMin_;
    edit.max = spinMax_;
    editing_ = EditState{node.id_, link};
    if (platform::Widget* w = GetWidget()) w->BeginTreeEdit(edit);
    if (OnEditorEnter) OnEditorEnter(*this);
    return;
  }
  std::string entered = value;
  const std::string href = a.href;
  if (OnParamClick) OnParamClick(*this, node, href, entered);
  if (entered != value) {
    SetParamValue(node, href, entered);
    Changed(node, href, value, entered);
  }
}

void ParamTree::EditSelected() {
  if (selected_ && !ParamAnchors(selected_->text_).empty()) ClickParam(*selected_, 0);
}

void ParamTree::EndEditing(bool commit) {
  if (!editing_) return;
  if (platform::Widget* w = GetWidget()) w->EndTreeEdit(commit);  // reports the text, then the close
  if (editing_) WidgetEditorActive(false);
}

void ParamTree::SetEditorWidths(int32_t spinWidth, int32_t listWidth) {
  spinWidth_ = spinWidth;
  listWidth_ = listWidth;
  platform::Widget* w = GetWidget();
  if (!editing_ || !w) return;
  Node* node = FindNode(editing_->id);
  std::vector<ParamAnchor> anchors = node ? ParamAnchors(node->text_) : std::vector<ParamAnchor>{};
  if (editing_->link < static_cast<int32_t>(anchors.size()))
    w->SetTreeEditWidth(SameName(anchors[editing_->link].cls, "LIST") ? listWidth_ : spinWidth_);
}

void ParamTree::SetSpinRange(int32_t minValue, int32_t maxValue) {
  spinMin_ = minValue;
  spinMax_ = maxValue;
}

void ParamTree::Changed(Node& node, const std::string& href, const std::string& oldValue,
                        const std::string& newValue) {
  if (OnParamChanged) OnParamChanged(*this, node, href, oldValue, newValue);
}

void ParamTree::PushItems() {
  if (updating_ > 0) {
    dirty_ = true;
    return;
  }
  dirty_ = false;
  platform::Widget* w = GetWidget();
  if (!w) return;
  std::vector<platform::TreeItem> items;
  std::function<void(const std::vector<std::unique_ptr<Node>>&, int32_t)> walk =
      [&](const std::vector<std::unique_ptr<Node>>& nodes, int32_t parent) {
        for (const auto& n : nodes) {
          items.push_back({n->id_, parent, HtmlRuns(n->text_), n->expanded_});
          walk(n->children_, n->id_);
        }
      };
  walk(top_, 0);
  w->SetTreeItems(items);
  PushSelection();
}

void ParamTree::PushSelection() {
  if (platform::Widget* w = GetWidget(); w && updating_ == 0) w->SetTreeSelection(selected_ ? selected_->id_ : 0);
}

void ParamTree::PushAll() {
  Control::PushAll();
  PushItems();
}

void ParamTree::WidgetTreeSelected(int32_t id) {
  Node* node = FindNode(id);
  if (node == selected_) return;
  selected_ = node;
  if (OnChange) OnChange(*this);
}

void ParamTree::WidgetTreeClicked(int32_t id, int32_t link) {
  Click();
  Node* node = FindNode(id);
  if (node && link >= 0) ClickParam(*node, link);
}

void ParamTree::WidgetTreeMouseDown(int32_t id) {
  if (OnMouseDown) OnMouseDown(*this, FindNode(id));
}

void ParamTree::WidgetTreeExpanded(int32_t id, bool expanded) {
  if (Node* node = FindNode(id)) node->expanded_ = expanded;
}

void ParamTree::WidgetTreeDblClick() {
  if (OnDblClick) OnDblClick(*this);
}

void ParamTree::WidgetTreeReturn() {
  if (!editing_) EditSelected();
}

void ParamTree::WidgetTreeEdited(int32_t id, int32_t link, const std::string& text) {
  Node* node = FindNode(id);
  if (!node) return;
  std::vector<ParamAnchor> anchors = ParamAnchors(node->text_);
  if (link < 0 || link >= static_cast<int32_t>(anchors.size())) return;
  const std::string href = anchors[link].href;
  const std::string oldValue = HtmlDecode(anchors[link].value);
  const std::string newValue = text.empty() ? std::string("?") : text;
  if (newValue == oldValue) return;
  node->text_.replace(anchors[link].valueStart, anchors[link].valueLength, HtmlEncode(newValue));
  PushItems();
  Changed(*node, href, oldValue, newValue);
}

void ParamTree::WidgetEditorActive(bool active) {
  if (active || !editing_) return;  // an editor opens only through ClickParam
  editing_.reset();
  if (OnEditorExit) OnEditorExit(*this);
}

}  // namespace vorlane::ui::forms
