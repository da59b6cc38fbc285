/*
 * Binds the exports of a plug-in library and lets a Session send commands and data through them.
 * Commands travel as named entries of a ParamsList, and answers come back in entries the host
 * added as null. Data calls carry their bytes in the call record instead, and Take copies text and
 * rows out of it at once. A session runs Load, then SetState and the data calls, then Unload and
 * Release; the destructor does the last two if they are still due. The free functions convert
 * between the module's text formats and the host's structs.
 */
#include "client/plugin.h"

#include <cstring>

#include "output/output.h"

namespace vlhost {

namespace {

std::string AnsiToUtf8(std::string_view s) { return Utf16ToUtf8(io::AnsiToUtf16(s)); }

// Keeps a name within one field of one line: "a;b" becomes "a,b". Bytes are replaced one for one,
// so a CR LF pair becomes two spaces.
std::string Clean(std::string s) {
  for (char& c : s)
    if (c == ';' || c == '\r' || c == '\n') c = c == ';' ? ',' : ' ';
  return s;
}

}  // namespace

PluginModule PluginModule::Load(const std::string& path) {
  PluginModule m;
  m.path_ = path;
  io::LetModuleTimersRun();
  m.lib_ = io::Library::Open(path);
  struct Slot {
    const char* name;
    void** target;
  };
  PluginExports& f = m.fn_;
  // Each row pairs an export name with the address of its field in m.fn_, so one loop can fill
  // pointers of different types. A new field in PluginExports needs a row here, or it stays null
  // without being reported.
  const Slot slots[] = {
      {"GetLogEx", reinterpret_cast<void**>(&f.GetLogEx)},
      {"GetEvents", reinterpret_cast<void**>(&f.GetEvents)},
      {"GetData", reinterpret_cast<void**>(&f.GetData)},
      {"ProcessData", reinterpret_cast<void**>(&f.ProcessData)},
      {"ShowOptionsDialog", reinterpret_cast<void**>(&f.ShowOptionsDialog)},
      {"MultiThreadSupport", reinterpret_cast<void**>(&f.MultiThreadSupport)},
      {"GetCustomCommands", reinterpret_cast<void**>(&f.GetCustomCommands)},
      {"GetPluginIntfVersion", reinterpret_cast<void**>(&f.GetPluginIntfVersion)},
      {"GetAppMinVersion", reinterpret_cast<void**>(&f.GetAppMinVersion)},
      {"GetModuleType", reinterpret_cast<void**>(&f.GetModuleType)},
      {"GetModuleDescription", reinterpret_cast<void**>(&f.GetModuleDescription)},
      {"ExecutePluginCommand", reinterpret_cast<void**>(&f.ExecutePluginCommand)},
  };
  std::string missing;
  int found = 0;
  for (const Slot& s : slots) {
    void* p = m.lib_.Find(s.name);
    // Function and data pointers have one size on every target this builds for.
    std::memcpy(s.target, &p, sizeof p);
    if (p) ++found;
    else missing += (missing.empty() ? "" : ", ") + std::string(s.name);
  }
  // Finding none of the names gets its own message, since the library is then some other kind of
  // module; a partial match lists the names that are absent.
  if (found == 0) throw HostError(kExitModule, path + " is not a plug-in module (it exports none of the plug-in functions)");
  if (!missing.empty()) throw HostError(kExitModule, path + " is not a complete plug-in module: missing export " + missing);
  // Called only after every pointer is known to be set. The low 16 bits are the major version and
  // the high 16 the minor: 0x00020004 is 4.2 and passes, 0x00010003 is reported as 3.1.
  int32_t version = f.GetPluginIntfVersion();
  if ((version & 0xFFFF) != 4)
    throw HostError(kExitModule, path + " implements plug-in interface " + std::to_string(version & 0xFFFF) + "." +
                                     std::to_string((version >> 16) & 0xFFFF) + "; this host needs 4.x");
  return m;
}

// ------------------------------------------------------------------ texts

std::vector<PublishedItem> ParseItemsText(std::string_view text) {
  std::vector<PublishedItem> out;
  std::size_t pos = 0;
  // Moving pos beyond the size ends the loop. A text that is empty or ends in a line break gives
  // one more pass over an empty line, which has no fields and is skipped.
  while (pos <= text.size()) {
    std::size_t eol = text.find_first_of("\r\n", pos);
    std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    // CR LF counts as one break, and so does a CR or an LF on its own.
    if (eol == std::string_view::npos) pos = text.size() + 1;
    else pos = eol + ((text[eol] == '\r' && eol + 1 < text.size() && text[eol + 1] == '\n') ? 2 : 1);
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
      std::size_t bar = line.find('|', start);
      if (bar == std::string_view::npos) {
        // A bar at the very end adds no empty field: "A|" has one field and is dropped below,
        // while "A||" has two, the second empty, and is kept.
        if (start < line.size()) fields.emplace_back(line.substr(start));
        break;
      }
      fields.emplace_back(line.substr(start, bar - start));
      start = bar + 1;
    }
    if (fields.size() < 2) continue;
    PublishedItem it;
    it.caption = AnsiToUtf8(fields[0]);
    it.name = AnsiToUtf8(fields[1]);
    // The type name is kept byte for byte, while the caption, name and extra become UTF-8. Fields
    // after the fourth are ignored.
    if (fields.size() > 2) it.typeName = fields[2];
    if (fields.size() > 3) it.extra = AnsiToUtf8(fields[3]);
    out.push_back(std::move(it));
  }
  return out;
}

LogLine ParseLogLine(std::string_view line) {
  LogLine out;
  if (line.empty()) {
    out.level = -1;
    return out;
  }
  auto prefix = static_cast<unsigned char>(line[0]);
  // A prefix of 0x82 gives level 1 with the flag set. A first byte that maps outside 0 to 2, such
  // as 'A' (0x41, giving 64), is ordinary text and stays in the line.
  int level = (prefix & 0x7F) - 1;
  if (level >= 0 && level <= 2) {
    out.level = level;
    out.flagged = (prefix & 0x80) != 0;
    line.remove_prefix(1);
  } else {
    out.level = -1;
  }
  out.text = AnsiToUtf8(line);
  return out;
}

std::vector<LogLine> ParseLogText(std::string_view text) {
  std::vector<LogLine> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Only the CR LF pair splits here, so a lone CR or LF stays inside its line. Blank lines are
    // dropped.
    std::size_t eol = text.find("\r\n", pos);
    std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    pos = eol == std::string_view::npos ? text.size() : eol + 2;
    if (!line.empty()) out.push_back(ParseLogLine(line));
  }
  return out;
}

std::string FormatLogLine(const LogLine& line) {
  static const char* const kLevels[] = {"error", "warning", "note"};
  std::string out = "[";
  // The range test keeps the -1 of a line without a level from indexing the table; such a line
  // prints as "[log]".
  out += line.level >= 0 && line.level <= 2 ? kLevels[line.level] : "log";
  out += "] ";
  // Device bytes quoted in a message must not reach the terminal as controls.
  out += EscapeControls(line.text);
  return out;
}

std::string DataSourcesText(const std::vector<SourceInfo>& sources) {
  std::string out;
  for (const SourceInfo& s : sources) {
    // The break goes between lines and not after the last one.
    if (!out.empty()) out += "\r\n";
    out += std::to_string(s.id) + ";" + Clean(s.name) + ";" + Clean(s.fullName);
  }
  return out;
}

std::size_t CountPackets(std::string_view text) {
  std::size_t n = 0, pos = 0;
  for (;;) {
    std::size_t sep = text.find(kPacketSeparator, pos);
    // The comparison adds 1 for text left after the last separator, because SplitPackets keeps
    // that too: "a", separator, "b" counts 2, and a closing separator after "b" still gives 2. The
    // two functions have to change together.
    if (sep == std::string_view::npos) return n + (pos < text.size());
    ++n;
    pos = sep + kPacketSeparator.size();
  }
}

std::vector<std::string> SplitPackets(std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t sep = text.find(kPacketSeparator, pos);
    if (sep == std::string_view::npos) {
      // Text after the last separator is not a packet of this format, but
      // it is still shown rather than lost.
      if (pos < text.size()) out.emplace_back(text.substr(pos));
      break;
    }
    out.emplace_back(text.substr(pos, sep - pos));
    pos = sep + kPacketSeparator.size();
  }
  return out;
}

// ---------------------------------------------------------------- session

Session::Session(const PluginModule& module, uint32_t instanceId, uint32_t hostTag)
    : module_(module), instanceId_(instanceId), hostTag_(hostTag) {}

// Unload has to come before Release, which gives up the instance that UNLOAD addresses. Each has
// its own try, so a refused UNLOAD still lets the instance be released and no exception leaves the
// destructor.
Session::~Session() {
  try {
    if (loaded_) Unload();
  } catch (...) {
  }
  try {
    if (!released_) Release();
  } catch (...) {
  }
}

// The record starts as all zeros, so a field the caller does not set reads as 0 or null. It only
// borrows params: the list must outlive the call made with the record.
VlCallRec Session::Rec(VlParamsList* params, uint8_t roles) const {
  VlCallRec r;
  std::memset(&r, 0, sizeof r);
  r.RecSize = sizeof(VlCallRec);
  r.InstanceID = instanceId_;
  r.HostTag = hostTag_;
  r.ModuleTypes = roles;
  r.Params = params;
  return r;
}

// Returns the module's code unchanged; callers treat 0 as success. Answers stay in params, which
// the caller reads afterwards.
int32_t Session::Command(ParamsList& params, uint8_t roles, uint32_t dataSourceId) {
  VlCallRec r = Rec(params.get(), roles);
  r.DataSourceID = dataSourceId;
  return module_.fn().ExecutePluginCommand(&r);
}

int32_t Session::ClientCommand(const char* command, uint32_t dataSourceId, uint32_t clientId) {
  ParamsList p;
  // RESULT goes in as null for the module to overwrite. Anything but an integer found there gives
  // -1, the same as a refused command, so callers cannot tell these cases apart.
  p.Text("COMMAND", command).Null("RESULT");
  VlCallRec r = Rec(p.get());
  r.DataSourceID = dataSourceId;
  r.ClientID = clientId;
  if (module_.fn().ExecutePluginCommand(&r) != 0) return -1;
  const VlVariant* v = p.Find("RESULT");
  if (!v) return -1;
  Value value = Value::FromVariant(*v);
  return value.kind == Value::Kind::Int ? static_cast<int32_t>(value.i) : -1;
}

bool Session::PacketCounts(uint32_t dataSourceId, std::string& summary, std::string* details) {
  ParamsList p;
  p.Text("COMMAND", VL_CMD_PACKET_COUNTS).Null("RESULT").Null("SUMMARY");
  // DETAILS is added only when the caller wants it. On refusal neither string is touched; an
  // answer that is not text becomes an empty string.
  if (details) p.Null("DETAILS");
  if (Command(p, 0, dataSourceId) != 0) return false;
  summary = p.TextOf("SUMMARY").value_or("");
  if (details) *details = p.TextOf("DETAILS").value_or("");
  return true;
}

int32_t Session::DropPartial(uint32_t dataSourceId, uint32_t clientId) {
  return ClientCommand("DROP-PARTIAL", dataSourceId, clientId);
}

int32_t Session::PendingBytes(uint32_t dataSourceId, uint32_t clientId) {
  return ClientCommand("PENDING-BYTES", dataSourceId, clientId);
}

ModuleInfo Session::Info() {
  ModuleInfo info;
  const PluginExports& f = module_.fn();
  ParamsList p;
  info.interfaceVersion = f.GetPluginIntfVersion();
  VlCallRec r = Rec(p.get());
  info.moduleType = f.GetModuleType(&r);
  // The record is rebuilt before each export, so nothing one call writes into it reaches the next.
  r = Rec(p.get());
  const char* d = f.GetModuleDescription(&r);
  if (d) info.description = AnsiToUtf8(d);
  r = Rec(p.get());
  info.minVersion = f.GetAppMinVersion(&r);
  r = Rec(p.get());
  info.multiThread = (f.MultiThreadSupport(&r) & 0xFF) != 0;
  return info;
}

void Session::Load(const LoadSettings& s) {
  ParamsList p;
  p.Text("COMMAND", "LOAD");
  // The registry path and the INI file are left out when empty, not sent as empty texts; the
  // section prefix and the language are sent regardless.
  if (!s.registryPath.empty()) p.Text("RegistryPath", s.registryPath);
  p.Text("INISectionPrefix", s.sectionPrefix);
  if (!s.iniFile.empty()) p.Text("INI-FILE", s.iniFile);
  p.Handle("HANDLE", io::ProgramHandle());
  p.Text("ApplicationName", io::ProgramFileName());
  p.Handle("MessagesProcessorHandle", s.window);
  p.Text("LANGUAGE", s.language);
  int32_t rc = Command(p);
  if (rc != 0) throw HostError(kExitFailed, "the module refused LOAD (result " + std::to_string(rc) + ")");
  // Recorded only once the module has accepted, so after a refused first LOAD the destructor sends
  // no UNLOAD. Unload passes this file name again.
  iniFile_ = s.iniFile;
  loaded_ = true;
}

void Session::SetState(const std::vector<SourceInfo>& sources, uint8_t roles, bool on) {
  ParamsList p;
  // RESULT carries the request here, not an answer: 1 switches the given roles on, 2 switches them
  // off.
  p.Text("COMMAND", "SET-STATE").Text("DATA-SOURCES-IN-CFG", DataSourcesText(sources)).Int("RESULT", on ? 1 : 2);
  int32_t rc = Command(p, roles);
  if (rc != 0) throw HostError(kExitFailed, "the module refused SET-STATE (result " + std::to_string(rc) + ")");
}

std::vector<PublishedItem> Session::Items() {
  ParamsList p;
  p.Text("COMMAND", "ITEMS").Null("RESULT");
  int32_t rc = Command(p, kHostRoles);
  if (rc != 0) throw HostError(kExitFailed, "the module refused ITEMS (result " + std::to_string(rc) + ")");
  const VlVariant* v = p.Find("RESULT");
  if (!v) return {};
  Value value = Value::FromVariant(*v);
  if (value.kind != Value::Kind::Text) return {};
  // The answer is held as UTF-16, but ParseItemsText splits single-byte text and converts the
  // fields itself, so it goes back to ANSI first.
  return ParseItemsText(io::Utf16ToAnsi(value.text));
}

std::string Session::EventsSupported() {
  ParamsList p;
  p.Text("COMMAND", "EVENTS-SUPPORT").Null("RESULT");
  // A refusal reads as an empty answer here, while Items throws.
  if (Command(p) != 0) return {};
  return p.TextOf("RESULT").value_or("");
}

int32_t Session::Event(const std::string& type, uint32_t dataSourceId) {
  ParamsList p;
  p.Text("COMMAND", "EVENT").Text("EVENT-TYPE", type);
  return Command(p, kHostRoles, dataSourceId);
}

// Replaces whatever the previous call left in out. Text and rows are judged separately: text needs
// a positive rc, while rows are read whatever rc is.
void Session::Take(VlCallRec& r, int32_t rc, const void* input, DataResult& out) {
  out.rc = rc;
  out.dataSourceId = r.DataSourceID;
  out.clientId = r.ClientID;
  out.text.clear();
  out.rows.clear();
  out.packed.clear();
  // A Data pointer still equal to input addresses the host's own bytes, so it is not taken for
  // output.
  if (rc > 0 && r.Data && r.Data != input && r.DataKind == VL_DATAKIND_BYTES && r.DataSize > 0)
    out.text.assign(static_cast<const char*>(r.Data), static_cast<std::size_t>(r.DataSize));
  if (r.ResultKind == VL_RESULTKIND_ROWS && r.ResultValue) {
    // For this result kind the integer ResultValue carries the address of the list. A malformed
    // list makes ReadRows throw before anything is emptied.
    auto* list = reinterpret_cast<VlParamsList*>(r.ResultValue);
    if (out.pack) ReadRows(list, out.packed);
    else ReadRows(list, out.rows);
    // Rows are the host's once read.  A module may leave rows it handed over
    // in the list for a later call to find again (a data call in timeout
    // mode does not clear them); the host empties the list so that every
    // row is taken exactly once.  At once, on the calling thread: the
    // blocks are freed while they are still in its cache.
    EmptyModuleList(list);
  }
}

void Session::ProcessData(DataResult& out, uint32_t dataSourceId, uint32_t clientId, std::string_view clientName,
                          std::string_view bytes) const {
  ParamsList p;
  VlCallRec r = Rec(p.get(), kHostRoles);
  r.DataSourceID = dataSourceId;
  r.ClientID = clientId;
  // A longer name is cut to the size of the field.
  std::memcpy(r.ClientName, clientName.data(), std::min(clientName.size(), sizeof r.ClientName));
  // The module reads the bytes only; its own copy of the pointer is never
  // handed back as output (it clears Data when it set nothing).
  out.input.assign(bytes);
  r.DataKind = VL_DATAKIND_BYTES;
  r.DataSize = static_cast<int32_t>(out.input.size());
  // The record points into out.input, which must stay unchanged until Take has compared this
  // address with the one that comes back.
  r.Data = out.input.data();
  int32_t rc = module_.fn().ProcessData(&r);
  Take(r, rc, out.input.data(), out);
}

void Session::GetData(DataResult& out, uint32_t reference, uint32_t clientId) const {
  ParamsList p;
  VlCallRec r = Rec(p.get(), kHostRoles);
  r.DataSourceID = reference;
  r.ClientID = clientId;
  int32_t rc = module_.fn().GetData(&r);
  // No bytes were handed in, so there is no input address to rule out.
  Take(r, rc, nullptr, out);
}

// The overloads without an out argument share result_ and overwrite each other's results;
// concurrent callers need the const overloads with a DataResult each.
const DataResult& Session::ProcessData(uint32_t dataSourceId, uint32_t clientId, std::string_view clientName,
                                       std::string_view bytes) {
  ProcessData(result_, dataSourceId, clientId, clientName, bytes);
  return result_;
}

const DataResult& Session::GetData(uint32_t reference, uint32_t clientId) {
  GetData(result_, reference, clientId);
  return result_;
}

std::string Session::TakeLog() {
  // Called after every data call: the buffer is kept between calls.
  std::string& buffer = logBuffer_;
  // The buffer never shrinks: it starts at 4096 bytes and keeps a larger size for later calls.
  if (buffer.size() < 4096) buffer.assign(4096, '\0');
  // One round is enough when the log fits. If the module asks for 10000 bytes against 4096, the
  // buffer becomes 10000 and the call is repeated; four rounds are the limit should the request
  // keep rising.
  for (int attempt = 0; attempt < 4; ++attempt) {
    ParamsList p;
    VlCallRec r = Rec(p.get());
    r.DataSize = static_cast<int32_t>(buffer.size());
    r.Data = buffer.data();
    int32_t n = module_.fn().GetLogEx(&r);
    if (n > 0 && n <= static_cast<int32_t>(buffer.size())) return buffer.substr(0, static_cast<std::size_t>(n));
    // 0 with a larger ResultValue: the lines wait for a larger buffer.
    if (r.ResultKind != VL_RESULTKIND_INT || r.ResultValue <= static_cast<intptr_t>(buffer.size()) ||
        r.ResultValue > (16 << 20))
      return {};
    // Reached only for a request above the current size and at most 16 MiB (16 << 20 = 16777216);
    // any other answer ends in an empty text.
    buffer.assign(static_cast<std::size_t>(r.ResultValue), '\0');
  }
  return {};
}

void Session::Unload() {
  ParamsList p;
  p.Text("COMMAND", "UNLOAD");
  // The same settings location as at LOAD: nothing is moved or saved.
  if (!iniFile_.empty()) p.Text("INI-FILE", iniFile_);
  // Cleared before the call, so a refusal, which throws, is not followed by a second UNLOAD from
  // the destructor.
  loaded_ = false;
  int32_t rc = Command(p);
  if (rc != 0) throw HostError(kExitFailed, "the module refused UNLOAD (result " + std::to_string(rc) + ")");
}

void Session::Release() {
  VlCallRec r = Rec(nullptr);
  r.ReleaseFlag = VL_RELEASE_FLAG;
  // Marked first, so the destructor does not release again. The record carries the flag and no
  // parameter list, and the call's result is ignored.
  released_ = true;
  module_.fn().ExecutePluginCommand(&r);
}

}  // namespace vlhost
