/*
 * Checks how the einsum layer parses an equation, plans the contraction and infers the output
 * dims, and with which message it refuses. RunEinsum does one inference in a harness of its own
 * and returns the status, the output dims and, on request, the plan record. The output dims start
 * from a marker value, so a test can tell a refused inference that left them alone from one that
 * wrote them. Kernels are not run here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/einsum_layer_param.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::LayerHarness;

// Infers an einsum over operands of the given dims; the record and the
// output dims are handed back.
Status RunEinsum(const std::string& equation, const std::vector<DimsVector>& operands, DimsVector* output,
                 std::shared_ptr<EinsumLayerParam>* record = nullptr) {
    auto param = std::make_shared<EinsumLayerParam>();
    param->equation = equation;
    LayerHarness h(LAYER_EINSUM, param);
    for (const DimsVector& dims : operands) {
        h.AddInput(dims);
    }
    h.AddOutput();
    // No inference yields a negative dim, so finding {-7} afterwards proves that the output was
    // never written.
    h.output(0)->GetBlobDesc().dims = {-7};
    Status status = h.InferShapes();
    *output = h.output(0)->GetBlobDesc().dims;
    // The layer's record belongs to the harness, which is destroyed on return, so the plan is
    // copied out. If the layer has no record of its own, the caller gets the one passed in, and
    // the pointer is not null either way.
    if (record) {
        // The plan the shape step wrote: the layer's own record.
        const auto* derived = h.AccParam<EinsumLayerParam>();
        *record = derived ? std::make_shared<EinsumLayerParam>(*derived) : param;
    }
    return status;
}

TEST(EinsumLayerTest, MatrixProductWritesItsPlan) {
    DimsVector output;
    std::shared_ptr<EinsumLayerParam> param;
    ASSERT_EQ(RunEinsum("ij;jk->ik", {{2, 3}, {3, 4}}, &output, &param), KRN_OK);
    EXPECT_EQ(output, (DimsVector{2, 4}));
    EXPECT_EQ(param->output_rank, 2);
    EXPECT_FALSE(param->has_zero_dim);
    // Plan axes run through the output labels first, then the summed ones: i, k, j. An operand
    // lacking a label gets an added dim of size 1 at its end. Operand 0 is {2, 3, 1}, so i is its
    // dim 0, k the added dim 2 and j dim 1, giving {0, 2, 1}. Operand 1 is {3, 4, 1} and gives {2,
    // 1, 0}.
    EXPECT_EQ(param->axis_orders, (std::vector<std::vector<int>>{{0, 2, 1}, {2, 1, 0}}));
    EXPECT_EQ(param->operand_dims, (std::vector<std::vector<int>>{{2, 3, 1}, {3, 4, 1}}));
    // In the same order i, k, j: i is last used by operand 0, k and j by operand 1.
    EXPECT_EQ(param->last_operand_of_dim, (std::vector<uint64_t>{0, 1, 1}));

    // A second inference rebuilds the plan rather than appending to it.
    LayerHarness again(LAYER_EINSUM, param);
    again.AddInput({5, 3});
    again.AddInput({3, 6});
    again.AddOutput();
    ASSERT_EQ(again.InferShapes(), KRN_OK);
    EXPECT_EQ(again.output(0)->GetBlobDesc().dims, (DimsVector{5, 6}));
    const auto* replanned = again.AccParam<EinsumLayerParam>();
    ASSERT_NE(replanned, nullptr);
    EXPECT_EQ(replanned->axis_orders.size(), 2u);
    EXPECT_EQ(replanned->operand_dims[0], (std::vector<int>{5, 3, 1}));
}

// Without an arrow the output takes the labels that occur once, so ij;jk gives i and k. Spaces are
// skipped. A full contraction such as i;i-> has the dims {1}, not an empty list. Ellipsis dims
// broadcast aligned to the right: {5} against {7, 5} gives {7, 5} ahead of i and k.
TEST(EinsumLayerTest, OutputShapes) {
    struct Case {
        const char* equation;
        std::vector<DimsVector> operands;
        DimsVector output;
    };
    const Case cases[] = {
        {"ij;jk", {{2, 3}, {3, 4}}, {2, 4}},
        {"i j ; j k -> i k", {{2, 3}, {3, 4}}, {2, 4}},
        {"i;i->", {{5}, {5}}, {1}},
        {"bij;bjk->bik", {{8, 2, 3}, {8, 3, 4}}, {8, 2, 4}},
        {"ijk;jk->i", {{2, 3, 4}, {3, 4}}, {2}},
        {"...ij;...jk->...ik", {{5, 2, 3}, {7, 5, 3, 4}}, {7, 5, 2, 4}},
        {"i;j->ij", {{3}, {4}}, {3, 4}},
    };
    for (const Case& c : cases) {
        DimsVector output;
        ASSERT_EQ(RunEinsum(c.equation, c.operands, &output), KRN_OK) << c.equation;
        EXPECT_EQ(output, c.output) << c.equation;
    }

    std::shared_ptr<EinsumLayerParam> param;
    DimsVector output;
    // A dim of size zero is not an error. It is flagged in the plan and kept in the output dims.
    ASSERT_EQ(RunEinsum("ij;jk->ik", {{0, 3}, {3, 4}}, &output, &param), KRN_OK);
    EXPECT_TRUE(param->has_zero_dim);
    EXPECT_EQ(output, (DimsVector{0, 4}));
}

TEST(EinsumLayerTest, RefusalsLeaveTheOutputAlone) {
    struct Case {
        const char* equation;
        std::vector<DimsVector> operands;
        std::string message;
    };
    // Some rows fix which check comes first: a repeated label with sizes 3 and 4 reports the
    // sizes, and only equal sizes reach the diagonal message. Without an ellipsis the label count
    // must equal the rank; with one it may be lower but not higher. In the last row j is 3 in one
    // operand and 4 in the other, and neither is 1, so they cannot broadcast.
    const Case cases[] = {
        {"ii->i", {{3, 3}}, "diagonal in einsum is not supported"},
        {"ii->i", {{3, 4}}, "einsum() subscript i is repeated for operand 0 but the sizes don't match, 4 != 3"},
        {"ij;jk", {{2, 3}}, "einsum() fewer operands were provided than specified in the equation"},
        {"ij", {{2, 3}, {3, 4}}, "einsum() more operands were provided than specified in the equation"},
        {"ij", {}, "einsum() more operands were provided than specified in the equation"},
        {"iA", {{2, 3}}, "einsum() invalid subscript A"},
        {"ij->iZ", {{2, 3}}, "einsum() invalid subscript Z"},
        {"i-j", {{2, 3}}, "einsum() invalid subscript -"},
        {"ijk", {{2, 3}},
         "einsum() the number of subscripts in the equation (3) does not match the number of dimensions (2) for "
         "operand 0 and no ellipsis was given"},
        {"...ijk", {{2, 3}},
         "einsum() the number of subscripts in the equation (3) is more than the number of dimensions (2) for "
         "operand 0"},
        {"...i...", {{2, 3}}, "Error: einsum() found '.' for operand 0 for which an ellipsis was already found"},
        {"i.j", {{2, 3}}, "einsum() found '.' for operand 0 that is not part of any ellipsis"},
        {"...i->......", {{2, 3}}, "einsum() found '.' for output but an ellipsis (...) was already found"},
        {"ij->i.", {{2, 3}}, "einsum() found '.' for output that is not part of any ellipsis (...)"},
        {"ij->k", {{2, 3}}, "einsum() output subscript k does not appear in the equation for any input operand"},
        {"ij->ii", {{2, 3}}, "einsum() output subscript i appears more than once in the output"},
        {"ij;jk->ik", {{2, 3}, {4, 5}},
         "einsum() operands do not broadcast with remapped shapes [original->remapped]"},
    };
    for (const Case& c : cases) {
        DimsVector output;
        Status status = RunEinsum(c.equation, c.operands, &output);
        EXPECT_EQ(status, KRNERR_MODEL_ERR) << c.equation;
        EXPECT_EQ(status.message(), c.message) << c.equation;
        EXPECT_EQ(output, (DimsVector{-7})) << c.equation;
    }

    // An equation that holds over another number of operands: every device
    // contracts two, so the layer refuses it, naming itself, once the plan
    // is written.
    const struct {
        const char* equation;
        std::vector<DimsVector> operands;
        const char* count;
    } counts[] = {
        {"ij->ji", {{2, 3}}, "1 operand"},
        {"ij->", {{2, 3}}, "1 operand"},
        {"i;j;k->ijk", {{2}, {3}, {4}}, "3 operands"},
    };
    for (const auto& c : counts) {
        DimsVector output;
        std::shared_ptr<EinsumLayerParam> param;
        Status status = RunEinsum(c.equation, c.operands, &output, &param);
        EXPECT_EQ(status, KRNERR_MODEL_ERR) << c.equation;
        EXPECT_EQ(status.message(), std::string("EinsumLayer layer: the equation ") + c.equation + " has " + c.count +
                                        ", and an einsum is computed of two");
        EXPECT_EQ(output, (DimsVector{-7})) << c.equation;
        // One axis order per operand shows that the plan was complete before the refusal, while
        // the dims above show that the output had not been written yet.
        EXPECT_EQ(param->axis_orders.size(), c.operands.size()) << c.equation;
    }

    // Without a record there is no equation to parse, so the layer has to stop before it looks at
    // the operands.
    LayerHarness bare(LAYER_EINSUM);
    bare.AddInput({2});
    bare.AddOutput();
    EXPECT_EQ(bare.InferShapes().message(), "Error: EinsumLayerParam is nil");
}

}  // namespace
}  // namespace krni
