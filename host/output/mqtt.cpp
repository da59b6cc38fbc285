/*
 * Publishes rows to an MQTT broker, one JSON line a message, and counts what becomes of them.
 * MqttRows formats a row with its source's writer and calls Publish, which queues it; the
 * publisher's own thread connects, hands queued rows to the library and runs the library's loop,
 * whose callbacks report the connection and the acknowledgements. The queue and the counts are
 * shared between these threads under mutex_. Finish waits for acknowledgements, stops the thread
 * and returns how many rows are left, and must come before the final counts are read.
 */
#include "output/mqtt.h"

#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cstdlib>

#include "io/host_io.h"
#include "sources/reconnect.h"

namespace vlhost {

namespace {

constexpr int kKeepAliveS = 30;
// The longest one turn of the library's loop waits for the network; while connected, a newly
// queued row can wait this long before Run looks at the queue again.
constexpr int kLoopMs = 20;

[[noreturn]] void Bad(const std::string& message) { throw HostError(kExitUsage, message); }

void InitLibrary() {
  // Once per process, never cleaned up: the library holds no resource a
  // process end does not free.
  static const int rc = mosquitto_lib_init();
  (void)rc;
}

constexpr std::size_t kMaxTopicBytes = 65535;  // the protocol's length field

// The length of the well-formed UTF-8 sequence at text[i] and its code
// point; 0 when the bytes there are no such sequence (overlong, surrogate,
// beyond U+10FFFF, cut short).
std::size_t Utf8At(std::string_view text, std::size_t i, uint32_t& cp) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  unsigned char c = b(0);
  // The top bits of the first byte give the length; a continuation byte such as 0x80 cannot begin
  // a sequence and gives 0.
  std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3Fu);
  }
  // The smallest code point that needs each length. The bytes C0 AF decode to 0x2F, which is below
  // 0x80 for two bytes and so overlong.
  static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// What MQTT forbids in a topic or asks not to be there: control
// characters and non-characters.
bool Unwanted(uint32_t cp) {
  // The last test catches the final two code points of every plane, such as U+FFFE and U+1FFFF.
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

// Why text cannot be part of a topic; empty when it can.
std::string TopicTextFault(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    std::size_t n = Utf8At(text, i, cp);
    if (n == 0) return "it is not UTF-8";
    if (Unwanted(cp)) return "it holds a control character";
    i += n;
  }
  return {};
}

// The library's codes for a row it will never publish, whatever the
// connection; any other failure is tried again.
bool NeverPublishable(int rc) {
  return rc == MOSQ_ERR_INVAL || rc == MOSQ_ERR_PAYLOAD_SIZE || rc == MOSQ_ERR_MALFORMED_UTF8 ||
         rc == MOSQ_ERR_OVERSIZE_PACKET || rc == MOSQ_ERR_QOS_NOT_SUPPORTED || rc == MOSQ_ERR_NOT_SUPPORTED;
}

}  // namespace

MqttSettings ParseMqttUrl(std::string_view url) {
  MqttSettings s;
  // A password written into the address stays out of every message.
  std::string shown(url);
  std::size_t scheme = shown.find("://"), at = shown.find('@');
  if (scheme != std::string::npos && at != std::string::npos && at > scheme && at < shown.find('/', scheme + 3))
    shown.replace(scheme + 3, at - scheme - 3, "...");
  const std::string what = "bad MQTT address '" + shown + "': ";
  std::string_view rest;
  if (url.substr(0, 7) == "mqtt://") {
    rest = url.substr(7);
  } else if (url.substr(0, 8) == "mqtts://") {
    rest = url.substr(8);
    s.tls = true;
    // Only the default for TLS; a port in the address replaces it below.
    s.port = 8883;
  } else {
    Bad(what + "expected mqtt://HOST[:PORT]/TOPIC-PREFIX or mqtts://...");
  }
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos || slash + 1 >= rest.size()) Bad(what + "no topic prefix after the host");
  std::string_view hostPort = rest.substr(0, slash);
  std::string_view prefix = rest.substr(slash + 1);
  while (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
  if (prefix.empty()) Bad(what + "no topic prefix after the host");
  if (prefix.find_first_of("+#") != std::string_view::npos) Bad(what + "the topic prefix may not hold + or #");
  // The broker keeps topics that begin with "$" ($SYS/...) for itself and
  // discards what clients publish there, acknowledged all the same.
  if (prefix.front() == '$') Bad(what + "a topic prefix beginning with $ is the broker's own; what is published there is discarded");
  if (std::string fault = TopicTextFault(prefix); !fault.empty()) Bad(what + "the topic prefix cannot be a topic: " + fault);
  // Two bytes are kept back for the slash and at least one byte of the source's name, so the
  // subtraction in MqttTopic cannot wrap.
  if (prefix.size() > kMaxTopicBytes - 2) Bad(what + "the topic prefix is longer than a topic may be");
  if (hostPort.find('@') != std::string_view::npos)
    Bad(what + "give the user with --mqtt-user and the password in VORLANE_MQTT_PASSWORD, not in the address");
  std::string_view portText;
  bool hasPort = false;
  // An IPv6 address holds colons itself, so it stands in brackets and the port is looked for after
  // them: [::1]:1884 gives the host ::1 and the port 1884.
  if (!hostPort.empty() && hostPort.front() == '[') {
    std::size_t close = hostPort.find(']');
    if (close == std::string_view::npos) Bad(what + "expected [ADDRESS]");
    s.host = std::string(hostPort.substr(1, close - 1));
    if (close + 1 < hostPort.size()) {
      if (hostPort[close + 1] != ':') Bad(what + "expected [ADDRESS]:PORT");
      portText = hostPort.substr(close + 2);
      hasPort = true;
    }
  } else {
    std::size_t colon = hostPort.rfind(':');
    s.host = std::string(hostPort.substr(0, colon));
    if (colon != std::string_view::npos) {
      portText = hostPort.substr(colon + 1);
      hasPort = true;
    }
  }
  if (s.host.empty()) Bad(what + "no host");
  if (hasPort) {
    uint32_t port = 0;
    // The number must fill the whole text, so 18x is refused. hasPort tells "host:", an error,
    // from "host", which keeps the default.
    auto [p, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || ec != std::errc() || p != portText.data() + portText.size() || port == 0 || port > 65535)
      Bad(what + "port must be 1 to 65535");
    s.port = static_cast<uint16_t>(port);
  }
  s.topicPrefix = std::string(prefix);
  return s;
}

// Makes one topic level of a source's name: separators, wildcards and unwanted characters become
// "_". Different names can share a topic: a/b and a_b both end as a_b.
std::string MqttTopic(const std::string& prefix, std::string_view sourceName) {
  std::string name;
  name.reserve(sourceName.size());
  const std::size_t room = kMaxTopicBytes - prefix.size() - 1;
  for (std::size_t i = 0; i < sourceName.size();) {
    uint32_t cp = 0;
    std::size_t n = Utf8At(sourceName, i, cp);
    bool keep = n > 0 && !Unwanted(cp) && cp != '/' && cp != '\\' && cp != '+' && cp != '#';
    std::string_view piece = keep ? sourceName.substr(i, n) : std::string_view("_");
    if (name.size() + piece.size() > room) break;  // cut between characters
    name += piece;
    // A byte that begins no valid sequence is replaced alone, and decoding starts afresh at the
    // next one.
    i += n ? n : 1;
  }
  // Leading underscores go, whether replaced or part of the name; a name with nothing else becomes
  // "source".
  std::size_t lead = name.find_first_not_of('_');  // "/dev/ttyUSB0" -> "dev_ttyUSB0"
  name.erase(0, lead == std::string::npos ? name.size() : lead);
  return prefix + "/" + (name.empty() ? std::string("source") : name);
}

bool MqttTlsAvailable() {
  InitLibrary();
  mosquitto* m = mosquitto_new(nullptr, true, nullptr);
  if (!m) return false;
  // The library says "not supported" for any TLS call when built without it.
  bool ok = mosquitto_tls_insecure_set(m, false) != MOSQ_ERR_NOT_SUPPORTED;
  mosquitto_destroy(m);
  return ok;
}

// The connection as the publisher's thread sees it. After the constructor only Run and the
// callbacks that the library's loop calls on that thread change it, so it needs no lock.
struct MqttPublisher::Client {
  mosquitto* mosq = nullptr;
  // WaitingForAnswer: the network connection stands, but the broker has not accepted the client
  // yet, so no row may be handed over.
  enum class State { Down, WaitingForAnswer, Up } state = State::Down;
  bool outageLogged = false;
  bool everUp = false;
  std::string refused;  // a broker's refusal, for the outage line
  ~Client() {
    if (mosq) mosquitto_destroy(mosq);
  }
};

MqttPublisher::MqttPublisher(MqttSettings settings, Log log, std::function<bool()> runEnding)
    : settings_(std::move(settings)), log_(std::move(log)), runEnding_(std::move(runEnding)),
      client_(std::make_unique<Client>()) {
  InitLibrary();
  // Without a clean session, the broker keeps the state of this client identifier across a
  // reconnect. `this` comes back to the callbacks as obj.
  client_->mosq = mosquitto_new(settings_.clientId.c_str(), /*clean_session=*/false, this);
  if (!client_->mosq) Bad("the MQTT library refuses the client identifier '" + settings_.clientId + "'");
  mosquitto* m = client_->mosq;
  mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  if (!settings_.user.empty() || !settings_.password.empty())
    mosquitto_username_pw_set(m, settings_.user.empty() ? nullptr : settings_.user.c_str(),
                              settings_.password.empty() ? nullptr : settings_.password.c_str());
  if (settings_.tls || !settings_.caFile.empty()) {
    int rc = mosquitto_tls_set(m, settings_.caFile.empty() ? nullptr : settings_.caFile.c_str(),
                               settings_.caFile.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
    if (rc == MOSQ_ERR_NOT_SUPPORTED) Bad("this build's MQTT library has no TLS (mqtts:// and --mqtt-ca need it)");
    if (rc != MOSQ_ERR_SUCCESS) Bad("TLS set-up for MQTT failed: " + std::string(mosquitto_strerror(rc)));
  }
  mosquitto_connect_callback_set(m, [](mosquitto*, void* obj, int rc) {
    auto* self = static_cast<MqttPublisher*>(obj);
    Client& c = *self->client_;
    // The state is left as it is: the loop's error that follows makes Run report the outage with
    // this reason.
    if (rc != 0) {
      c.refused = mosquitto_connack_string(rc);
      return;  // the broker closes the connection; the loop sees it
    }
    c.state = Client::State::Up;
    if (c.outageLogged) self->log_("MQTT: connected to " + self->settings_.host + " again");
    c.outageLogged = false;
    c.everUp = true;
  });
  // Each acknowledgement frees a place in the queue. It wakes Finish, which waits for the last
  // ones, and a Publish that waits for room.
  mosquitto_publish_callback_set(m, [](mosquitto*, void* obj, int) {
    auto* self = static_cast<MqttPublisher*>(obj);
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (self->inLibrary_) --self->inLibrary_;
    ++self->stats_.acknowledged;
    self->wake_.notify_all();
    self->room_.notify_all();
  });
  // Started last, as Run uses the client, the settings and the callbacks at once.
  thread_ = std::thread([this] { Run(); });
}

// A thread must be joined before it is destroyed. With no time to wait, rows not acknowledged by
// now are given up.
MqttPublisher::~MqttPublisher() {
  if (thread_.joinable()) Finish(0);
}

void MqttPublisher::Publish(std::string_view sourceName, std::string payload, Room full) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Rows the library holds without an acknowledgement count too, or a slow broker would let them
  // pile up there: with a limit of 100, 90 waiting and 10 handed over are full. runEnding_ is
  // asked with the mutex held, so it must not call the publisher.
  auto isFull = [&] { return waiting_.size() + inLibrary_ >= settings_.queueLimit; };
  if (full == Room::Drop && isFull()) {
    ++stats_.dropped;
    return;
  }
  // A file can wait for the broker; once the run ends the row is queued
  // all the same, and counted as not acknowledged if it stays.
  while (isFull() && !stop_ && !(runEnding_ && runEnding_())) room_.wait_for(lock, std::chrono::milliseconds(20));
  ++stats_.queued;
  waiting_.push_back({MqttTopic(settings_.topicPrefix, sourceName), std::move(payload)});
  wake_.notify_all();
}

MqttPublisher::Stats MqttPublisher::stats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

// Returns the number of rows without an acknowledgement; once the thread has been joined, a
// further call returns 0. The wait looks again every 20 ms, as neither the deadline nor
// stopWaiting wakes it.
uint64_t MqttPublisher::Finish(uint32_t waitMs, const std::function<bool()>& stopWaiting) {
  if (!thread_.joinable()) return 0;
  uint64_t until = io::NowMs() + waitMs;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    finishing_ = true;
    wake_.notify_all();
    while ((!waiting_.empty() || inLibrary_) && io::NowMs() < until && !(stopWaiting && stopWaiting()))
      wake_.wait_for(lock, std::chrono::milliseconds(20));
  }
  stop_ = true;
  wake_.notify_all();
  // The lock is released before this: Run and the callbacks take the same mutex, and joining with
  // it held would deadlock.
  thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_.size() + inLibrary_;
}

// Each turn of the loop is one step: while down, wait or try to connect; while up, hand over the
// queue; then let the library send, receive and call back. A failure of either step goes to
// `outage`, which sets the time of the next try.
void MqttPublisher::Run() {
  Client& c = *client_;
  mosquitto* m = c.mosq;
  Backoff backoff;
  uint64_t nextTry = 0;
  bool first = true;
  auto outage = [&](const std::string& why) {
    c.state = Client::State::Down;
    nextTry = io::NowMs() + backoff.Next();
    // One message an outage: further failed tries stay silent until the connect callback clears
    // the flag.
    if (c.outageLogged) return;
    c.outageLogged = true;
    log_("MQTT: " + (c.everUp ? std::string("lost ") : std::string("cannot reach ")) + settings_.host + ":" +
         std::to_string(settings_.port) + " (" + why + "); rows wait in the queue, connecting again every 0.5 s to 30 s");
  };
  while (!stop_) {
    if (c.state == Client::State::Down) {
      uint64_t now = io::NowMs();
      if (now < nextTry) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Sleeps at most 50 ms at a time, so that a stop is noticed soon even when the next try is
        // 30 s away.
        wake_.wait_for(lock, std::chrono::milliseconds(std::min<uint64_t>(nextTry - now, 50)));
        continue;
      }
      c.refused.clear();
      // The first call gives the library the address; later ones reuse it.
      int rc = first ? mosquitto_connect(m, settings_.host.c_str(), settings_.port, kKeepAliveS) : mosquitto_reconnect(m);
      first = false;
      if (rc != MOSQ_ERR_SUCCESS) {
        outage(rc == MOSQ_ERR_ERRNO ? std::string("connection refused or unreachable") : mosquitto_strerror(rc));
        continue;
      }
      c.state = Client::State::WaitingForAnswer;
    }
    // Before the loop's turn, so that this same turn can send what was handed over.
    if (c.state == Client::State::Up) HandOver();
    int rc = mosquitto_loop(m, kLoopMs, 1);
    if (rc != MOSQ_ERR_SUCCESS && !stop_) {
      outage(!c.refused.empty() ? "refused: " + c.refused : mosquitto_strerror(rc));
    } else if (c.state == Client::State::Up) {
      // Reset only once the broker has accepted the client. A broker that takes the connection and
      // then refuses it is thus tried at growing intervals.
      backoff.Reset();
    }
  }
  if (c.state != Client::State::Down) {
    // Tells the broker that the client leaves on purpose; the one turn of the loop after it gives
    // the message a chance to go out.
    mosquitto_disconnect(m);
    mosquitto_loop(m, kLoopMs, 1);
  }
}

// Handed over only while connected: the library then sends at once and
// keeps what waits for acknowledgement across a reconnect.  A row the
// library refuses for what it is (not for the connection) is dropped with
// the reason, logged once: tried again it would be refused for ever.
void MqttPublisher::HandOver() {
  mosquitto* m = client_->mosq;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!waiting_.empty()) {
    Message msg = std::move(waiting_.front());
    waiting_.pop_front();
    // Counted before the lock is released, so that the row is always in one of the two counts and
    // Finish cannot see both empty while it is on its way.
    ++inLibrary_;
    // The library is called without the lock: Publish is not held up, and a callback that takes
    // the mutex can run.
    lock.unlock();
    int rc = mosquitto_publish(m, nullptr, msg.topic.c_str(), static_cast<int>(msg.payload.size()), msg.payload.data(),
                               1, false);
    lock.lock();
    if (rc == MOSQ_ERR_SUCCESS) continue;
    --inLibrary_;
    if (!NeverPublishable(rc)) {
      // Back to the front, so the order is kept; the next turn of the loop tries it again if the
      // connection still stands.
      waiting_.push_front(std::move(msg));
      break;
    }
    ++stats_.refused;
    room_.notify_all();
    std::string reason = mosquitto_strerror(rc);
    // Each reason is logged once, not each row; the row itself is already counted as refused.
    if (std::find(refusals_.begin(), refusals_.end(), reason) != refusals_.end()) continue;
    refusals_.push_back(reason);
    lock.unlock();
    log_("MQTT: a row for " + EscapeControls(msg.topic.substr(0, 200)) + " cannot be published (" + reason +
         "); such rows are dropped");
    lock.lock();
  }
}

MqttRows::MqttRows(const MqttOptions& o, MqttPublisher::Log log, std::function<bool()> runEnding,
                   std::function<bool()> stopWaiting)
    : waitMs_(o.waitMs), queueLimit_(o.queue), stopWaiting_(std::move(stopWaiting)) {
  MqttSettings s = ParseMqttUrl(o.url);
  s.caFile = o.caFile;
  s.queueLimit = o.queue;
  s.clientId = o.clientId;
  if (s.clientId.empty()) {
    // The prefix plant/a gives vorlane-host-plant-a, the same in every run. Two runs at once with
    // one prefix would share the identifier, and a broker drops the older connection then;
    // --mqtt-client-id aside, the option's own identifier goes first.
    s.clientId = "vorlane-host-" + s.topicPrefix;
    for (char& c : s.clientId)
      if (c == '/') c = '-';
  }
  const char* user = std::getenv("VORLANE_MQTT_USER");
  // The option goes before the environment, here and for the password.
  s.user = !o.user.empty() ? o.user : user ? user : "";
  if (!o.passwordFile.empty()) {
    std::string text;
    try {
      text = io::ReadWholeFile(o.passwordFile);
    } catch (const HostError&) {
      Bad("cannot read the MQTT password file " + o.passwordFile);
    }
    // Only the first line counts, so the line end an editor adds is not part of the password. A
    // file that is given but empty still keeps the environment from being asked.
    s.password = text.substr(0, text.find_first_of("\r\n"));
  } else if (const char* password = std::getenv("VORLANE_MQTT_PASSWORD")) {
    s.password = password;
  }
  publisher_ = std::make_unique<MqttPublisher>(std::move(s), std::move(log), std::move(runEnding));
}

void MqttRows::Row(const RowOrigin& from, vlhost::RowView row) {
  const std::string_view sourceName = from.sourceName;
  std::string name(sourceName);
  auto at = writers_.find(name);
  if (at == writers_.end()) {
    // Each source gets its own writer at its first row, but all of them write into line_. That is
    // why a row is flushed and published before the next one is written.
    auto w = MakeWriter(OutputFormat::Jsonl, [this](std::string_view text) {
      line_.append(text);
      return true;
    });
    w->Begin(columns_);
    at = writers_.emplace(name, std::move(w)).first;
  }
  at->second->Row(row);
  at->second->Flush(false);
  // One line a row; a line end inside a value is escaped in JSON.
  std::size_t start = 0;
  for (std::size_t eol; (eol = line_.find('\n', start)) != std::string::npos; start = eol + 1)
    publisher_->Publish(sourceName, line_.substr(start, eol - start),
                        from.canWait ? MqttPublisher::Room::Wait : MqttPublisher::Room::Drop);
  // Removes what was published and keeps the storage for the next row.
  line_.erase(0, start);
}

SinkResult MqttRows::Finish() {
  // This joins the publisher's thread, so the counts read next are final.
  uint64_t left = publisher_->Finish(waitMs_, stopWaiting_);
  MqttPublisher::Stats st = publisher_->stats();
  std::string out = "MQTT: " + std::to_string(st.acknowledged) + " rows acknowledged by the broker";
  if (st.dropped) out += ", " + std::to_string(st.dropped) + " dropped (the queue of " + std::to_string(queueLimit_) + " rows was full)";
  if (st.refused) out += ", " + std::to_string(st.refused) + " refused by the MQTT library";
  if (left) out += ", " + std::to_string(left) + " not acknowledged when the run ended";
  // A row that never reached the broker is a failed run, not a success.
  if (!st.dropped && !st.refused && !left) return {{}, out, 0};
  return {"rows did not reach the MQTT broker", out, kExitMqtt};
}

}  // namespace vlhost
