// Templates: building, checking, instantiating templates and live objects.
#include <gtest/gtest.h>

#include "engine/serial/config_asset.h"
#include "engine/serial/registry.h"
#include "engine/serial/template.h"

using namespace engine;
using nlohmann::json;

namespace {

// Turns JSON into scene objects and typed records, and checks that bad input is refused with a
// message that helps. The types below list their fields in Describe, and RegisterKinds enters the
// components under the names used in "type", which has to happen before a tree with those names is
// read. Template::FromJson and Template::Parse check a tree without creating objects; Instantiate
// then builds a copy from a template or from a live object. ConfigAsset reads plain records by the
// same kind of description.
enum class Fruit { Apple = 1, Lime = 2 };

// Has a field for each sort of value the tests need: number, named enum, vector, list and
// reference. sawPartnerInAwake is left out of Describe, so it is not a field that JSON can set;
// only Awake writes it.
class Piece : public Component {
 public:
  float Distance = 1.0f;
  Fruit Kind = Fruit::Apple;
  glm::vec4 Colour{1.0f};
  std::vector<int> Counts;
  Handle<SceneObject> Partner;
  bool sawPartnerInAwake = false;
  static void Describe(TypeBuilder<Piece>& t) {
    t.Field("Distance", &Piece::Distance)
        .Field("Kind", &Piece::Kind)
        .Field("Colour", &Piece::Colour)
        .Field("Counts", &Piece::Counts)
        .Field("Partner", &Piece::Partner);
  }

 protected:
  // Records whether the reference was already in place when the component woke.
  void Awake() override { sawPartnerInAwake = static_cast<bool>(Partner); }
};

// Points at a component and not at an object, so its JSON reference has to give a "component" name
// besides "ref".
class Holder : public Component {
 public:
  Handle<Piece> Target;
  static void Describe(TypeBuilder<Holder>& t) { t.Field("Target", &Holder::Target); }
};

// Values the copy of a live object takes across without writing them out: a rotation that
// reading normalises, a double that reading stores as a float, the widest integer.
class Turn : public Component {
 public:
  glm::quat Spin{1, 0, 0, 0};
  double Rate = 0.0;
  uint64_t Big = 0;
  std::vector<Fruit> Kinds;
  static void Describe(TypeBuilder<Turn>& t) {
    t.Field("Spin", &Turn::Spin).Field("Rate", &Turn::Rate).Field("Big", &Turn::Big).Field("Kinds", &Turn::Kinds);
  }
};

// A plain record, not a component: it needs no registration, only Describe.
struct Row {
  int Level = 0;
  std::string Name;
  static void Describe(TypeBuilder<Row>& t) { t.Field("Level", &Row::Level).Field("Name", &Row::Name); }
};
struct Table {
  std::vector<Row> param;
  static void Describe(TypeBuilder<Table>& t) { t.Field("param", &Table::param); }
};

}  // namespace

// A specialization has to stand in a namespace that encloses engine, which is why the unnamed
// namespace is closed above and opened again below.
template <>
struct engine::EnumTraits<Fruit> {
  static std::span<const EnumEntry<Fruit>> Entries() {
    // Static because the returned span does not own the entries; a plain local array would be gone
    // when the caller reads it.
    static const EnumEntry<Fruit> entries[] = {{"Apple", Fruit::Apple}, {"Lime", Fruit::Lime}};
    return entries;
  }
};

namespace {

void RegisterKinds() {
  ComponentRegistry::Global().Register<Piece>("Piece");
  ComponentRegistry::Global().Register<Holder>("Holder");
  ComponentRegistry::Global().Register<Turn>("Turn");
}

// The references cross: the root's Holder names Piece_1, which comes later in the tree, and
// Piece_1 names its sibling Piece_0. They can be resolved only when all the objects exist. Piece_1
// is inactive so that its Awake can be set off later by the test, and the fields it leaves out
// keep their defaults.
json FruitTree() {
  return json::parse(R"({
    "name": "Food_2", "layer": 3, "tag": "Fruit",
    "transform": {"position": [1, 2, 3], "euler": [0, 90, 0], "scale": [2, 2, 2]},
    "components": [{"type": "Holder", "Target": {"ref": "Piece_1", "component": "Piece"}}],
    "children": [
      {"name": "Piece_0", "components": [{"type": "Piece", "Distance": 3.5, "Kind": "Lime",
                                          "Colour": [0.9, 0.1, 0.1, 1], "Counts": [1, 2]}]},
      {"name": "Piece_1", "active": false,
       "components": [{"type": "Piece", "Partner": {"ref": "Piece_0"}}]}
    ]})");
}

TEST(TemplateTest, InstantiateBuildsTreeWithFieldsAndReferencesBeforeAwake) {
  RegisterKinds();
  Runtime rt;
  auto t = Template::FromJson(FruitTree(), "Food_2.prefab.json", nullptr);
  SceneObject* a = Instantiate(*t);
  // A second copy from the same template, to show that neither copy's references point into the
  // other.
  SceneObject* b = Instantiate(*t);
  ASSERT_NE(a, b);
  EXPECT_EQ(a->name, "Food_2");
  EXPECT_EQ(a->layer, 3);
  EXPECT_EQ(a->tag, "Fruit");
  EXPECT_NEAR(a->transform().localPosition.z, 3.0f, 1e-6f);
  EXPECT_NEAR(a->transform().localEulerAngles().y, 90.0f, 1e-3f);
  Piece* p0 = a->transform().Find("Piece_0")->gameObject().GetComponent<Piece>();
  ASSERT_NE(p0, nullptr);
  EXPECT_FLOAT_EQ(p0->Distance, 3.5f);
  EXPECT_EQ(p0->Kind, Fruit::Lime);
  EXPECT_EQ(p0->Counts, (std::vector<int>{1, 2}));
  // References are remapped into each copy.
  SceneObject& p1 = a->transform().Find("Piece_1")->gameObject();
  EXPECT_FALSE(p1.activeSelf());
  EXPECT_EQ(a->GetComponent<Holder>()->Target.Get(), p1.GetComponent<Piece>());
  EXPECT_EQ(b->GetComponent<Holder>()->Target.Get(), b->transform().Find("Piece_1")->gameObject().GetComponent<Piece>());
  // Piece_1 is inactive: it has not woken yet; when it does, its reference is already there.
  p1.SetActive(true);
  EXPECT_TRUE(p1.GetComponent<Piece>()->sawPartnerInAwake);
  EXPECT_EQ(p1.GetComponent<Piece>()->Partner.Get(), &a->transform().Find("Piece_0")->gameObject());
}

TEST(TemplateTest, InstantiateLiveObjectKeepsLocalPlacementAndRemapsInside) {
  RegisterKinds();
  Runtime rt;
  auto t = Template::FromJson(FruitTree(), "Food_2.prefab.json", nullptr);
  SceneObject* original = Instantiate(*t);
  SceneObject* outside = SceneObject::Create("outside");
  Piece* p0 = original->transform().Find("Piece_0")->gameObject().GetComponent<Piece>();
  // Differs from the template's 3.5, so the copy shows whether it was taken from the live object
  // or from the template.
  p0->Distance = 7.0f;
  p0->Partner = outside;  // a reference that leaves the tree keeps pointing at the same object
  original->transform().localPosition = {5, 6, 7};

  SceneObject* copy = Instantiate(*original);
  // The live position (5, 6, 7) is copied, not the template's (1, 2, 3).
  EXPECT_NEAR(copy->transform().localPosition.x, 5.0f, 1e-6f);
  EXPECT_NEAR(copy->transform().localScale.x, 2.0f, 1e-6f);
  Piece* c0 = copy->transform().Find("Piece_0")->gameObject().GetComponent<Piece>();
  EXPECT_FLOAT_EQ(c0->Distance, 7.0f);
  EXPECT_EQ(c0->Partner.Get(), outside);
  EXPECT_EQ(copy->GetComponent<Holder>()->Target.Get(),
            copy->transform().Find("Piece_1")->gameObject().GetComponent<Piece>());
}

// A live copy takes plain values across instead of writing them out and reading them back: what
// it makes must be what the text made, written out it reads the same as its original.
TEST(TemplateTest, LiveCopyIsWhatWritingOutAndReadingBackMade) {
  RegisterKinds();
  Runtime rt;
  auto t = Template::FromJson(FruitTree(), "Food_2.prefab.json", nullptr);
  SceneObject* original = Instantiate(*t);
  Turn* turn = original->AddComponent<Turn>();
  turn->Spin = glm::quat(2.0f, 0.0f, 0.5f, 0.0f);  // not of unit length: reading normalises it
  turn->Rate = 0.1;                                // stored as the float 0.1f when read
  turn->Big = uint64_t{1} << 40;
  turn->Kinds = {Fruit::Lime, Fruit::Apple};
  original->transform().Find("Piece_0")->gameObject().GetComponent<Piece>()->SetEnabled(false);

  SceneObject* copy = Instantiate(*original);
  const json written = SerializeTree(*original);
  SceneObject* viaText = Instantiate(*Template::FromJson(written, "copy", nullptr));
  EXPECT_EQ(SerializeTree(*copy), SerializeTree(*viaText));
  const Turn* copied = copy->GetComponent<Turn>();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->Rate, static_cast<double>(0.1f));
  EXPECT_NEAR(glm::length(copied->Spin), 1.0f, 1e-6f);
  EXPECT_EQ(copied->Big, uint64_t{1} << 40);
  EXPECT_FALSE(copy->transform().Find("Piece_0")->gameObject().GetComponent<Piece>()->enabled());
}

// A value reading would refuse fails the copy as it did when the copy was read from text, and
// leaves nothing of the copy behind.
TEST(TemplateTest, LiveCopyOfAValueReadingRefusesFailsNamingTheField) {
  RegisterKinds();
  struct Case {
    const char* name;
    void (*spoil)(Turn&);
    const char* message;
  };
  const Case cases[] = {
      {"an infinite double", [](Turn& t) { t.Rate = std::numeric_limits<double>::infinity(); }, "Rate"},
      {"a double past a float's range", [](Turn& t) { t.Rate = 1e300; }, "number out of range"},
      {"a rotation of zero length", [](Turn& t) { t.Spin = glm::quat(0, 0, 0, 0); }, "zero length"},
      {"an integer past int64", [](Turn& t) { t.Big = ~uint64_t{0}; }, "Big"},
      {"an enum value without a name", [](Turn& t) { t.Kinds = {static_cast<Fruit>(9)}; }, "no value 9"},
  };
  for (const Case& c : cases) {
    Runtime rt;
    SceneObject* original = SceneObject::Create("o");
    c.spoil(*original->AddComponent<Turn>());
    const size_t before = rt.ObjectCount();
    try {
      Instantiate(*original);
      ADD_FAILURE() << "copied " << c.name;
    } catch (const LoadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
    EXPECT_EQ(rt.ObjectCount(), before) << c.name;
  }
}

TEST(TemplateTest, BadTreesFailNamingFileAndField) {
  RegisterKinds();
  Runtime rt;
  struct Case {
    const char* tree;
    // A fragment that must occur in the error text; the wording around it may change without
    // breaking the test.
    const char* message;
  };
  const Case cases[] = {
      {R"({"name": "x", "components": [{"type": "Nope"}]})", "unknown component kind 'Nope'"},
      {R"({"name": "x", "components": [{"type": "Piece", "Distance": "far"}]})", "Distance"},
      {R"({"name": "x", "components": [{"type": "Piece", "Kind": "Kiwi"}]})", "unknown name 'Kiwi'"},
      {R"({"name": "x", "components": [{"type": "Piece", "Partner": {"ref": "Missing"}}]})", "dangling reference"},
      {R"({"name": "x", "components": [{"type": "Holder", "Target": {"ref": ""}}]})", "names no component"},
      {R"({"name": "x", "components": [{"type": "Piece", "Speed": 2}]})", "Speed"},
      {R"({"name": "x", "layer": 40})", "layer"},
      {R"({"name": "x", "layer": 1e300})", "number out of range"},
      // Slot numbers of live objects: from a file they would point a field at anything alive.
      {R"({"name": "x", "components": [{"type": "Piece", "Partner": {"handle": [0, 0]}}]})",
       "only valid in a copy of a live object"},
      // Finite as a double, infinite as the float it is stored in (a copy then failed to read it).
      {R"({"name": "x", "components": [{"type": "Piece", "Distance": -1e39}]})", "number out of range"},
      {R"({"name": "x", "transform": {"position": [0, 3.5e38, 0]}})", "number out of range"},
      // A reference walks children before they are checked: their names may be of any kind.
      {R"({"name": "x", "components": [{"type": "Piece", "Partner": {"ref": "y"}}], "children": [{"name": 5}]})",
       "dangling reference 'y'"},
      {R"({"name": "x", "components": [{"type": "Piece", "Partner": {"ref": "#0"}}], "children": [{"name": 5}]})",
       "children[0].name"},
      {R"({"name": "x", "children": [{"name": "y", "components": [{"type": "Holder", "Target": {"ref": "z"}}],
           "children": [{"name": [1], "active": "no"}]}]})", "dangling reference 'z'"},
  };
  for (const Case& c : cases) {
    try {
      Template::FromJson(json::parse(c.tree), "bad.prefab.json", nullptr);
      // Reached only if no exception came. An exception other than LoadError is not caught here
      // and fails the test too.
      ADD_FAILURE() << "accepted: " << c.tree;
    } catch (const LoadError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("bad.prefab.json"), std::string::npos) << what;
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
    }
  }
  // None of the refused trees left an object behind in the runtime.
  EXPECT_EQ(rt.ObjectCount(), 0u);
}

// A tree nested far past any real content fails with a message, not a stack overflow.
TEST(TemplateTest, DeepNestingIsRefused) {
  RegisterKinds();
  Runtime rt;
  // Wraps a leaf in depth objects, which makes depth + 1 objects. Each wrapper adds an object and
  // an array, so the JSON is 2 * depth + 1 levels deep: nested(400) has 801 levels and is stopped
  // by the limit on objects, nested(20000) has 40001 and is stopped by the limit on JSON levels.
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += R"({"name": "n", "children": [)";
    text += R"({"name": "leaf"})";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text;
  };
  // The span only points into text, so the string has to outlive the call that uses it; a
  // temporary would do only within one full expression.
  auto bytes = [](const std::string& text) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  };
  EXPECT_NO_THROW(Template::FromJson(json::parse(nested(200)), "ok.prefab.json", nullptr));
  // Brackets inside strings (escaped quotes included) are text, not nesting.
  const std::string named = R"({"name": "\")" + std::string(2000, '[') + R"("})";
  EXPECT_NO_THROW(Template::Parse(bytes(named), "ok.prefab.json", nullptr));
  struct Case {
    std::string text;
    const char* message;
  };
  // Objects past 256 levels; then JSON past 1024 levels, refused as the file is read, before
  // anything walks (or copies) it: a tree, or brackets in any value.
  const Case cases[] = {
      {nested(257), "nested deeper than 256 levels"},
      {nested(400), "nested deeper than 256 levels"},
      {nested(20000), "deep.prefab.json: nested deeper than 1024 levels"},
      {R"({"name": )" + std::string(20000, '[') + std::string(20000, ']') + "}",
       "deep.prefab.json: nested deeper than 1024 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      // Parse gets the raw bytes, so the limit on JSON levels can act before a tree is built;
      // FromJson would receive one already parsed.
      Template::Parse(bytes(c.text), "deep.prefab.json", nullptr);
      ADD_FAILURE() << "accepted";
    } catch (const LoadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << std::string(e.what()).substr(0, 200);
      // With about 12 characters for each "children[0]." the whole path through 257 levels would
      // be some 3000 characters long.
      EXPECT_LT(std::string(e.what()).size(), 400u) << "the field path is kept to its ends";
    }
  }
  json scene = json::object();
  scene["objects"] = json::array();
  // Parsed by the plain JSON library and handed over as a finished value, so here the limit on
  // objects has to catch it, and the message has to name the scene file.
  scene["objects"].push_back(json::parse(nested(257)));
  try {
    // An empty lookup is enough, since the tree names no prefab.
    CheckScene(scene, "deep.scene.json", nullptr, PrefabLookup());
    ADD_FAILURE() << "accepted";
  } catch (const LoadError& e) {
    EXPECT_NE(std::string(e.what()).find("deep.scene.json"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("nested deeper than 256"), std::string::npos);
  }
  EXPECT_EQ(rt.ObjectCount(), 0u);
}

TEST(TemplateTest, ConfigAssetReadsRecordsOnceAndNamesRowOnError) {
  ConfigAsset good;
  good.path = "ConfigAsset/LevelValue";
  good.data = json::parse(R"({"param": [{"Level": 1, "Name": "a"}, {"Level": 2, "Name": "b"}]})");
  auto table = good.As<Table>();
  ASSERT_EQ(table->param.size(), 2u);
  EXPECT_EQ(table->param[1].Level, 2);
  // The same pointer comes back: the records are read on the first call and shared after that.
  EXPECT_EQ(good.As<Table>().get(), table.get());

  ConfigAsset bad;
  bad.path = "ConfigAsset/LevelValue";
  // Both have a good row 0, so the error has to name index 1. In the second, the empty row is
  // accepted and Level keeps its default, while -1e300 does not fit an int.
  for (const char* data : {R"({"param": [{"Level": 1}, {"Level": "two"}]})", R"({"param": [{}, {"Level": -1e300}]})"}) {
    // The same asset is used for both rounds, so a failed As must not leave a table behind: the
    // second call would return it instead of throwing.
    bad.data = json::parse(data);
    try {
      bad.As<Table>();
      ADD_FAILURE() << data;
    } catch (const LoadError& e) {
      EXPECT_NE(std::string(e.what()).find("param[1].Level"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
