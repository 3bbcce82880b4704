// Template model: JSON read and write of a component of about 30 properties
// beside raw nlohmann parse and dump of the same text, a scalar setter with no
// delegate, and a component copy.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/foundation/json_serialization.h"
#include "platform/jsonmodel/json_model_mapper.h"
#include "template/model/zuf_component.h"
#include "template/model/zuf_macros.h"
#include "template/model/zuf_string_converters.h"
#include "template/model/zuf_vec3.h"

namespace {

// One row per property: type, member name, the capitalised form used in the setter's name
// (setSmoothAlpha), default, and an optional converter. Commas inside a default must sit within
// parentheses, as in array({0.1, 0.2}), or the preprocessor splits them into further arguments.
// The defaults also make up the JSON that is read and written below, so changing one shifts those
// timings.
#define ZUF_BENCH_LOOK_PROPERTIES(P)                                                           \
    P(float, smoothAlpha, SmoothAlpha, 0.5f)                                                   \
    P(float, whitenAlpha, WhitenAlpha, 0.3f)                                                   \
    P(float, sharpenAlpha, SharpenAlpha, 0.2f)                                                 \
    P(float, eyeBrightenAlpha, EyeBrightenAlpha, 0.1f)                                         \
    P(float, teethWhitenAlpha, TeethWhitenAlpha, 0.4f)                                         \
    P(float, darkCircleAlpha, DarkCircleAlpha, 0.6f)                                           \
    P(float, nasolabialAlpha, NasolabialAlpha, 0.7f)                                           \
    P(float, lutAlpha, LutAlpha, 1.0f)                                                         \
    P(float, contrast, Contrast, 0.05f)                                                        \
    P(float, saturation, Saturation, 1.25f)                                                    \
    P(std::int64_t, smoothLevel, SmoothLevel, 3)                                               \
    P(std::int64_t, faceIndex, FaceIndex, -1)                                                  \
    P(std::int64_t, maxFaces, MaxFaces, 5)                                                     \
    P(std::int64_t, renderOrder, RenderOrder, 100)                                             \
    P(std::int64_t, blendMode, BlendMode, 3, jsonmodel::convertWith<ZUFBlendModeTypeStringConverter>()) \
    P(bool, useGpu, UseGpu, true)                                                              \
    P(bool, mirror, Mirror, false)                                                             \
    P(bool, hdr, Hdr, true)                                                                    \
    P(bool, sync3d, Sync3d, false)                                                             \
    P(std::string, lutPath, LutPath, "filters/lut/warm_sunset.png")                           \
    P(std::string, maskPath, MaskPath, "masks/face_mask_v2.png")                              \
    P(std::string, shaderName, ShaderName, "beauty_smooth_v6")                                \
    P(nlohmann::json, weights, Weights, nlohmann::json::array({0.1, 0.2, 0.3, 0.4}), jsonmodel::numberArray()) \
    P(nlohmann::json, tags, Tags, nlohmann::json::array({"face", "skin"}), jsonmodel::stringArray()) \
    P(std::shared_ptr<ZUFVec3>, offset, Offset, std::make_shared<ZUFVec3>())

class ZUFBenchLook : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_BENCH_LOOK_PROPERTIES)
};

// Takes the same list as the declaration in the class, so that a new row reaches both.
ZUF_COMPONENT_DEFINE(ZUFBenchLook, ZUFComponent, ZUF_BENCH_LOOK_PROPERTIES)

std::string lookText() { return jsonmodel::toJSONString(ZUFBenchLook()); }

// The text is made before the loop, so writing it is not timed. The read goes through the base
// class's info, not ZUFBenchLook's.
void BM_ComponentFromJSON(benchmark::State& state) {
    const std::string text = lookText();
    // The result is a temporary, so its release at the end of the statement is timed too.
    for (auto _ : state) benchmark::DoNotOptimize(jsonmodel::objectFromJSONString(ZUFComponent::classInfo(), text));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ComponentFromJSON);

// Parses the same text as BM_ComponentFromJSON into a plain value tree; the gap between the two is
// what the model layer adds to a read.
void BM_RawJSONParse(benchmark::State& state) {
    const std::string text = lookText();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_RawJSONParse);

// The component is built once, so an iteration covers only the way from its properties to the
// finished string.
void BM_ComponentToJSON(benchmark::State& state) {
    ZUFBenchLook look;
    for (auto _ : state) benchmark::DoNotOptimize(jsonmodel::toJSONString(look));
}
BENCHMARK(BM_ComponentToJSON);

void BM_RawJSONDump(benchmark::State& state) {
    // Parsed once outside the loop, so only the dump is timed. BM_ComponentToJSON has to start
    // from the component instead, which is the difference the pair shows.
    const nlohmann::json value = nlohmann::json::parse(lookText());
    for (auto _ : state) benchmark::DoNotOptimize(value.dump());
}
BENCHMARK(BM_RawJSONDump);

void BM_ScalarSetterNoDelegate(benchmark::State& state) {
    ZUFBenchLook look;
    float v = 0.0f;
    for (auto _ : state) {
        look.setSmoothAlpha(v);
        // Makes the first calls store 0, 1, 2 and so on instead of repeating one constant.
        v += 1.0f;
        // Makes the compiler assume memory is read here, against the stores of successive calls
        // being merged into one.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScalarSetterNoDelegate);

// Copies a component whose properties still hold their defaults, strings and JSON arrays included,
// so the time covers more than scalar fields.
void BM_ComponentCopy(benchmark::State& state) {
    ZUFBenchLook look;
    for (auto _ : state) benchmark::DoNotOptimize(look.copy());
}
BENCHMARK(BM_ComponentCopy);

}  // namespace
