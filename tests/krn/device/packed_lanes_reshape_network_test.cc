/*
 * Runs one small network on four device and precision pairings, taking each instance through
 * forward, reshape, forward, reshape back and forward. The same instance serves all the steps of a
 * pairing, so each forward also shows what state the preceding reshape left behind. A flag per
 * pairing picks which outcome of the shrinking reshape is expected.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krn/core/instance.h"
#include "support/ncnn_net.h"
#include "support/packed_lanes_net.h"

namespace krni {
namespace {

// PackedLanesReshapeNet: the CPU device computes its reshape from [1, 1, 4]
// to [1, 1, 3]; the packed and Metal devices, whose memory planned at
// [1, 1, 4] holds a third of what the Reshape's output takes there, refuse it
// naming the layer and the blob, and forward at [1, 1, 4] as before, then
// take the reshape back.
TEST(PackedLanesReshapeNetworkTest, AReshapeWhosePackedLanesGrowIsComputedOrRefusedNamingTheBlob) {
    const nimbo_test::OwnNet net = nimbo_test::PackedLanesReshapeNet();
    const nimbo_test::NamedValues four = net.inputs;
    // The mixed signs show that the network really ran on the new data: -5, 6, -7 must come out as
    // 5, 6, 7.
    const nimbo_test::NamedValues three = {{"data", {-5.0f, 6.0f, -7.0f}}};
    const std::vector<float> first = {1.0f, 2.0f, 3.0f, 4.0f};
    const struct {
        const char* name;
        DeviceType device;
        Precision precision;
        bool computes;
    } devices[] = {
        {"CPU", DEVICE_NAIVE, PRECISION_HIGH, true},
        {"packed", DEVICE_ARM, PRECISION_HIGH, false},
        {"packed low-precision", DEVICE_ARM, PRECISION_LOW, false},
        {"Metal", DEVICE_METAL, PRECISION_HIGH, false},
    };
    for (const auto& d : devices) {
        SCOPED_TRACE(d.name);
        const nimbo_test::NcnnInstance made =
            nimbo_test::CreateModelInstance(MODEL_TYPE_KRN, net.description, net.model, d.device, d.precision);
        // This has to be an ASSERT, since the instance is dereferenced next; a failure ends the
        // whole test, so later pairings are not run.
        ASSERT_TRUE(made.instance) << made.status.description();
        nimbo_test::DeviceRun run = nimbo_test::ForwardEveryOutput(*made.instance, four);
        ASSERT_EQ(run.status, KRN_OK) << run.status.description();
        EXPECT_EQ(run.dims.at("out"), (DimsVector{1, 4, 1}));
        EXPECT_EQ(run.outputs.at("out"), first);

        const Status reshaped = made.instance->Reshape({{"data", {1, 1, 3}}});
        if (d.computes) {
            ASSERT_EQ(reshaped, KRN_OK) << reshaped.description();
            run = nimbo_test::ForwardEveryOutput(*made.instance, three);
            ASSERT_EQ(run.status, KRN_OK) << run.status.description();
            EXPECT_EQ(run.dims.at("out"), (DimsVector{1, 1, 3}));
            EXPECT_EQ(run.outputs.at("out"), (std::vector<float>{5.0f, 6.0f, 7.0f}));
        } else {
            EXPECT_EQ(reshaped, KRNERR_INST_ERR);
            const std::string& message = reshaped.message();
            // rfind with position 0 matches only at the start, so this is a prefix check. The byte
            // counts in the message are left unchecked.
            EXPECT_EQ(message.rfind("layer l0 (Reshape): its output l0_o0 takes ", 0), 0u) << message;
            EXPECT_NE(message.find(" bytes of device memory at these dims, where "), std::string::npos) << message;
            // No reshape comes between the refusal and this forward, so the refused call must have
            // left the old dims and memory usable.
            run = nimbo_test::ForwardEveryOutput(*made.instance, four);
            ASSERT_EQ(run.status, KRN_OK) << run.status.description();
            EXPECT_EQ(run.dims.at("out"), (DimsVector{1, 4, 1}));
            EXPECT_EQ(run.outputs.at("out"), first);
        }
        // On the CPU this goes from three values back to four; elsewhere it repeats the dims still
        // in force after the refusal.
        ASSERT_EQ(made.instance->Reshape({{"data", {1, 1, 4}}}), KRN_OK);
        run = nimbo_test::ForwardEveryOutput(*made.instance, four);
        ASSERT_EQ(run.status, KRN_OK) << run.status.description();
        EXPECT_EQ(run.dims.at("out"), (DimsVector{1, 4, 1}));
        EXPECT_EQ(run.outputs.at("out"), first);
    }
}

}  // namespace
}  // namespace krni
