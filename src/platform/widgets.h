// Windows, painting and the standard dialogs of the user interface, behind a
// small interface so the component model in ui/ is portable.  The Win32
// backend maps every call to window messages and GDI; the POSIX backend is
// headless: widgets only remember what they were told (tests read that
// back through platform/posix/headless_widgets.h), modal loops run the
// modal hook once, message boxes and file dialogs answer as a person would
// who always takes the safe choice unless a test installed a responder.
//
//   class Sink : public platform::WidgetEvents { void WidgetClicked() override { ... } };
//   Sink sink;
//   auto w = platform::CreateWidget({platform::WidgetClass::Button, parent->ContainerHandle()}, sink);
//   w->SetText("OK");
//   w->SetBounds({8, 8, 83, 33});
//
// All text is UTF-8.  Handles are plain integers so no system header leaks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vorlane::platform {

// --- Colours, fonts, pictures -------------------------------------------------
struct Color {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Color&) const = default;
};
enum class SystemColorId {
  ButtonFace, ButtonShadow, ButtonHighlight, ButtonText, Window, WindowText,
  Highlight, HighlightText, GrayText
};
Color SystemColor(SystemColorId id);
// a + (b - a) * weight / 256 per channel.
Color Mix(Color a, Color b, int weight);

inline constexpr uint8_t kDefaultCharset = 1;  // DEFAULT_CHARSET
struct FontSpec {
  std::string name = "MS Sans Serif";
  int32_t height = -11;  // negative: character height in pixels
  bool bold = false;
  uint8_t charset = kDefaultCharset;
  bool operator==(const FontSpec&) const = default;
};

// Premultiplied 0xAARRGGBB pixels, rows top-down.
struct Image {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  bool Empty() const { return width <= 0 || height <= 0; }
};

// Text layout for Canvas::Text.  Accelerator prefixes are never interpreted.
namespace text {
inline constexpr unsigned kLeft = 0, kCenter = 1, kRight = 2, kVCenter = 4, kWordBreak = 8,
                          kEndEllipsis = 16, kSingleLine = 32;
}

// Where owner-drawn controls paint; coordinates are the control's client
// coordinates.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void Fill(const Rect& r, Color c) = 0;
  virtual void Frame(const Rect& r, Color c) = 0;  // one-pixel outline inside r
  virtual void Text(const Rect& r, std::string_view utf8, const FontSpec& font, Color c,
                    unsigned flags) = 0;
  // Height the text needs when laid out in r's width with these flags.
  virtual int32_t MeasureText(const Rect& r, std::string_view utf8, const FontSpec& font,
                              unsigned flags) = 0;
  // Alpha-blends the picture with its top left at (x, y); a disabled picture
  // is drawn grey and faint.
  virtual void Blend(int32_t x, int32_t y, const Image& image, bool disabled) = 0;
};

// --- Widgets: one native window per control ---------------------------------
enum class WidgetClass {
  Form, Panel, Scroller, GroupBox, Label, Button, CheckBox, RadioButton, OwnerDrawButton,
  Edit, Memo, ComboList, ComboEdit, ListBox, SpinEdit, Bevel, TreeView, ListView,
  HotKey,  // a key combination editor; its value is a shortcut code (see SetHotKey)
  ParamTree  // a tree of items with formatted text, clickable values and in-place editors
};

namespace style {
inline constexpr unsigned kTabStop = 1u << 0;
inline constexpr unsigned kFramed = 1u << 1;      // panels: a one-pixel frame; editors: a sunken edge
inline constexpr unsigned kDefault = 1u << 2;     // the push button Return activates
inline constexpr unsigned kCenter = 1u << 3;      // labels: centred text
inline constexpr unsigned kRight = 1u << 4;       // labels: right-aligned text
inline constexpr unsigned kVCenter = 1u << 5;     // labels: single line, vertically centred
inline constexpr unsigned kWordWrap = 1u << 6;    // labels
inline constexpr unsigned kReadOnly = 1u << 7;    // editors
inline constexpr unsigned kSizeable = 1u << 8;    // forms: a resizing frame
inline constexpr unsigned kHelpButton = 1u << 9;  // forms: the "?" caption button
inline constexpr unsigned kNoPrefix = 1u << 10;   // labels: "&" is shown as it is
inline constexpr unsigned kCellEditing = 1u << 11;  // list views: a grid of cells with in-place editors
inline constexpr unsigned kCheckBoxes = 1u << 12;   // list views: a check box before each row
inline constexpr unsigned kUpperCase = 1u << 13;    // edits: typed letters become capitals
}  // namespace style

struct WidgetSpec {
  WidgetClass cls = WidgetClass::Panel;
  WindowHandle parent = 0;  // the parent's ContainerHandle(); 0 for a form
  WindowHandle owner = 0;   // forms: the window the form stays above
  Rect bounds;              // relative to the parent's container (forms: the screen)
  uint16_t id = 0;          // stable control identifier
  unsigned styles = 0;      // style:: bits
};

// A column of a cell-editing list view.  The column marked `stretch` takes
// whatever width the others leave (never less than its own width).
struct GridColumn {
  std::string header;
  int32_t width = 64;
  bool stretch = false;
  bool dropDown = false;             // edited with a drop-down list of `choices`
  std::vector<std::string> choices;  // otherwise with a plain edit
  bool operator==(const GridColumn&) const = default;
};

// A row of a report list view: its caption and sub-items, and its check box.
struct ListRow {
  std::vector<std::string> cells;
  bool checked = false;
  bool operator==(const ListRow&) const = default;
};
// A piece of a tree item's text with its look; `link` numbers the item's
// clickable values from 0 (-1: plain text).
struct TreeRun {
  std::string text;
  bool bold = false, underline = false;
  int32_t link = -1;
  bool operator==(const TreeRun&) const = default;
};
// One item of a tree view: ids are positive, parent 0 is the top level;
// items come parents first, children in their order.
struct TreeItem {
  int32_t id = 0, parent = 0;
  std::vector<TreeRun> runs;
  bool expanded = false;
  bool operator==(const TreeItem&) const = default;
};
// An in-place editor over one value of a tree item: a spin edit (typed text
// passes as it is, the arrows step within min..max) or a list of choices.
struct TreeEdit {
  int32_t id = 0, link = 0;
  bool list = false;
  std::string value;
  std::vector<std::string> choices;
  int32_t width = 0;  // 0: the value's own width
  int32_t min = 0, max = 0;
  bool operator==(const TreeEdit&) const = default;
};

// What a widget reports; the component model implements it.  The reports
// come only from the person (or a test acting as one), never as an echo of
// a Widget call.
class WidgetEvents {
 public:
  virtual void WidgetClicked() {}
  virtual void WidgetTextChanged(const std::string& utf8) { (void)utf8; }
  virtual void WidgetSelectionChanged(int32_t index) { (void)index; }
  virtual void WidgetDoubleClicked() {}
  // Report list views: the person toggled the check box of a row.
  virtual void WidgetItemChecked(int32_t index, bool checked) { (void)index, (void)checked; }
  // A context menu was asked for at a screen position (-1, -1: from the
  // keyboard).
  virtual void WidgetContextMenu(int32_t x, int32_t y) { (void)x, (void)y; }
  // Grids (rows from 1, 0 is the header): the current cell moved; an
  // in-place edit gave a cell new text; an in-place editor opened or closed;
  // Insert or Delete was pressed outside an editor.
  virtual void WidgetCellSelected(int32_t row, int32_t col) { (void)row, (void)col; }
  virtual void WidgetCellEdited(int32_t row, int32_t col, const std::string& utf8) { (void)row, (void)col, (void)utf8; }
  virtual void WidgetEditorActive(bool active) { (void)active; }
  virtual void WidgetGridKey(uint32_t key) { (void)key; }
  // Trees: the person selected an item; clicked (a value of) an item, link
  // -1 when no value was hit; pressed a mouse button over an item (0: none);
  // expanded or collapsed one; double-clicked; pressed Return outside an
  // editor; an in-place editor gave a value new text.
  virtual void WidgetTreeSelected(int32_t id) { (void)id; }
  virtual void WidgetTreeClicked(int32_t id, int32_t link) { (void)id, (void)link; }
  virtual void WidgetTreeMouseDown(int32_t id) { (void)id; }
  virtual void WidgetTreeExpanded(int32_t id, bool expanded) { (void)id, (void)expanded; }
  virtual void WidgetTreeDblClick() {}
  virtual void WidgetTreeReturn() {}
  virtual void WidgetTreeEdited(int32_t id, int32_t link, const std::string& utf8) { (void)id, (void)link, (void)utf8; }
  // Forms: help was asked for (F1, or the caption's "?" and a click) on the
  // control with this handle, or on the form itself.
  virtual void WidgetHelp(WindowHandle control) { (void)control; }
  virtual void WidgetFocusChanged(bool focused) { (void)focused; }
  virtual void WidgetSpin(int32_t steps) { (void)steps; }     // up-down arrows: +1 up
  virtual void WidgetWheel(int32_t notches) { (void)notches; }  // +1 away from the user
  virtual void WidgetMouseDown(int32_t x, int32_t y) { (void)x, (void)y; }
  virtual void WidgetBoundsChanged(const Rect& bounds) { (void)bounds; }  // forms: moved or sized
  virtual void WidgetCloseRequested() {}                                  // forms: close button, Alt+F4
  virtual void WidgetKey(uint32_t key, bool down) { (void)key, (void)down; }  // forms: key preview
  virtual void WidgetHotKeyChanged(uint16_t shortcut) { (void)shortcut; }    // hot key editors
  virtual void WidgetPaint(Canvas& canvas, const Rect& client, bool pressed) {
    (void)canvas, (void)client, (void)pressed;
  }

 protected:
  ~WidgetEvents() = default;
};

class Widget {
 public:
  virtual ~Widget() = default;  // destroys the window
  virtual WindowHandle Handle() const = 0;
  // Where children go: the viewport of a scroller, the window itself otherwise.
  virtual WindowHandle ContainerHandle() const { return Handle(); }
  virtual void SetText(std::string_view utf8) = 0;
  virtual void SetBounds(const Rect& bounds) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetChecked(bool checked) = 0;
  virtual void SetItems(const std::vector<std::string>& items) = 0;
  virtual void SetItemIndex(int32_t index) = 0;
  virtual void SetColumns(const std::vector<std::string>& columns) = 0;
  // Report list views: every row, with its check state (SetItemIndex selects
  // one, -1 none).
  virtual void SetListRows(const std::vector<ListRow>& rows) { (void)rows; }
  // Cell-editing list views: the columns with their editors, the rows below
  // the header, one cell, the current cell (row 0: none), and the end of an
  // open in-place edit (with commit its text is reported first).
  virtual void SetGridColumns(const std::vector<GridColumn>& columns) { (void)columns; }
  virtual void SetGridRows(const std::vector<std::vector<std::string>>& rows) { (void)rows; }
  virtual void SetGridCurrent(int32_t row, int32_t col) { (void)row, (void)col; }
  virtual void EndGridEdit(bool commit) { (void)commit; }
  // Tree views: all items afresh (selection and first visible item kept by
  // id where they still exist), the selected item (0: none), the item
  // scrolled to the top, an in-place editor opened over a value, its width
  // changed while it is open, and its end (with commit its text is reported
  // first, then the close).
  virtual void SetTreeItems(const std::vector<TreeItem>& items) { (void)items; }
  virtual void SetTreeSelection(int32_t id) { (void)id; }
  virtual void SetTreeTop(int32_t id) { (void)id; }
  virtual void BeginTreeEdit(const TreeEdit& edit) { (void)edit; }
  virtual void SetTreeEditWidth(int32_t width) { (void)width; }
  virtual void EndTreeEdit(bool commit) { (void)commit; }
  virtual void SetFont(const FontSpec& font) = 0;
  virtual void SetColor(Color background) = 0;
  // Scrollers: the viewport's rectangle in the scroller's client area.
  virtual void SetViewport(const Rect& viewport) = 0;
  // Forms: the control identifier Return activates (0: none); the smallest outer size.
  virtual void SetDefaultId(uint16_t id) = 0;
  virtual void SetMinSize(int32_t width, int32_t height) = 0;
  virtual void Repaint() = 0;
  virtual void Focus() = 0;
  // Reading order and alignment: 0 left to right, 1 right to left, 2 right
  // to left without changing the alignment, 3 right-to-left reading only.
  virtual void SetBiDiMode(int32_t mode) { (void)mode; }
  // Hot key editors: a shortcut code, the virtual key in the low byte and
  // 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt.
  virtual void SetHotKey(uint16_t shortcut) { (void)shortcut; }
  // The tip shown while the mouse rests on the widget; empty: none.
  virtual void SetHint(std::string_view utf8) { (void)utf8; }
  // Tab order among the siblings: right after `previous` (0: first).
  virtual void SetTabAfter(WindowHandle previous) { (void)previous; }
};

std::unique_ptr<Widget> CreateWidget(const WidgetSpec& blueprint, WidgetEvents& events);

// The icon forms made from now on show in their caption and task bar: the
// host's own, which the module borrows while it is loaded; 0 leaves the
// system's default.  The caller keeps the icon alive while it is set.
void SetFormIcon(IconHandle icon);
IconHandle FormIcon();

// Thickness of a form's frame on each side (caption included in top): the
// outer bounds less these are the client area.
Rect FormFrame(unsigned styles);

// --- Modal loop -------------------------------------------------------------
// Shows the form above `owner`, disables the owner, and dispatches messages
// until `finished` answers true (asked after every message).  The owner is
// enabled again and the form hidden on every way out; an exception thrown by
// an event handler while the loop runs ends it and is rethrown here.  A quit
// message ends the loop (and is posted again for the caller's loop).
void RunModal(Widget& form, WindowHandle owner, const std::function<bool()>& finished);
// Called once in every modal loop, when the form is shown and painted (Win32:
// the first time the loop is idle; headless: at once), with the form's
// handle.  Tests and demonstrations drive dialogs through it; null removes it.
using ModalHook = std::function<void(WindowHandle form)>;
void SetModalHook(ModalHook hook);
ModalHook& CurrentModalHook();

// --- Message boxes ------------------------------------------------------------
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageIcon { None, Information, Warning, Question, Error };
enum class MessageAnswer { Ok, Cancel, Yes, No };
struct MessageRequest {
  WindowHandle owner = 0;
  std::string text, caption;
  MessageButtons buttons = MessageButtons::Ok;
  MessageIcon icon = MessageIcon::None;
};
// The system's message box, owned by `owner`; the responder's answer when
// one is installed.
MessageAnswer AskUser(const MessageRequest& request);
using MessageResponder = std::function<MessageAnswer(const MessageRequest&)>;
void SetMessageResponder(MessageResponder responder);  // null: the system again

// --- File dialogs ---------------------------------------------------------------
struct FileRequest {
  WindowHandle owner = 0;
  bool save = false;
  std::string title;
  std::string filter;  // "Description|*.ext|Other|*.a;*.b"
  int32_t filterIndex = 1;
  std::string fileName, initialDir, defaultExt;
  bool overwritePrompt = false, hideReadOnly = false, fileMustExist = false;
};
struct FileAnswer {
  bool accepted = false;
  std::string fileName;
  int32_t filterIndex = 1;
};
FileAnswer ChooseFile(const FileRequest& request);
using FileResponder = std::function<FileAnswer(const FileRequest&)>;
void SetFileResponder(FileResponder responder);

// --- Pop-up menus -------------------------------------------------------------
struct MenuEntry {
  std::string caption;  // "-" is a separator
  bool enabled = true, checked = false;
};
struct MenuRequest {
  WindowHandle owner = 0;
  int32_t x = 0, y = 0;  // screen position of the menu's top left
  std::vector<MenuEntry> entries;
};
// Index of the entry chosen, -1 when the menu was dismissed.
int32_t ShowMenu(const MenuRequest& request);
using MenuResponder = std::function<int32_t(const MenuRequest&)>;
void SetMenuResponder(MenuResponder responder);

// --- Help -------------------------------------------------------------------------
struct HelpRequest {
  WindowHandle owner = 0;
  std::string file;  // an HTML help file (".chm")
  int32_t context = 0;
};
// Opens the help file at the topic of the context number in the system's
// HTML help viewer, loaded when first needed.  False, and nothing shown,
// when the file or the viewer is missing.
bool ShowHelp(const HelpRequest& request);
using HelpResponder = std::function<bool(const HelpRequest&)>;
void SetHelpResponder(HelpResponder responder);

// --- Text -------------------------------------------------------------------------
bool IsUtf8(std::string_view text);
std::u16string Utf8ToUtf16(std::string_view text);  // invalid bytes become U+FFFD
std::string Utf16ToUtf8(std::u16string_view text);
// Between the system's ANSI code page and UTF-8.
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);

// Drops the window classes, fonts and activation context of the user
// interface now rather than when the library is unloaded.  Only when no
// window of the module exists any more; the next window brings them back.
void ReleaseUserInterface();

}  // namespace vorlane::platform
