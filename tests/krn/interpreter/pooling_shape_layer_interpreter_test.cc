/*
 * Checks how pooling, ROI pooling, squeeze, reorg, power and minimum layers turn a line of tokens
 * into a parameter record and back, and how minimum stores its constant. Pooling is the least
 * direct: its lines list sizes in the reverse of the order kept in memory, and each pad token is
 * stored twice. Missing tokens either take defaults or make the line an error, depending on the
 * layer. Saving writes the full set of fields, so a saved line can be longer than the one read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/layer_param/pow_layer_param.h"
#include "krn/interpreter/layer_param/reorg_layer_param.h"
#include "krn/interpreter/layer_param/squeeze_layer_param.h"
#include "layer_coder_test_helper.h"

namespace krni {
namespace {

using namespace testing_coders;

typedef std::vector<int> Ints;

TEST(PoolingLayerInterpreterTest, TwoDimensionalTokens) {
    // Only the pool type is given. The kernel is then 0 by 0, which makes the pooling global, and
    // the lists are still filled to their full length.
    auto p = ReadParam<PoolingLayerParam>(LAYER_POOLING, "1");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pool_type, 1);
    EXPECT_EQ(p->kernels, Ints({0, 0}));
    EXPECT_EQ(p->kernels_declared, Ints({0, 0}));
    EXPECT_EQ(p->is_global, 1);
    EXPECT_EQ(p->strides, Ints({0, 0}));
    EXPECT_EQ(p->pads, Ints({0, 0, 0, 0}));
    EXPECT_EQ(p->kernel_dim_indices, Ints({-1, -1}));
    EXPECT_EQ(p->pad_type, 0);
    EXPECT_EQ(p->ceil_mode, 0);
    EXPECT_EQ(p->is_adaptive, 0);

    // Kernel tokens 3 2 are stored as {2, 3}, strides 2 1 as {1, 2}, and pads 1 2 as {2, 2, 1, 1}.
    // The dimension indices are 2 and -1; the -1 takes the value of the first, giving {2, 2}. Then
    // come pad_type -1 and ceil_mode 1.
    p = ReadParam<PoolingLayerParam>(LAYER_POOLING, "0 3 2 2 1 1 2 2 -1 -1 1");
    EXPECT_EQ(p->kernels, Ints({2, 3}));
    EXPECT_EQ(p->is_global, 0);
    EXPECT_EQ(p->strides, Ints({1, 2}));
    EXPECT_EQ(p->pads, Ints({2, 2, 1, 1}));
    EXPECT_EQ(p->kernel_dim_indices, Ints({2, 2}));
    EXPECT_EQ(p->pad_type, -1);
    EXPECT_EQ(p->ceil_mode, 1);
    // The filling works in one direction only: with -1 first and 3 second, the -1 stays, and the
    // pair is stored reversed as {3, -1}.
    p = ReadParam<PoolingLayerParam>(LAYER_POOLING, "0 3 3 1 1 0 0 -1 3");
    EXPECT_EQ(p->kernel_dim_indices, Ints({3, -1}));

    // Adaptive output height 3, width 5: written height first, read back.
    p = ReadParam<PoolingLayerParam>(LAYER_POOLING, "0 0 0 1 1 0 0 -1 -1 0 1 1 3 5");
    EXPECT_EQ(p->adaptive_output_size, Ints({5, 3}));
    const std::string saved = SavedLine(LAYER_POOLING, p.get());
    EXPECT_EQ(saved, "0 0 0 1 1 0 0 -1 -1 0 1 1 3 5 ");
    // Reading the saved line again shows that the swap on writing undoes the swap on reading. If
    // only one side swapped, width and height would change places with each save.
    auto again = ReadParam<PoolingLayerParam>(LAYER_POOLING, saved);
    EXPECT_EQ(again->adaptive_output_size, Ints({5, 3}));

    // A record built in code with empty lists writes what a reader would
    // take for the missing tokens.
    PoolingLayerParam empty;
    // The empty lists come out as zeros, or -1 for the dimension indices. A record built in code
    // starts with pad_type -1 and ceil_mode 1, unlike one read from a short line, where both are
    // 0.
    EXPECT_EQ(SavedLine(LAYER_POOLING, &empty), "0 0 0 0 0 0 0 -1 -1 -1 1 0 0 0 ");
    RoiPoolingLayerParam other;
    EXPECT_EQ(SavedLine(LAYER_POOLING, &other), "<refused>");
}

TEST(PoolingLayerInterpreterTest, OneAndThreeDimensionalTokens) {
    // One kernel, one stride and one pad, the pad stored twice as {1, 1}. There are still two
    // dimension indices, and 4 5 is stored reversed as {5, 4}.
    auto p = ReadParam<PoolingLayerParam>(LAYER_POOLING_1D, "1 3 2 1 4 5 -1 1");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kernels, Ints({3}));
    EXPECT_EQ(p->strides, Ints({2}));
    EXPECT_EQ(p->pads, Ints({1, 1}));
    EXPECT_EQ(p->kernel_dim_indices, Ints({5, 4}));
    EXPECT_EQ(p->pad_type, -1);
    EXPECT_EQ(p->ceil_mode, 1);
    EXPECT_EQ(p->is_global, 0);
    EXPECT_EQ(SavedLine(LAYER_POOLING_1D, p.get()), "1 3 2 1 4 5 -1 1 ");

    // Three values per group, each group reversed: pads 7 8 9 become {9, 9, 8, 8, 7, 7}. Both -1
    // indices take the 4 before them, and saving writes the filled values "4 4 4", not the
    // original -1 tokens. The absent pad_type and ceil_mode are saved as 0.
    p = ReadParam<PoolingLayerParam>(LAYER_POOLING_3D, "0 1 2 3 4 5 6 7 8 9 4 -1 -1");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kernels, Ints({3, 2, 1}));
    EXPECT_EQ(p->strides, Ints({6, 5, 4}));
    EXPECT_EQ(p->pads, Ints({9, 9, 8, 8, 7, 7}));
    EXPECT_EQ(p->kernel_dim_indices, Ints({4, 4, 4}));
    EXPECT_EQ(p->pad_type, 0);
    EXPECT_EQ(SavedLine(LAYER_POOLING_3D, p.get()), "0 1 2 3 4 5 6 7 8 9 4 4 4 0 0 ");
}

TEST(PoolingLayerInterpreterTest, RoiPoolingTokens) {
    auto p = ReadParam<RoiPoolingLayerParam>(LAYER_ROIPOOLING, "0 0.0625 7 6");
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->spatial_scale, 0.0625f);
    // Unlike the pooling sizes above, the pooled dims keep the order of the line. A further token
    // simply extends the list.
    EXPECT_EQ(p->pooled_dims, Ints({7, 6}));
    EXPECT_EQ(SavedLine(LAYER_ROIPOOLING, p.get()), "0 0.0625 7 6 ");
    p = ReadParam<RoiPoolingLayerParam>(LAYER_ROIPOOLING, "0 0.0625 7 6 3");
    EXPECT_EQ(p->pooled_dims, Ints({7, 6, 3}));

    std::shared_ptr<LayerParam> param;
    // At least two pooled dims are needed and this line has one. The valid tokens 1 and 0.5 are
    // not stored either: the record exists but keeps its defaults.
    Status status = ReadLine(LAYER_ROIPOOLING, "1 0.5 7", param);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "RoiPoolingLayerInterpreter: invalid layer param");
    auto short_line = std::dynamic_pointer_cast<RoiPoolingLayerParam>(param);
    ASSERT_NE(short_line, nullptr);
    EXPECT_EQ(short_line->pool_type, 0);
    EXPECT_FLOAT_EQ(short_line->spatial_scale, 1.0f);
    EXPECT_TRUE(short_line->pooled_dims.empty());
}

TEST(ShapeLayerInterpreterTest, SqueezeTokens) {
    // The first token is the number of axes. It says 2 but only the axis 1 follows, so the missing
    // one is read as 0.
    EXPECT_EQ(ReadParam<SqueezeLayerParam>(LAYER_SQUEEZE, "2 1")->axes, Ints({1, 0}));
    EXPECT_TRUE(ReadParam<SqueezeLayerParam>(LAYER_SQUEEZE, "0")->axes.empty());
    EXPECT_TRUE(ReadParam<SqueezeLayerParam>(LAYER_SQUEEZE, "")->axes.empty());
    SqueezeLayerParam two;
    two.axes = {1, 3};
    EXPECT_EQ(SavedLine(LAYER_SQUEEZE, &two), "2 1 3 ");

    // A count no line can hold is damage: refused before anything is made.
    std::shared_ptr<LayerParam> param;
    Status status = ReadLine(LAYER_SQUEEZE, "2000000000 1", param);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    auto refused = std::dynamic_pointer_cast<SqueezeLayerParam>(param);
    ASSERT_NE(refused, nullptr);
    EXPECT_TRUE(refused->axes.empty());
    // A count above the number of tokens is not refused in itself: 64 is accepted with one axis
    // given, and the list still gets 64 entries.
    EXPECT_EQ(ReadParam<SqueezeLayerParam>(LAYER_SQUEEZE, "64 5")->axes.size(), 64u);
}

TEST(ShapeLayerInterpreterTest, ReorgPowerAndMinimum) {
    // Any doubt about the second token is settled here: 5 is read as true and saved as 1. The
    // third token, 9, is not kept and is saved as 0, while the fourth sets mode.
    auto reorg = ReadParam<ReorgLayerParam>(LAYER_REORG, "2 5 9 1");
    ASSERT_NE(reorg, nullptr);
    EXPECT_EQ(reorg->stride, 2);
    EXPECT_TRUE(reorg->forward);
    EXPECT_EQ(reorg->mode, 1);
    EXPECT_EQ(SavedLine(LAYER_REORG, reorg.get()), "2 1 0 1 ");
    std::shared_ptr<LayerParam> param;
    // Reorg needs its fourth token. On a shorter line stride stays 0 even though a 2 was given, so
    // nothing is stored before the length check.
    EXPECT_EQ(ReadLine(LAYER_REORG, "2 1 0", param), KRNERR_PARAM_ERR);
    EXPECT_EQ(std::dynamic_pointer_cast<ReorgLayerParam>(param)->stride, 0);

    auto pow = ReadParam<PowLayerParam>(LAYER_POWER, "");
    EXPECT_FLOAT_EQ(pow->exponent, 1.0f);
    EXPECT_FLOAT_EQ(pow->scale, 1.0f);
    EXPECT_FLOAT_EQ(pow->shift, 0.0f);
    // One token sets the exponent; scale and shift keep their defaults of 1 and 0, and saving
    // writes all three.
    pow = ReadParam<PowLayerParam>(LAYER_POWER, "2");
    EXPECT_FLOAT_EQ(pow->exponent, 2.0f);
    EXPECT_EQ(SavedLine(LAYER_POWER, pow.get()), "2 1 0 ");
    EXPECT_EQ(SavedLine(LAYER_POWER, reorg.get()), "<refused>");
    EXPECT_EQ(SavedLine(LAYER_SQUEEZE, reorg.get()), "<refused>");
    EXPECT_EQ(SavedLine(LAYER_REORG, pow.get()), "<refused>");

    // With no token the index is 1, so a 0 has to be written out explicitly to survive a round
    // trip.
    EXPECT_EQ(ReadParam<MultidirBroadcastLayerParam>(LAYER_MINIMUM, "")->weight_input_index, 1);
    auto minimum = ReadParam<MultidirBroadcastLayerParam>(LAYER_MINIMUM, "0");
    EXPECT_EQ(minimum->weight_input_index, 0);
    EXPECT_EQ(SavedLine(LAYER_MINIMUM, minimum.get()), "0 ");
}

TEST(ShapeLayerInterpreterTest, MinimumConstantRoundTrip) {
    const RawBuffer constant = Buffer(DATA_TYPE_FLOAT, 16, {1, 4});
    std::ostringstream out;
    Serializer serializer(out);
    // The payload is a single raw buffer with no name or flag before it, here 4 floats (16 bytes)
    // with dims {1, 4}. Saving must give back the same bytes.
    serializer.PutRaw(constant);
    ResourceReading reading(out.str());
    ASSERT_EQ(reading.Read(LAYER_MINIMUM), KRN_OK);
    auto* r = dynamic_cast<EltwiseLayerResource*>(reading.resource.get());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(SameBytes(r->constant, constant));
    EXPECT_EQ(SavedResource(LAYER_MINIMUM, nullptr, r), out.str());
    LayerResource other;
    EXPECT_EQ(SavedResource(LAYER_MINIMUM, nullptr, &other), "<refused>");
}

}  // namespace
}  // namespace krni
