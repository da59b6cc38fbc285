// Call records and parameter lists as a host could malform them, through
// every export.  The input is a script of calls; each call is read from it:
//   export      one byte (12 exports)
//   flags       bit 0 null record; bits 1-2 RecSize 102 / 101 / 103 / any;
//               bit 3 release flag; bits 4-5 InstanceID 0 / A / B / any;
//               bit 6 no parameter list
//   ModuleTypes one byte; source and client one byte (low and high nibble)
//   data        one byte: bits 0-1 none / bytes / a parameter list / a rows
//               list, bits 2-4 how DataSize relates to the block, bits 5-7
//               how the list is malformed; then DataKind (a list is always
//               announced as one, bytes never), and for bytes a length byte
//               and the bytes, for a list a count byte and the items
//   params      one byte: bits 0-2 items, bits 3-6 how the list is
//               malformed; then per item a name byte (15: a name follows,
//               ended by NUL), a value type byte and the value's bytes
//               (texts: a byte choosing a command name or a text ended by
//               NUL)
//   name        one byte: bit 0 fifty characters without a NUL
//   ResultValue one byte: 0, the last events list handed out, or any
// Only values are hostile, never addresses: a host that hands over a wild
// pointer breaks any module.  Files land in the sandbox; "HANDLE" is this
// program or nothing.
#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "platform/posix/host_window.h"
#include "sdk/ole.h"
#include "sdk/params_list.h"
#include "vorlane/sdk.h"

using namespace vorlane;

namespace {

constexpr uint32_t kInstanceA = 0x7100;
constexpr uint32_t kInstanceB = 0x7101;
constexpr unsigned char kGuard = 0xA5;
constexpr std::size_t kGuardBytes = 16;

const char* const kNames[] = {"COMMAND",      "ITEMS",           "DATA-SOURCES-IN-CFG",
                              "RESULT",       "INI-FILE",        "RegistryPath",
                              "INISectionPrefix", "ApplicationName", "HANDLE",
                              "MessagesProcessorHandle", "OWNERFORM", "LANGUAGE",
                              "EVENT-TYPE",   "command",         "Result"};
const char* const kCommands[] = {"LOAD",  "UNLOAD", "SET-STATE", "SET-ITEMS", "ITEMS",
                                 "EVENTS-SUPPORT", "EVENT", "SAVE-SETTINGS-NOW",
                                 "LOAD-SETTINGS-NOW", "Load", "CUSTOM"};

// A block the module may read and write, between guard bytes it must not
// touch.
class Guarded {
 public:
  explicit Guarded(std::size_t size) : bytes_(size + 2 * kGuardBytes, kGuard), size_(size) {}
  unsigned char* data() { return bytes_.data() + kGuardBytes; }
  std::size_t size() const { return size_; }
  bool Intact() const {
    for (std::size_t i = 0; i < kGuardBytes; ++i)
      if (bytes_[i] != kGuard || bytes_[kGuardBytes + size_ + i] != kGuard) return false;
    return true;
  }

 private:
  std::vector<unsigned char> bytes_;
  std::size_t size_;
};

// A list built from the script, malformed as it asks, and restored (or its
// removed item freed) before it is destroyed.
class HostList {
 public:
  explicit HostList(sdk::ListKind kind) : list_(sdk::CreateList(kind)) {}
  ~HostList() {
    Restore();
    sdk::DestroyList(list_);
  }
  HostList(const HostList&) = delete;
  HostList& operator=(const HostList&) = delete;
  VlParamsList* get() { return list_; }

  void Malform(uint8_t how) {
    how_ = how;
    switch (how) {
      case 1: list_->Signature = 0; break;             // destroyed
      case 2: list_->Signature = 0x0FDE2E4A; break;    // another one
      case 3: list_->Count = list_->Capacity + 3; break;
      case 4: list_->Count = -1; break;
      case 5:
        if (list_->Count > 0) {
          removed_ = list_->Items[0];
          list_->Items[0] = nullptr;
        }
        break;
      case 6: list_->ClassRef = nullptr; break;
      case 7:
        if (list_->Count > 0 && list_->Items[0]) {
          removedText_ = list_->Items[0]->LowerName;
          list_->Items[0]->LowerName = nullptr;
        }
        break;
      default: how_ = 0; break;
    }
  }

 private:
  void Restore() {
    switch (how_) {
      case 1:
      case 2: list_->Signature = VL_LIST_SIGNATURE; break;
      case 3:
      case 4: list_->Count = original_.Count; break;
      case 6: list_->ClassRef = original_.ClassRef; break;
      default: break;
    }
    if (removed_) {
      if (sdk::IsUsableList(list_) && list_->Count > 0 && !list_->Items[0])
        list_->Items[0] = removed_;
      else
        FreeItem(removed_);
    }
    if (removedText_) {
      VlParamsListItem* first = sdk::IsUsableList(list_) && list_->Count > 0 ? list_->Items[0] : nullptr;
      if (first && !first->LowerName)
        first->LowerName = removedText_;
      else
        sdk::ReleaseText(removedText_);
    }
  }
  static void FreeItem(VlParamsListItem* item) {
    sdk::ReleaseText(item->Name);
    sdk::ReleaseText(item->LowerName);
    sdk::VariantClear(item->Value);
    platform::HeapRelease(item);
  }

 public:
  // Taken before malforming, for the restore.
  void Remember() { original_ = *list_; }

 private:
  VlParamsList* list_;
  VlParamsList original_{};
  uint8_t how_ = 0;
  VlParamsListItem* removed_ = nullptr;
  VlText removedText_ = nullptr;
};

struct Harness {
  platform::posix::FakeHostWindow host;
  intptr_t eventsList = 0;
};

// One value as a host may put it into a list.
void AddItem(VlParamsList* list, fuzz::ByteReader& in, Harness& h) {
  uint8_t nameByte = in.Byte();
  uint8_t pickName = nameByte % 16;
  std::string name = pickName < 15 ? std::string(kNames[pickName]) : std::string(in.Text(24));
  uint8_t type = in.Byte();
  std::string lower = platform::LowerText(name);
  sdk::Variant v;
  switch (type % 12) {
    case 0: break;  // Empty
    case 1: v = sdk::Variant::Null(); break;
    case 2: v = sdk::Variant::Int(static_cast<int32_t>(in.U32())); break;
    case 3: {
      uint64_t bits = static_cast<uint64_t>(in.U32()) << 32 | in.U32();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      v = sdk::Variant::Double(d);
      break;
    }
    case 4: v = sdk::Variant::Bool(in.Byte() & 1); break;
    case 5: v = sdk::Variant::Int64(static_cast<int64_t>(static_cast<uint64_t>(in.U32()) << 32 | in.U32())); break;
    case 6: v = sdk::Variant::Currency(static_cast<int64_t>(static_cast<uint64_t>(in.U32()) << 32 | in.U32())); break;
    case 7: v = sdk::Variant::Date(static_cast<int32_t>(in.U32()) / 7.0); break;
    case 8:
    case 9:
    case 10: {
      // Text: a command name, a window handle as text, or the script's bytes.
      uint8_t pick = in.Byte();
      std::string text;
      if (lower == "command" && pick < 200)
        text = kCommands[pick % 11];
      else
        text = std::string(in.Text(64));
      v = sdk::Variant::Text(text);
      break;
    }
    default: {
      // A type the module does not know, without a payload to follow.
      static const uint16_t kOther[] = {2, 4, 16, 17, 18, 19, 9, 13};
      v.get().vt = kOther[in.Byte() % 8];
      break;
    }
  }
  // Whatever the value, the INI file it names lies in the sandbox.
  if (lower == "ini-file" && !sdk::VariantIsAbsent(v.get()) && !(type % 12 == 11))
    v = sdk::Variant::Text(fuzz::Sandbox::Get().File(sdk::VariantToText(v.get())));
  // Handles are addresses: the module may use them, so only real ones.
  if (lower == "handle")
    v = type & 1 ? sdk::Variant::Int64(static_cast<int64_t>(reinterpret_cast<intptr_t>(dlopen(nullptr, RTLD_LAZY))))
                 : sdk::Variant::Int(0);
  if (lower == "messagesprocessorhandle" && (type & 0x80))
    v = sdk::Variant::Int(static_cast<int32_t>(h.host.handle()));
  VlParamsListItem* item = sdk::Add(list, name, v.get());
  // A host written in the module's own language may hand over single-byte
  // texts rather than OLE strings.
  if (item && (type % 12) == 10) {
    std::string text = sdk::VariantToText(item->Value);
    sdk::VariantClear(item->Value);
    item->Value.vt = VL_VT_STRING;
    item->Value.u.record.pvRecord = sdk::NewText(text);
  }
}

void OneCall(fuzz::ByteReader& in, Harness& h) {
  uint8_t which = in.Byte() % 12;
  uint8_t flags = in.Byte();
  Guarded recBlock(sizeof(VlCallRec));
  auto* rec = reinterpret_cast<VlCallRec*>(recBlock.data());
  std::memset(rec, 0, sizeof *rec);
  switch ((flags >> 1) & 3) {
    case 0: rec->RecSize = sizeof(VlCallRec); break;
    case 1: rec->RecSize = sizeof(VlCallRec) - 1; break;
    case 2: rec->RecSize = sizeof(VlCallRec) + 1; break;
    default: rec->RecSize = in.U32(); break;
  }
  rec->ReleaseFlag = (flags & 8) ? VL_RELEASE_FLAG : 0;
  switch ((flags >> 4) & 3) {
    case 0: rec->InstanceID = 0; break;
    case 1: rec->InstanceID = kInstanceA; break;
    case 2: rec->InstanceID = kInstanceB; break;
    default: rec->InstanceID = in.U32(); break;
  }
  rec->ModuleTypes = in.Byte();
  uint8_t ids = in.Byte();
  rec->DataSourceID = ids & 15;
  rec->ClientID = ids >> 4;

  // The data block.
  uint8_t dataByte = in.Byte();
  rec->DataKind = in.Byte();
  std::unique_ptr<Guarded> bytes;
  std::unique_ptr<HostList> dataList;
  switch (dataByte & 3) {
    case 0: break;
    case 1: {
      std::string_view payload = in.Take(in.Byte());
      bytes = std::make_unique<Guarded>(payload.size());
      if (!payload.empty()) std::memcpy(bytes->data(), payload.data(), payload.size());
      rec->Data = bytes->data();
      // A block of bytes announced as a list is a wrong address, not a
      // wrong value: nothing can check what a pointer points to.
      if (rec->DataKind == VL_DATAKIND_LIST) rec->DataKind = VL_DATAKIND_BYTES;
      break;
    }
    default: {
      dataList = std::make_unique<HostList>((dataByte & 3) == 3 ? sdk::ListKind::Rows : sdk::ListKind::Params);
      for (int i = in.Byte() % 4; i > 0; --i) AddItem(dataList->get(), in, h);
      dataList->Remember();
      dataList->Malform(static_cast<uint8_t>(dataByte >> 5));
      rec->Data = dataList->get();
      rec->DataKind = VL_DATAKIND_LIST;  // likewise a list announced as bytes
      break;
    }
  }
  int32_t blockSize = bytes ? static_cast<int32_t>(bytes->size()) : 0;
  switch ((dataByte >> 2) & 7) {
    case 0: rec->DataSize = blockSize; break;
    case 1: rec->DataSize = blockSize / 2; break;
    case 2: rec->DataSize = -1 - blockSize; break;
    case 3: rec->DataSize = INT32_MIN; break;
    case 4: rec->DataSize = bytes ? blockSize : 1 << 20; break;  // no block: a size without one
    default: rec->DataSize = 0; break;
  }

  // The parameter list.
  uint8_t paramsByte = in.Byte();
  HostList params(sdk::ListKind::Params);
  for (int i = paramsByte & 7; i > 0; --i) AddItem(params.get(), in, h);
  params.Remember();
  params.Malform(static_cast<uint8_t>((paramsByte >> 3) & 15));
  rec->Params = (flags & 0x40) ? nullptr : params.get();

  uint8_t nameByte = in.Byte();
  if (nameByte & 1) {
    std::string_view text = in.Take(sizeof rec->ClientName);
    for (std::size_t i = 0; i < sizeof rec->ClientName; ++i)
      rec->ClientName[i] = i < text.size() && text[i] ? text[i] : 'n';
  } else {
    std::snprintf(rec->ClientName, sizeof rec->ClientName, "client %u", static_cast<unsigned>(nameByte));
  }
  uint8_t resultByte = in.Byte();
  rec->ResultValue = resultByte % 3 == 0 ? 0 : resultByte % 3 == 1 ? h.eventsList : static_cast<intptr_t>(in.U32());

  bool valid = rec->RecSize == sizeof(VlCallRec) && (rec->Params || rec->ReleaseFlag == VL_RELEASE_FLAG);
  VlCallRec* arg = (flags & 1) ? nullptr : rec;
  valid = valid && arg;
  switch (which) {
    case 0: fuzz::Require(GetLogEx(arg) >= 0, "GetLogEx never fails"); break;
    case 1: {
      int32_t r = GetEvents(arg);
      fuzz::Require(valid ? (r == 0 || r == -1 || r == -3) : r == -1, "GetEvents codes");
      if (r == 0 && arg && fuzz::V(rec->ResultKind) == VL_RESULTKIND_ROWS) h.eventsList = fuzz::V(rec->ResultValue);
      break;
    }
    case 2:
    case 3: {
      int32_t r = which == 2 ? GetData(arg) : ProcessData(arg);
      fuzz::Require(valid ? r >= -3 && r != -2 : r == -1, "data call codes");
      if (r > 0) {
        void* out = fuzz::V(rec->Data);
        fuzz::Require(out != nullptr && fuzz::V(rec->DataSize) == r, "a length with its text");
        volatile char last = static_cast<const char*>(out)[r - 1];
        (void)last;
      }
      if (arg && fuzz::V(rec->ResultKind) == VL_RESULTKIND_ROWS && r >= 0) {
        auto* rows = reinterpret_cast<VlParamsList*>(fuzz::V(rec->ResultValue));
        if (rows && rows != reinterpret_cast<VlParamsList*>(h.eventsList)) {
          fuzz::Require(sdk::IsUsableList(rows), "a usable rows list");
          for (int i = 0; i < rows->Count; ++i) (void)sdk::ItemName(rows->Items[i]).size();
        }
      }
      break;
    }
    case 4:
      // Only the boundary's part: building the options dialog itself (its
      // drawn side-bar pictures) takes a hundred times an ordinary call.
      if (arg && arg->ReleaseFlag != VL_RELEASE_FLAG) arg->InstanceID = 0;
      ShowOptionsDialog(arg);
      if (arg) fuzz::Require(fuzz::V(arg->ResultValue) == VL_DIALOG_NO_INSTANCE, "no instance, no dialog");
      break;
    case 5: (void)MultiThreadSupport(arg); break;
    case 6: fuzz::Require(GetCustomCommands(arg) >= 0, "GetCustomCommands never fails"); break;
    case 7: fuzz::Require(GetPluginIntfVersion() == 4, "interface 4.0"); break;
    case 8: {
      float v = GetAppMinVersion(arg);
      fuzz::Require(v == -1.0f || v == 4.0f, "minimum version");
      break;
    }
    case 9: {
      int32_t t = GetModuleType(arg);
      fuzz::Require(t == 0 || t == 3, "module type");
      break;
    }
    case 10:
      if (const char* d = GetModuleDescription(arg)) (void)std::strlen(d);
      break;
    default: {
      int32_t r = ExecutePluginCommand(arg);
      if (!valid) fuzz::Require(r == -1, "an invalid record is refused");
      break;
    }
  }
  fuzz::Require(recBlock.Intact(), "nothing written around the call record");
  if (bytes) fuzz::Require(bytes->Intact(), "nothing written around the host's buffer");
}

void ReleaseAll() {
  for (uint32_t id : {kInstanceA, kInstanceB}) {
    VlCallRec r;
    std::memset(&r, 0, sizeof r);
    r.RecSize = sizeof r;
    r.InstanceID = id;
    r.ReleaseFlag = VL_RELEASE_FLAG;
    ExecutePluginCommand(&r);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)fuzz::Sandbox::Get();
  Harness h;
  fuzz::ByteReader in(std::string_view(reinterpret_cast<const char*>(data), size));
  for (int calls = 0; !in.Empty() && calls < 64; ++calls) OneCall(in, h);
  ReleaseAll();
  fuzz::Sandbox::Get().Clear();
  return 0;
}
