// Trigger entries read from real Bullet contacts: once per contact start, to both sides, kept per
// pair across steps, ended by deactivation, filtered by the layer matrix.
#include "tests/engine/physics/physics_fixture.h"

#include "engine/log/log.h"

using namespace engine;
using namespace physics_test;

namespace {

class TriggerTest : public PhysicsTest {
 protected:
  // A kinematic trigger knife, tagged like the game's, and three kinematic pieces in a row.
  void SetUpTrack() {
    knife = Box("Knife", {-3, 0, 0}, {0.2f, 1, 1}, Body::Kinematic, true);
    knife->tag = "Player";
    for (int i = 0; i < 3; ++i)
      pieces.push_back(
          Box("Piece_" + std::to_string(i), {float(i) * 1.5f, 0, 0}, {1, 1, 1}, Body::Kinematic, false));
  }
  void MoveKnifeTo(float x) { knife->transform().localPosition.x = x; }

  SceneObject* knife = nullptr;
  std::vector<SceneObject*> pieces;
};

TEST_F(TriggerTest, SweepReportsOneEntryPerContactStartToBothSides) {
  SetUpTrack();
  // Through the whole row in small steps: every piece is entered once.
  for (float x = -3.0f; x <= 5.0f; x += 0.1f) {
    MoveKnifeTo(x);
    Frames(1);
  }
  EXPECT_EQ(Entries(knife), (Names{"Piece_0", "Piece_1", "Piece_2"}));
  for (SceneObject* p : pieces) EXPECT_EQ(Entries(p), Names{"Knife"}) << p->name;
}

TEST_F(TriggerTest, StayingInsideReportsNothingMoreLeavingAndEnteringAgainReportsAgain) {
  SetUpTrack();
  MoveKnifeTo(0.0f);
  Frames(30);
  EXPECT_EQ(Entries(pieces[0]), Names{"Knife"});
  EXPECT_EQ(world().touchingPairCount(), 1u);
  MoveKnifeTo(-3.0f);
  Frames(2);
  EXPECT_EQ(world().touchingPairCount(), 0u);
  MoveKnifeTo(0.2f);
  Frames(2);
  EXPECT_EQ(Entries(pieces[0]), (Names{"Knife", "Knife"}));
  EXPECT_EQ(Entries(knife), (Names{"Piece_0", "Piece_0"}));
}

// Bullet puts objects that have not moved for 2 s to sleep and never tests a sleeping pair.
TEST_F(TriggerTest, PairsStillReportAfterBothSidesRestedMoreThanTwoSeconds) {
  struct Case {
    const char* what;
    Body gate;  // the object that moves into the resting knife
  };
  for (const Case& c : {Case{"kinematic gate", Body::Kinematic}, Case{"static gate", Body::None}}) {
    SCOPED_TRACE(c.what);
    SceneObject* resting = Box("Knife", {0, 0, 0}, {0.2f, 1, 1}, Body::Kinematic, false);
    SceneObject* gate = Box("Gate", {0, 0, 5}, {2, 2, 0.5f}, c.gate, true);
    Frames(150);  // 3 s at rest, apart
    gate->transform().localPosition.z = 0.0f;
    Frames(1);
    EXPECT_EQ(Entries(gate), Names{"Knife"});
    EXPECT_EQ(Entries(resting), Names{"Gate"});
    rt.Destroy(resting);
    rt.Destroy(gate);
    Frames(1);
  }
}

TEST_F(TriggerTest, LayersKeptApartByTheMatrixNeverReport) {
  Physics::IgnoreLayerCollision(8, 10);
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(10, 8));
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 9));
  SceneObject* piece = Box("Piece", {0, 0, 0}, {1, 1, 1}, Body::Kinematic, true, 8);
  SceneObject* other = Box("Other", {0, 0, 0}, {1, 1, 1}, Body::Kinematic, true, 8);
  SceneObject* knife = Box("Knife", {0, 0, 0}, {0.2f, 1, 1}, Body::Kinematic, false, 10);
  Frames(3);
  EXPECT_EQ(Entries(piece), Names{"Other"});
  EXPECT_EQ(Entries(other), Names{"Piece"});
  EXPECT_EQ(Entries(knife), Names{});

  // The matrix is read at every step: allowing the pair now starts it.
  Physics::IgnoreLayerCollision(8, 10, false);
  Frames(2);
  EXPECT_EQ(Entries(knife), (Names{"Piece", "Other"}));

  // So is the object's layer: moving the knife to a layer that ignores pieces ends its pairs, and
  // moving it back starts them again.
  Physics::IgnoreLayerCollision(8, 11);
  knife->layer = 11;
  Frames(2);
  knife->layer = 10;
  Frames(2);
  EXPECT_EQ(Entries(knife), (Names{"Piece", "Other", "Piece", "Other"}));
}

TEST_F(TriggerTest, LayersOutsideTheRangeAreRefused) {
  LogCapture log;
  Physics::IgnoreLayerCollision(8, 32);
  Physics::IgnoreLayerCollision(-1, 3);
  EXPECT_EQ(log.Count(LogLevel::Error), 2);
  EXPECT_TRUE(log.Contains("layers must be 0 to 31"));
  for (int layer = 0; layer < 32; ++layer) EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, layer));
}

TEST_F(TriggerTest, APairReportsOnlyWithATriggerAndARigidBody) {
  struct Case {
    const char* what;
    Body a, b;
    bool triggerA, triggerB;
    bool reports;
  };
  const Case cases[] = {
      {"two static triggers", Body::None, Body::None, true, true, false},
      {"static trigger, kinematic solid", Body::None, Body::Kinematic, true, false, true},
      {"two kinematic solids", Body::Kinematic, Body::Kinematic, false, false, false},
      {"kinematic trigger, static solid", Body::Kinematic, Body::None, true, false, true},
      {"dynamic trigger, static trigger", Body::Dynamic, Body::None, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneObject* a = Box("A", {0, 0, 0}, {1, 1, 1}, c.a, c.triggerA);
    SceneObject* b = Box("B", {0.5f, 0, 0}, {1, 1, 1}, c.b, c.triggerB);
    Frames(1);
    EXPECT_EQ(Entries(a), c.reports ? Names{"B"} : Names{});
    EXPECT_EQ(Entries(b), c.reports ? Names{"A"} : Names{});
    rt.Destroy(a);
    rt.Destroy(b);
    Frames(1);
  }
}

// The game's fruit piece: hit by the knife, it turns into a falling body and is pushed back.
TEST_F(TriggerTest, ABodyMadeDynamicInsideAHandlerFallsFromTheNextStepWithoutASecondEntry) {
  SceneObject* knife = Box("Knife", {0, 0, 0}, {0.2f, 3, 3}, Body::Kinematic, false);
  knife->tag = "Player";
  SceneObject* piece = Box("Piece", {0, 0, 3}, {1, 1, 1}, Body::Kinematic, true);
  auto* rb = piece->GetComponent<Rigidbody>();
  ProbeOf(piece).onEnter = [rb](Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    rb->useGravity = true;
    rb->isKinematic = false;
    rb->AddForce({0, 0, -10}, ForceMode::Impulse);
  };
  Frames(1);
  piece->transform().localPosition.z = 0.0f;  // into the knife
  Frames(1);
  ASSERT_EQ(Entries(piece), Names{"Knife"});
  EXPECT_EQ(piece->transform().position(), glm::vec3(0, 0, 0));  // the handler ran after the step

  Frames(1);
  const glm::vec3 p = piece->transform().position();
  EXPECT_LT(p.y, 0.0f);
  EXPECT_NEAR(p.z, -10.0f * 0.02f, 1e-4f);  // 10 units/s backwards for one step
  EXPECT_NEAR(rb->velocity().z, -10.0f, 1e-4f);
  // Still overlapping the knife while it was re-added as a dynamic body: no second entry.
  EXPECT_EQ(Entries(piece), Names{"Knife"});
  EXPECT_EQ(Entries(knife), Names{"Piece"});
  Frames(30);
  EXPECT_LT(piece->transform().position().y, -1.0f);
  EXPECT_EQ(Entries(piece), Names{"Knife"});
}

TEST_F(TriggerTest, DeactivatingEndsPairsAndActivatingStartsThemAgain) {
  SceneObject* knife = Box("Knife", {0, 0, 0}, {0.2f, 1, 1}, Body::Kinematic, false);
  SceneObject* piece = Box("Piece", {0, 0, 0}, {1, 1, 1}, Body::Kinematic, true);
  Frames(2);
  EXPECT_EQ(world().touchingPairCount(), 1u);
  piece->SetActive(false);
  EXPECT_EQ(world().touchingPairCount(), 0u);  // at once, not at the next step
  Frames(2);
  EXPECT_EQ(Entries(knife), Names{"Piece"});
  piece->SetActive(true);
  Frames(1);
  EXPECT_EQ(Entries(knife), (Names{"Piece", "Piece"}));

  // Disabling the collider alone does the same.
  piece->GetComponent<BoxCollider>()->SetEnabled(false);
  Frames(1);
  EXPECT_EQ(world().touchingPairCount(), 0u);
  piece->GetComponent<BoxCollider>()->SetEnabled(true);
  Frames(1);
  EXPECT_EQ(Entries(knife), (Names{"Piece", "Piece", "Piece"}));

  // Destroying takes it out for good.
  rt.Destroy(piece);
  EXPECT_EQ(world().touchingPairCount(), 0u);
  Frames(2);
  EXPECT_EQ(world().colliderCount(), 1u);
  EXPECT_EQ(Entries(knife).size(), 3u);
}

// Handlers may change the scene: an entry whose pair ended during the dispatch is dropped.
TEST_F(TriggerTest, AHandlerThatDeactivatesTheOtherSideEndsItsEntries) {
  SceneObject* knife = Box("Knife", {0, 0, 0}, {0.2f, 1, 1}, Body::Kinematic, false);
  SceneObject* a = Box("A", {0, 0, 0}, {1, 1, 1}, Body::Kinematic, true);
  SceneObject* b = Box("B", {0, 0.2f, 0}, {1, 1, 1}, Body::Kinematic, true);
  ProbeOf(knife).onEnter = [b](Collider& other) {
    if (other.gameObject().name == "A") b->SetActive(false);
  };
  Frames(1);
  EXPECT_EQ(Entries(knife), (Names{"A"}));
  EXPECT_EQ(Entries(b), Names{});
  EXPECT_EQ(Entries(a), (Names{"Knife"}));  // its pair with B ended before its turn
}

TEST_F(TriggerTest, AnEntryStartsAComponentThatHasNotStartedYet) {
  class Starter : public Component {
   public:
    bool started = false;
    bool startedBeforeEntry = false;

   protected:
    void Start() override { started = true; }
    void OnTriggerEnter(Collider&) override { startedBeforeEntry = started; }
  };
  SceneObject* knife = Box("Knife", {0, 0, 0}, {0.2f, 1, 1}, Body::Kinematic, false);
  Frames(1);
  // Made after the frame's starts: the entry of its first step comes first.
  SceneObject* piece = Box("Piece", {0, 0, 0}, {1, 1, 1}, Body::Kinematic, true);
  auto* starter = piece->AddComponent<Starter>();
  rt.Service<PhysicsWorld>().FixedStep(0.02f);
  EXPECT_TRUE(starter->startedBeforeEntry);
  EXPECT_EQ(Entries(knife), Names{"Piece"});
}

// Objects far from everything they can meet keep an old broadphase box while they move. Wherever
// either side goes next, entries follow where the objects are now, not where their boxes were.
TEST_F(TriggerTest, ObjectsThatMovedFarFromEveryPartnerAreMetWhereTheyAreNow) {
  constexpr int kTrack = 8, kKnife = 10;
  for (int layer = 0; layer < 32; ++layer) {
    Physics::IgnoreLayerCollision(kTrack, layer, layer != kKnife);
    Physics::IgnoreLayerCollision(kKnife, layer, layer != kTrack);
  }
  for (Body body : {Body::None, Body::Kinematic}) {
    SCOPED_TRACE(body == Body::None ? "static collider" : "kinematic body");
    SceneObject* knife = Box("Knife", {0, 0, 0}, {2, 0.3f, 0.1f}, Body::Kinematic, false, kKnife);
    SceneObject* piece = Box("Piece", {0, 0, 30}, {1, 1, 0.5f}, body, true, kTrack);
    Frames(1);
    for (int i = 0; i < 10; ++i) {  // along the track, far from the knife
      piece->transform().localPosition.z += 1.0f;
      Frames(1);
    }
    knife->transform().localPosition.z = 30.0f;  // where the piece was when last near nothing
    Frames(2);
    EXPECT_TRUE(Entries(piece).empty());
    knife->transform().localPosition.z = 40.0f;  // where it is
    Frames(1);
    EXPECT_EQ(Entries(piece), Names{"Knife"});
    // The piece jumps away and back onto the knife: one more entry, as it arrives.
    piece->transform().localPosition.z = 90.0f;
    Frames(3);
    piece->transform().localPosition.z = 40.2f;
    Frames(1);
    EXPECT_EQ(Entries(piece), (Names{"Knife", "Knife"}));
    EXPECT_EQ(Entries(knife), (Names{"Piece", "Piece"}));
    Destroy(knife);
    Destroy(piece);
    Frames(1);
  }
}

// A falling or flying dynamic body keeps an old broadphase box too while nothing it can meet is
// near, however fast it goes: it meets the knife on the step that starts with the two touching
// (as with a box made every step), once, and the knife meets it again where it is later.
TEST_F(TriggerTest, AFastDynamicBodyFarFromItsPartnersMeetsThemOnTheStepItReachesThem) {
  constexpr int kTrack = 8, kKnife = 10;
  for (int layer = 0; layer < 32; ++layer) {
    Physics::IgnoreLayerCollision(kTrack, layer, layer != kKnife);
    Physics::IgnoreLayerCollision(kKnife, layer, layer != kTrack);
  }
  SceneObject* knife = Box("Knife", {0, 0, 0}, {2, 0.3f, 0.1f}, Body::Kinematic, false, kKnife);
  SceneObject* piece = Box("Piece", {0, 0, 40}, {1, 1, 0.5f}, Body::Dynamic, true, kTrack);
  auto* body = piece->GetComponent<Rigidbody>();
  body->useGravity = false;
  body->SetVelocity({0, 0, -200});  // 4 units a step: from 40 the steps start at 36, 32, ... 0
  Frames(1);
  int enteredAt = -1;
  float zAfterEntry = 0.0f;
  for (int frame = 2; frame <= 16; ++frame) {
    Frames(1);
    if (enteredAt < 0 && !Entries(piece).empty()) {
      enteredAt = frame;
      zAfterEntry = piece->transform().localPosition.z;
    }
  }
  // The step that began at z = 0 found the contact and moved the piece on to -4.
  EXPECT_NEAR(zAfterEntry, -4.0f, 1e-3f) << "entered at frame " << enteredAt;
  EXPECT_EQ(Entries(piece), Names{"Knife"});
  EXPECT_EQ(Entries(knife), Names{"Piece"});
  // Far past the knife now; the knife follows it to where it is.
  body->SetVelocity({0, 0, 0});
  Frames(2);
  knife->transform().localPosition.z = piece->transform().localPosition.z;
  Frames(1);
  EXPECT_EQ(Entries(knife), (Names{"Piece", "Piece"}));
}

}  // namespace
