// The event bus: chains, receipts, payload checks, failures, nesting, and the trace.
#include "game/core/publish_subscribe_system.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/log/trace.h"
#include "game/core/name_manage.h"
#include "tests/support/test_support.h"

using namespace game;
using engine::LogCapture;
using engine::LogLevel;

namespace {

// A component that records each call in a list shared by all probes of a scene, so one vector
// shows both who was called and in what order. The list pointer starts null and must be set before
// any method runs; MakeProbe does this.
class Probe : public engine::Component {
 public:
  std::vector<std::string>* calls = nullptr;
  std::string label;

  void Hit() { calls->push_back(label); }
  void Score(int32_t score) { calls->push_back(label + "(" + std::to_string(score) + ")"); }
  // Records the call before throwing, so a test can tell a listener that was reached and failed
  // from one that was never reached.
  void Fail() {
    calls->push_back(label + "!");
    throw std::runtime_error("listener broke");
  }
};

// Member order matters here, since members are initialized in the order they are declared. The
// runtime comes first because the bus and the probes are created inside it, and the call list
// comes before the probes that are given its address. The probes keep pointing at that list, so a
// Scene must stay where it was built and not be copied.
struct Scene {
  engine::Runtime rt;
  std::vector<std::string> calls;
  PublishSubscribeSystem& bus = PublishSubscribeSystem::Instance();
  Probe* a = MakeProbe("a");
  Probe* b = MakeProbe("b");

  Probe* MakeProbe(const char* label) {
    Probe* p = engine::SceneObject::Create(label)->AddComponent<Probe>();
    p->calls = &calls;
    p->label = label;
    return p;
  }
};

// One row of the table: a script run on a fresh scene, the complete list of calls it must leave,
// in order, and the exact number of error messages it must log.
struct BusCase {
  const char* name;
  std::function<void(Scene&)> run;
  std::vector<std::string> calls;
  int errors;
};

TEST(PublishSubscribeSystem, RulesOfTheBus) {
  const std::vector<BusCase> cases = {
      {"the same listener twice is called twice, in order",
       [](Scene& s) {
         s.bus.Subscribe("E", MyAction<>(s.a, &Probe::Hit));
         s.bus.Subscribe("E", MyAction<>(s.b, &Probe::Hit));
         s.bus.Subscribe("E", MyAction<>(s.a, &Probe::Hit));
         s.bus.Publish("E");
       },
       {"a", "b", "a"},
       0},
      {"removal by name after two subscriptions takes out the second only",
       [](Scene& s) {
         s.bus.Subscribe("E", MyAction<>(s.a, &Probe::Hit));
         s.bus.Subscribe("E", MyAction<>(s.b, &Probe::Hit));
         // Removal by name goes by the latest receipt, here b's, and leaves a in the chain.
         // Repeating it looks for b again and does not fall back to a, so both publications reach
         // a.
         s.bus.RemoveLitener("E");
         s.bus.Publish("E");
         s.bus.RemoveLitener("E");  // no further b: nothing changes
         s.bus.Publish("E");
       },
       {"a", "a"},
       0},
      {"an empty chain is dropped on publish and a new signature is accepted",
       [](Scene& s) {
         auto receipt = s.bus.Subscribe("E", MyAction<>(s.a, &Probe::Hit));
         // Taking out the last listener leaves an empty chain stored under the name. The next
         // publication drops it, and with it the parameterless signature, which is why Score can
         // then be subscribed to the same event.
         s.bus.RemoveLitener(receipt);
         if (s.bus.HasChain("E")) s.calls.push_back("empty chain stored");
         s.bus.Publish("E");
         if (!s.bus.HasChain("E")) s.calls.push_back("dropped");
         s.bus.Subscribe("E", MyAction<int32_t>(s.a, &Probe::Score));
         s.bus.Publish("E", {7});
       },
       {"empty chain stored", "dropped", "a(7)"},
       0},
      {"a mismatched payload is logged and the publisher carries on",
       [](Scene& s) {
         s.bus.Subscribe("E", MyAction<int32_t>(s.a, &Probe::Score));
         // Four bad payloads follow for a listener that takes one int: nothing, a float, a bool
         // and two ints. None is converted or trimmed to fit, and each logs one error, which gives
         // the 4. Only the payload of 3 is delivered.
         s.bus.Publish("E");
         s.bus.Publish("E", {1.5f});
         s.bus.Publish("E", {true});
         s.bus.Publish("E", {1, 2});
         s.bus.Publish("E", {3});
         s.calls.push_back("publisher goes on");
       },
       {"a(3)", "publisher goes on"},
       4},
      {"a failing first listener skips the second, every publication",
       [](Scene& s) {
         // The exception ends the walk, so b is not reached, but it does not escape Publish. The
         // chain keeps both listeners, so the second publication fails in the same way: two calls
         // of a and two errors.
         s.bus.Subscribe("E", MyAction<>(s.a, &Probe::Fail));
         s.bus.Subscribe("E", MyAction<>(s.b, &Probe::Hit));
         s.bus.Publish("E");
         s.bus.Publish("E");
       },
       {"a!", "a!"},
       2},
      {"a nested publication is delivered at once, depth first",
       [](Scene& s) {
         s.bus.Subscribe("Outer", MyAction<>(s.a, &Probe::Hit));
         // The inner event runs to its end inside this listener, so b's score of 5 is recorded
         // before the outer walk reaches b's Hit.
         s.bus.Subscribe("Outer", MyAction<>([&s] { s.bus.Publish("Inner", {5}); }));
         s.bus.Subscribe("Outer", MyAction<>(s.b, &Probe::Hit));
         s.bus.Subscribe("Inner", MyAction<int32_t>(s.b, &Probe::Score));
         s.bus.Publish("Outer");
       },
       {"a", "b(5)", "b"},
       0},
      {"a listener subscribed during a publication is called from the next one",
       [](Scene& s) {
         // Each run of this lambda adds another b. The first publication calls the lambda alone;
         // the second calls it and the b added by the first, but not the b it has just added. The
         // walk must therefore not pick up entries appended while it is under way.
         s.bus.Subscribe("E", MyAction<>([&s] {
                           s.calls.push_back("subscribe b");
                           s.bus.Subscribe("E", MyAction<>(s.b, &Probe::Hit));
                         }));
         s.bus.Publish("E");
         s.bus.Publish("E");
       },
       {"subscribe b", "subscribe b", "b"},
       0},
      {"a listener removed during a publication is still called by that one",
       [](Scene& s) {
         // Declared ahead of the lambda and captured by reference, because its value is known only
         // once b has been subscribed below. By the time the event is published it holds b's
         // receipt.
         PublishSubscribeSystem::Receipt receipt;
         s.bus.Subscribe("E", MyAction<>([&s, &receipt] {
                           s.calls.push_back("remove b");
                           s.bus.RemoveLitener(receipt);
                         }));
         receipt = s.bus.Subscribe("E", MyAction<>(s.b, &Probe::Hit));
         s.bus.Publish("E");
         // b is gone from the chain by now, so the lambda's second removal finds nothing and only
         // "remove b" is added.
         s.bus.Publish("E");
       },
       {"remove b", "b", "remove b"},
       0},
      {"a listener of a destroyed component is skipped",
       [](Scene& s) {
         s.bus.Subscribe("E", MyAction<>(s.a, &Probe::Hit));
         s.bus.Subscribe("E", MyAction<>(s.b, &Probe::Hit));
         // The subscription is not removed first. The bus has to notice by itself that a's object
         // is destroyed, skip it without an error and go on to b.
         engine::Destroy(&s.a->gameObject());
         s.bus.Publish("E");
       },
       {"b"},
       0},
  };
  for (const BusCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scene for each case brings a new runtime and bus, so chains left under "E" by one case
    // cannot reach the next.
    Scene s;
    LogCapture log;
    c.run(s);
    EXPECT_EQ(s.calls, c.calls);
    EXPECT_EQ(log.Count(LogLevel::Error), c.errors);
  }
}

TEST(PublishSubscribeSystem, FailureIsLoggedWithTheEventAndTheReason) {
  Scene s;
  LogCapture log;
  s.bus.Subscribe(NameManage::BattleScore, MyAction<int32_t>(s.a, &Probe::Score));
  s.bus.Publish(NameManage::BattleScore);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "\"BattleScore\""));
  // The message spells out both signatures, and an empty payload appears as a pair of empty
  // parentheses.
  EXPECT_TRUE(log.Contains(LogLevel::Error, "takes (int) but the payload is ()"));
}

TEST(PublishSubscribeSystem, SubscriptionOfAnotherSignatureIsRefusedAndChangesNothing) {
  Scene s;
  s.bus.Subscribe("E", MyAction<>(s.a, &Probe::Hit));
  // A wrong signature at subscription throws to the caller, unlike a wrong payload at publication,
  // which is only logged.
  EXPECT_THROW(s.bus.Subscribe("E", MyAction<int32_t>(s.b, &Probe::Score)), std::invalid_argument);
  EXPECT_EQ(s.bus.ListenerCount("E"), 1u);
  s.bus.RemoveLitener("E");  // the refused subscription left no receipt: a's is the latest
  s.bus.Publish("E");
  EXPECT_TRUE(s.calls.empty());
}

TEST(PublishSubscribeSystem, ReceiptRemovesTheLastOccurrenceOfItsListener) {
  Scene s;
  auto first = s.bus.Subscribe("E", MyAction<int32_t>(s.a, &Probe::Score));
  s.bus.Subscribe("E", MyAction<int32_t>(s.b, &Probe::Score));
  s.bus.Subscribe("E", MyAction<int32_t>(s.a, &Probe::Score));
  // A receipt identifies the object and method, not a position. The chain a, b, a becomes a, b,
  // although this receipt came from the first a. The empty receipt on the next line removes
  // nothing.
  s.bus.RemoveLitener(first);  // same object and method: the later occurrence goes
  s.bus.RemoveLitener(PublishSubscribeSystem::Receipt{});
  s.bus.Publish("E", {1});
  EXPECT_EQ(s.calls, (std::vector<std::string>{"a(1)", "b(1)"}));
}

// A plain listener object. Hit touches no member, so a call made after the object's end shows
// as a count in any build, not only under the address sanitizer.
int g_plainHits = 0;
struct PlainListener : ListenerLife {
  void Hit() { ++g_plainHits; }
};

TEST(PublishSubscribeSystem, PlainListenersDestroyedDuringAPublicationAreNotCalled) {
  Scene s;
  // The counter is global, so it is reset in case the test is repeated in the same process.
  g_plainHits = 0;
  auto* doomed = new PlainListener;
  auto* owner = new PlainListener;
  // Runs first in the chain and deletes the objects behind the next two entries while the walk is
  // in progress. Both must be checked for life just before their call, not once when the
  // publication starts.
  s.bus.Subscribe("E", MyAction<>([&] {
                    delete doomed;
                    delete owner;
                  }));
  s.bus.Subscribe("E", MyAction<>(doomed, &PlainListener::Hit));
  s.bus.Subscribe("E", MyAction<>(*owner, [] { ++g_plainHits; }));  // a lambda that lives as long as owner
  s.bus.Subscribe("E", MyAction<>(s.a, &Probe::Hit));
  s.bus.Publish("E");
  EXPECT_EQ(g_plainHits, 0);
  EXPECT_EQ(s.calls, (std::vector<std::string>{"a"}));  // the walk goes on past the dead ones
}

TEST(PublishSubscribeSystem, LambdasAreListenersOfTheirOwn) {
  Scene s;
  MyAction<> one([&] { s.calls.push_back("one"); });
  MyAction<> two([&] { s.calls.push_back("two"); });
  s.bus.Subscribe("E", one);
  s.bus.Subscribe("E", two);
  // Copies of one action count as the same listener, while a second lambda of the same signature
  // does not. The chain is one, two, one; the receipt works twice, taking the last "one" and then
  // the first, and leaves two.
  auto receipt = s.bus.Subscribe("E", one);
  s.bus.RemoveLitener(receipt);
  s.bus.RemoveLitener(receipt);
  s.bus.Publish("E");
  EXPECT_EQ(s.calls, (std::vector<std::string>{"two"}));
}

TEST(PublishSubscribeSystem, PayloadsOfEveryKindReachTheirParameters) {
  Scene s;
  std::string seen;
  s.bus.AddListeners(
      NameManage::ResultInit, MyAction<bool, int32_t, int32_t>([&](bool passed, int32_t total, int32_t best) {
        seen += std::to_string(passed) + "/" + std::to_string(total) + "/" + std::to_string(best) + ";";
      }));
  s.bus.AddListeners("Text", MyAction<const std::string&, std::string_view, EventValue>(
                                 [&](const std::string& a, std::string_view b, EventValue any) {
                                   seen += a + "," + std::string(b) + "," + std::string(any.KindName()) + ";";
                                 }));
  using I = int32_t;
  s.bus.AddListeners(
      "Sixteen", MyAction<I, I, I, I, I, I, I, I, I, I, I, I, I, I, I, I>(
                     [&](I a, I b, I c, I d, I e, I f, I g, I h, I i, I j, I k, I l, I m, I n, I o, I p) {
                       seen += std::to_string(a + b + c + d + e + f + g + h + i + j + k + l + m + n + o + p);
                     }));
  s.bus.Publish(NameManage::ResultInit, {true, 1000, 1000});
  // A string literal and a std::string both arrive as text, whether the parameter is a string
  // reference or a view. An EventValue parameter accepts the value as it is, and reports its kind
  // as float here.
  s.bus.Publish("Text", {"knife", std::string("apple"), 0.5f});
  // The numbers 1 to 16 add up to 136, so a lost or repeated argument would change the sum.
  s.bus.Publish("Sixteen", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  EXPECT_EQ(seen, "1/1000/1000;knife,apple,float;136");
}

TEST(PublishSubscribeSystem, BusIsMadeOnFirstUseAndSurvivesSceneChanges) {
  engine::Runtime rt;
  // This must come before the first Instance call: InstanceIfAny only looks, while Instance
  // creates the bus and its scene object.
  EXPECT_EQ(PublishSubscribeSystem::InstanceIfAny(), nullptr);
  EXPECT_EQ(rt.FindObject("PublishSubscribeSystem"), nullptr);
  PublishSubscribeSystem& bus = PublishSubscribeSystem::Instance();
  EXPECT_EQ(PublishSubscribeSystem::InstanceIfAny(), &bus);
  engine::SceneObject* object = rt.FindObject("PublishSubscribeSystem");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetComponent<PublishSubscribeSystem>(), &bus);
  EXPECT_EQ(object->sceneIndex(), -1);
  rt.BeginScene("next");
  testing_support::RunFrames(rt, 1);
  EXPECT_EQ(&PublishSubscribeSystem::Instance(), &bus);

  // The older runtime is still alive, so its bus still occupies its address and the comparison
  // below cannot pass or fail through reused memory. The newest runtime is the one that Instance
  // answers for.
  engine::Runtime fresh;
  EXPECT_NE(&PublishSubscribeSystem::Instance(), &bus);
}

TEST(PublishSubscribeSystem, EveryPublicationIsTracedWithItsValues) {
  const auto path = testing_support::TempDir() / "trace.jsonl";
  std::string error;
  ASSERT_TRUE(engine::Trace::Open(path.string(), &error)) << error;
  {
    Scene s;
    s.bus.Subscribe(NameManage::BattleBar, MyAction<float>([](float) {}));
    s.bus.Publish(NameManage::GameStart);  // no listener: still a publication
    s.bus.Publish(NameManage::ResultInit, {true, 1000, 1000});
    s.bus.Publish(NameManage::BattleBar, {0.1f});
    s.bus.Publish(NameManage::BattleBar, {0.0f});
    s.bus.Publish("Named", {"apple"});
  }
  // Closed before the file is read, so that every line has been written out.
  engine::Trace::Close();
  std::ifstream in(path);
  std::vector<std::string> lines;
  // The trace may hold other kinds of line as well, so only the publications are kept.
  for (std::string line; std::getline(in, line);)
    if (line.find("\"publish\"") != std::string::npos) lines.push_back(line);
  // Stops the test on a wrong count, because the loop below uses the same index for the five
  // expected entries.
  ASSERT_EQ(lines.size(), 5u);
  const std::pair<const char*, const char*> expected[] = {{"GameStart", "[]"},
                                                          {"ResultInit", "[true,1000,1000]"},
                                                          {"BattleBar", "[0.1]"},
                                                          {"BattleBar", "[0.0]"},
                                                          {"Named", "[\"apple\"]"}};
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(nlohmann::json::parse(lines[i])["name"], expected[i].first);
    // Compares the raw text instead of parsed numbers, since the spelling matters: 0.1f must
    // appear as 0.1 without extra float digits, and zero as 0.0 rather than 0.
    EXPECT_NE(lines[i].find(std::string("\"args\":") + expected[i].second), std::string::npos) << lines[i];
  }
}

}  // namespace
