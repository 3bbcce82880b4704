// One hand-made template that uses a component of every family: read,
// written, read again and written again it gives the same JSON, every type it
// names is kept (unknown ones and records become plain components), and the
// tree it makes is linked and numbers like any other.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "platform/jsonmodel/json_model_mapper.h"
#include "template/model/zuf_entity.h"
#include "template/model/zuf_sticker_3d.h"

namespace {

using nlohmann::json;

json readDocument() {
    std::ifstream in(std::string(NIMBO_TEMPLATE_TEST_DATA) + "/whole_template.json");
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str(), nullptr, false);
}

// Component objects of a written or read document, in pre-order.
void collectComponents(const json& entity, std::vector<json>& out) {
    for (const json& c : entity.value("components", json::array())) out.push_back(c);
    for (const json& child : entity.value("children", json::array())) collectComponents(child, out);
}

void expectDocumentTreeLinked(ZUFEntity& entity) {
    for (const auto& c : entity.components()) {
        EXPECT_EQ(c->platformChangeDelegate().get(), &entity);
        EXPECT_EQ(c->registerSDKChangeMonitorDelegate().get(), &entity);
    }
    for (const auto& child : entity.children()) {
        EXPECT_EQ(child->parent().get(), &entity);
        expectDocumentTreeLinked(*child);
    }
}

TEST(ZUFTemplateDocument, ReadsAndWritesEveryComponentFamilyStably) {
    const json document = readDocument();
    ASSERT_TRUE(document.is_object());
    auto tree = std::static_pointer_cast<ZUFEntity>(jsonmodel::objectFromJSON(ZUFEntity::classInfo(), document));
    ASSERT_TRUE(tree);
    expectDocumentTreeLinked(*tree);

    const json once = jsonmodel::toJSONObject(*tree);
    auto again = jsonmodel::modelWithJSON<ZUFEntity>(jsonmodel::toJSONString(*tree));
    ASSERT_TRUE(again);
    EXPECT_EQ(jsonmodel::toJSONObject(*again), once);
    EXPECT_EQ(jsonmodel::toJSONObject(*tree->copy()), once);
    EXPECT_FALSE(once.contains("name"));

    // Every type is kept but the unknown one and the records named like components.
    const std::set<std::string> plain{"NoSuchComponent", "Debug3dMeshDrawComponent", "RayCast3dComponent"};
    std::vector<json> input;
    std::vector<json> output;
    collectComponents(document, input);
    collectComponents(once, output);
    ASSERT_EQ(input.size(), output.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        const std::string type = input[i]["type"];
        SCOPED_TRACE(type);
        EXPECT_EQ(output[i]["type"], plain.count(type) ? "Component" : type);
        // Keys the class does not have are dropped; none is added but the
        // class's own.
        for (const auto& item : input[i].items()) {
            if (!output[i].contains(item.key())) {
                EXPECT_TRUE(plain.count(type) || item.key() == "ZUFinitPosition" || item.key() == "hideMesh")
                    << item.key();
            }
        }
    }

    // The sticker's mapped keys, converted names and a record element that
    // carried "type".
    const json& sticker = once["children"][0]["children"][0]["components"][0];
    EXPECT_EQ(sticker["initPosition"]["x"], 1.0);
    EXPECT_EQ(sticker["initRotation"]["type"], "Position");
    EXPECT_EQ(sticker["initRotation"]["y"], 90.0);
    EXPECT_FALSE(sticker.contains("ZUFinitPosition"));
    EXPECT_EQ(sticker["materialType"], "ar");
    EXPECT_FALSE(sticker["cameraViewConfig"][0].contains("type"));
    EXPECT_EQ(sticker["cameraViewConfig"][0]["cameraPosition"], json::array({1, 2, 3}));
    auto stickerObject =
        std::dynamic_pointer_cast<ZUFSticker3D>(tree->childAtIndex(0)->childAtIndex(0)->componentByType("Sticker3D"));
    ASSERT_TRUE(stickerObject);
    EXPECT_EQ(stickerObject->ZUFinitPosition()->z(), 3.0f);
    EXPECT_EQ(once["children"][0]["components"][7]["renderToTargetType"], "CameraTexture");
    EXPECT_EQ(once["children"][0]["components"][7]["trackerTargetKeys"], json::array({"face"}));
    EXPECT_EQ(once["children"][0]["components"][3]["primitiveConfigs"][0].count("type"), 0u);
    EXPECT_EQ(once["components"][2]["projectionType"], "orthographic");
    EXPECT_EQ(once["components"][7]["colorGrading"]["cdl"]["slope"]["x"], 1.5);
    EXPECT_EQ(once["components"][7]["colorGrading"]["cdl"]["power"]["x"], 1.0);
    EXPECT_EQ(once["children"][2]["children"][0]["components"][3]["bone_constraints"], json::parse("[[1,2],[3]]"));

    // Attached under a fresh root, the copy numbers its entities 1..n in
    // pre-order and its components from them.
    auto root = ZUFEntity::init();
    ASSERT_TRUE(root->addChild(tree->copy(), 0));
    expectDocumentTreeLinked(*root);
    std::int32_t expected = 0;
    std::vector<const ZUFEntity*> pending{root.get()};
    while (!pending.empty()) {
        const ZUFEntity* entity = pending.back();
        pending.pop_back();
        EXPECT_EQ(entity->id(), expected++);
        for (const auto& component : entity->components()) EXPECT_EQ(component->entityId(), entity->id());
        for (auto it = entity->children().rbegin(); it != entity->children().rend(); ++it) pending.push_back(it->get());
    }
    EXPECT_EQ(expected, 9);
}

}  // namespace
