#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/forward_judge.h"
#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "support/ncnn_net.h"
#include "support/own_model.h"

// The fuzz judge's own rules, on models of the test kit.

namespace nimbo_fuzz {
namespace {

// 1.9998 is the half 2 on the Metal device, whose floor is 2 where the CPU
// device gives 1: the CPU device's own floor moves there when the inputs
// move by a half's rounding, and that element alone is excused.
TEST(ForwardJudgeTest, MetalHalvesAreExcusedWhereTheCpuOutputMovesWithThem) {
    Model model;
    model.type = krni::MODEL_TYPE_KRN;
    model.description = nimbo_test::OwnDescription("1 1 1 4206624772", "data 1 4 0", "out", {"Floor l 1 1 data out"});
    model.weights = nimbo_test::OwnModel(0);
    model.inputs["data"] = {1.9998f, 0.3f, 1.5f, -0.7f};
    const nimbo_test::NcnnInstance made =
        nimbo_test::CreateModelInstance(model.type, model.description, model.weights, krni::DEVICE_METAL);
    ASSERT_TRUE(made.instance) << made.status.description();
    const nimbo_test::DeviceRun metal = nimbo_test::ForwardEveryOutput(*made.instance, model.inputs);
    ASSERT_EQ(metal.status, krni::KRN_OK) << metal.status.description();
    ASSERT_EQ(metal.outputs.at("out"), (std::vector<float>{2, 0, 1, -1})) << "the half of 1.9998 is 2";
    const Verdict verdict = Judge(model);
    EXPECT_TRUE(verdict.computed) << verdict.refusal;
    EXPECT_EQ(verdict.finding, "");
}

}  // namespace
}  // namespace nimbo_fuzz
