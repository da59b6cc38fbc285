// The interface over the widgets: system colours, creating a widget, a
// form's frame, the modal loop and the standard dialogs (message boxes,
// file dialogs, menus, help).
#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/widgets_backend.h"
#include "platform/win32/widgets_win32_internal.h"

namespace vorlane::platform {

using namespace win32_widgets;

namespace {

// The dialog's default push button when it can take the focus, else its first tab stop.
HWND InitialFocus(HWND dialog, uint16_t defaultId) {
  // An id of 0 means that there is no default button. A hidden or disabled button is passed over
  // too, as it could not take the focus.
  HWND found = defaultId ? FindById(dialog, defaultId) : nullptr;
  if (found && (!IsWindowVisible(found) || !IsWindowEnabled(found))) found = nullptr;
  return found ? found : GetNextDlgTabItem(dialog, nullptr, FALSE);
}

UINT MessageFlags(const MessageRequest& r) {
  UINT f = 0;
  switch (r.buttons) {
    case MessageButtons::Ok: f = MB_OK; break;
    case MessageButtons::OkCancel: f = MB_OKCANCEL; break;
    case MessageButtons::YesNo: f = MB_YESNO; break;
    case MessageButtons::YesNoCancel: f = MB_YESNOCANCEL; break;
  }
  switch (r.icon) {
    case MessageIcon::None: break;
    case MessageIcon::Information: f |= MB_ICONINFORMATION; break;
    case MessageIcon::Warning: f |= MB_ICONWARNING; break;
    case MessageIcon::Question: f |= MB_ICONQUESTION; break;
    case MessageIcon::Error: f |= MB_ICONERROR; break;
  }
  return f;
}

}  // namespace

Color SystemColor(SystemColorId id) {
  int index = COLOR_BTNFACE;
  switch (id) {
    case SystemColorId::ButtonFace: index = COLOR_BTNFACE; break;
    case SystemColorId::ButtonShadow: index = COLOR_BTNSHADOW; break;
    case SystemColorId::ButtonHighlight: index = COLOR_BTNHIGHLIGHT; break;
    case SystemColorId::ButtonText: index = COLOR_BTNTEXT; break;
    case SystemColorId::Window: index = COLOR_WINDOW; break;
    case SystemColorId::WindowText: index = COLOR_WINDOWTEXT; break;
    case SystemColorId::Highlight: index = COLOR_HIGHLIGHT; break;
    case SystemColorId::HighlightText: index = COLOR_HIGHLIGHTTEXT; break;
    case SystemColorId::GrayText: index = COLOR_GRAYTEXT; break;
  }
  DWORD c = GetSysColor(index);
  return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

std::unique_ptr<Widget> CreateWidget(const WidgetSpec& blueprint, WidgetEvents& events) {
  // The widget's constructor creates its windows at once, so the shared resources have to be ready
  // before it runs.
  Ui().Ensure();
  return std::make_unique<Win32Widget>(blueprint, events);
}

Rect FormFrame(unsigned styles) {
  DWORD style, ex;
  FormStyles(styles, style, ex);
  RECT r{0, 0, 0, 0};
  // An empty client area is grown by the frame, which leaves left and top negative. A result of
  // {-8, -31, 8, 8} is returned as the thicknesses {8, 31, 8, 8}.
  AdjustWindowRectEx(&r, style, FALSE, ex);
  return {-r.left, -r.top, r.right, r.bottom};
}

// Shows the form, disables its owner and pumps the thread's messages until finished() is true, the
// dialog is destroyed or WM_QUIT arrives. A key message is offered in turn to the form's events,
// to the control's PreTranslate and to the dialog's keyboard handling. Errors kept by the window
// procedure are rethrown from here, and Restore then still runs.
void RunModal(Widget& form, WindowHandle owner, const std::function<bool()>& finished) {
  HWND dialog = reinterpret_cast<HWND>(form.Handle());
  Win32Widget* widget = Win32Widget::From(dialog);
  HWND host = reinterpret_cast<HWND>(owner);
  // An owner that no longer exists is treated as no owner.
  if (host && !IsWindow(host)) host = nullptr;

  // The owner is enabled again, and only then the dialog hidden, on every
  // way out: activation then returns to the owner, not to another program.
  struct Restore {
    HWND dialog, host;
    // True only if the owner was enabled on entry. An owner that was already disabled, as by
    // another modal loop, is not enabled on the way out.
    bool enableHost;
    ~Restore() {
      // Handlers may have destroyed either window while the loop ran, so each handle is tested
      // again before use.
      if (enableHost && IsWindow(host)) EnableWindow(host, TRUE);
      if (IsWindow(dialog))
        SetWindowPos(dialog, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (enableHost && IsWindow(host)) SetActiveWindow(host);
    }
  } restore{dialog, host, host && IsWindowEnabled(host)};
  if (restore.enableHost) EnableWindow(host, FALSE);

  ShowWindow(dialog, SW_SHOW);
  SetForegroundWindow(dialog);
  HWND focus = GetFocus();
  // A handler that ran while the form was being shown may have put the focus on a control already;
  // that choice is kept.
  if (!focus || !IsChild(dialog, focus))
    if (HWND first = InitialFocus(dialog, widget ? static_cast<uint16_t>(SendMessageW(dialog, DM_GETDEFID, 0, 0)) : 0))
      SetFocus(first);
  UpdateWindow(dialog);
  // Showing, focusing and painting have run handlers by now. An exception kept from them leaves
  // here, before the first message is fetched.
  RethrowPending();

  bool hooked = false;
  MSG msg;
  while (!finished()) {
    if (!IsWindow(dialog)) break;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!hooked) {
        hooked = true;
        // The hook runs at most once in a call, when the queue is first found empty. The loop then
        // starts over, because the hook may have finished the dialog.
        if (ModalHook hook = CurrentModalHook()) {
          hook(reinterpret_cast<WindowHandle>(dialog));
          RethrowPending();
          continue;
        }
      }
      // Also woken by a message sent from another thread: it may end the
      // dialog, and WaitMessage would sleep on until something is posted.
      MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      continue;
    }
    if (msg.message == WM_QUIT) {
      // PeekMessage has taken WM_QUIT off the queue. It is posted again so that the loop outside
      // this one ends as well, with the same exit code.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // Reports keys pressed in the form or in any window below it, before a control acts on them.
    // The message is not used up: it goes on through the steps below.
    if (widget && (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP) &&
        (msg.hwnd == dialog || IsChild(dialog, msg.hwnd)))
      widget->Events().WidgetKey(static_cast<uint32_t>(msg.wParam), msg.message == WM_KEYDOWN);
    if (widget && msg.message == WM_KEYDOWN && msg.wParam == VK_F1 && (msg.hwnd == dialog || IsChild(dialog, msg.hwnd))) {
      // Help for the focused control, or the nearest of its parents that is ours.
      HWND asked = msg.hwnd;
      while (asked && asked != dialog && !Win32Widget::From(asked)) asked = GetParent(asked);
      Win32Widget* control = Win32Widget::From(asked);
      widget->Events().WidgetHelp(control ? control->Handle() : reinterpret_cast<WindowHandle>(dialog));
      RethrowPending();
      // F1 ends here and is not dispatched to the control.
      continue;
    }
    // This must come before IsDialogMessageW, which would take Return for the default button and
    // Escape for cancel while a cell is being edited.
    if (Win32Widget* target = Win32Widget::From(msg.hwnd); target && target->PreTranslate(msg)) {
      RethrowPending();
      continue;
    }
    // When IsDialogMessageW returns true it has already translated and dispatched the message;
    // doing so again would deliver it twice.
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    RethrowPending();
  }
}

MessageAnswer SystemAskUser(const MessageRequest& request) {
  ActivationScope scope;
  HWND owner = reinterpret_cast<HWND>(request.owner);
  if (owner && !IsWindow(owner)) owner = nullptr;
  // With no owner to disable, MB_TASKMODAL disables the thread's top-level windows instead, so the
  // box is still modal.
  UINT flags = MessageFlags(request) | (owner ? 0u : static_cast<UINT>(MB_TASKMODAL));
  int answer = MessageBoxW(owner, Wide(request.text).c_str(), Wide(request.caption).c_str(), flags);
  switch (answer) {
    case IDOK: return MessageAnswer::Ok;
    case IDYES: return MessageAnswer::Yes;
    case IDNO: return MessageAnswer::No;
    // Covers the Cancel button as well as 0, which MessageBoxW returns when it could not show the
    // box.
    default: return MessageAnswer::Cancel;
  }
}

FileAnswer SystemChooseFile(const FileRequest& request) {
  ActivationScope scope;
  std::wstring filter = Wide(request.filter);
  // The dialog wants its filter as zero-separated strings closed by an empty one. "Text|*.txt"
  // becomes "Text", zero, "*.txt" and then the closing zeros added below.
  std::replace(filter.begin(), filter.end(), L'|', L'\0');
  filter.append(2, L'\0');
  std::wstring title = Wide(request.title), dir = Wide(request.initialDir), ext = Wide(request.defaultExt);
  // lpstrDefExt is given without its dot: ".txt" becomes "txt".
  if (!ext.empty() && ext.front() == L'.') ext.erase(0, 1);
  std::vector<wchar_t> file(32768, L'\0');
  std::wstring initial = Wide(request.fileName);
  // The buffer carries the suggested name in and the chosen path out. At most 32767 characters are
  // copied, so the last element stays zero and ends the string.
  std::copy_n(initial.begin(), std::min(initial.size(), file.size() - 1), file.begin());

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  HWND owner = reinterpret_cast<HWND>(request.owner);
  ofn.hwndOwner = owner && IsWindow(owner) ? owner : nullptr;
  ofn.lpstrFilter = request.filter.empty() ? nullptr : filter.c_str();
  // Filters count from 1, and 0 stands for the custom filter; a negative index is raised to 0
  // before the unsigned cast.
  ofn.nFilterIndex = static_cast<DWORD>(std::max(request.filterIndex, 0));
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
  ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
  // OFN_NOCHANGEDIR keeps the user's browsing from changing the current directory of the whole
  // process.
  ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
  if (request.hideReadOnly) ofn.Flags |= OFN_HIDEREADONLY;
  if (request.overwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
  if (request.fileMustExist) ofn.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;

  FileAnswer answer;
  // The answer starts as a copy of the request, so a cancelled or failed dialog hands back the
  // name and filter it was given.
  answer.fileName = request.fileName;
  answer.filterIndex = request.filterIndex;
  if (!(request.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn))) return answer;
  answer.accepted = true;
  answer.fileName = Narrow(file.data());
  answer.filterIndex = static_cast<int32_t>(ofn.nFilterIndex);
  return answer;
}

int32_t SystemShowMenu(const MenuRequest& request) {
  HWND owner = reinterpret_cast<HWND>(request.owner);
  // -1 stands for nothing chosen, and also for a menu that could not be shown.
  if (!owner || !IsWindow(owner)) return -1;
  ActivationScope scope;
  struct Menu {
    HMENU h = CreatePopupMenu();
    // Destroys the menu on every way out, including an exception while the entries are added.
    ~Menu() {
      if (h) DestroyMenu(h);
    }
  } menu;
  if (!menu.h) return -1;
  for (std::size_t i = 0; i < request.entries.size(); ++i) {
    const MenuEntry& e = request.entries[i];
    if (e.caption == "-") {
      AppendMenuW(menu.h, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING | (e.enabled ? 0u : static_cast<UINT>(MF_GRAYED)) | (e.checked ? MF_CHECKED : 0u);
    // Identifiers are the index plus 1, because TrackPopupMenuEx returns 0 when the menu is
    // dismissed. Separators use up an index as well: in Open, -, Close the last has identifier 3
    // and is returned as 2, its place in request.entries.
    AppendMenuW(menu.h, flags, i + 1, Wide(e.caption).c_str());
  }
  // TPM_RETURNCMD makes the call return the identifier instead of sending the owner a WM_COMMAND.
  // The position is in screen coordinates.
  int chosen = TrackPopupMenuEx(menu.h, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_NONOTIFY, request.x,
                                request.y, owner, nullptr);
  return chosen > 0 ? chosen - 1 : -1;
}

bool SystemShowHelp(const HelpRequest& request) {
  const std::wstring file = Wide(request.file);
  // An empty name is handled like a missing file, and a directory is refused below, so the viewer
  // is not loaded for either.
  const DWORD attributes = file.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  ActivationScope scope;
  Resources::HtmlHelpFn help = Ui().HtmlHelp();
  if (!help) return false;
  constexpr UINT kHelpContext = 0x000F;  // HH_HELP_CONTEXT
  HWND owner = reinterpret_cast<HWND>(request.owner);
  // The viewer returns the handle of its help window; null means that no help was shown.
  return help(owner && IsWindow(owner) ? owner : nullptr, file.c_str(), kHelpContext,
              static_cast<DWORD_PTR>(request.context)) != nullptr;
}

}  // namespace vorlane::platform
