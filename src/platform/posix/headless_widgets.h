// The headless widgets of the POSIX backend remember what the component
// model told them, so native tests can check that a property reached the
// "window" as the Win32 backend would show it.
//
//   const auto* w = vorlane::platform::posix::HeadlessWidget(button.Handle());
//   EXPECT_EQ(w->text, "OK");
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/widgets.h"

namespace vorlane::platform::posix {

struct HeadlessWidgetState {
  WidgetSpec blueprint;
  std::string text;
  Rect bounds;
  bool visible = false, enabled = true, checked = false;
  std::vector<std::string> items, columns;
  std::vector<GridColumn> gridColumns;
  std::vector<std::vector<std::string>> gridRows;
  std::vector<ListRow> listRows;
  int32_t gridRow = 0, gridCol = 0;
  int gridEditsEnded = 0, gridEditsCommitted = 0;
  int32_t itemIndex = -1;
  FontSpec font;
  Color color;
  Rect viewport;
  uint16_t defaultId = 0;
  bool focused = false;
  int repaints = 0;
  int32_t biDiMode = 0;
  uint16_t hotKey = 0;
  std::string hint;
  std::vector<TreeItem> treeItems;
  int32_t treeSelection = 0, treeTop = 0;
  bool treeEditing = false;
  TreeEdit treeEdit;
  int treeEditsEnded = 0;
};

// The state of a live headless widget; null for any other handle.
const HeadlessWidgetState* HeadlessWidget(WindowHandle handle);
// Handles of the live headless widgets whose parent is `parent`, in creation order.
std::vector<WindowHandle> HeadlessChildren(WindowHandle parent);
// The same in their tab order: creation order until SetTabAfter moves one.
std::vector<WindowHandle> HeadlessTabOrder(WindowHandle parent);

}  // namespace vorlane::platform::posix
