/*
 * Checks what the Metal matrix multiplication hands to the GPU, not the products themselves. A
 * successful case builds a probe, adds blobs to its harness, calls Init so that the shapes are
 * inferred, and only then runs it to read back the recorded dispatch. In that dispatch buffers 0
 * and 1 hold A and B, buffer 2 the output, and buffer 3 six integers describing the batches and
 * matrix sizes. Refused cases compare the status and its message, either through the layer or on
 * the acceleration called directly with dims placed in the parameter.
 */
#include "krn/device/metal/acc/metal_mat_mul_layer_acc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/mat_mul_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/half.h"
#include "platform/metal/mtl_buffer.h"
#include "support/metal_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;
using nimbo_test::DispatchGrid;
using nimbo_test::MetalDispatchProbe;
using nimbo_test::MetalLayerHarness;

// A position of 0 or 1 names the operand that the resource's weight stands for; the tests pass -1
// when both operands are input blobs.
std::shared_ptr<MatMulLayerParam> MatMulParamAt(int weight_position) {
    auto param = std::make_shared<MatMulLayerParam>();
    param->weight_position = weight_position;
    return param;
}

// Fills the weight with one ramp value per element of dims, 20 for [4, 5]. The dims are attached
// in a separate step after the buffer is made, so a weight meant for another shape needs both the
// count and the dims to agree.
std::shared_ptr<MatMulLayerResource> MatMulWeightOf(const DimsVector& dims, DataType data_type) {
    auto resource = std::make_shared<MatMulLayerResource>();
    resource->weight = BlobFactory::Buffer(nimbo_test::Ramp(DimsVectorUtils::Count(dims)), data_type);
    resource->weight.SetBufferDims(dims);
    return resource;
}

// MTLSize is a plain struct with no equality operator, so the axes are compared one by one, which
// also shows the axis that differs.
void ExpectMatMulGrid(const mtl_standin::Dispatch& dispatch, MTLSize expected) {
    const MTLSize grid = DispatchGrid(dispatch);
    EXPECT_EQ(grid.width, expected.width);
    EXPECT_EQ(grid.height, expected.height);
    EXPECT_EQ(grid.depth, expected.depth);
}

TEST(MetalMatMulTest, RecordAndGridCountBatchesOfTheOutputAndEachOperand) {
    struct Case {
        DimsVector a, b;
        std::vector<int32_t> words;  // batch_c, batch_a, batch_b, m, k, n
        MTLSize grid;
    };
    // The grid is (n, m, batch_c). A one-dim A of [4] counts as a 1 x 4 matrix, giving m = 1. In
    // the last case the leading dims of B multiply to 2 * 2 = 4 batches, A stays at one, and the
    // output takes the 4.
    const Case cases[] = {
        {{2, 3, 4}, {4, 5}, {2, 2, 1, 3, 4, 5}, MTLSizeMake(5, 3, 2)},
        {{4}, {4, 5}, {1, 1, 1, 1, 4, 5}, MTLSizeMake(5, 1, 1)},
        {{2, 3, 4}, {2, 4, 5}, {2, 2, 2, 3, 4, 5}, MTLSizeMake(5, 3, 2)},
        {{3, 4}, {2, 2, 4, 1}, {4, 1, 4, 3, 4, 1}, MTLSizeMake(1, 3, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "A of " << c.a.size() << " dims, B of " << c.b.size());
        MetalDispatchProbe h_probe(LAYER_MATMUL, MatMulParamAt(-1));
        MetalLayerHarness& h = h_probe.harness;
        Blob* a = h.AddInput(c.a, DATA_TYPE_FLOAT, nimbo_test::Ramp(DimsVectorUtils::Count(c.a)));
        Blob* b = h.AddInput(c.b, DATA_TYPE_FLOAT, nimbo_test::Ramp(DimsVectorUtils::Count(c.b)));
        // The output gets no dims here; Init has to infer them before the grid can be computed.
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        EXPECT_EQ(a->GetBlobDesc().data_format, DATA_FORMAT_NCHW);
        EXPECT_EQ(h.output(0)->GetBlobDesc().data_format, DATA_FORMAT_NCHW);
        const std::vector<mtl_standin::Dispatch> dispatches = h_probe.Run();
        ASSERT_EQ(dispatches.size(), 1u);
        EXPECT_EQ(dispatches[0].kernel, "matmul_common");
        // Compares the native buffer objects, so binding A and B in swapped slots would fail even
        // where their contents look alike.
        EXPECT_EQ(dispatches[0].buffers.at(0).buffer, mtl_standin::Bridge<MTLBuffer>(a->GetHandle().base));
        EXPECT_EQ(dispatches[0].buffers.at(1).buffer, mtl_standin::Bridge<MTLBuffer>(b->GetHandle().base));
        EXPECT_EQ(dispatches[0].buffers.at(2).buffer, mtl_standin::Bridge<MTLBuffer>(h.output(0)->GetHandle().base));
        EXPECT_EQ(dispatches[0].buffers.at(3).Words(), c.words);
        ExpectMatMulGrid(dispatches[0], c.grid);
    }
}

// With one input blob, the other operand comes from the resource. Both positions multiply [3, 4]
// by [4, 5], so the record is the same and only the slots of weight and input trade places.
TEST(MetalMatMulTest, OneInputBindsTheWeightAtItsPosition) {
    for (int position : {0, 1}) {
        SCOPED_TRACE(position);
        // The weight is A [3, 4] at position 0, else B [4, 5].
        const DimsVector weight_dims = position == 0 ? DimsVector{3, 4} : DimsVector{4, 5};
        const DimsVector input_dims = position == 0 ? DimsVector{4, 5} : DimsVector{3, 4};
        for (DataType type : {DATA_TYPE_FLOAT, DATA_TYPE_HALF}) {
            auto resource = MatMulWeightOf(weight_dims, type);
            MetalDispatchProbe h_probe(LAYER_MATMUL, MatMulParamAt(position), resource);
            MetalLayerHarness& h = h_probe.harness;
            Blob* input = h.AddInput(input_dims, DATA_TYPE_FLOAT, nimbo_test::Ramp(20));
            h.AddOutput();
            ASSERT_EQ(h.Init(), KRN_OK);
            const std::vector<mtl_standin::Dispatch> dispatches = h_probe.Run();
            ASSERT_EQ(dispatches.size(), 1u);
            // The input takes the slot the weight leaves free: 1 when the weight is A, 0 when it
            // is B.
            EXPECT_EQ(dispatches[0].buffers.at(1 - position).buffer,
                      mtl_standin::Bridge<MTLBuffer>(input->GetHandle().base));
            const mtl_standin::Binding& weight = dispatches[0].buffers.at(position);
            EXPECT_EQ(weight.offset, 0u);
            // Twelve halves are 24 bytes: the whole of a [3, 4] weight, but just the first 12 of
            // the 20 values of a [4, 5] one.
            std::vector<uint16_t> halves(12);
            if (type == DATA_TYPE_HALF) {
                // A half weight is uploaded byte for byte.
                std::memcpy(halves.data(), resource->weight.data<char>(), 24);
            } else {
                // A float weight must arrive narrowed to half, rounded to nearest even. The ramp
                // counts up from zero in steps of one, so element i is expected to be i.
                for (size_t i = 0; i < halves.size(); ++i) {
                    halves[i] = half_float::half::FloatToHalfBitsNearestEven(static_cast<float>(i));
                }
            }
            const std::vector<unsigned char> data = weight.Data();
            // A lower bound rather than equality, because the [4, 5] weight takes 40 bytes. It
            // must hold before memcmp reads 24.
            ASSERT_GE(data.size(), 24u);
            EXPECT_EQ(std::memcmp(data.data(), halves.data(), 24), 0);
            EXPECT_EQ(dispatches[0].buffers.at(3).Words(), (std::vector<int32_t>{1, 1, 1, 3, 4, 5}));
        }
    }
}

// Refusals at Reshape, through the layer (whose shape inference accepts the
// operands) or straight on the acceleration (for records a layer would not pass).
TEST(MetalMatMulTest, ShapesAndWeightsTheKernelCannotServeFailReshape) {
    // Per-axis broadcasting: batches 2 and 5 into [2, 5, 3, 6].
    MetalLayerHarness broadcast(LAYER_MATMUL, MatMulParamAt(-1));
    // The output would have 2 * 5 = 10 batches, while A has 2 and B has 5. In the accepted cases
    // above an operand has either one batch or as many as the output.
    broadcast.AddInput({2, 1, 3, 4});
    broadcast.AddInput({5, 4, 6});
    broadcast.AddOutput();
    Status status = broadcast.Init();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "MatMul has wrong shape of matrix_a or matrix_b");

    // An int8 weight against float data: the layer refuses it, and the
    // acceleration made on its own.
    MetalLayerHarness int8_weight(LAYER_MATMUL, MatMulParamAt(1), MatMulWeightOf({4, 5}, DATA_TYPE_INT8));
    int8_weight.AddInput({3, 4});
    int8_weight.AddOutput();
    status = int8_weight.Init();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(),
              "layer layer (MatMul) computes its data in one type: blob input0 holds half, its weight int8");
    {
        BlobFactory blobs;
        auto param = MatMulParamAt(1);
        // Called without a layer, the acceleration takes the matrix shapes from these two fields,
        // so they are filled by hand.
        param->matrix_a_dims = {3, 4};
        param->matrix_b_dims = {4, 5};
        auto resource = MatMulWeightOf({4, 5}, DATA_TYPE_INT8);
        status = nimbo_test::RunAcc(LAYER_MATMUL, param.get(), resource.get(), {blobs.Make({3, 4})},
                                    {blobs.Make({3, 5})}, DEVICE_METAL);
        EXPECT_EQ(status, KRNERR_LAYER_ERR);
        EXPECT_EQ(status.message(), "matmul weight DataType is not supported");
    }

    struct Case {
        DimsVector a, b;
        bool with_weight;
        const char* message;
    };
    // In order: no resource, an A without dims, a shared dimension of zero, and inner sizes that
    // differ (4 against 3). The first message speaks of a nil param although the parameter is
    // present; what is null there is the resource.
    const Case cases[] = {
        {{3, 4}, {4, 5}, false, "Error: param is nil"},
        {{}, {4, 5}, true, "MatMul has wrong shape of matrix_a or matrix_b"},
        {{3, 0}, {0, 5}, true, "MatMul has wrong shape of matrix_a or matrix_b"},
        {{3, 4}, {3, 5}, true, "MatMul has wrong shape of matrix_a or matrix_b"},
        // The weight holds 20 values, not the 40 of [2, 4, 5].
        {{3, 4}, {2, 4, 5}, true, "MatMul has wrong shape of matrix_a or matrix_b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        BlobFactory blobs;
        auto param = MatMulParamAt(1);
        param->matrix_a_dims = c.a;
        param->matrix_b_dims = c.b;
        auto resource = MatMulWeightOf({4, 5}, DATA_TYPE_FLOAT);
        // An empty A is tried in the parameter only; the blob still gets a usable [3, 4].
        Blob* input = blobs.Make(c.a.empty() ? DimsVector{3, 4} : c.a);
        Blob* output = blobs.Make({3, 5});
        status = nimbo_test::RunAcc(LAYER_MATMUL, param.get(), c.with_weight ? resource.get() : nullptr, {input},
                                    {output}, DEVICE_METAL);
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), c.message);
    }
}

}  // namespace
}  // namespace krni
