// The responders, the modal hook and the text conversions are the same on
// every backend.
#include <atomic>
#include <mutex>
#include <utility>

#include "platform/widgets.h"
#include "platform/widgets_backend.h"

namespace vorlane::platform {

namespace {

// Sends message, file, menu and help requests to an installed responder or, when there is none, to
// the system's own implementation, and converts text between UTF-8, UTF-16 and ANSI. The
// responders share one object and its mutex. A request copies its responder under the lock and
// calls the copy after the lock is released, so a responder may replace itself or raise another
// request without deadlock. UTF-8 input is checked by a single decoder, and the ANSI conversions
// go by way of UTF-16.
struct Responders {
  std::mutex lock;
  MessageResponder message;
  FileResponder file;
  MenuResponder menu;
  HelpResponder help;
};
Responders& Installed() {
  static Responders r;
  return r;
}

std::atomic<IconHandle> g_formIcon{0};

// The slot must be a member of Installed(), because that object's lock is the one taken. The
// caller's copy is unaffected by a Replace that happens while it runs.
template <typename F>
F Copy(F& slot) {
  std::lock_guard<std::mutex> g(Installed().lock);
  return slot;
}

template <typename F>
void Replace(F& slot, F value) {
  std::lock_guard<std::mutex> g(Installed().lock);
  slot = std::move(value);
}

// Length of the UTF-8 sequence starting at text[i] and its code point; 0
// when the bytes there are not a well-formed sequence.
std::size_t DecodeOne(std::string_view text, std::size_t i, char32_t& cp) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  // Bytes 0x80 to 0xBF are continuations, and 0xC0 and 0xC1 could only start overlong forms, so
  // none of them may lead a sequence.
  std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (n == 0 || b0 > 0xF4 || i + n > text.size()) return 0;
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or four
  // bytes. E2 82 AC starts with 2, becomes 0x82 and ends as 0x20AC.
  cp = b0 & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return n;
}

}  // namespace

void SetFormIcon(IconHandle icon) { g_formIcon.store(icon); }
IconHandle FormIcon() { return g_formIcon.load(); }

// The weight counts in 256ths: 0 gives a, 256 gives b, and 128 between 100 and 200 gives 150.
// Outside 0 to 256 a channel can leave the byte range and wrap in the cast.
Color Mix(Color a, Color b, int weight) {
  auto ch = [weight](uint8_t x, uint8_t y) {
    return static_cast<uint8_t>(x + (static_cast<int>(y) - x) * weight / 256);
  };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b)};
}

MessageAnswer AskUser(const MessageRequest& request) {
  if (auto r = Copy(Installed().message)) return r(request);
  return SystemAskUser(request);
}
void SetMessageResponder(MessageResponder responder) { Replace(Installed().message, std::move(responder)); }

FileAnswer ChooseFile(const FileRequest& request) {
  if (auto r = Copy(Installed().file)) return r(request);
  return SystemChooseFile(request);
}
void SetFileResponder(FileResponder responder) { Replace(Installed().file, std::move(responder)); }

int32_t ShowMenu(const MenuRequest& request) {
  if (auto r = Copy(Installed().menu)) return r(request);
  return SystemShowMenu(request);
}
void SetMenuResponder(MenuResponder responder) { Replace(Installed().menu, std::move(responder)); }

bool ShowHelp(const HelpRequest& request) {
  if (auto r = Copy(Installed().help)) return r(request);
  return SystemShowHelp(request);
}
void SetHelpResponder(HelpResponder responder) { Replace(Installed().help, std::move(responder)); }

ModalHook& CurrentModalHook() {
  static ModalHook hook;
  return hook;
}
void SetModalHook(ModalHook hook) { CurrentModalHook() = std::move(hook); }

bool IsUtf8(std::string_view text) {
  char32_t cp;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = DecodeOne(text, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // One unit per byte is enough: even a four-byte sequence yields only two UTF-16 units.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    std::size_t n = DecodeOne(text, i, cp);
    // Only the offending byte is skipped, so decoding resumes at the next one. A text ending in
    // the cut-off sequence E2 82 therefore yields two replacement characters.
    if (n == 0) {
      cp = 0xFFFD;
      n = 1;
    }
    i += n;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here; its upper ten bits give 0xD83D and its lower ten 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // The increment consumes the low surrogate, so the loop does not meet it again as a lone
      // one.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a lone surrogate
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string AnsiToUtf8(std::string_view text) { return Utf16ToUtf8(AnsiToUtf16(text)); }
std::string Utf8ToAnsi(std::string_view text) { return Utf16ToAnsi(Utf8ToUtf16(text)); }

}  // namespace vorlane::platform
