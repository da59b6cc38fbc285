// --mqtt: every row also goes to an MQTT broker, as the JSON object of its
// JSONL line, on TOPIC-PREFIX/SOURCE-NAME with QoS 1, from a client with a
// fixed identifier and a persistent session (clean session off), so the
// broker keeps what it has not handed on.  The protocol is libmosquitto's;
// this side queues, bounds and reconnects.
//
//   MqttPublisher m(settings, log);          // connects on a thread of its own
//   m.Publish("COM1", R"({"TEMP":21.5})", Room::Drop);  // counted as dropped
//                                            // when the queue is full
//   m.Finish(5000);                          // waits for the broker's acknowledgements
//
// At most queueLimit rows wait for their acknowledgement at any time (in
// this queue and the library's).  A row beyond that from a source that can
// wait (a file, a capture, standard input) waits for room; one from a live
// source is dropped and counted.  A row the library can never publish is
// dropped with its reason, not tried again.
// A lost broker is logged once per outage and once on recovery, and is
// connected again after 0.5 s, doubling to 30 s; rows that were sent but
// not acknowledged are sent again (QoS 1: at least once).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "output/output.h"
#include "output/row_sink.h"

namespace vlhost {

struct MqttSettings {
  std::string host;
  uint16_t port = 1883;
  std::string topicPrefix;  // without a trailing "/"
  bool tls = false;         // mqtts://
  std::string caFile;       // TLS: the certificate authorities to trust (empty: the system's)
  std::string clientId;
  std::string user, password;
  std::size_t queueLimit = 10000;
};

// "mqtt://HOST[:PORT]/TOPIC-PREFIX" or "mqtts://..." (port 8883);
// HostError(kExitUsage) naming what is wrong.
MqttSettings ParseMqttUrl(std::string_view url);
// The topic of a source, always one the protocol takes: "/", "\\", the
// wildcards, control characters and bytes that are not UTF-8 in the name
// become "_", and a name that would make the topic longer than 65,535
// bytes is cut.
std::string MqttTopic(const std::string& prefix, std::string_view sourceName);
// True when this build's library can talk TLS.
bool MqttTlsAvailable();

class MqttPublisher {
 public:
  using Log = std::function<void(const std::string& line)>;
  struct Stats {
    uint64_t queued = 0, acknowledged = 0;
    uint64_t dropped = 0;  // the queue was full
    uint64_t refused = 0;  // the library can never publish them
  };
  // What a full queue does to a row: the caller waits for room, or the row
  // is dropped.
  enum class Room { Wait, Drop };

  // HostError(kExitUsage) for settings the library refuses (TLS without
  // TLS support, a client identifier it does not take).  runEnding says
  // when a row waiting for room stops waiting (it then counts as not
  // acknowledged).
  MqttPublisher(MqttSettings settings, Log log, std::function<bool()> runEnding = {});
  ~MqttPublisher();
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  void Publish(std::string_view sourceName, std::string payload, Room full);
  // Waits at most waitMs for every queued row to be acknowledged, and not
  // once stopWaiting says so, then disconnects.  Returns the rows never
  // acknowledged.
  uint64_t Finish(uint32_t waitMs, const std::function<bool()>& stopWaiting = {});
  Stats stats() const;

  struct Client;  // the library's side, in mqtt.cpp

 private:
  void Run();
  void HandOver();

  MqttSettings settings_;
  Log log_;
  std::function<bool()> runEnding_;
  std::vector<std::string> refusals_;  // reasons logged, each once
  std::unique_ptr<Client> client_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  struct Message {
    std::string topic, payload;
  };
  std::deque<Message> waiting_;  // not yet handed to the library
  uint64_t inLibrary_ = 0;       // handed over, not yet acknowledged
  std::condition_variable room_; // a row that can wait waits here
  Stats stats_;
  std::atomic<bool> finishing_{false}, stop_{false};
  std::thread thread_;
};

// What the --mqtt options say.
struct MqttOptions {
  std::string url;           // mqtt://HOST[:PORT]/TOPIC-PREFIX
  std::string user;          // else VORLANE_MQTT_USER
  std::string passwordFile;  // else VORLANE_MQTT_PASSWORD; never on the command line
  std::string clientId;      // default vorlane-host-TOPIC-PREFIX
  std::string caFile;
  std::size_t queue = 10000;
  uint32_t waitMs = 5000;    // at the end, for the broker's acknowledgements
};

// The rows of a run as MQTT messages: one JSONL writer per source (the
// columns of the run), each line one message.
class MqttRows : public RowSink {
 public:
  // The settings from the options and the environment (VORLANE_MQTT_USER,
  // VORLANE_MQTT_PASSWORD); HostError(kExitUsage) for what is wrong.
  // runEnding: rows of sources that wait for room stop waiting (the run
  // ends); stopWaiting: the wait for the broker at the end stops.
  MqttRows(const MqttOptions& o, MqttPublisher::Log log, std::function<bool()> runEnding = {},
           std::function<bool()> stopWaiting = {});
  void Begin(const std::vector<Column>& columns) override { columns_ = columns; }
  void Row(const RowOrigin& from, vlhost::RowView row) override;
  // Waits for the broker as --mqtt-wait says; the summary line.
  SinkResult Finish() override;

 private:
  std::unique_ptr<MqttPublisher> publisher_;
  std::vector<Column> columns_;
  std::unordered_map<std::string, std::unique_ptr<RowWriter>> writers_;
  std::string line_;  // the text a writer gave for the row
  uint32_t waitMs_;
  std::size_t queueLimit_;
  std::function<bool()> stopWaiting_;
};

}  // namespace vlhost
