/*
 * Reduces a packed float blob over a list of axes, one axis per pass. A small operator object
 * supplies the start value, the accumulation and the finishing step of each kind, and ReduceAxis
 * drives it over the blob. DoForward chains the passes through workspace slots 0 and 1, each pass
 * reading what the one before wrote, and uses slot 2 for maxima and slot 3 for a change of layout.
 * For some kinds, elements that came out too inexact are then taken again in double from the
 * original input. Last, the result is brought into the output's own shape and format.
 */
#include "krn/device/arm/acc/arm_reduce_layer_acc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/nan_rule.h"

namespace krni {

// ---- operators ------------------------------------------------------------------

void arm_reduce_operator::FillInitial(float* data, int64_t count) {
    // Lane 0 of the start vector is the single source of the start value, so a kind overrides
    // InitialVector alone and the scalar code starts from the same number.
    const float v = InitialVector()[0];
    std::fill(data, data + count, v);
}
// Zero suits the kinds that add up; maximum, minimum and product override it.
Float4 arm_reduce_operator::InitialVector() {
    return Float4(0.0f);
}
// Applied to raw input values in the first pass and to nothing later, so it suits a step that must
// happen once per value.
Float4 arm_reduce_operator::Prepare(const Float4& v) {
    return v;
}
float arm_reduce_operator::PrepareScalar(float v) {
    return v;
}
// n is the extent of the axis just reduced, not the number of values folded so far.
Float4 arm_reduce_operator::Finish(const Float4& acc, const Float4& n) {
    return acc;
}
float arm_reduce_operator::FinishScalar(float acc, float n) {
    return acc;
}
bool arm_reduce_operator::HasPreparePass() {
    return false;
}
// By default each pass finishes its axis. Kinds whose finishing step cannot be applied to partial
// results return true, and the earlier passes then hand on raw accumulators.
bool arm_reduce_operator::FinishOnlyOnLastAxis() {
    return false;
}
bool arm_reduce_operator::ShiftsByAxisMaximum() {
    return false;
}
// Folds count groups of four lanes that lie stride floats apart. Prepare comes before the shift,
// the same order as in ReducePass::LoadScalar; callers without a shift pass zeros.
Float4 arm_reduce_operator::AccumulateRun(Float4 acc, const float* src, int64_t count, int64_t stride, bool prepare,
                                          const Float4& shift) {
    for (int64_t r = 0; r < count; ++r) {
        Float4 v = Float4::load(src + r * stride);
        if (prepare) v = Prepare(v);
        acc = Accumulate(acc, v - shift);
    }
    return acc;
}
// The reduction of a single value, used when there is no axis to reduce. Kinds for which that is
// the value itself, log-sum-exp among them since log(exp(v)) = v, keep this default.
float arm_reduce_operator::OneValue(float v) {
    return v;
}
bool arm_reduce_operator::Retaken(RetakenReduction* kind) {
    // kind is left unset, so a caller may read it only after a true return.
    return false;
}

// Gives a kind for the retake in double, because a float sum of large values that cancel can lose
// most of its digits.
class arm_reduce_sum_operator : public arm_reduce_operator_loop<arm_reduce_sum_operator> {
public:
    Float4 Accumulate(const Float4& acc, const Float4& v) override { return acc + v; }
    float AccumulateScalar(float acc, float v) override { return acc + v; }
    bool Retaken(RetakenReduction* kind) override {
        *kind = RetakenReduction::kSum;
        return true;
    }
};

// Dividing after every axis gives the overall mean, since every partial mean covers equally many
// values: over extents 2 and 3 the sum is divided by 2, then by 3, in all by 6.
class arm_reduce_mean_operator : public arm_reduce_operator_loop<arm_reduce_mean_operator> {
public:
    Float4 Accumulate(const Float4& acc, const Float4& v) override { return acc + v; }
    float AccumulateScalar(float acc, float v) override { return acc + v; }
    Float4 Finish(const Float4& acc, const Float4& n) override { return acc / n; }
    float FinishScalar(float acc, float n) override { return acc / n; }
    bool Retaken(RetakenReduction* kind) override {
        *kind = RetakenReduction::kMean;
        return true;
    }
};

// A NaN among the values makes the maximum and the minimum NaN (one lane
// compare more per group than ignoring it).
class arm_reduce_max_operator : public arm_reduce_operator_loop<arm_reduce_max_operator> {
public:
    Float4 InitialVector() override { return Float4(kMaxStart); }
    Float4 Accumulate(const Float4& acc, const Float4& v) override { return Float4::max_keep_nan(v, acc); }
    float AccumulateScalar(float acc, float v) override { return KeepNanMax(acc, v); }
};

// The minimum of partial minima is the overall minimum, so passes can be chained with no finishing
// step.
class arm_reduce_min_operator : public arm_reduce_operator_loop<arm_reduce_min_operator> {
public:
    Float4 InitialVector() override { return Float4(kMinStart); }
    Float4 Accumulate(const Float4& acc, const Float4& v) override { return Float4::min_keep_nan(v, acc); }
    float AccumulateScalar(float acc, float v) override { return KeepNanMin(acc, v); }
};

class arm_reduce_prod_operator : public arm_reduce_operator_loop<arm_reduce_prod_operator> {
public:
    Float4 InitialVector() override { return Float4(1.0f); }
    Float4 Accumulate(const Float4& acc, const Float4& v) override { return v * acc; }
    float AccumulateScalar(float acc, float v) override { return v * acc; }
    bool Retaken(RetakenReduction* kind) override {
        *kind = RetakenReduction::kProd;
        return true;
    }
};

// Taking the absolute value again in later passes changes nothing, as partial sums are already
// non-negative.
class arm_reduce_l1_operator : public arm_reduce_operator_loop<arm_reduce_l1_operator> {
public:
    Float4 Accumulate(const Float4& acc, const Float4& v) override { return acc + Float4::abs(v); }
    float AccumulateScalar(float acc, float v) override { return acc + std::fabs(v); }
    float OneValue(float v) override { return std::fabs(v); }
};

// Each pass takes the root and the next squares it again. For the rows 3, 4 and 12, 0 the first
// pass gives 5 and 12, the second sqrt(25 + 144) = 13, the same as over all four values at once.
class arm_reduce_l2_operator : public arm_reduce_operator_loop<arm_reduce_l2_operator> {
public:
    Float4 Accumulate(const Float4& acc, const Float4& v) override { return acc + v * v; }
    float AccumulateScalar(float acc, float v) override { return acc + v * v; }
    Float4 Finish(const Float4& acc, const Float4& n) override { return Float4::sqrt(acc); }
    float FinishScalar(float acc, float n) override { return std::sqrt(acc); }
    float OneValue(float v) override { return std::sqrt(v * v); }
    bool Retaken(RetakenReduction* kind) override {
        *kind = RetakenReduction::kL2;
        return true;
    }
};

// Reduced over v - m (ShiftsByAxisMaximum), so exp never overflows for a
// finite result; a +inf among the values gives +inf, a NaN NaN.
class arm_reduce_log_sum_exp_operator : public arm_reduce_operator_loop<arm_reduce_log_sum_exp_operator> {
public:
    Float4 Accumulate(const Float4& acc, const Float4& v) override { return acc + Float4::exp(v); }
    float AccumulateScalar(float acc, float v) override { return acc + std::exp(v); }
    // Finishing on every axis is correct here because the next pass's exp undoes the log:
    // log(exp(log a) + exp(log b)) = log(a + b).
    Float4 Finish(const Float4& acc, const Float4& n) override { return Float4::log(acc); }
    float FinishScalar(float acc, float n) override { return std::log(acc); }
    // For 100 and 100, exp(100) would overflow a float. Shifted by the maximum, both become exp(0)
    // = 1, the log of 2 is about 0.693, and adding 100 back gives 100.693.
    bool ShiftsByAxisMaximum() override { return true; }
};

// Plain sums over every axis, the logarithm once after the last one: the log
// of the total, never a log of partial logs. A zero total gives -inf.
class arm_reduce_log_sum_operator : public arm_reduce_operator_loop<arm_reduce_log_sum_operator> {
public:
    Float4 Accumulate(const Float4& acc, const Float4& v) override { return acc + v; }
    float AccumulateScalar(float acc, float v) override { return acc + v; }
    Float4 Finish(const Float4& acc, const Float4& n) override { return Float4::log(acc); }
    float FinishScalar(float acc, float n) override { return std::log(acc); }
    bool FinishOnlyOnLastAxis() override { return true; }
    float OneValue(float v) override { return std::log(v); }
    bool Retaken(RetakenReduction* kind) override {
        *kind = RetakenReduction::kLogSum;
        return true;
    }
};

// Squares in Prepare rather than in Accumulate, so that later passes add partial sums as they are.
// The rows 1, 2 and 3, 4 give 5 and 25, then 30; squaring again would give 650.
class arm_reduce_sum_square_operator : public arm_reduce_operator_loop<arm_reduce_sum_square_operator> {
public:
    Float4 Accumulate(const Float4& acc, const Float4& v) override { return acc + v; }
    float AccumulateScalar(float acc, float v) override { return acc + v; }
    Float4 Prepare(const Float4& v) override { return v * v; }
    float PrepareScalar(float v) override { return v * v; }
    bool HasPreparePass() override { return true; }
    float OneValue(float v) override { return v * v; }
};

namespace {

// One pass: how values are read and the result finished.
struct ReducePass {
    // Borrowed, not owned: the operator must outlive the pass.
    arm_reduce_operator* op;
    bool prepare;
    // False on the earlier axes of a kind that finishes only on the last one; the accumulator is
    // then stored as it stands.
    bool finish;
    // Per destination position, subtracted from every value and added after
    // Finish; null for none.
    const float* shift;

    // dst_index is a float offset into the destination, and shift is laid out like the
    // destination, so one offset serves both.
    Float4 End(const Float4& acc, const Float4& n, int64_t dst_index) const {
        if (!finish) return acc;
        Float4 r = op->Finish(acc, n);
        return shift ? r + Float4::load(shift + dst_index) : r;
    }
    float LoadScalar(float v, int64_t dst_index) const {
        if (prepare) v = op->PrepareScalar(v);
        return shift ? v - shift[dst_index] : v;
    }
    float EndScalar(float acc, float n, int64_t dst_index) const {
        if (!finish) return acc;
        const float r = op->FinishScalar(acc, n);
        return shift ? r + shift[dst_index] : r;
    }
};

// The real channels of every pixel folded into lane 0, in channel order.
void ReduceChannels(const ReducePass& pass, const float* src, float* dst, const ArmPackedShape& s, float n) {
    // With 6 channels the last block has 2 real lanes. Its pad lanes must stay out of the fold:
    // their zeros would turn a product into 0 and a negative maximum into 0.
    const int64_t rem = s.channels % 4;
    // Pixels are taken four at a time and the remainder one by one: a plane of 10 makes 2 quads,
    // then pixels 8 and 9 go through the scalar loop.
    const int64_t quads = s.plane / 4;
    const Float4 nv(n);
    for (int64_t b = 0; b < s.batch; ++b) {
        // The destination has a single block per batch entry, so every source block folds into the
        // same place. The running values live in dst between blocks, which is why it must hold the
        // start value beforehand.
        float* d = dst + b * s.plane * 4;
        for (int64_t z = 0; z < s.blocks; ++z) {
            const bool last = z == s.blocks - 1;
            const int64_t lanes = last && rem != 0 ? rem : 4;
            const float* src_block = src + (b * s.blocks + z) * s.plane * 4;
            for (int64_t q = 0; q < quads; ++q) {
                const float* x = src_block + q * 16;
                float* y = d + q * 16;
                Float4 acc(y[0], y[4], y[8], y[12]);
                for (int64_t k = 0; k < lanes; ++k) {
                    // Turns the layout round: lane k of four neighbouring pixels forms one vector,
                    // so each lane of acc follows its own pixel.
                    Float4 v(x[k], x[4 + k], x[8 + k], x[12 + k]);
                    if (pass.prepare) v = pass.op->Prepare(v);
                    if (pass.shift) {
                        const float* m = pass.shift + (b * s.plane + q * 4) * 4;
                        v = v - Float4(m[0], m[4], m[8], m[12]);
                    }
                    acc = pass.op->Accumulate(acc, v);
                }
                // Finishing any earlier would feed a finished value, such as a root or a log, back
                // into the accumulation of the next block.
                if (last && pass.finish) {
                    acc = pass.op->Finish(acc, nv);
                    if (pass.shift) {
                        const float* m = pass.shift + (b * s.plane + q * 4) * 4;
                        acc = acc + Float4(m[0], m[4], m[8], m[12]);
                    }
                }
                // Lane 0 of each pixel receives the result; the other three keep what FillInitial
                // wrote.
                for (int l = 0; l < 4; ++l) y[l * 4] = acc[l];
            }
            for (int64_t p = quads * 4; p < s.plane; ++p) {
                const int64_t at = (b * s.plane + p) * 4;
                float& y = d[p * 4];
                for (int64_t k = 0; k < lanes; ++k) {
                    y = pass.op->AccumulateScalar(y, pass.LoadScalar(src_block[p * 4 + k], at));
                }
                if (last) y = pass.EndScalar(y, n, at);
            }
        }
    }
}

// Each real value of the packed source through the kind's rule of one value;
// pad lanes as they are.
void MapOneValues(arm_reduce_operator* op, const float* src, float* dst, const ArmPackedShape& s) {
    const int64_t rem = s.channels % 4;
    for (int64_t b = 0; b < s.batch; ++b) {
        for (int64_t z = 0; z < s.blocks; ++z) {
            const int64_t lanes = z == s.blocks - 1 && rem != 0 ? rem : 4;
            const int64_t at = (b * s.blocks + z) * s.plane * 4;
            for (int64_t p = 0; p < s.plane; ++p) {
                for (int64_t k = 0; k < 4; ++k) {
                    const float v = src[at + p * 4 + k];
                    // Pad lanes are copied rather than mapped, since a rule such as the logarithm
                    // would turn their 0 into -inf.
                    dst[at + p * 4 + k] = k < lanes ? op->OneValue(v) : v;
                }
            }
        }
    }
}

// The real elements of `result` (packed, shaped `reduced`) that fall short of
// the rule (RetakenGroups), each taken in double from the packed input `src`
// shaped `dims`.
void TakeInDouble(RetakenReduction kind, const float* src, const DimsVector& dims, const std::vector<int>& axes,
                  float* result, const DimsVector& reduced) {
    const ArmPackedShape in(dims), r(reduced);
    // The packed place of the input's element at row-major offset j.
    const auto at = [&in](long j) {
        // For dims 2, 6, 2, 5 the plane is 10 and there are 2 blocks. Offset 75 gives p = 5, c =
        // 1, n = 1 and the packed place ((1 * 2 + 0) * 10 + 5) * 4 + 1 = 101.
        const long p = j % in.plane, c = j / in.plane % in.channels, n = j / in.plane / in.channels;
        return ((n * in.blocks + c / 4) * in.plane + p) * 4 + c % 4;
    };
    // Reads the original input, not the partial results, so rounding in the float passes does not
    // enter the value taken again.
    const std::function<double(long)> value = [&](long j) { return src[at(j)]; };
    const RetakenGroups groups(kind, dims, axes);
    // The result walked in its packed order; o counts its elements row-major.
    for (long n = 0; n < r.batch; ++n) {
        for (long c = 0; c < r.channels; ++c) {
            // Points at channel c's lane in the first pixel of its block; the next pixel's value
            // is four floats on. Since c counts real channels, pad lanes are not visited.
            float* y = result + ((n * r.blocks + c / 4) * r.plane) * 4 + c % 4;
            for (long p = 0; p < r.plane; ++p) {
                groups.RetakeWhereShort((n * r.channels + c) * r.plane + p, value, y[p * 4]);
            }
        }
    }
}

// Reduces axis `axis` of the packed source shaped dims into dst (shaped dims
// with that extent 1).
void ReduceAxis(const ReducePass& pass, const float* src, float* dst, const DimsVector& dims, int axis) {
    DimsVector next = dims;
    next[axis] = 1;
    const ArmPackedShape s(dims);
    // Needed by the channel case, which accumulates in dst itself. The other axes start from
    // InitialVector and overwrite whole groups.
    pass.op->FillInitial(dst, ArmPackedShape(next).count());
    const float n = static_cast<float>(dims[axis]);
    const Float4 nv(n);
    // Channels are spread over both blocks and lanes, so this axis cannot be walked with one fixed
    // stride as the others can.
    if (axis == 1) {
        ReduceChannels(pass, src, dst, s, n);
        return;
    }
    // The blob is seen as outer * len * inner groups of four. For dims 2, 8, 3, 5 and axis 2,
    // outer is 2 * 2 blocks = 4, len 3 and inner 5, so neighbours along the axis lie 5 * 4 = 20
    // floats apart.
    int64_t outer = 1, len = 1, inner = 1;
    if (axis == 0) {
        len = s.batch;
        inner = s.blocks * s.plane;
    } else {
        outer = s.batch * s.blocks;
        for (int i = 2; i < axis; ++i) outer *= dims[i];
        len = dims[axis];
        for (size_t i = axis + 1; i < dims.size(); ++i) inner *= dims[i];
    }
    const Float4 initial = pass.op->InitialVector();
    for (int64_t o = 0; o < outer; ++o) {
        for (int64_t q = 0; q < inner; ++q) {
            const int64_t at = (o * inner + q) * 4;
            const Float4 shift = pass.shift ? Float4::load(pass.shift + at) : Float4(0.0f);
            // Channels do not mix on these axes, so all four lanes are folded together, pad lanes
            // included. The source offset steps by len * inner per outer index, the destination
            // offset by inner alone.
            const Float4 acc =
                pass.op->AccumulateRun(initial, src + (o * len * inner + q) * 4, len, inner * 4, pass.prepare, shift);
            Float4::save(dst + at, pass.End(acc, nv, at));
        }
    }
}

}  // namespace

// ---- the acceleration -------------------------------------------------------------

ArmReduceLayerAcc::~ArmReduceLayerAcc() = default;

Status ArmReduceLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                               const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return ArmLayerAcc::Init(context, param, resource, inputs, outputs);
}

Status ArmReduceLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ReduceLayerParam*>(param_);
    if (!param || !op_ || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // Taken before the dims are padded, so negative axes count from the real rank: for dims {5},
    // axis -1 means 0 and not the added dimension.
    const int rank = static_cast<int>(inputs[0]->GetBlobDesc().dims.size());
    DimsVector dims = inputs[0]->GetBlobDesc().dims;
    // The packed layout and the code below need a batch and a channel extent.
    while (dims.size() < 2) {
        dims.push_back(1);
    }
    if (inputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT ||
        outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        return ArmDataTypeRefused("Reduce", inputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT
                                                ? inputs[0]->GetBlobDesc().data_type
                                                : outputs[0]->GetBlobDesc().data_type);
    }
    std::vector<int> axes;
    for (int axis : param->axes) {
        axis = axis < 0 ? axis + rank : axis;
        if (axis < 0 || axis >= static_cast<int>(dims.size())) {
            LOGE("Error: reduce axis %d is invalid for rank %d\n", axis, rank);
            return Status(KRNERR_PARAM_ERR, "Error: reduce axis is invalid");
        }
        // A repeated axis is kept; by its second pass the extent is 1, so that pass folds one
        // value per element.
        axes.push_back(axis);
    }
    DimsVector reduced = dims;
    for (int axis : axes) {
        reduced[axis] = 1;
    }
    const ArmPackedShape result_shape(reduced);
    const BlobDesc& out_desc = outputs[0]->GetBlobDesc();
    const ArmPackedShape out_shape(out_desc.dims);
    // Element counts are compared rather than dims, because the output may have dropped the
    // reduced dimensions: a result of 2, 1, 5 fits an output of 2, 5.
    if (out_shape.batch * out_shape.channels * out_shape.plane !=
        result_shape.batch * result_shape.channels * result_shape.plane) {
        LOGE("Error: reduce output dims do not hold the result\n");
        return Status(KRNERR_PARAM_ERR, "Error: reduce output dims do not hold the result");
    }
    const bool plain_out = out_desc.data_format == DATA_FORMAT_NCHW || out_desc.data_format == DATA_FORMAT_AUTO;
    // The last pass may write straight into the output only if the output is packed and groups its
    // channels exactly as the result does.
    const bool direct = !plain_out && out_shape == result_shape;
    float* out = reinterpret_cast<float*>(GetBlobHandlePtr(outputs[0]->GetHandle()));
    const float* input = reinterpret_cast<const float*>(GetBlobHandlePtr(inputs[0]->GetHandle()));
    const float* src = input;
    const DimsVector input_dims = dims;
    // The last buffer written, which holds the result.
    float* result = nullptr;

    arm_reduce_max_operator max_op;
    for (size_t i = 0; i < axes.size(); ++i) {
        DimsVector next = dims;
        next[axes[i]] = 1;
        const int64_t count = ArmPackedShape(next).count();
        const bool last = i + 1 == axes.size();
        float* dst = out;
        if (!last || !direct) {
            void* slot = nullptr;
            // Slots 0 and 1 alternate, so a pass does not write over the slot it reads from: pass
            // 1 reads slot 0 and fills slot 1.
            RETURN_ON_NEQ(ArmAccWorkspace(context_, count * sizeof(float), static_cast<int>(i % 2), &slot), KRN_OK);
            dst = static_cast<float*>(slot);
        }
        // Prepare belongs to the first pass, where the values are still raw input. Finish is held
        // back to the last pass for the kinds that ask for it.
        ReducePass pass{op_.get(), i == 0 && op_->HasPreparePass(), last || !op_->FinishOnlyOnLastAxis(), nullptr};
        if (pass.finish && op_->ShiftsByAxisMaximum()) {
            void* slot = nullptr;
            // The maxima get slot 2 because src and dst may be occupying slots 0 and 1.
            RETURN_ON_NEQ(ArmAccWorkspace(context_, count * sizeof(float), 2, &slot), KRN_OK);
            float* shift = static_cast<float*>(slot);
            // Runs over the same source and axis as the real pass, so each maximum lands at the
            // offset where that pass will look for its shift.
            ReduceAxis(ReducePass{&max_op, pass.prepare, true, nullptr}, src, shift, dims, axes[i]);
            // An infinite or NaN maximum is not subtracted: inf - inf would
            // turn a +inf result into NaN.
            for (int64_t k = 0; k < count; ++k) {
                shift[k] = std::isfinite(shift[k]) ? shift[k] : 0.0f;
            }
            pass.shift = shift;
        }
        ReduceAxis(pass, src, dst, dims, axes[i]);
        // The next pass reads this buffer with this axis already at extent 1.
        src = result = dst;
        dims = next;
    }
    const ArmPackedShape& r = result_shape;
    if (axes.empty()) {
        // No axis (an input of no dims): a reduction of one value still
        // takes the kind's rule, which is no copy for L1, L2, LogSum and
        // SumSquare.
        void* slot = nullptr;
        RETURN_ON_NEQ(ArmAccWorkspace(context_, r.count() * sizeof(float), 0, &slot), KRN_OK);
        float* mapped = static_cast<float*>(slot);
        MapOneValues(op_.get(), src, mapped, r);
        src = result = mapped;
    }
    RetakenReduction kind;
    // Comes after the last pass and before any change of layout, while result still has the shape
    // reduced. It needs the input's original values, and result is set by now on both the loop
    // path and the path without axes.
    if (op_->Retaken(&kind)) {
        TakeInDouble(kind, input, input_dims, axes, result, reduced);
    }
    // Holds when the last pass wrote directly into the output.
    if (src == out) {
        return Status();
    }
    if (plain_out) {
        UnpackFloatBlob(out, src, r.batch, r.channels, r.plane);
    } else if (direct) {
        // No axis: the values MapOneValues gave.
        std::copy(src, src + r.count(), out);
    } else {
        // The two packed shapes group the values differently: a result of 2, 1, 5 has five pixels
        // in lane 0, an output of 2, 5 has five channels in two blocks. The values therefore go
        // through plain order, in slot 3 since src may be in slot 0 or 1.
        void* slot = nullptr;
        RETURN_ON_NEQ(ArmAccWorkspace(context_, r.batch * r.channels * r.plane * sizeof(float), 3, &slot), KRN_OK);
        float* plain = static_cast<float*>(slot);
        UnpackFloatBlob(plain, src, r.batch, r.channels, r.plane);
        PackFloatBlob(out, plain, out_shape.batch, out_shape.channels, out_shape.plane);
    }
    return Status();
}

bool ArmReduceLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT;
}

// Defines the constructor that installs the operator, the destructor and the registrations of one
// layer class. DoForward refuses to run without op_, so a class built on it has to set it.
#define KRN_ARM_REDUCE_MEMBER_IMPL(name, op, layer_type)          \
    name::name() { op_ = std::make_shared<op>(); }                \
    name::~name() = default;                                      \
    REGISTER_ARM_ACC(name, layer_type);                           \
    REGISTER_ARM_LAYOUT(layer_type, DATA_FORMAT_NC4HW4)

// The classes differ just in their operator. A further kind needs an operator class, a declaration
// of its layer class and a line here.
KRN_ARM_REDUCE_MEMBER_IMPL(ArmReduceSumLayerAcc, arm_reduce_sum_operator, LAYER_REDUCE_SUM);
KRN_ARM_REDUCE_MEMBER_IMPL(ArmReduceMeanLayerAcc, arm_reduce_mean_operator, LAYER_REDUCE_MEAN);
KRN_ARM_REDUCE_MEMBER_IMPL(ArmReduceMaxLayerAcc, arm_reduce_max_operator, LAYER_REDUCE_MAX);
KRN_ARM_REDUCE_MEMBER_IMPL(ArmReduceMinLayerAcc, arm_reduce_min_operator, LAYER_REDUCE_MIN);
KRN_ARM_REDUCE_MEMBER_IMPL(ArmReduceProdLayerAcc, arm_reduce_prod_operator, LAYER_REDUCE_PROD);
KRN_ARM_REDUCE_MEMBER_IMPL(ArmReduceL1LayerAcc, arm_reduce_l1_operator, LAYER_REDUCE_L1);
KRN_ARM_REDUCE_MEMBER_IMPL(ArmReduceL2LayerAcc, arm_reduce_l2_operator, LAYER_REDUCE_L2);
KRN_ARM_REDUCE_MEMBER_IMPL(ArmReduceLogSumExpLayerAcc, arm_reduce_log_sum_exp_operator, LAYER_REDUCE_LOG_SUM_EXP);
KRN_ARM_REDUCE_MEMBER_IMPL(ArmReduceLogSumLayerAcc, arm_reduce_log_sum_operator, LAYER_REDUCE_LOG_SUM);
KRN_ARM_REDUCE_MEMBER_IMPL(ArmReduceSumSquareLayerAcc, arm_reduce_sum_square_operator, LAYER_REDUCE_SUM_SQUARE);

#undef KRN_ARM_REDUCE_MEMBER_IMPL

}  // namespace krni
