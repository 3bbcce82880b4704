/*
 * Builds a model of a single Cast layer for each combination of device, precision, input type and
 * target type, then makes an instance and, if that succeeds, forwards it. Three devices, two
 * precisions, two input types and seven targets make 84 cases.
 */
#include <gtest/gtest.h>

#include <string>

#include "krn/core/instance.h"
#include "support/ncnn_net.h"
#include "support/own_model.h"

// Every data type a layer can write into a network output, on every device
// and precision: the instance is refused when made, naming the layer, or the
// output of its forward reaches the host.

namespace krni {
namespace {

TEST(NetworkOutputTypeTest, EveryTypeReachesTheHostOrIsRefusedWhenMade) {
    const DataType types[] = {DATA_TYPE_FLOAT, DATA_TYPE_HALF, DATA_TYPE_INT8, DATA_TYPE_INT32,
                              DATA_TYPE_BFP16, DATA_TYPE_INT64, static_cast<DataType>(6)};
    for (DeviceType device : {DEVICE_NAIVE, DEVICE_ARM, DEVICE_METAL}) {
        for (Precision precision : {PRECISION_HIGH, PRECISION_LOW}) {
            for (DataType from : {DATA_TYPE_FLOAT, DATA_TYPE_INT32}) {
                for (DataType to : types) {
                    // The last field is the target type as a number: for int32, which is 3, the
                    // line ends in "out 3".
                    const std::string cast = "Cast zq7 1 1 data out " + std::to_string(static_cast<int>(to));
                    SCOPED_TRACE(cast + " of type " + std::to_string(static_cast<int>(from)) + " on device " +
                                 std::to_string(static_cast<int>(device)) + " at precision " +
                                 std::to_string(static_cast<int>(precision)));
                    // The input has two dims, 2 and 3, followed by its type.
                    const std::string description = nimbo_test::OwnDescription(
                        "1 3 1 4206624772", "data 2 2 3 " + std::to_string(static_cast<int>(from)), "out", {cast});
                    const nimbo_test::NcnnInstance made = nimbo_test::CreateModelInstance(
                        MODEL_TYPE_KRN, description, nimbo_test::OwnModel(0), device, precision);
                    if (!made.instance) {
                        // A refusal is accepted only if its message names the layer.
                        EXPECT_NE(made.status.message().find("layer zq7 (Cast)"), std::string::npos)
                            << made.status.description();
                        continue;
                    }
                    const nimbo_test::DeviceRun run = nimbo_test::ForwardEveryOutput(*made.instance);
                    // Judges the status alone; the output's values are not compared.
                    EXPECT_EQ(run.status, KRN_OK) << run.status.description();
                }
            }
        }
    }
}

}  // namespace
}  // namespace krni
