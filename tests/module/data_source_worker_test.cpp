#include "module/data_source_worker.h"

#include <gtest/gtest.h>

#include "platform/posix/host_window.h"
#include "support/test_support.h"

namespace vorlane::module {
namespace {

using testing::Params;

class WorkerTest : public ::testing::Test {
 protected:
  testing::VirtualClock clock_;
  platform::posix::FakeHostWindow host_;
  VlCallRec ownerRec_ = testing::Rec(1);
  plugin::ModuleBase owner_{&ownerRec_};
  std::shared_ptr<parser::ParserRuntime> rt_ = std::make_shared<parser::ParserRuntime>();
  std::unique_ptr<module::DataSourceWorker> worker_;

  void SetUp() override {
    owner_.HostWindow = host_.handle();
    UseEndSign("\r");
  }
  void UseEndSign(std::string sign, std::string items = "Value|V|2|String|||;|2||||") {
    auto framing = std::make_shared<parser::FramingUnit>();
    framing->end = std::make_unique<parser::PlainSign>(sign);
    parser::CompileItems(items, framing->items);
    rt_->framing = framing;
  }
  void Start() {
    worker_ = std::make_unique<module::DataSourceWorker>(owner_, [this] { return rt_; },
                                              parser::SourceIdentity{7, "COM1", "Port COM1"});
  }
  struct CallResult {
    int32_t length;
    std::string text;
    std::vector<std::string> values;  // "V" of each row
  };
  CallResult Send(uint32_t client, std::string_view bytes) {
    VlCallRec r = testing::Rec(1);
    r.ClientID = client;
    r.DataSourceID = 7;
    Params rows(sdk::ListKind::Rows);
    std::string_view text;
    CallResult out;
    out.length = worker_->Receive(&r, reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int32_t>(bytes.size()), rows.get(), text);
    out.text = text;
    out.values = Values(rows.get());
    return out;
  }
  static std::vector<std::string> Values(VlParamsList* rows) {
    std::vector<std::string> values;
    for (int i = 0; i < rows->Count; ++i)
      if (sdk::ItemName(rows->Items[i]) == "V") values.push_back(sdk::VariantToText(rows->Items[i]->Value));
    return values;
  }
};

TEST_F(WorkerTest, SignModeReturnsThisCallsPacketsAndKeepsTheRest) {
  Start();
  CallResult a = Send(0, "x;A1\rx;B2\rx;C");
  EXPECT_EQ(a.text, "x;A1<{[::]}>x;B2<{[::]}>");
  EXPECT_EQ(a.length, static_cast<int32_t>(a.text.size()));
  EXPECT_EQ(a.values, (std::vector<std::string>{"A1", "B2"}));
  CallResult b = Send(0, "3\r");
  EXPECT_EQ(b.values, (std::vector<std::string>{"C3"}));
  EXPECT_EQ(b.text, "x;C3<{[::]}>");
}

TEST_F(WorkerTest, ClientsOfOneSourceAssembleSeparately) {
  Start();
  EXPECT_TRUE(Send(1, "a;X").values.empty());
  EXPECT_EQ(Send(2, "b;Y\r").values, (std::vector<std::string>{"Y"}));
  EXPECT_EQ(Send(1, "Z\r").values, (std::vector<std::string>{"XZ"}));
  EXPECT_EQ(worker_->Clients.Count(), 2);
  EXPECT_TRUE(worker_->CheckClients.Enabled()) << "more than one client: the sweep runs";
  EXPECT_FALSE(worker_->DelayedPackets.Enabled());
}

TEST_F(WorkerTest, OneMegabyteWithoutEndSignKeepsTheNewestBytesAndGoesOn) {
  Start();
  std::string flood(1 << 20, 'z');
  EXPECT_EQ(Send(0, flood).length, 0);
  {
    base::ReadGuard g(worker_->Clients.Lock());
    EXPECT_EQ(worker_->Clients.Unlocked()[0]->Buffer.Size(), 65535u);
  }
  CallResult after = Send(0, "\rq;ok\r");
  EXPECT_EQ(after.values.size(), 2u);
  EXPECT_EQ(after.values.back(), "ok");
}

TEST_F(WorkerTest, TimeoutModeCompletesAfterThePauseAndNotifies) {
  rt_->settings.splitByTime = true;
  rt_->settings.splitTimeoutMs = 500;
  rt_->framing = std::make_shared<parser::FramingUnit>();
  parser::CompileItems("Value|V|2|String|||;|2||||", const_cast<parser::FramingUnit&>(*rt_->framing).items);
  Start();
  clock_.Set(10000);
  EXPECT_EQ(Send(3, "a;b").length, 0) << "timeout mode only stores";
  EXPECT_TRUE(worker_->DelayedPackets.Enabled());
  clock_.Set(10100);
  Send(3, "cd");
  clock_.Set(10600);
  platform::Timers().FireDue();
  EXPECT_TRUE(host_.Posted().empty()) << "exactly the pause is not yet a pause";
  clock_.Set(10620);  // the next tick of the 20 ms timer
  platform::Timers().FireDue();
  auto posted = host_.Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, static_cast<uint32_t>(VL_WM_DATA_WAITING));

  VlCallRec r = testing::Rec(1);
  r.ClientID = 3;
  Params rows(sdk::ListKind::Rows);
  std::string_view text;
  int32_t length = worker_->Collect(&r, rows.get(), text);
  EXPECT_EQ(text, "a;bcd<{[::]}>");
  EXPECT_EQ(length, static_cast<int32_t>(text.size()));
  EXPECT_EQ(Values(rows.get()), (std::vector<std::string>{"bcd"}));
  Params again(sdk::ListKind::Rows);
  worker_->Collect(&r, again.get(), text);
  EXPECT_EQ(again.get()->Count, 0) << "collected rows are handed over once";
}

TEST_F(WorkerTest, IdleClientsAreSweptWhileMoreThanOneRemains) {
  Start();
  clock_.Set(1000);
  Send(1, "a");
  clock_.Set(50000);
  Send(2, "b");
  clock_.Set(61001);
  worker_->CheckClientsTimer();
  EXPECT_EQ(worker_->Clients.Count(), 1);
  EXPECT_FALSE(worker_->CheckClients.Enabled());
}

}  // namespace
}  // namespace vorlane::module
