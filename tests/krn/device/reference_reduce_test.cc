#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "krn/interpreter/krn/serializer.h"
#include "support/own_model.h"
#include "support/reference_hand_rows.h"
#include "support/reference_net.h"

// The reference's rules of the reduce family, the normalisations, the
// matrix products and the pooling windows (tests/support/reference_reduce.cc,
// reference_norm.cc, reference_matrix.cc, reference_pool.cc): one-layer
// own-format models, read as the engine reads them, give the values worked
// out by hand, on the CPU device too wherever it computes them.

namespace nimbo_reference_reduce_test {
namespace {

using krni::DimsVector;
using nimbo_test::HandInput;
using nimbo_test::Ints;

// A layer of the kind over inputs in0, in1, ... giving one output, its line's
// fields, its weight record after the header (none when null), and what out
// holds: dims and values (NaN meeting NaN), or no value.
struct HandRow {
    const char* what;
    std::string kind;
    std::string fields;
    std::vector<HandInput> inputs;
    std::function<void(krni::Serializer&)> record;
    DimsVector dims;
    std::vector<double> values;
    bool no_value = false;
};

nimbo_test::HandLayer LayerOf(const HandRow& row) { return {row.kind, row.fields, row.inputs, {}, row.record, 1}; }

template <size_t n>
void ExpectRows(const HandRow (&rows)[n]) {
    for (const HandRow& row : rows) {
        SCOPED_TRACE(std::string(row.what) + " (" + row.kind + ")");
        nimbo_test::ExpectHandOutcome(LayerOf(row), row.no_value, {row.dims}, {row.values});
    }
}

// A record of float buffers with their dims, each after an optional name.
std::function<void(krni::Serializer&)> Buffers(std::vector<std::pair<std::vector<float>, DimsVector>> buffers,
                                               bool named = false) {
    return [=](krni::Serializer& s) {
        if (named) s.PutString("l0");
        for (const auto& buffer : buffers) s.PutRaw(nimbo_test::FloatBuffer(buffer.first, buffer.second));
    };
}

TEST(ReferenceReduceTest, SubtleRulesGiveTheValuesWorkedOutByHand) {
    const std::vector<float> twelve = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const double ln3 = std::log(3.0);
    const double nan = NAN;
    // LayerNorm of the row: deviations -0.5, 0, 0.5, 0 around 4000.5, variance 0.125.
    const double large_mean = -0.5 / std::sqrt(0.125 + 1e-5);
    // Channels 0 and 1 of [1,2,2,2] are (1, 2, 3, 4) and (5, 6, 7, 8): at each
    // position, x / sqrt(x0^2 + x1^2).
    const auto l2 = [](double a, double b) { return a / std::sqrt(a * a + b * b); };
    const HandRow rows[] = {
        // ---- Reduce
        {"keep_dims keeps the reduced axis as 1", "ReduceSum", "1 1", {{{2, 3}, {1, 2, 3, 4, 5, 6}}}, nullptr,
         {2, 1}, {6, 15}},
        // Axes -1 and 2 both name axis 2 of [2,3,2]; with axis 0 the sums run
        // over (a, c) for each b.
        {"negative and repeated axes count once", "ReduceSum", "0 -1 2 0", {{{2, 3, 2}, twelve}}, nullptr, {3},
         {0 + 1 + 6 + 7, 2 + 3 + 8 + 9, 4 + 5 + 10 + 11}},
        {"no axes reduce every axis to no dims", "ReduceMean", "0", {{{2, 2}, {1, 2, 3, 4}}}, nullptr, {}, {2.5}},
        {"every axis kept as 1", "ReduceMax", "1", {{{2, 2}, {1, -2, 3, -4}}}, nullptr, {1, 1}, {3}},
        {"an int32 mean over two axes truncates the mean of all values", "ReduceMean", "0 0 1",
         {Ints({2, 2}, {1, 2, 2, 3})}, nullptr, {}, {2}},
        {"an int32 mean truncates toward zero", "ReduceMean", "0 0", {Ints({2}, {-1, -2})}, nullptr, {}, {-1}},
        {"L2 over two axes takes one root", "ReduceL2", "0 0 1", {{{2, 2}, {3, 0, 0, 4}}}, nullptr, {}, {5}},
        {"log-sum-exp of large values", "ReduceLogSumExp", "0 0", {{{2}, {1000, 1000}}}, nullptr, {},
         {1000 + std::log(2.0)}},
        // -2 + log(1 + e^-1 + e^-2) = -1.59.
        {"an int32 log-sum-exp truncates its result", "ReduceLogSumExp", "0 0", {Ints({3}, {-2, -3, -4})}, nullptr,
         {}, {-1}},
        {"the product wraps as int32 does", "ReduceProd", "0 0", {Ints({2}, {65536, 65536})}, nullptr, {}, {0}},
        {"an int32 sum wraps", "ReduceSum", "0 0", {Ints({2}, {1073741824, 1073741824})}, nullptr, {}, {-2147483648.0}},
        {"an int32 sum of absolute values wraps", "ReduceL1", "0 0", {Ints({2}, {-1073741824, 1073741824})}, nullptr,
         {}, {-2147483648.0}},
        // The exact sum 3 * 2^30 passes int32's range; the mean does not.
        {"an int32 mean of a sum past int32", "ReduceMean", "0 0", {Ints({3}, {1073741824, 1073741824, 1073741824})},
         nullptr, {}, {1073741824}},
        {"an axis past the dims", "ReduceSum", "0 2", {{{2, 3}, {1, 2, 3, 4, 5, 6}}}, nullptr, {}, {}, true},
        // ---- Softmax and LogSoftmax
        {"softmax over a negative axis", "Softmax", "-1", {{{2, 2}, {0, float(ln3), 0, 0}}}, nullptr, {2, 2},
         {0.25, 0.75, 0.5, 0.5}},
        {"softmax over axis 0", "Softmax", "0", {{{2, 2}, {0, 0, float(ln3), 0}}}, nullptr, {2, 2},
         {0.25, 0.5, 0.75, 0.5}},
        {"log-softmax stays finite where the softmax underflows", "LogSoftmax", "0", {{{2}, {0, 1000}}}, nullptr,
         {2}, {-1000, 0}},
        // Beside a +inf: inf / inf at it, finite / inf at the rest, though
        // e^100 passes float; a NaN makes the sum NaN.
        {"softmax beside +inf", "Softmax", "1",
         {{{2, 3}, {INFINITY, 100, -INFINITY, INFINITY, 1, NAN}}}, nullptr, {2, 3}, {NAN, 0, 0, NAN, NAN, NAN}},
        {"log-softmax beside +inf", "LogSoftmax", "1", {{{1, 3}, {INFINITY, 100, -INFINITY}}}, nullptr, {1, 3},
         {NAN, -INFINITY, -INFINITY}},
        {"a softmax axis past the dims", "Softmax", "2", {{{2, 2}, {0, 0, 0, 0}}}, nullptr, {}, {}, true},
        // ---- LayerNorm, InstanceNorm, GroupNorm
        {"a row of a large mean", "LayerNorm", "1 1e-05",
         {{{1, 4}, {4000, 4000.5, 4001, 4000.5}}, {{4}, {1, 1, 1, 1}}, {{4}, {0, 0, 0, 0}}}, nullptr, {1, 4},
         {large_mean, 0, -large_mean, 0}},
        // Mean 2.5, variance 1.25 over both trailing dims; scale and bias by element.
        {"two trailing dims, scaled and shifted by element", "LayerNorm", "2 0",
         {{{1, 2, 2}, {1, 2, 3, 4}}, {{2, 2}, {1, 2, 1, 2}}, {{2, 2}, {0, 0, 1, 1}}}, nullptr, {1, 2, 2},
         {-1.5 / std::sqrt(1.25), -0.5 / std::sqrt(1.25) * 2, 0.5 / std::sqrt(1.25) + 1, 1.5 / std::sqrt(1.25) * 2 + 1}},
        // Kept as the devices give it: 0 / sqrt(0) has no value to divide by.
        {"eps 0 over equal values", "LayerNorm", "1 0", {{{1, 3}, {3, 3, 3}}, {{3}, {1, 1, 1}}, {{3}, {0, 0, 0}}},
         nullptr, {1, 3}, {nan, nan, nan}},
        {"scale dims other than the trailing ones", "LayerNorm", "1 1e-05",
         {{{1, 4}, {1, 2, 3, 4}}, {{2}, {1, 1}}, {{2}, {0, 0}}}, nullptr, {}, {}, true},
        {"instance norm per plane with the record's scale and bias", "InstBatchNormCxx", "2 1e-05",
         {{{1, 2, 2}, {1, 3, 10, 10}}}, Buffers({{{1, 2}, {2}}, {{0, 5}, {2}}}), {1, 2, 2},
         {-1 / std::sqrt(1 + 1e-5), 1 / std::sqrt(1 + 1e-5), 5, 5}},
        // Groups (1, 3) and (10, 14): means 2 and 12, deviations 1 and 2.
        {"group norm of two groups", "GroupNorm", "2 0",
         {{{1, 4, 1}, {1, 3, 10, 14}}, {{4}, {1, 1, 2, 2}}, {{4}, {0, 0, 0, 1}}}, nullptr, {1, 4, 1},
         {-1, 1, -2, 3}},
        {"group norm without a bias input", "GroupNorm", "1 0", {{{1, 2, 1}, {1, 3}}, {{2}, {1, 2}}}, nullptr,
         {1, 2, 1}, {-1, 2}},
        {"groups that do not divide the channels", "GroupNorm", "2 0",
         {{{1, 3, 1}, {1, 2, 3}}, {{3}, {1, 1, 1}}, {{3}, {0, 0, 0}}}, nullptr, {}, {}, true},
        // As a pooling to an extent of 0 leaves it: nothing to standardise.
        {"group norm of data of no element", "GroupNorm", "1 0", {{{1, 2, 0}, {}}, {{2}, {1, 2}}}, nullptr, {1, 2, 0},
         {}},
        {"instance norm of data of no element", "InstBatchNormCxx", "2 1e-05", {{{1, 2, 0}, {}}},
         Buffers({{{1, 2}, {2}}, {{0, 5}, {2}}}), {1, 2, 0}, {}},
        // ---- norms across channels
        // Size 3 at channel 0 reaches channels 0 and 1; alpha is divided by 3.
        {"LRN windows stop at the first channel", "LRN", "1 1 1 3", {{{1, 3, 1}, {1, 1, 2}}}, nullptr, {1, 3, 1},
         {1.0 / (1 + 2.0 / 3), 1.0 / (1 + 6.0 / 3), 2.0 / (1 + 5.0 / 3)}},
        {"Normalize by the L2 norm across channels", "Normalize", "0 1e-10 0 1 2",
         {{{1, 2, 2, 1}, {1, 2, 3, 4}}}, nullptr, {1, 2, 2, 1}, {l2(1, 3), l2(2, 4), l2(3, 1), l2(4, 2)}},
        // ---- MatMul and InnerProduct
        // A [2,1,2,2] holds I and 2I, B [3,2,2] three matrices: each A by each B.
        {"batch dims broadcast both ways", "MatMul", "-1",
         {{{2, 1, 2, 2}, {1, 0, 0, 1, 2, 0, 0, 2}}, {{3, 2, 2}, {1, 2, 3, 4, 0, 1, 1, 0, 1, 1, 1, 1}}}, nullptr,
         {2, 3, 2, 2}, {1, 2, 3, 4, 0, 1, 1, 0, 1, 1, 1, 1, 2, 4, 6, 8, 0, 2, 2, 0, 2, 2, 2, 2}},
        {"two 1-D operands give no dims", "MatMul", "-1", {{{3}, {1, 2, 3}}, {{3}, {4, 5, 6}}}, nullptr, {}, {32}},
        {"a 1-D second operand drops its column", "MatMul", "-1", {{{2, 3}, {1, 2, 3, 4, 5, 6}}, {{3}, {1, 0, -1}}},
         nullptr, {2}, {-2, -2}},
        {"a 1-D first operand drops its row", "MatMul", "-1", {{{2}, {1, 2}}, {{2, 3}, {1, 2, 3, 4, 5, 6}}}, nullptr,
         {3}, {9, 12, 15}},
        {"a stored weight as the first operand", "MatMul", "0", {{{2, 2}, {1, 2, 3, 4}}},
         Buffers({{{1, -1}, {1, 2}}}), {1, 2}, {-2, -2}},
        {"inner extents that differ", "MatMul", "-1", {{{2, 3}, {1, 2, 3, 4, 5, 6}}, {{2, 2}, {1, 2, 3, 4}}}, nullptr,
         {}, {}, true},
        {"a stored weight without dims", "MatMul", "1", {{{2, 2}, {1, 2, 3, 4}}}, Buffers({{{1, -1}, {}}}), {}, {},
         true},
        {"inner product rows from axis 1, with a bias", "InnerProduct", "2 1 0 1", {{{2, 3}, {1, 2, 3, 4, 5, 6}}},
         Buffers({{{1, 0, 0, 0, 1, -1}, {6}}, {{10, 20}, {2}}}, true), {2, 2}, {11, 19, 14, 19}},
        {"inner product rows from axis 2, the bias unused", "InnerProduct", "1 0 0 2", {{{1, 2, 2}, {1, 2, 3, 4}}},
         Buffers({{{1, -1}, {2}}, {{10}, {1}}}, true), {1, 2, 1}, {-1, -1}},
        {"weights that do not fit the rows", "InnerProduct", "2 0 0 1", {{{1, 3}, {1, 2, 3}}},
         Buffers({{{1, 2, 3, 4}, {4}}, {{}, {0}}}, true), {}, {}, true},
    };
    ExpectRows(rows);
}

// Pooling: windows start at o * stride - the begin pad and are cut at the
// input's border; an average divides by the positions inside it. Fields, pairs
// and triples outermost first: 2-D pool_type, kernel h w, stride h w, pad h w,
// kernel dim index h w, pad_type, ceil_mode[, adaptive, output h w]; 1-D
// pool_type, kernel, stride, pad, two dim indices, pad_type, ceil_mode; 3-D
// the same in triples.
TEST(ReferenceReduceTest, PoolingWindowsGiveTheValuesWorkedOutByHand) {
    const std::vector<float> to16 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const std::vector<float> to8 = {1, 2, 3, 4, 5, 6, 7, 8};
    const double inf = INFINITY, nan = NAN;
    const HandRow rows[] = {
        // ---- 2-D
        // Pad 1: windows [0,2) and [1,4) each way; the corner averages 4 cells.
        {"an average counts no padding", "Pooling", "1 3 3 2 2 1 1 -1 -1 -1 0", {{{1, 1, 4, 4}, to16}}, nullptr,
         {1, 1, 2, 2}, {10 / 4.0, 24 / 6.0, 51 / 6.0, 90 / 9.0}},
        // Width 6, kernel 3, stride 2: ceil gives 3 windows, the last [4,6).
        {"ceil_mode 1 keeps the cut last window", "Pooling", "0 1 3 1 2 0 0 -1 -1 -1 1",
         {{{1, 1, 1, 6}, {3, -1, 4, 1, -5, 9}}}, nullptr, {1, 1, 1, 3}, {4, 4, 9}},
        {"ceil_mode 0 drops it", "Pooling", "0 1 3 1 2 0 0 -1 -1 -1 0", {{{1, 1, 1, 6}, {3, -1, 4, 1, -5, 9}}},
         nullptr, {1, 1, 1, 2}, {4, 4}},
        // Same over 4 with kernel 3, stride 2: 2 windows, total 1, none in front.
        {"same puts half the total in front", "Pooling", "0 3 3 2 2 0 0 -1 -1 0 0", {{{1, 1, 4, 4}, to16}}, nullptr,
         {1, 1, 2, 2}, {10, 11, 14, 15}},
        {"kernels 0 take the whole plane", "Pooling", "1 0 0 1 1 0 0 -1 -1 -1 0",
         {{{1, 2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 9}}}, nullptr, {1, 2, 1, 1}, {2.5, 6.75}},
        // Index 2 for both axes: kernel 2 x 2 over 2 x 3, valid.
        {"a kernel dim index overrides the declared kernel", "Pooling", "1 7 7 1 1 0 0 2 -1 1 0",
         {{{1, 1, 2, 3}, {1, 5, 2, 4, 0, 7}}}, nullptr, {1, 1, 1, 2}, {2.5, 3.5}},
        {"adaptive rows [0,2) [1,4) [3,5)", "Pooling", "1 0 0 1 1 0 0 -1 -1 0 0 1 3 1",
         {{{1, 1, 5, 1}, {1, 2, 3, 4, 5}}}, nullptr, {1, 1, 3, 1}, {1.5, 3, 4.5}},
        // Rows [0,2) [1,3), columns [0,2) [1,4) [3,5) of 5 r + c.
        {"adaptive 3 x 5 to 2 x 3", "Pooling", "1 0 0 1 1 0 0 -1 -1 0 0 1 2 3",
         {{{1, 1, 3, 5}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}}}, nullptr, {1, 1, 2, 3}, {3, 4.5, 6, 8, 9.5, 11}},
        {"adaptive maximum", "Pooling", "0 0 0 1 1 0 0 -1 -1 0 0 1 3 1", {{{1, 1, 5, 1}, {1, 2, 3, 4, 5}}}, nullptr,
         {}, {}, true},
        {"adaptive maximum to no element", "Pooling", "0 0 0 1 1 0 0 -1 -1 0 0 1 0 0",
         {{{1, 1, 5, 1}, {1, 2, 3, 4, 5}}}, nullptr, {1, 1, 0, 0}, {}},
        {"int8 maximum starts at -127", "Pooling", "0 1 2 1 2 0 0 -1 -1 -1 0",
         {{{1, 1, 1, 2}, {-128, -128}, krni::DATA_TYPE_INT8}}, nullptr, {1, 1, 1, 1}, {-127}},
        {"int8 average truncates toward zero", "Pooling", "1 1 2 1 2 0 0 -1 -1 -1 0",
         {{{1, 1, 1, 2}, {-3, -4}, krni::DATA_TYPE_INT8}}, nullptr, {1, 1, 1, 1}, {-3}},
        {"pad type 2", "Pooling", "0 1 1 1 1 0 0 -1 -1 2 0", {{{1, 1, 2, 2}, {1, 2, 3, 4}}}, nullptr, {}, {}, true},
        // ---- 1-D: same and valid put ceil(total / stride) in front
        // Total 4 all in front: window o is [o - 4, o + 1).
        {"same, stride 1: the total in front", "Pooling1D", "0 5 1 0 -1 -1 0 0",
         {{{1, 1, 8}, {-0.876f, -0.207f, -0.712f, 0.452f, 0.855f, 0.1f, 0.587f, -0.3f}}}, nullptr, {1, 1, 8},
         {-0.876f, -0.207f, -0.207f, 0.452f, 0.855f, 0.855f, 0.855f, 0.855f}},
        // Total 5, 3 in front: [0,4) [0,6) [1,8) [3,8).
        {"same, stride 2", "Pooling1D", "1 7 2 0 -1 -1 0 0", {{{1, 1, 8}, to8}}, nullptr, {1, 1, 4}, {2.5, 3.5, 5, 6}},
        // Total -3: ceil(-0.75) is 0 in front.
        {"valid, kernel 1, stride 4", "Pooling1D", "0 1 4 0 -1 -1 1 0", {{{1, 1, 8}, to8}}, nullptr, {1, 1, 2}, {1, 5}},
        // Pad 1 counts twice: 5 windows from -1, the last [7,8).
        {"explicit, ceil", "Pooling1D", "1 3 2 1 -1 -1 -1 1", {{{1, 1, 8}, to8}}, nullptr, {1, 1, 5},
         {1.5, 3, 5, 7, 8}},
        // Pad 3, kernel 2: windows from -3; those outside the input give 0.
        {"a window holding no element gives 0", "Pooling1D", "0 2 1 3 -1 -1 -1 0", {{{1, 1, 2}, {-2, -3}}}, nullptr,
         {1, 1, 7}, {0, 0, -2, -2, -3, 0, 0}},
        {"a NaN rules its window, infinities stay", "Pooling1D", "0 2 2 0 -1 -1 -1 0",
         {{{1, 1, 4}, {NAN, 1, -INFINITY, -INFINITY}}}, nullptr, {1, 1, 2}, {nan, -inf}},
        // Pads -2: 2 windows, whose end pad -2 clamped to 0 gives 3.
        {"explicit pads no window completes", "Pooling1D", "0 2 2 -2 -1 -1 -1 0", {{{1, 1, 8}, to8}}, nullptr, {}, {},
         true},
        // ---- 3-D
        // Total 2 on every axis, 1 in front: width windows [0,2) [0,3) [1,3).
        {"same, stride 1", "Pooling3D", "1 3 3 3 1 1 1 0 0 0 -1 -1 -1 0 0", {{{1, 1, 1, 1, 3}, {1, 3, 2}}}, nullptr,
         {1, 1, 1, 1, 3}, {2, 2, 2.5}},
        {"same rounds up by ceil_mode 1", "Pooling3D", "0 1 1 2 1 1 2 0 0 0 -1 -1 -1 0 1",
         {{{1, 1, 1, 1, 5}, {1, 2, 3, 4, 5}}}, nullptr, {1, 1, 1, 1, 3}, {2, 4, 5}},
        {"same rounds down by ceil_mode 0", "Pooling3D", "0 1 1 2 1 1 2 0 0 0 -1 -1 -1 0 0",
         {{{1, 1, 1, 1, 5}, {1, 2, 3, 4, 5}}}, nullptr, {1, 1, 1, 1, 2}, {2, 4}},
        // Total -3: -3 / 2 truncates to -1 in front, so windows start at 1.
        {"valid halves a negative total toward zero", "Pooling3D", "0 1 1 1 1 1 4 0 0 0 -1 -1 -1 1 0",
         {{{1, 1, 1, 1, 8}, to8}}, nullptr, {1, 1, 1, 1, 2}, {2, 6}},
    };
    ExpectRows(rows);
}

}  // namespace
}  // namespace nimbo_reference_reduce_test
