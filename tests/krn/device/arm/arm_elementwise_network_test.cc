/*
 * Runs one graph of elementwise layers on the ARM device and on the plain CPU device and compares
 * the outputs value by value. RunElementwiseGlue builds an Instance, feeds it a mat, runs it and
 * copies the result out; the test calls it twice per shape and precision. The CPU result serves as
 * the reference, computed at the same precision setting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/instance.h"
#include "krn/utils/dims_vector_utils.h"
#include "support/small_nets.h"

namespace krni {
namespace {

using nimbo_test::TestGraphInterpreter;

// An empty result means that Init failed or that no output mat came back. The output is read as
// holding as many floats as the input, so the graph has to keep the element count.
std::vector<float> RunElementwiseGlue(DeviceType device, Precision precision, const DimsVector& dims,
                                      const std::vector<float>& values) {
    NetworkConfig config;
    config.device_type = device;
    config.precision = precision;
    ModelConfig model;
    Instance instance(config, model);
    Status status = instance.Init(std::make_shared<TestGraphInterpreter>(nimbo_test::ElementwiseGlueGraph(dims)), {});
    EXPECT_EQ(status, KRN_OK) << status.message();
    if (status != KRN_OK) {
        return {};
    }
    // The input mat is plain NCHW on DEVICE_NAIVE for both runs, so any packing for ARM happens
    // inside the instance.
    auto mat = std::make_shared<Mat>(DEVICE_NAIVE, NCHW_FLOAT, dims);
    std::copy(values.begin(), values.end(), static_cast<float*>(mat->GetData()));
    EXPECT_EQ(instance.SetInputMat(mat, MatConvertParam()), KRN_OK);
    EXPECT_EQ(instance.Forward(), KRN_OK);
    std::shared_ptr<Mat> out;
    EXPECT_EQ(instance.GetOutputMat(out), KRN_OK);
    if (!out) {
        return {};
    }
    const float* data = static_cast<const float*>(out->GetData());
    return std::vector<float>(data, data + values.size());
}

TEST(ArmElementwiseNetworkTest, AgreesWithTheCpuDevice) {
    // Three channels leave one group of four partly filled; five channels fill one group and start
    // a second.
    for (const DimsVector& dims : {DimsVector{1, 3, 4, 5}, DimsVector{1, 5, 3, 2}}) {
        std::vector<float> values(DimsVectorUtils::Count(dims));
        for (size_t i = 0; i < values.size(); ++i) {
            // The sine gives repeatable values of both signs between -3 and 3.
            values[i] = 3.0f * std::sin(0.9f * static_cast<float>(i));
        }
        // bfloat16 keeps 8 significant bits through six steps.
        for (const auto& run : {std::make_pair(PRECISION_HIGH, 1e-6f), std::make_pair(PRECISION_LOW, 5e-2f)}) {
            SCOPED_TRACE(testing::Message() << "C " << dims[1] << " precision " << run.first);
            const std::vector<float> expected = RunElementwiseGlue(DEVICE_NAIVE, run.first, dims, values);
            ASSERT_EQ(expected.size(), values.size());
            const std::vector<float> actual = RunElementwiseGlue(DEVICE_ARM, run.first, dims, values);
            ASSERT_EQ(actual.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                // The tolerance is absolute up to magnitude 1 and relative above it: at low
                // precision an expected 2.0 may be off by 0.1, an expected 0.1 by 0.05.
                EXPECT_NEAR(actual[i], expected[i], run.second * std::max(1.0f, std::fabs(expected[i]))) << i;
            }
        }
    }
}

}  // namespace
}  // namespace krni
