// ParamTree: a tree whose node texts are small HTML fragments, in which an
// anchor marks a parameter: a value shown underlined and clickable, edited
// in place by the anchor's class ("SPIN": a spin editor; "LIST": a list of
// the anchor's props split at "|") or by the program through OnParamClick
// (no class).  <B> and <U> set bold and underline; other tags are dropped.
//
//   auto& tree = form.Create<ui::forms::ParamTree>("Param", &page);
//   ui::forms::ParamTree::Node& item = tree.Add(nullptr, "<B>Counter</B>");
//   ui::forms::ParamTree::Node& len = tree.Add(&item, "Fixed length : <U><A href=\"fixlen\" class=\"SPIN\">3</A></U>");
//   tree.OnParamChanged = [](ui::forms::ParamTree& t, ui::forms::ParamTree::Node& n, const std::string& href,
//                            const std::string& oldValue, const std::string& newValue) {
//     if (newValue == "-1") t.SetParamValue(n, href, oldValue);   // refused: the old value back
//   };
//   tree.ClickParam(len, 0);                 // as the person's click: the spin editor opens
//
// Values are kept between the anchor's tags HTML-encoded ("&", "<", ">",
// the double quote as entities) and read decoded.  An empty value shows as
// "?" so that it stays clickable, and a value an edit empties is stored as
// "?".  A value changed by an in-place editor, or by the OnParamClick
// handler, is stored first and then reported by OnParamChanged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/forms/control.h"

namespace vorlane::ui::forms {

// "&" "<" ">" and the double quote as entities, in that order; and back
// ("&lt;", "&gt;", "&amp;", "&quot;", in that order).
std::string HtmlEncode(std::string_view text);
std::string HtmlDecode(std::string_view text);

// An anchor of a node text: its attributes, and its value as written
// (still encoded) with where it stands in the text.
struct ParamAnchor {
  std::string href, cls, props;
  std::string value;
  std::size_t valueStart = 0, valueLength = 0;
};
std::vector<ParamAnchor> ParamAnchors(std::string_view html);
// How a node text shows: its runs of plain, bold, underlined and linked
// text, entities decoded, an empty value as "?".
std::vector<platform::TreeRun> HtmlRuns(std::string_view html);

class ParamTree : public Control {
 public:
  class Node {
   public:
    const std::string& Text() const { return text_; }
    Node* Parent() const { return parent_; }
    const std::vector<std::unique_ptr<Node>>& Children() const { return children_; }
    // 0 for a top-level node.
    int32_t Level() const;
    // The position among its parent's children; -1 at the top level.
    int32_t Index() const;
    bool Expanded() const { return expanded_; }
    int32_t Id() const { return id_; }

   private:
    friend class ParamTree;
    std::string text_;
    Node* parent_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    bool expanded_ = false;
    int32_t id_ = 0;
  };

  ParamTree(std::string name, Control* parent);
  ~ParamTree() override;

  // --- Nodes -------------------------------------------------------------------
  // A node appended under `parent` (null: at the top level).
  Node& Add(Node* parent, std::string html);
  // The node with everything under it; the selection moves to its next
  // sibling, else the one before, else its parent.
  void Delete(Node& node);
  void Clear();
  const std::vector<std::unique_ptr<Node>>& TopNodes() const { return top_; }
  void SetText(Node& node, std::string html);
  Node* FindNode(int32_t id) const;
  void Expand(Node& node, bool recurse);
  // Scrolls so that `node` is the first visible one.
  void SetTopNode(Node& node);
  // Changes between these reach the widget once, at the end.
  void BeginUpdate() { ++updating_; }
  void EndUpdate();

  // --- Selection ---------------------------------------------------------------
  Node* Selected() const { return selected_; }
  // Raises OnChange when the selection moves.
  void Select(Node* node);

  // --- Parameters --------------------------------------------------------------
  // The value of the node's first anchor named `href` (compared ignoring
  // case), decoded; nullopt without one.
  std::optional<std::string> ParamValue(const Node& node, std::string_view href) const;
  // Stores `value` encoded as that anchor's value; false without one.
  bool SetParamValue(Node& node, std::string_view href, std::string_view value);
  // As the person's click on the node's value number `link` (from 0): the
  // in-place editor of a "SPIN" or "LIST" anchor opens, any other anchor
  // raises OnParamClick.
  void ClickParam(Node& node, int32_t link);
  // What Return does: the selected node's first value is clicked.
  void EditSelected();
  bool Editing() const { return editing_.has_value(); }
  // Ends an open in-place edit, taking its text when `commit`.
  void EndEditing(bool commit = true);
  // The in-place editors' widths (0: the value's own) and the spin range;
  // they apply to an open editor at once.
  void SetEditorWidths(int32_t spinWidth, int32_t listWidth);
  void SetSpinRange(int32_t minValue, int32_t maxValue);

  // --- Events ------------------------------------------------------------------
  // A value without class was clicked: `value` is the current value,
  // decoded; what the handler leaves in it becomes the value.
  std::function<void(ParamTree&, Node&, const std::string& href, std::string& value)> OnParamClick;
  std::function<void(ParamTree&, Node&, const std::string& href, const std::string& oldValue,
                     const std::string& newValue)>
      OnParamChanged;
  // OnClick: a click anywhere in the tree; OnChange: the selection moved.
  Event OnDblClick;
  Event OnEditorEnter, OnEditorExit;
  // A mouse button went down over `node` (null: over no node).
  std::function<void(ParamTree&, Node*)> OnMouseDown;

 protected:
  platform::WidgetClass WidgetClassOf() const override { return platform::WidgetClass::ParamTree; }
  void PushAll() override;
  void WidgetTreeSelected(int32_t id) override;
  void WidgetTreeClicked(int32_t id, int32_t link) override;
  void WidgetTreeMouseDown(int32_t id) override;
  void WidgetTreeExpanded(int32_t id, bool expanded) override;
  void WidgetTreeDblClick() override;
  void WidgetTreeReturn() override;
  void WidgetTreeEdited(int32_t id, int32_t link, const std::string& text) override;
  void WidgetEditorActive(bool active) override;

 private:
  struct EditState {
    int32_t id = 0, link = 0;
  };
  void PushItems();
  void PushSelection();
  void Changed(Node& node, const std::string& href, const std::string& oldValue, const std::string& newValue);
  bool Contains(const Node& ancestor, const Node* node) const;

  std::vector<std::unique_ptr<Node>> top_;
  Node* selected_ = nullptr;
  int32_t nextId_ = 1;
  int32_t updating_ = 0, pendingTop_ = 0;
  bool dirty_ = false;
  std::optional<EditState> editing_;
  int32_t spinWidth_ = 0, listWidth_ = 0, spinMin_ = 0, spinMax_ = 65535;
};

}  // namespace vorlane::ui::forms
