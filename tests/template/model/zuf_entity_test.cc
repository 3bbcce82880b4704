/*
 * Drives ZUFEntity trees through building, attaching, removing, JSON, copying and archiving, and
 * checks the ids, component numbers, links and change reports that result. An entity sits between
 * its components and an outside delegate: a component reports to the entity, which passes the
 * change on with itself named as the source. Ids come from the largest id in the whole tree, and
 * component numbers come from the entity id as id * 1000 plus a counter from 1. Most tests check
 * three things together: the values, the links through expectLinked, and the exact list of reports
 * a spy heard. The spies are held in local variables because an entity does not keep its delegate
 * alive.
 */
#include "template/model/zuf_entity.h"

#include <gtest/gtest.h>

#include <climits>

#include "entity_spies.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/jsonmodel/json_model_mapper.h"
#include "template/model/zuf_camera.h"
#include "template/model/zuf_camera_3d_component.h"
#include "template/model/zuf_entity_identifier.h"
#include "template/model/zuf_screen_transform.h"
#include "test_components.h"

namespace {

using nlohmann::json;

// Keeps the stored order, so comparing the result with a list checks the order of the components
// as well as their presence.
std::vector<std::string> typesOf(const ZUFEntity& entity) {
    std::vector<std::string> types;
    for (const auto& c : entity.components()) types.push_back(c->type());
    return types;
}

// The numbers come in component order. For an entity with id 2 and two freshly numbered components
// the result is {2001, 2002}.
std::vector<std::int64_t> numbersOf(const ZUFEntity& entity) {
    std::vector<std::int64_t> numbers;
    for (const auto& c : entity.components()) numbers.push_back(c->componentID());
    return numbers;
}

// Every component is linked to (and, unless read as it stands, numbered
// from) its entity; every child points back at its parent.
void expectLinked(ZUFEntity& entity, bool numbered = true) {
    // The delegate of a component is its own entity, not the outside listener, so both delegate
    // pointers are compared with the address of this entity.
    for (const auto& c : entity.components()) {
        if (numbered) {
            EXPECT_EQ(c->entityId(), entity.id());
        }
        EXPECT_EQ(c->platformChangeDelegate().get(), &entity);
        EXPECT_EQ(c->registerSDKChangeMonitorDelegate().get(), &entity);
    }
    // Recursion passes numbered on unchanged, so a tree read as it stands is excused from the
    // entityId check at each depth while its links are still checked.
    for (const auto& child : entity.children()) {
        EXPECT_EQ(child->parent().get(), &entity);
        expectLinked(*child, numbered);
    }
}

// Kind 0 adds a ScreenTransform, kind 1 a BasicTransform, and the other kinds tried, 5 and -1,
// leave just the identifier instead of failing. The entity id is still 0, so the numbers are 0 *
// 1000 + 1 and 0 * 1000 + 2.
TEST(ZUFEntity, KindChoosesTheTransform) {
    const std::pair<std::int64_t, std::vector<std::string>> cases[] = {
        {0, {"EntityIdentifier", "ScreenTransform"}},
        {1, {"EntityIdentifier", "BasicTransform"}},
        {5, {"EntityIdentifier"}},
        {-1, {"EntityIdentifier"}},
    };
    for (const auto& [kind, types] : cases) {
        auto entity = ZUFEntity::initWithType(kind);
        EXPECT_EQ(typesOf(*entity), types) << kind;
        EXPECT_EQ(numbersOf(*entity)[0], 1);
        if (types.size() == 2) {
            EXPECT_EQ(numbersOf(*entity)[1], 2);
        }
        EXPECT_EQ(entity->id(), 0);
        expectLinked(*entity);
    }
    // Creation without a kind must match the first row, kind 0.
    EXPECT_EQ(typesOf(*ZUFEntity::init()), cases[0].second);
}

// The root starts at id 0, so the first child gets 1. The second child arrives with its own
// subtree, whose ids 0 and 1 would clash, and the pair is renumbered parent first from the maximum
// 1: second becomes 2 and grandchild 3.
TEST(ZUFEntity, AttachedSubtreeTakesIdsPastTheTreeMaximum) {
    auto root = ZUFEntity::init();
    auto first = ZUFEntity::init();
    ASSERT_TRUE(root->addChild(first, 0));
    EXPECT_EQ(first->id(), 1);
    auto second = ZUFEntity::init();
    auto grandchild = ZUFEntity::init();
    ASSERT_TRUE(second->addChild(grandchild, 0));
    ASSERT_TRUE(root->addChild(second, 1));
    EXPECT_EQ(second->id(), 2);
    EXPECT_EQ(grandchild->id(), 3);
    EXPECT_EQ(numbersOf(*second), (std::vector<std::int64_t>{2001, 2002}));
    EXPECT_EQ(numbersOf(*grandchild), (std::vector<std::int64_t>{3001, 3002}));
    // The identifier component stores its own copy of the entity id, which has to follow the
    // renumbering along with the component numbers.
    EXPECT_EQ(std::static_pointer_cast<ZUFEntityIdentifier>(grandchild->componentByType("EntityIdentifier"))->id(), 3);
    EXPECT_EQ(root->maxEntityID(), 3);
    EXPECT_EQ(grandchild->rootEntity(), root);
    expectLinked(*root);
}

// The root remembers its largest id between attachments; every other way of
// changing ids or children must make it look again.
TEST(ZUFEntity, TreeMaximumFollowsEveryChange) {
    // The ids are 0 for the root, 1 for child and 2 for the unnamed one, and each step below moves
    // the maximum in a way that a stale remembered value would miss.
    auto root = ZUFEntity::init();
    auto child = ZUFEntity::init();
    ASSERT_TRUE(root->addChild(child, 0));
    ASSERT_TRUE(root->addChild(ZUFEntity::init(), 1));
    EXPECT_EQ(root->maxEntityID(), 2);
    // The change is made on the child, yet the remembered value belongs to the root, so setId has
    // to reach up the tree.
    child->setId(40);
    EXPECT_EQ(root->maxEntityID(), 40);
    // Removing the holder of the largest id must lower the maximum from 40 to 2; a value that
    // could only grow would stay at 40.
    ASSERT_TRUE(root->removeChild(child));
    EXPECT_EQ(root->maxEntityID(), 2);
    auto loose = ZUFEntity::init();
    loose->setId(70);
    // setChildren replaces the list and, unlike addChild, keeps the ids the children bring: loose
    // stays at 70.
    root->setChildren({loose});
    EXPECT_EQ(root->maxEntityID(), 70);
    // Reading into the live root replaces its children as well, so the 70 is gone and 12 is the
    // largest of 9 and 12.
    jsonmodel::setFromJSON(*root, json::parse(R"({"id": 9, "children": [{"id": 12}]})"));
    EXPECT_EQ(root->maxEntityID(), 12);
    // The next id comes from the maximum, 12 + 1 = 13, not from the insertion index 0 or the
    // number of children.
    ASSERT_TRUE(root->addChild(ZUFEntity::init(), 0));
    EXPECT_EQ(root->childAtIndex(0)->id(), 13);
    // With no children left the maximum falls back to the id of the root itself, 9.
    root->removeAllChildren();
    EXPECT_EQ(root->maxEntityID(), 9);
}

// The components are renumbered in stored order, and each one reports its componentID before its
// entityId. The identifier adds a third report for its own id, which gives 3 + 2 + 2 = 7 reports
// for three components. The entity has no report of its own in the list.
TEST(ZUFEntity, SetIdRenumbersAndReportsThroughTheEntity) {
    auto root = ZUFEntity::init();
    ASSERT_TRUE(root->addComponent(std::make_shared<ZUFCamera>()));
    auto spy = std::make_shared<SpyEntityDelegate>();
    // Set after the camera was added, so the list below holds just what setId causes.
    root->setPlatformChangeDelegate(spy);
    root->setId(7);
    EXPECT_EQ(numbersOf(*root), (std::vector<std::int64_t>{7001, 7002, 7003}));
    EXPECT_EQ(std::static_pointer_cast<ZUFEntityIdentifier>(root->components()[0])->id(), 7);
    expectLinked(*root);
    std::vector<json> heard;
    for (const auto& u : spy->updates) {
        EXPECT_EQ(u.entity, root.get());
        heard.push_back(u.properties);
    }
    const std::vector<json> expected{{{"componentID", 7001}}, {{"entityId", 7}}, {{"id", 7}},
                                     {{"componentID", 7002}}, {{"entityId", 7}}, {{"componentID", 7003}},
                                     {{"entityId", 7}}};
    EXPECT_EQ(heard, expected);
}

// Each refusal has to be decided before anything is renumbered, linked or reported, since the spy
// must stay silent and the maximum must stay at 2 after the whole series.
TEST(ZUFEntity, AddChildRefusalsChangeNothing) {
    auto root = ZUFEntity::init();
    auto child = ZUFEntity::init();
    auto grandchild = ZUFEntity::init();
    ASSERT_TRUE(root->addChild(child, 0));
    ASSERT_TRUE(child->addChild(grandchild, 0));
    auto spy = std::make_shared<SpyEntityDelegate>();
    root->setPlatformChangeDelegate(spy);
    auto loose = ZUFEntity::init();
    EXPECT_FALSE(root->addChild(nullptr, 0));
    EXPECT_FALSE(root->addChild(loose, 2));  // count + 1
    EXPECT_FALSE(root->addChild(loose, -1));
    EXPECT_FALSE(root->addChild(grandchild, 0));  // has a parent
    EXPECT_FALSE(root->addChild(root, 0));        // itself
    EXPECT_FALSE(grandchild->addChild(root, 0));  // its own root: a cycle
    EXPECT_FALSE(loose->addChild(loose, 0));
    EXPECT_TRUE(spy->events.empty() && spy->updates.empty());
    EXPECT_EQ(root->maxEntityID(), 2);
    EXPECT_FALSE(root->parent());
    // The earlier refusals used up no ids: the maximum is still 2, so loose becomes 3. The event
    // text reads as child 3 added to entity 0 at index 1, which shows that the new id is in place
    // by the time of the report.
    ASSERT_TRUE(root->addChild(loose, 1));  // count appends
    EXPECT_EQ(root->childAtIndex(1), loose);
    EXPECT_EQ(root->indexForChild(loose), 1);
    // The index lookup covers direct children alone, so a grandchild gives -1 just as a stranger
    // would.
    EXPECT_EQ(root->indexForChild(grandchild), -1);
    EXPECT_EQ(root->childAtIndex(2), nullptr);
    EXPECT_EQ(root->childAtIndex(-1), nullptr);
    EXPECT_EQ(spy->events, std::vector<std::string>{"add 3@0#1"});
}

// Entity ids stay within 32 bits while component numbers need 64, because 2147483646 * 1000 + 1 is
// far beyond the 32-bit range.
TEST(ZUFEntity, IdsThatWouldLeaveInt32AreRefused) {
    auto root = ZUFEntity::init();
    root->setId(INT32_MAX - 1);
    EXPECT_EQ(numbersOf(*root), (std::vector<std::int64_t>{2147483646001LL, 2147483646002LL}));
    auto pair = ZUFEntity::init();
    ASSERT_TRUE(pair->addChild(ZUFEntity::init(), 0));
    // The pair would need 2147483647 and 2147483648. The second does not fit, so the whole subtree
    // is refused and neither entity is renumbered, although the first id would have fitted.
    EXPECT_FALSE(root->addChild(pair, 0));
    EXPECT_EQ(pair->maxEntityID(), 1);
    EXPECT_FALSE(pair->parent());
    // Called directly, the renumbering signals the same lack of room with -1 and leaves the id at
    // 0.
    EXPECT_EQ(pair->refreshEntityIDByMaxEntityID(INT32_MAX - 1), -1);
    EXPECT_EQ(pair->id(), 0);
    // A single entity needs just one id and takes the last one, INT32_MAX. After that the tree is
    // full and even a lone entity is refused.
    auto single = ZUFEntity::init();
    ASSERT_TRUE(root->addChild(single, 0));
    EXPECT_EQ(single->id(), INT32_MAX);
    EXPECT_EQ(numbersOf(*single), (std::vector<std::int64_t>{2147483647001LL, 2147483647002LL}));
    EXPECT_FALSE(root->addChild(ZUFEntity::init(), 0));

    // A document's largest component number saturates instead of wrapping.
    auto read = jsonmodel::modelWithJSON<ZUFEntity>(
        R"({"id": 2147483647, "components": [{"type": "Camera", "componentID": 9223372036854775807}]})");
    ASSERT_TRUE(read);
    // The next number is normally the largest one plus 1, which for INT64_MAX would be signed
    // overflow, so the result stays at INT64_MAX.
    EXPECT_EQ(read->generateNewComponentID(), INT64_MAX);
    EXPECT_EQ(jsonmodel::modelWithJSON<ZUFEntity>(R"({"id": 2147483648})")->id(), 0);  // out of range: not read
}

// Kind 5 starts with the identifier alone, numbered 1, so the camera gets 2. Both the same object
// and a second object of the same type are refused when added.
TEST(ZUFEntity, ComponentsAreOnePerTypeAndLeaveUnlinked) {
    auto entity = ZUFEntity::initWithType(5);
    auto spy = std::make_shared<SpyEntityDelegate>();
    entity->setPlatformChangeDelegate(spy);
    auto camera = std::make_shared<ZUFCamera>();
    EXPECT_FALSE(entity->addComponent(nullptr));
    ASSERT_TRUE(entity->addComponent(camera));
    EXPECT_FALSE(entity->addComponent(camera));
    EXPECT_FALSE(entity->addComponent(std::make_shared<ZUFCamera>()));
    EXPECT_EQ(entity->componentByType("Camera"), camera);
    EXPECT_EQ(camera->componentID(), 2);

    EXPECT_FALSE(entity->removeComponentByType(""));
    EXPECT_FALSE(entity->removeComponentByType("Transform"));
    // Removal by object compares identity: another camera of the same type does not match the one
    // that is stored.
    EXPECT_FALSE(entity->removeComponent(std::make_shared<ZUFCamera>()));
    // Holding the pointer keeps the component alive after its removal, so its cleared delegates
    // and kept number can be checked.
    auto identifier = entity->componentByType("EntityIdentifier");
    ASSERT_TRUE(entity->removeComponentByType("EntityIdentifier"));
    EXPECT_EQ(typesOf(*entity), std::vector<std::string>{"Camera"});
    EXPECT_FALSE(identifier->platformChangeDelegate());
    EXPECT_FALSE(identifier->registerSDKChangeMonitorDelegate());
    EXPECT_EQ(identifier->componentID(), 1);  // numbers stay
    // A new number follows the largest one still present: the camera holds 2, so 3 comes next
    // although 1 is free. With no components left the counting starts again at 1.
    EXPECT_EQ(entity->generateNewComponentID(), 3);
    entity->removeAllComponents();
    EXPECT_TRUE(entity->components().empty());
    EXPECT_EQ(entity->generateNewComponentID(), 1);
    // Refused calls leave no event, and removeAllComponents reports the remaining component with
    // its own removal event.
    EXPECT_EQ(spy->events, (std::vector<std::string>{"+Camera@0", "-EntityIdentifier@0", "-Camera@0"}));
}

// The search starts below the entity it is called on, so passing the root to itself fails, as do a
// stranger and null. The grandchild is found one level further down and taken from its real
// parent, child.
TEST(ZUFEntity, RemoveTargetSearchesTheSubtree) {
    auto root = ZUFEntity::init();
    auto child = ZUFEntity::init();
    auto grandchild = ZUFEntity::init();
    ASSERT_TRUE(root->addChild(child, 0));
    ASSERT_TRUE(child->addChild(grandchild, 0));
    EXPECT_FALSE(root->removeTargetEntityRecursively(ZUFEntity::init()));
    EXPECT_FALSE(root->removeTargetEntityRecursively(root));
    EXPECT_FALSE(root->removeTargetEntityRecursively(nullptr));
    ASSERT_TRUE(root->removeTargetEntityRecursively(grandchild));
    EXPECT_TRUE(child->children().empty());
    EXPECT_FALSE(grandchild->parent());
    EXPECT_FALSE(root->removeChildAtIndex(1));
    EXPECT_TRUE(root->removeChildAtIndex(0));
    EXPECT_FALSE(root->removeChild(child));
}

// Both listeners are set on the root before the subtree arrives, so attaching has to hand them
// down two levels and removing has to take them back from both.
TEST(ZUFEntity, RemovingAChildUnlinksItsWholeSubtree) {
    auto root = ZUFEntity::init();
    auto spy = std::make_shared<SpyEntityDelegate>();
    auto monitor = std::make_shared<SpyEntityMonitor>();
    root->setPlatformChangeDelegate(spy);
    root->setRegisterSDKChangeMonitorDelegate(monitor);
    auto child = ZUFEntity::init();
    auto grandchild = ZUFEntity::initWithType(1);
    ASSERT_TRUE(child->addChild(grandchild, 0));
    ASSERT_TRUE(root->addChild(child, 0));  // the monitor reaches entities attached later
    auto sdk = std::make_shared<SpySDKDelegate>();
    // Giving a component an SDK delegate is what the monitor hears as a "+" entry. It is not a
    // property change, so the platform spy gets nothing from it.
    child->componentByType("ScreenTransform")->setSdkChangeDelegate(sdk);
    grandchild->componentByType("BasicTransform")->setSdkChangeDelegate(sdk);
    grandchild->componentByType("BasicTransform")->setPaused(true);
    EXPECT_EQ(monitor->heard, (std::vector<std::string>{"+ScreenTransform", "+BasicTransform"}));
    // Attaching renumbered both entities, yet the pause is the single update heard, so renumbering
    // during an attachment is not reported to the delegate of the root.
    ASSERT_EQ(spy->updates.size(), 1u);
    EXPECT_EQ(spy->updates[0].entity, grandchild.get());
    EXPECT_EQ(spy->updates[0].properties, (json{{"paused", true}}));

    // The monitor hears a "-" for each component that has an SDK delegate, parent before child,
    // while the platform spy gets one "remove 1" for the whole subtree.
    ASSERT_TRUE(root->removeChild(child));
    EXPECT_EQ(monitor->heard,
              (std::vector<std::string>{"+ScreenTransform", "+BasicTransform", "-ScreenTransform", "-BasicTransform"}));
    for (const auto& e : {child, grandchild}) {
        EXPECT_FALSE(e->platformChangeDelegate());
        EXPECT_FALSE(e->registerSDKChangeMonitorDelegate());
    }
    EXPECT_FALSE(child->parent());
    // The cut is made at the removed child alone; inside the detached subtree the parent links
    // stay.
    EXPECT_EQ(grandchild->parent(), child);
    EXPECT_EQ(grandchild->id(), 2);  // ids stay
    EXPECT_EQ(spy->events, (std::vector<std::string>{"add 1@0#0", "remove 1"}));
    grandchild->componentByType("BasicTransform")->setPaused(false);
    EXPECT_EQ(spy->updates.size(), 1u);
}

// The entity turns each typed value into JSON before passing it on: a record becomes a nested
// object, an enumerated value its name, and a null record an explicit null under its key.
TEST(ZUFEntity, ForwardsChangesInJSONForm) {
    auto entity = ZUFEntity::init();
    auto camera = std::make_shared<ZUFCamera3DComponent>();
    ASSERT_TRUE(entity->addComponent(camera));
    auto spy = std::make_shared<SpyEntityDelegate>();
    entity->setPlatformChangeDelegate(spy);
    auto transform = std::static_pointer_cast<ZUFScreenTransform>(entity->componentByType("ScreenTransform"));
    camera->setFov(2.5f);
    // The expected value is the double 0.6. Widening the float directly would give about
    // 0.6000000238 and fail the comparison, so the conversion goes through the short decimal form.
    camera->setNear(0.6f);
    transform->setScale(ZUFVec3Make(1.0f, 2.0f, 3.0f));
    camera->setFovType(1);
    // 7 has no name in the converter, so its decimal text "7" is reported instead.
    camera->setFovType(7);
    camera->setViewportRect(nullptr);
    camera->setClearColor("#fff");
    const std::vector<json> expected{
        {{"fov", 2.5}},
        {{"near", 0.6}},
        {{"scale", {{"x", 1.0}, {"y", 2.0}, {"z", 3.0}}}},
        {{"fovType", "horizontal"}},
        {{"fovType", "7"}},
        {{"viewportRect", nullptr}},
        {{"clearColor", "#fff"}},
    };
    ASSERT_EQ(spy->updates.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(spy->updates[i].properties, expected[i]);
        EXPECT_EQ(spy->updates[i].entity, entity.get());
    }
    EXPECT_EQ(spy->updates[0].component, camera.get());
    EXPECT_EQ(spy->updates[2].component, transform.get());

    spy.reset();  // a delegate that is gone hears nothing
    camera->setFov(1.0f);
    EXPECT_FALSE(entity->platformChangeDelegate());
}

// The parent, the delegates and the remembered maximum are not written; the links have to be
// rebuilt on reading. The child was numbered on attachment, so its id is written as 1.
TEST(ZUFEntity, WritesThreeKeysAndReadsBackLinked) {
    auto root = ZUFEntity::init();
    auto child = ZUFEntity::initWithType(1);
    ASSERT_TRUE(root->addChild(child, 0));
    const json written = jsonmodel::toJSONObject(*root);
    std::vector<std::string> keys;
    // The JSON object iterates in sorted key order, so the expected list is alphabetical.
    for (const auto& item : written.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"children", "components", "id"}));
    EXPECT_EQ(written["children"][0]["id"], 1);
    EXPECT_EQ(written["children"][0]["components"][1]["type"], "BasicTransform");

    auto read = std::static_pointer_cast<ZUFEntity>(jsonmodel::objectFromJSON(ZUFEntity::classInfo(), written));
    ASSERT_TRUE(read);
    expectLinked(*read);
    EXPECT_FALSE(read->platformChangeDelegate());
    EXPECT_EQ(jsonmodel::toJSONObject(*read), written);
    auto spy = std::make_shared<SpyEntityDelegate>();
    read->setPlatformChangeDelegate(spy);
    // The delegate was set on the root after reading, and a change two steps below it arrives with
    // the child as its source, which shows that the rebuilt links carry reports.
    read->childAtIndex(0)->components()[0]->setEnabled(false);
    ASSERT_EQ(spy->updates.size(), 1u);
    EXPECT_EQ(spy->updates[0].entity, read->childAtIndex(0).get());
}

// Reading does not repair a document: duplicate types, missing numbers and repeated ids are kept,
// unlike addComponent and addChild, which refuse or renumber.
TEST(ZUFEntity, ReadsADocumentAsItStands) {
    const json document = {
        {"id", 40},
        {"unknown", {1, 2}},
        {"components",
         {{{"type", "Camera"}, {"componentID", 17}, {"sizeConfig", 720}},
          {{"type", "Camera"}, {"componentID", 3}},
          {{"type", "NoSuchComponent"}, {"paused", true}},
          {{"type", "Camera3DComponent"}, {"projectionType", "orthographic"}, {"extra", "kept out"}}}},
        {"children",
         {{{"id", 7}, {"children", {{{"id", 7}}}}},
          {{"id", 2}, {"components", {{{"type", "TransitionEventTrigger"}, {"event", "tap"}}}}}}},
    };
    auto root = std::static_pointer_cast<ZUFEntity>(jsonmodel::objectFromJSON(ZUFEntity::classInfo(), document));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->id(), 40);
    // The type without a class becomes a plain Component rather than being dropped, so the later
    // entries keep their positions.
    EXPECT_EQ(typesOf(*root), (std::vector<std::string>{"Camera", "Camera", "Component", "Camera3DComponent"}));
    EXPECT_EQ(numbersOf(*root), (std::vector<std::int64_t>{17, 3, 0, 0}));
    // With two cameras stored, the lookup by type gives the first one, which is where the document
    // puts 720.
    EXPECT_EQ(std::static_pointer_cast<ZUFCamera>(root->componentByType("Camera"))->sizeConfig(), 720);
    EXPECT_TRUE(root->childAtIndex(0)->components().empty());    // no key: none
    EXPECT_EQ(root->childAtIndex(0)->childAtIndex(0)->id(), 7);  // duplicate ids stay as read
    EXPECT_TRUE(root->childAtIndex(1)->componentByType("TransitionEventTrigger"));
    EXPECT_EQ(root->components()[0]->entityId(), 0);  // numbers stay as read
    // Passing false is needed here because the entityId of the components is 0 while the entity
    // has id 40.
    expectLinked(*root, false);

    // Read, write, read, write: the same text both times.
    const json once = jsonmodel::toJSONObject(*root);
    auto again = jsonmodel::modelWithJSON<ZUFEntity>(jsonmodel::toJSONString(*root));
    ASSERT_TRUE(again);
    EXPECT_EQ(jsonmodel::toJSONObject(*again), once);
    EXPECT_FALSE(once.contains("unknown"));
    EXPECT_FALSE(once["components"][3].contains("extra"));
}

// Both ways of duplicating a tree must give new objects at each level with the same JSON and no
// outside delegate.
TEST(ZUFEntity, CopiesAndArchivesAreDeepAndLinked) {
    auto root = ZUFEntity::init();
    ASSERT_TRUE(root->addChild(ZUFEntity::initWithType(1), 0));
    ASSERT_TRUE(root->childAtIndex(0)->addChild(ZUFEntity::init(), 0));
    root->setPlatformChangeDelegate(std::make_shared<SpyEntityDelegate>());
    const json written = jsonmodel::toJSONObject(*root);

    auto copied = root->copy();
    foundation::KeyedArchiver coder("ZUFEntity");
    root->encodeWithCoder(coder);
    const auto bytes = coder.encodedData();
    auto decoded = ZUFEntity::initWithCoder(foundation::KeyedUnarchiver(bytes.data(), bytes.size()));
    ASSERT_TRUE(decoded);
    for (const auto& other : {copied, decoded}) {
        // Entities compare by identity, so two trees with identical JSON are unequal and an entity
        // equals itself.
        EXPECT_FALSE(other->isEqual(*root));
        EXPECT_TRUE(other->isEqual(*other));
        EXPECT_EQ(jsonmodel::toJSONObject(*other), written);
        EXPECT_NE(other->childAtIndex(0), root->childAtIndex(0));
        EXPECT_NE(other->components()[0], root->components()[0]);
        EXPECT_FALSE(other->platformChangeDelegate());
        expectLinked(*other);
    }
    // An archive cut to its first 3 bytes must give null instead of a partly filled entity.
    EXPECT_FALSE(ZUFEntity::initWithCoder(foundation::KeyedUnarchiver(bytes.data(), 3)));
}

// Attaching is what cleans up a read document: the two entities that share id 5 become 1 and 2,
// and the components without numbers get theirs in list order, 2001 and 2002.
TEST(ZUFEntity, ReadDocumentJoinsATreeRenumbered) {
    auto doc = jsonmodel::modelWithJSON<ZUFEntity>(
        R"({"id": 5, "components": [{"type": "EntityIdentifier", "id": 5}],
            "children": [{"id": 5, "components": [{"type": "Camera"}, {"type": "Transform"}]}]})");
    ASSERT_TRUE(doc);
    auto root = ZUFEntity::init();
    ASSERT_TRUE(root->addChild(doc, 0));
    EXPECT_EQ(doc->id(), 1);
    EXPECT_EQ(doc->childAtIndex(0)->id(), 2);
    EXPECT_EQ(numbersOf(*doc->childAtIndex(0)), (std::vector<std::int64_t>{2001, 2002}));
    EXPECT_EQ(std::static_pointer_cast<ZUFEntityIdentifier>(doc->components()[0])->id(), 1);
    expectLinked(*root);
}

}  // namespace
