// Headless backend of the user interface: no windows, only their state.
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/posix/headless_widgets.h"
#include "platform/widgets.h"
#include "platform/widgets_backend.h"

namespace vorlane::platform {

namespace {

// A range of its own, apart from the fake host windows' handles.
constexpr WindowHandle kFirstHandle = 0x40000000;

struct Registry {
  std::mutex lock;
  WindowHandle next = kFirstHandle;
  std::map<WindowHandle, posix::HeadlessWidgetState*> live;
  std::map<WindowHandle, std::vector<WindowHandle>> tabOrder;  // by parent
};
// The function-local static is built on the first call, so a widget created during static
// initialization also finds it ready.
Registry& Widgets() {
  static Registry r;
  return r;
}

class HeadlessWidget final : public Widget {
 public:
  explicit HeadlessWidget(const WidgetSpec& blueprint) {
    state_.blueprint = blueprint;
    state_.bounds = blueprint.bounds;
    std::lock_guard<std::mutex> g(Widgets().lock);
    handle_ = Widgets().next;
    Widgets().next += 4;
    Widgets().live[handle_] = &state_;
    Widgets().tabOrder[blueprint.parent].push_back(handle_);
  }
  ~HeadlessWidget() override {
    std::lock_guard<std::mutex> g(Widgets().lock);
    Widgets().live.erase(handle_);
    std::erase(Widgets().tabOrder[state_.blueprint.parent], handle_);
  }
  HeadlessWidget(const HeadlessWidget&) = delete;
  HeadlessWidget& operator=(const HeadlessWidget&) = delete;

  WindowHandle Handle() const override { return handle_; }
  void SetText(std::string_view utf8) override { state_.text = utf8; }
  void SetBounds(const Rect& bounds) override { state_.bounds = bounds; }
  void SetVisible(bool visible) override { state_.visible = visible; }
  void SetEnabled(bool enabled) override { state_.enabled = enabled; }
  void SetChecked(bool checked) override { state_.checked = checked; }
  void SetItems(const std::vector<std::string>& items) override { state_.items = items; }
  void SetItemIndex(int32_t index) override { state_.itemIndex = index; }
  void SetColumns(const std::vector<std::string>& columns) override { state_.columns = columns; }
  void SetListRows(const std::vector<ListRow>& rows) override { state_.listRows = rows; }
  void SetGridColumns(const std::vector<GridColumn>& columns) override { state_.gridColumns = columns; }
  void SetGridRows(const std::vector<std::vector<std::string>>& rows) override { state_.gridRows = rows; }
  void SetGridCurrent(int32_t row, int32_t col) override { state_.gridRow = row, state_.gridCol = col; }
  void EndGridEdit(bool commit) override {
    ++state_.gridEditsEnded;
    if (commit) ++state_.gridEditsCommitted;
  }
  void SetTreeItems(const std::vector<TreeItem>& items) override { state_.treeItems = items; }
  void SetTreeSelection(int32_t id) override { state_.treeSelection = id; }
  void SetTreeTop(int32_t id) override { state_.treeTop = id; }
  void BeginTreeEdit(const TreeEdit& edit) override {
    state_.treeEditing = true;
    state_.treeEdit = edit;
  }
  void SetTreeEditWidth(int32_t width) override { state_.treeEdit.width = width; }
  void EndTreeEdit(bool) override {
    // Headless, the person's text comes from the test (WidgetTreeEdited).
    if (!state_.treeEditing) return;
    state_.treeEditing = false;
    ++state_.treeEditsEnded;
  }
  void SetFont(const FontSpec& font) override { state_.font = font; }
  void SetColor(Color background) override { state_.color = background; }
  void SetViewport(const Rect& viewport) override { state_.viewport = viewport; }
  void SetDefaultId(uint16_t id) override { state_.defaultId = id; }
  void SetMinSize(int32_t, int32_t) override {}
  void Repaint() override { ++state_.repaints; }
  void Focus() override { state_.focused = true; }
  void SetBiDiMode(int32_t mode) override { state_.biDiMode = mode; }
  void SetHotKey(uint16_t shortcut) override { state_.hotKey = shortcut; }
  void SetHint(std::string_view utf8) override { state_.hint = utf8; }
  void SetTabAfter(WindowHandle previous) override {
    std::lock_guard<std::mutex> g(Widgets().lock);
    std::vector<WindowHandle>& order = Widgets().tabOrder[state_.blueprint.parent];
    std::erase(order, handle_);
    auto at = previous ? std::find(order.begin(), order.end(), previous) : order.end();
    order.insert(at == order.end() ? order.begin() : at + 1, handle_);
  }

 private:
  WindowHandle handle_ = 0;
  posix::HeadlessWidgetState state_;
};

}  // namespace

namespace posix {

// Null for a handle that is unknown or whose widget is gone. The pointer is borrowed from the
// widget and the lock is released on return, so it must not be used once that widget is destroyed.
const HeadlessWidgetState* HeadlessWidget(WindowHandle handle) {
  std::lock_guard<std::mutex> g(Widgets().lock);
  auto it = Widgets().live.find(handle);
  return it == Widgets().live.end() ? nullptr : it->second;
}

std::vector<WindowHandle> HeadlessChildren(WindowHandle parent) {
  std::lock_guard<std::mutex> g(Widgets().lock);
  std::vector<WindowHandle> out;
  // The map is ordered by handle and handles only grow, so children come out in creation order.
  // Parent 0 yields the widgets created without a parent.
  for (const auto& [h, s] : Widgets().live)
    if (s->blueprint.parent == parent) out.push_back(h);
  return out;
}

std::vector<WindowHandle> HeadlessTabOrder(WindowHandle parent) {
  std::lock_guard<std::mutex> g(Widgets().lock);
  auto it = Widgets().tabOrder.find(parent);
  return it == Widgets().tabOrder.end() ? std::vector<WindowHandle>() : it->second;
}

}  // namespace posix

Color SystemColor(SystemColorId id) {
  // The classic scheme, so layouts and pictures are the same on every run.
  switch (id) {
    case SystemColorId::ButtonFace: return {240, 240, 240};
    case SystemColorId::ButtonShadow: return {160, 160, 160};
    case SystemColorId::ButtonHighlight: return {255, 255, 255};
    case SystemColorId::ButtonText: return {0, 0, 0};
    case SystemColorId::Window: return {255, 255, 255};
    case SystemColorId::WindowText: return {0, 0, 0};
    case SystemColorId::Highlight: return {0, 120, 215};
    case SystemColorId::HighlightText: return {255, 255, 255};
    case SystemColorId::GrayText: return {109, 109, 109};
  }
  // Reached only by a value outside the enumeration; Color's defaults make it black.
  return {};
}

// The event sink is not kept, so no call on the widget can report back through it.
std::unique_ptr<Widget> CreateWidget(const WidgetSpec& blueprint, WidgetEvents&) {
  return std::make_unique<HeadlessWidget>(blueprint);
}

Rect FormFrame(unsigned styles) {
  // The frame of a captioned window with Windows' default metrics (a
  // sizeable border is wider), so headless layouts match the real ones.
  int32_t edge = (styles & style::kSizeable) ? 8 : 3;
  // The caption adds 23 to the top edge alone: a sizeable form gets 8, 31, 8, 8 and any other 3,
  // 26, 3, 3.
  return {edge, edge + 23, edge, edge};
}

// Nothing loops here: finished is asked at most twice, with the hook in between, so the call
// returns even if the hook leaves the form unfinished.
void RunModal(Widget& form, WindowHandle, const std::function<bool()>& finished) {
  form.SetVisible(true);
  // The destructor hides the form on a normal return and also when finished or the hook throws.
  struct Hide {
    Widget& w;
    ~Hide() { w.SetVisible(false); }
  } hide{form};
  // A form that is finished from the start never reaches the hook.
  if (!finished()) {
    if (ModalHook hook = CurrentModalHook()) hook(form.Handle());
    finished();
  }
}

// Picks the answer that agrees to nothing: Cancel where it is offered, else No, and Ok only when
// it is the sole button.
MessageAnswer SystemAskUser(const MessageRequest& request) {
  switch (request.buttons) {
    case MessageButtons::Ok: return MessageAnswer::Ok;
    case MessageButtons::OkCancel: return MessageAnswer::Cancel;
    case MessageButtons::YesNo: return MessageAnswer::No;
    case MessageButtons::YesNoCancel: return MessageAnswer::Cancel;
  }
  return MessageAnswer::Cancel;
}

FileAnswer SystemChooseFile(const FileRequest& request) {
  FileAnswer a;
  a.fileName = request.fileName;
  a.filterIndex = request.filterIndex;
  return a;  // not accepted: no one is there to choose
}

// Entries count from 0, so -1 is the dismissed menu and cannot be mistaken for a choice.
int32_t SystemShowMenu(const MenuRequest&) { return -1; }

bool SystemShowHelp(const HelpRequest&) { return false; }  // no viewer here

void ReleaseUserInterface() {}

}  // namespace vorlane::platform
