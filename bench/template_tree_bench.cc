// Template trees: reading and writing a document of about 1 MB (1,000
// entities of five components each) beside raw nlohmann parse and dump of the
// same text, a scalar setter forwarded through an entity to its delegate, and
// attaching 10,000 entities one by one.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/jsonmodel/json_model_mapper.h"
#include "template/model/zuf_animation_controller.h"
#include "template/model/zuf_camera_3d_component.h"
#include "template/model/zuf_entity.h"
#include "template/model/zuf_time_offset.h"

namespace {

constexpr int kGroups = 10;
constexpr int kEntitiesPerGroup = 99;  // with the groups and the root: 1,000

// The two components that init supplies and the camera, time offset and controller added here make
// the five of each entity. The controller also gets two clips, so the document holds nested lists
// of models as well.
std::shared_ptr<ZUFEntity> makeEntity() {
    auto entity = ZUFEntity::init();  // identifier and screen transform
    entity->addComponent(std::make_shared<ZUFCamera3DComponent>());
    entity->addComponent(std::make_shared<ZUFTimeOffset>());
    auto controller = std::make_shared<ZUFAnimationController>();
    controller->setClips({std::make_shared<ZUFAnimationClip>(), std::make_shared<ZUFAnimationClip>()});
    entity->addComponent(controller);
    return entity;
}

// The text is built by the first call and kept in a static, so the benchmarks that use it work on
// identical bytes. They call this before their timing loop, which keeps the building of the tree
// out of the measurements.
const std::string& documentText() {
    static const std::string text = [] {
        auto root = makeEntity();
        for (int g = 0; g < kGroups; ++g) {
            auto group = makeEntity();
            for (int i = 0; i < kEntitiesPerGroup; ++i) group->addChild(makeEntity(), i);
            root->addChild(group, g);
        }
        return jsonmodel::toJSONString(*root);
    }();
    return text;
}

void BM_TreeFromJSON(benchmark::State& state) {
    const std::string& text = documentText();
    // The returned tree is a temporary that dies at the end of the statement, so releasing it is
    // part of the measured time.
    for (auto _ : state) benchmark::DoNotOptimize(jsonmodel::modelWithJSON<ZUFEntity>(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_TreeFromJSON)->Unit(benchmark::kMillisecond);

void BM_TreeRawJSONParse(benchmark::State& state) {
    const std::string& text = documentText();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_TreeRawJSONParse)->Unit(benchmark::kMillisecond);

void BM_TreeToJSON(benchmark::State& state) {
    // Parsed once ahead of the loop, so that only writing is timed.
    auto tree = jsonmodel::modelWithJSON<ZUFEntity>(documentText());
    for (auto _ : state) benchmark::DoNotOptimize(jsonmodel::toJSONString(*tree));
    state.SetBytesProcessed(state.iterations() * documentText().size());
}
BENCHMARK(BM_TreeToJSON)->Unit(benchmark::kMillisecond);

void BM_TreeRawJSONDump(benchmark::State& state) {
    const nlohmann::json value = nlohmann::json::parse(documentText());
    for (auto _ : state) benchmark::DoNotOptimize(value.dump());
    state.SetBytesProcessed(state.iterations() * documentText().size());
}
BENCHMARK(BM_TreeRawJSONDump)->Unit(benchmark::kMillisecond);

// Adds up the properties of the notifications it receives, which gives the benchmark a result to
// consume after its loop.
class CountingDelegate : public ZUFEntityPlatformChangeDelegate {
public:
    std::size_t heard = 0;
    void onZUFEntityPlatformUpdateComponent(ZUFComponentBase&, const nlohmann::json& properties, ZUFEntity&) override {
        heard += properties.size();
    }
};

void BM_SetterForwardedThroughEntity(benchmark::State& state) {
    auto root = ZUFEntity::init();
    auto child = makeEntity();
    root->addChild(child, 0);
    auto delegate = std::make_shared<CountingDelegate>();
    // The delegate is set on the root, while the camera changed below belongs to the child. The
    // local shared pointer keeps the delegate alive throughout the loop.
    root->setPlatformChangeDelegate(delegate);
    // The cast is unchecked: it relies on makeEntity having added a ZUFCamera3DComponent under
    // this type name.
    auto camera = std::static_pointer_cast<ZUFCamera3DComponent>(child->componentByType("Camera3DComponent"));
    float fov = 0.0f;
    for (auto _ : state) {
        camera->setFov(fov);
        // The first calls pass 0, 0.5 and 1, so the setter sees a changed value and not a repeat.
        fov += 0.5f;
    }
    benchmark::DoNotOptimize(delegate->heard);
}
BENCHMARK(BM_SetterForwardedThroughEntity);

void BM_Attach10000Entities(benchmark::State& state) {
    constexpr int kCount = 10000;
    for (auto _ : state) {
        // Creating the root and the 10,000 entities stays outside the measurement.
        state.PauseTiming();
        auto root = ZUFEntity::init();
        std::vector<std::shared_ptr<ZUFEntity>> entities;
        entities.reserve(kCount);
        for (int i = 0; i < kCount; ++i) entities.push_back(ZUFEntity::init());
        state.ResumeTiming();
        for (int i = 0; i < kCount; ++i) root->addChild(entities[i], i);
        benchmark::DoNotOptimize(root->maxEntityID());
        // Teardown is untimed too. The vector still holds the entities while the root is released,
        // and clearing it then drops those references.
        state.PauseTiming();
        root.reset();
        entities.clear();
        // The timer has to run again before the pass ends, because the next pass begins by pausing
        // it.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Attach10000Entities)->Unit(benchmark::kMillisecond);

}  // namespace
