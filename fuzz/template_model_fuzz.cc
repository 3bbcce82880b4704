// Arbitrary bytes into every registered model class, as JSON text and as a
// keyed archive; each object made is then written, copied, compared and
// archived again. A copy of a JSON-read object must equal it.
//
// The same bytes as a whole template document: the entity tree read from it
// must write the same JSON after a copy, after an archive round trip and
// after reading its own output, and must join a fresh tree with unique ids.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/json_serialization.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/jsonmodel/json_model_mapper.h"
#include "template/model/zuf_component.h"
#include "template/model/zuf_entity.h"

namespace {

void exercise(const jsonmodel::Model* object, bool copyMustEqual) {
    if (!object) return;
    const nlohmann::json written = jsonmodel::toJSONObject(*object);
    (void)foundation::JSONSerialization::dataWithJSONObject(written);
    auto copy = jsonmodel::copyModel(*object);
    if (copyMustEqual && !jsonmodel::isEqualModel(*object, *copy)) std::abort();
    const auto archive = jsonmodel::archivedData(*copy);
    auto back = jsonmodel::unarchiveObject(object->modelClass(), archive.data(), archive.size());
    if (!back) std::abort();  // an archive we wrote must read back
    if (!written.is_null()) {
        auto again = object->modelClass().create();
        jsonmodel::setFromJSON(*again, written);
    }
}

// Hears everything the tree reports and checks the ids it is told of.
class CheckingDelegate : public ZUFEntityPlatformChangeDelegate {
public:
    void onZUFEntityPlatformAddEntity(ZUFEntity& child, std::int32_t index, ZUFEntity& parent) override {
        if (child.parent().get() != &parent || parent.indexForChild(child.shared_from_this()) >= 0) std::abort();
    }
};

nlohmann::json rewritten(const nlohmann::json& written) {
    auto tree = jsonmodel::modelWithJSON<ZUFEntity>(foundation::JSONSerialization::dataWithJSONObject(written));
    return tree ? jsonmodel::toJSONObject(*tree) : nlohmann::json();
}

void exerciseTree(const nlohmann::json& document) {
    auto tree = std::static_pointer_cast<ZUFEntity>(jsonmodel::objectFromJSON(ZUFEntity::classInfo(), document));
    if (!tree) return;
    const nlohmann::json written = jsonmodel::toJSONObject(*tree);
    // Reading its own output settles a document (an enumeration read as the
    // number -2147483648 comes back as 0); from then on it stays the same.
    const nlohmann::json settled = rewritten(written);
    if (settled.is_null() || rewritten(settled) != settled) std::abort();

    auto copied = tree->copy();
    if (jsonmodel::toJSONObject(*copied) != written) std::abort();
    foundation::KeyedArchiver coder("ZUFEntity");
    tree->encodeWithCoder(coder);
    const auto bytes = coder.encodedData();
    auto decoded = ZUFEntity::initWithCoder(foundation::KeyedUnarchiver(bytes.data(), bytes.size()));
    if (!decoded || jsonmodel::toJSONObject(*decoded) != written) std::abort();

    // Attached under a fresh root, the copy takes the ids 1..n in pre-order.
    auto root = ZUFEntity::init();
    auto delegate = std::make_shared<CheckingDelegate>();
    root->setPlatformChangeDelegate(delegate);
    if (!root->addChild(copied, 0)) std::abort();
    std::int32_t expected = 0;
    std::vector<const ZUFEntity*> pending{root.get()};
    while (!pending.empty()) {
        const ZUFEntity* entity = pending.back();
        pending.pop_back();
        if (entity->id() != expected++) std::abort();
        for (const auto& component : entity->components()) {
            if (component->entityId() != entity->id()) std::abort();
        }
        for (auto it = entity->children().rbegin(); it != entity->children().rend(); ++it) pending.push_back(it->get());
    }
    for (const auto& component : copied->components()) component->setPaused(!component->paused());
    root->removeAllChildren();
    if (copied->parent() || copied->platformChangeDelegate()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto classes = jsonmodel::ClassRegistry::all();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const nlohmann::json parsed = foundation::JSONSerialization::JSONObjectWithData(text);
    if (parsed.is_object()) exerciseTree(parsed);
    for (const jsonmodel::ClassInfo* cls : classes) {
        if (parsed.is_object()) {
            exercise(jsonmodel::objectFromJSON(*cls, parsed).get(), true);
            auto fresh = cls->create();
            jsonmodel::setFromJSON(*fresh, parsed);
            exercise(fresh.get(), true);
        }
        exercise(jsonmodel::unarchiveObject(*cls, data, size).get(), false);
    }
    (void)jsonmodel::objectFromJSONString(*classes.front(), text);
    return 0;
}
