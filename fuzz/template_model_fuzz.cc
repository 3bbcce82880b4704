// Arbitrary bytes into every registered model class, as JSON text and as a
// keyed archive; each object made is then written, copied, compared and
// archived again. A copy of a JSON-read object must equal it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/json_serialization.h"
#include "platform/jsonmodel/json_model_mapper.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto classes = jsonmodel::ClassRegistry::all();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const nlohmann::json parsed = foundation::JSONSerialization::JSONObjectWithData(text);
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
