/*
 * Checks how the process-wide registry of graph passes orders, runs and looks up its entries. Fake
 * passes that accept only a made-up device type log their runs in a shared list, so a test can
 * compare the exact sequence and see where a failure ended it. The remaining checks ask the real
 * passes, picked out by their name prefix, which device and precision settings they accept,
 * without running them on a graph. Registrations last for the whole process, so the fakes go in
 * once and the tests hold in either order.
 */
#include "krn/optimizer/net_optimizer_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"
#include "optimizer_test_kit.h"

namespace krni {
namespace optimizer {
namespace {

// Only the fakes support this device type; every real pass but the removal
// one (which leaves non-ncnn graphs alone) declines it.
constexpr DeviceType kFakeDevice = static_cast<DeviceType>(0x7010);

// Filled by FakePass::Optimize; RunFakes clears it first, so one run's entries don't leak into the
// next.
std::vector<std::string> g_ran;
std::string g_failing;

class FakePass : public NetOptimizer {
public:
    // The registry sees only the name, through Strategy(). The tag shows up only in g_ran, which
    // is how two passes sharing a name are told apart.
    FakePass(std::string name, std::string tag) : name_(std::move(name)), tag_(std::move(tag)) {}
    std::string Strategy() override { return name_; }
    bool IsSupported(const NetworkConfig& config) override { return config.device_type == kFakeDevice; }
    Status Optimize(NetStructure*, NetResource*) override {
        // Logged before the result is chosen, so a failing pass is itself the last entry of the
        // list.
        g_ran.push_back(name_ + tag_);
        return name_ == g_failing ? Status(KRNERR_INVALID_MODEL, "fake failure") : Status();
    }

private:
    std::string name_;
    std::string tag_;
};

// Registered once per process, in scrambled order.
void RegisterFakes() {
    // The static initialiser runs on the first call only. Registering again would repeat every
    // name, and repeated names run more than once, which would break the expected sequences.
    static bool done = [] {
        NetOptimizerManager::RegisterNetOptimizer(new FakePass("fake_z", ""), 1000);
        NetOptimizerManager::RegisterNetOptimizer(new FakePass("fake_b", ""), 2);
        NetOptimizerManager::RegisterNetOptimizer(new FakePass("fake_twice", "#1"), 1);
        NetOptimizerManager::RegisterNetOptimizer(new FakePass("fake_a", ""), 2);
        NetOptimizerManager::RegisterNetOptimizer(new FakePass("fake_twice", "#2"), 1);
        NetOptimizerManager::RegisterNetOptimizer(new FakePass("fake", ""), 1);
        return true;
    }();
    (void)done;
}

std::vector<std::string> RunFakes(const std::string& failing) {
    RegisterFakes();
    g_ran.clear();
    g_failing = failing;
    NetStructure structure;
    NetResource resource;
    NetworkConfig config;
    config.device_type = kFakeDevice;
    Status status = NetOptimizerManager::Optimize(&structure, &resource, config);
    EXPECT_EQ(static_cast<int>(status), failing.empty() ? KRN_OK : KRNERR_INVALID_MODEL);
    return g_ran;
}

TEST(NetOptimizerManagerTest, RunsByPriorityThenNameAndStopsAtFirstFailure) {
    // A repeated name keeps the later pass and runs it twice; a name that is
    // a prefix of another sorts first.
    EXPECT_EQ(RunFakes(""),
              (std::vector<std::string>{"fake", "fake_twice#2", "fake_twice#2", "fake_a", "fake_b", "fake_z"}));
    // fake_a fails after logging itself, so fake_b, next at the same priority 2, and fake_z at
    // 1000 are missing.
    EXPECT_EQ(RunFakes("fake_a"), (std::vector<std::string>{"fake", "fake_twice#2", "fake_twice#2", "fake_a"}));
}

TEST(NetOptimizerManagerTest, IgnoresNullAndNamelessPasses) {
    RegisterFakes();
    const std::vector<std::string> before = NetOptimizerManager::GetRunOrder();
    // A stack object will do only because registration refuses it: a kept pointer would dangle
    // once the test ends.
    FakePass nameless("", "");
    NetOptimizerManager::RegisterNetOptimizer(&nameless, 1);  // stays ours: not taken over
    NetOptimizerManager::RegisterNetOptimizer(nullptr, 1);
    EXPECT_EQ(NetOptimizerManager::GetRunOrder(), before);
    EXPECT_EQ(NetOptimizerManager::GetNetOptimizerByName(""), nullptr);
}

// Matching at position 0 is a prefix test. It drops the fakes, so the result is the same whether
// or not they have been registered yet.
std::vector<std::string> RealPasses() {
    std::vector<std::string> names;
    for (const std::string& name : NetOptimizerManager::GetRunOrder()) {
        if (name.rfind("net_optimizer_", 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

std::vector<std::string> SupportedPasses(DeviceType device, Precision precision) {
    NetworkConfig config;
    config.device_type = device;
    config.precision = precision;
    std::vector<std::string> names;
    for (const std::string& name : RealPasses()) {
        if (NetOptimizerManager::GetNetOptimizerByName(name)->IsSupported(config)) {
            names.push_back(name);
        }
    }
    return names;
}

// Whole lists are compared, so adding a pass or changing a priority means updating them here.
TEST(NetOptimizerManagerTest, RegistryHoldsTheEightPassesInRunOrder) {
    EXPECT_EQ(RealPasses(),
              (std::vector<std::string>{"net_optimizer_cbam_fused_pooling", "net_optimizer_cbam_fused_reduce",
                                        "net_optimizer_fuse_conv_add", "net_optimizer_fuse_conv_post",
                                        "net_optimizer_remove_layers", "net_optimizer_insert_reduced_precision_reformat",
                                        "net_optimizer_insert_int8_reformat", "net_optimizer_insert_layout_reformat"}));
    EXPECT_EQ(NetOptimizerManager::GetNetOptimizerByName("net_optimizer_convert_int8_layers"), nullptr);

    // This processor has no half-precision arithmetic, so the reduced-precision
    // pass declines at precision -1.
    EXPECT_EQ(SupportedPasses(DEVICE_NAIVE, PRECISION_AUTO),
              (std::vector<std::string>{"net_optimizer_fuse_conv_add", "net_optimizer_fuse_conv_post",
                                        "net_optimizer_remove_layers", "net_optimizer_insert_int8_reformat"}));
    const std::vector<std::string> arm = SupportedPasses(DEVICE_ARM, PRECISION_HIGH);
    // back() on an empty vector is undefined, so the test must stop here in that case.
    ASSERT_FALSE(arm.empty());
    EXPECT_EQ(arm.back(), "net_optimizer_insert_layout_reformat");
    EXPECT_EQ(std::count(arm.begin(), arm.end(), "net_optimizer_insert_reduced_precision_reformat"), 0);
    EXPECT_EQ(SupportedPasses(static_cast<DeviceType>(0x1020), PRECISION_AUTO),
              (std::vector<std::string>{"net_optimizer_cbam_fused_pooling", "net_optimizer_cbam_fused_reduce",
                                        "net_optimizer_remove_layers"}));
}

}  // namespace
}  // namespace optimizer
}  // namespace krni
