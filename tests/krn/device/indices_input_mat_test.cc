#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/instance.h"
#include "support/ncnn_net.h"
#include "support/own_model.h"

// A network input a Gather reads as indices is held as int32 whatever type
// the model declares for it. The mat that declared type calls for (NCHW_FLOAT)
// fills it by value, each element truncated toward zero, on every device and
// precision; the NC_INT32 mat fills it as before. (An int8 or int64 input a
// device cannot lay out is refused when the instance is made, naming it.)

namespace krni {
namespace {

// Forwards the gather with data {10.5, 20.5, 30.5} and the indices mat, and
// gives its output (empty on a failure, which is reported).
std::vector<float> Gathered(Instance& instance, const std::shared_ptr<Mat>& indices) {
    std::vector<float> data = {10.5f, 20.5f, 30.5f};
    auto data_mat = std::make_shared<Mat>(DEVICE_NAIVE, NCHW_FLOAT, DimsVector{3}, data.data());
    Status status = instance.SetInputMat(data_mat, MatConvertParam(), "data");
    if (status == KRN_OK) {
        status = instance.SetInputMat(indices, MatConvertParam(), "idx");
    }
    if (status == KRN_OK) {
        status = instance.Forward();
    }
    std::shared_ptr<Mat> out;
    if (status == KRN_OK) {
        status = instance.GetOutputMat(out, MatConvertParam(), "out");
    }
    EXPECT_EQ(status, KRN_OK) << status.description();
    if (status != KRN_OK || !out || !out->GetData()) {
        return {};
    }
    const auto* values = static_cast<const float*>(out->GetData());
    return std::vector<float>(values, values + 2);
}

TEST(IndicesInputMatTest, TheDeclaredTypesMatFillsHeldIndicesByValue) {
    const std::vector<float> by_hand = {30.5f, 10.5f};
    for (DataType declared : {DATA_TYPE_FLOAT, DATA_TYPE_HALF, DATA_TYPE_BFP16, DATA_TYPE_INT8, DATA_TYPE_INT64}) {
        const std::string description = nimbo_test::OwnDescription(
            "1 3 1 4206624772", "data 1 3 0 : idx 1 2 " + std::to_string(static_cast<int>(declared)), "out",
            {"Gather g 2 1 data idx out 0 0 0"});
        for (DeviceType device : {DEVICE_NAIVE, DEVICE_ARM, DEVICE_METAL}) {
            for (Precision precision : {PRECISION_HIGH, PRECISION_LOW}) {
                SCOPED_TRACE("indices declared " + std::to_string(static_cast<int>(declared)) + " on device " +
                             std::to_string(static_cast<int>(device)) + " at precision " +
                             std::to_string(static_cast<int>(precision)));
                const nimbo_test::NcnnInstance made = nimbo_test::CreateModelInstance(
                    MODEL_TYPE_KRN, description, nimbo_test::OwnModel(0), device, precision);
                if (!made.instance) {
                    // A device that lays out no whole numbers of the width
                    // refuses them, naming the input.
                    EXPECT_TRUE(declared == DATA_TYPE_INT8 || declared == DATA_TYPE_INT64)
                        << made.status.description();
                    EXPECT_NE(made.status.message().find("network input idx"), std::string::npos)
                        << made.status.description();
                    continue;
                }
                std::vector<float> floats = {2.0f, 0.75f};
                EXPECT_EQ(Gathered(*made.instance,
                                   std::make_shared<Mat>(DEVICE_NAIVE, NCHW_FLOAT, DimsVector{2}, floats.data())),
                          by_hand);
                std::vector<int32_t> ints = {2, 0};
                EXPECT_EQ(Gathered(*made.instance,
                                   std::make_shared<Mat>(DEVICE_NAIVE, NC_INT32, DimsVector{2}, ints.data())),
                          by_hand);
            }
        }
    }
}

}  // namespace
}  // namespace krni
