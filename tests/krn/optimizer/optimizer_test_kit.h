/*
 * Test helpers for graph optimizer passes: a host device that answers capability queries from
 * tables the test fills in, and functions that look up a pass and inspect the net it changed. A
 * test first creates a ScopedDevice, which enters the device in the global map, then fills the
 * tables through its arrow operator and runs the pass. Afterwards LayerNames, Layer,
 * ExpectReformat and Snapshot read the resulting NetStructure without changing it. Because the
 * device map is shared by the whole process, the scope object must outlive the pass run.
 */
#ifndef TESTS_KRN_OPTIMIZER_OPTIMIZER_TEST_KIT_H_
#define TESTS_KRN_OPTIMIZER_OPTIMIZER_TEST_KIT_H_

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/reformat_layer_param.h"
#include "krn/interpreter/net_structure.h"
#include "krn/optimizer/net_optimizer_manager.h"
#include "support/host_test_device.h"

namespace krni {
namespace optimizer_test {

// A host device whose layouts and half and bfloat16 layer types a test scripts.
class ScriptedDevice : public nimbo_test::HostTestDevice {
public:
    using nimbo_test::HostTestDevice::HostTestDevice;

    // Full precision is reported for each type, so a test lists just the layers that also have
    // half or bfloat16. The sets are read at query time, so they can still be changed after the
    // device is registered.
    std::shared_ptr<ImplementedPrecision> GetImplementedPrecision(LayerType type) override {
        auto precision = std::make_shared<ImplementedPrecision>();
        precision->fp32_implemented = true;
        precision->fp16_implemented = half_types.count(type) > 0;
        precision->bfp16_implemented = bfloat16_types.count(type) > 0;
        return precision;
    }
    std::shared_ptr<ImplementedLayout> GetImplementedLayout(LayerType type) override {
        auto layout = std::make_shared<ImplementedLayout>();
        // Uses find rather than indexing so that a query adds no entry; an unlisted type gets a
        // layout object with nothing assigned to it.
        auto it = layouts.find(type);
        if (it != layouts.end()) {
            layout->layouts = it->second;
        }
        return layout;
    }

    std::map<LayerType, std::vector<DataFormat>> layouts;
    std::set<LayerType> half_types;
    std::set<LayerType> bfloat16_types;
};

// Puts a ScriptedDevice (or no device) under a type for one test; what the
// device map held before comes back afterwards.
class ScopedDevice {
public:
    explicit ScopedDevice(DeviceType type, bool present = true) : type_(type) {
        DeviceMap& devices = GetGlobalDeviceMap();
        auto it = devices.find(type);
        if (it != devices.end()) {
            // The old device is held here before its entry goes, since erasing invalidates the
            // iterator and may drop the last other reference.
            kept_ = it->second;
            devices.erase(it);
        }
        if (present) {
            device_ = std::make_shared<ScriptedDevice>(type);
            devices[type] = device_;
        }
    }
    ~ScopedDevice() {
        // Erasing first covers the case where the type had no entry before: kept_ is null and the
        // type stays absent. Nested scopes for one type must end in reverse order, which block
        // scoping gives.
        GetGlobalDeviceMap().erase(type_);
        if (kept_) {
            GetGlobalDeviceMap()[type_] = kept_;
        }
    }
    // Null when the scope was made with present set to false, so such a scope must not be
    // dereferenced.
    ScriptedDevice* operator->() { return device_.get(); }

private:
    DeviceType type_;
    std::shared_ptr<AbstractDevice> kept_;
    std::shared_ptr<ScriptedDevice> device_;
};

inline std::shared_ptr<optimizer::NetOptimizer> Pass(const std::string& name) {
    return optimizer::NetOptimizerManager::GetNetOptimizerByName(name);
}

inline std::vector<std::string> LayerNames(const NetStructure& structure) {
    std::vector<std::string> names;
    for (const auto& layer : structure.layers) {
        names.push_back(layer->name);
    }
    return names;
}

// The layer of that name; fails the test when there is none.
inline const LayerInfo& Layer(const NetStructure& structure, const std::string& name) {
    for (const auto& layer : structure.layers) {
        if (layer->name == name) {
            return *layer;
        }
    }
    // ADD_FAILURE records the failure without leaving the function, so a reference must still be
    // returned; the static object keeps it valid.
    ADD_FAILURE() << "no layer " << name;
    static const LayerInfo none;
    return none;
}

// An inserted conversion: type, texts and the four conversion fields.
inline void ExpectReformat(const LayerInfo& layer, DataType src, DataType dst, DataFormat src_fmt, DataFormat dst_fmt) {
    // The cast gives null for a missing param as well as for another param type. The assertion
    // then leaves just this helper, and the calling test runs on.
    auto* param = dynamic_cast<ReformatLayerParam*>(layer.param.get());
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(layer.type, LAYER_REFORMAT);
    EXPECT_EQ(layer.type_str, "Reformat");
    EXPECT_EQ(param->name, layer.name);
    EXPECT_FALSE(param->quantized);
    EXPECT_EQ(param->src_type, src);
    EXPECT_EQ(param->dst_type, dst);
    EXPECT_EQ(param->src_fmt, src_fmt);
    EXPECT_EQ(param->dst_fmt, dst_fmt);
}

// Names, inputs and outputs of every layer: what a failing pass must leave.
inline std::vector<std::vector<std::string>> Snapshot(const NetStructure& structure) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& layer : structure.layers) {
        // The arrows mark where inputs end, so a blob moving from inputs to outputs changes the
        // row. A layer a reading x and writing y gives a, <-, x, ->, y.
        std::vector<std::string> row = {layer->name, "<-"};
        row.insert(row.end(), layer->inputs.begin(), layer->inputs.end());
        row.push_back("->");
        row.insert(row.end(), layer->outputs.begin(), layer->outputs.end());
        rows.push_back(row);
    }
    // The last two rows hold the net's blob names and output names, so a pass that registers a
    // blob without touching a layer is noticed too.
    rows.push_back(std::vector<std::string>(structure.blobs.begin(), structure.blobs.end()));
    rows.push_back(std::vector<std::string>(structure.outputs.begin(), structure.outputs.end()));
    return rows;
}

}  // namespace optimizer_test
}  // namespace krni

#endif  // TESTS_KRN_OPTIMIZER_OPTIMIZER_TEST_KIT_H_
