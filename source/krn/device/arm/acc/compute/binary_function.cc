/*
 * Applies element-wise operations to packed float or bfloat16 blobs of unequal shapes. The direct
 * route sorts the two shapes into a broadcast kind and runs one loop for that kind straight over
 * groups of four values. The general route unpacks each operand into plain order, folds it into an
 * accumulator with a six-deep strided loop, and packs the result at the end. Both compute through
 * binary_op, and the operand order is kept because subtraction, division and the hard swish depend
 * on it.
 */
#include "krn/device/arm/acc/compute/binary_function.h"

#include "krn/device/arm/arm_util.h"
#include "krn/device/cpu/acc/cpu_broadcast_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// Reading an absent axis as 1 lets shapes of low rank go through the same formulas.
long DimAt(const DimsVector& dims, size_t index) {
    return index < dims.size() ? dims[index] : 1;
}

// Starting past the last axis gives the empty product, 1.
long ProductFrom(const DimsVector& dims, size_t from) {
    long product = 1;
    for (size_t i = from; i < dims.size(); ++i) {
        product *= dims[i];
    }
    return product;
}

// The loops of the direct path, one per broadcast kind: F is the full
// operand, B the broadcast one; with swap B is the first operand.
template <typename T, ArmBinaryOpType op, bool swap>
class DirectLoops {
public:
    DirectLoops(T* out, const T* full, const T* bc, float alpha, float beta)
        : out_(out), full_(full), bc_(bc), alpha_(alpha), beta_(beta) {}

    // Positions count groups of four values, ordered by batch, channel block and then plane. The
    // full operand and the output are walked in the same order; the kinds differ only in which
    // group or value of the broadcast operand is used. An unlisted kind writes nothing.
    void Run(BroadcastType kind, long batch, long c4, long hw, long width) {
        switch (kind) {
            case BroadcastTypeNormal:
                for (long j = 0; j < batch * c4 * hw; ++j) {
                    Step(j, Float4::load(bc_ + 4 * j));
                }
                break;
            case BroadcastTypeSingle:
                for (long j = 0; j < batch * c4 * hw; ++j) {
                    Step(j, Float4(static_cast<float>(bc_[0])));
                }
                break;
            case BroadcastTypeChannel:
                for (long block = 0; block < batch * c4; ++block) {
                    // The operand holds the channel blocks of one batch item, so the index wraps:
                    // with c4 = 3, block 4 is block 1 of the second item and takes group 1 again.
                    const Float4 b = Float4::load(bc_ + 4 * (block % c4));
                    for (long p = 0; p < hw; ++p) {
                        Step(block * hw + p, b);
                    }
                }
                break;
            case BroadcastTypeElement:
                for (long n = 0; n < batch; ++n) {
                    for (long j = 0; j < c4 * hw; ++j) {
                        // The operand has no batch extent of its own, so its index j restarts for
                        // every item.
                        Step(n * c4 * hw + j, Float4::load(bc_ + 4 * j));
                    }
                }
                break;
            case BroadcastTypeHeightWidth:
                for (long block = 0; block < batch * c4; ++block) {
                    for (long p = 0; p < hw; ++p) {
                        // The operand has a single channel, stored in lane 0 of each group. That
                        // value is spread over four lanes; loading the whole group would mix its
                        // pad lanes into the other channels.
                        Step(block * hw + p, Float4(static_cast<float>(bc_[4 * p])));
                    }
                }
                break;
            case BroadcastTypeWidth: {
                // Rows over all batches, blocks and heights. The test avoids dividing by zero when
                // the last extent is 0.
                const long rows = width > 0 ? batch * c4 * hw / width : 0;
                for (long r = 0; r < rows; ++r) {
                    for (long x = 0; x < width; ++x) {
                        Step(r * width + x, Float4(static_cast<float>(bc_[4 * x])));
                    }
                }
                break;
            }
            default:
                break;
        }
    }

private:
    // Puts the operands back in the caller's order: with swap the broadcast one came first, so a -
    // b stays a - b. The full operand is loaded before the store to the same position, so out may
    // be that operand's buffer.
    void Step(long j, const Float4& b) {
        const Float4 f = Float4::load(full_ + 4 * j);
        Float4::save(out_ + 4 * j, swap ? binary_op<op>(b, f, alpha_, beta_) : binary_op<op>(f, b, alpha_, beta_));
    }

    T* out_;
    const T* full_;
    const T* bc_;
    float alpha_;
    float beta_;
};

constexpr int kMaxRank = 6;

// dims right-aligned to six entries, `fill` in front.
void AlignToSix(const DimsVector& dims, int fill, long* six) {
    // Shape (3, 5) becomes 1, 1, 1, 1, 3, 5 with a fill of 1. Steps are filled with 0 so that the
    // added front axes do not move the position.
    const int pad = kMaxRank - static_cast<int>(dims.size());
    for (int i = 0; i < kMaxRank; ++i) {
        six[i] = i < pad ? fill : dims[i - pad];
    }
}

// Copies (first) or combines the staged operand into the accumulator over
// every position of the output.
template <typename T, ArmBinaryOpType op>
void WalkSix(T* acc, const T* stage, const long* extent, const long* src_step, const long* dst_step, bool first,
             float alpha, float beta) {
    for (long i0 = 0; i0 < extent[0]; ++i0)
    for (long i1 = 0; i1 < extent[1]; ++i1)
    for (long i2 = 0; i2 < extent[2]; ++i2)
    for (long i3 = 0; i3 < extent[3]; ++i3)
    for (long i4 = 0; i4 < extent[4]; ++i4) {
        // A step of 0 keeps the position still along that axis, which is how one staged value can
        // serve several outputs.
        const long src = i0 * src_step[0] + i1 * src_step[1] + i2 * src_step[2] + i3 * src_step[3] + i4 * src_step[4];
        const long dst = i0 * dst_step[0] + i1 * dst_step[1] + i2 * dst_step[2] + i3 * dst_step[3] + i4 * dst_step[4];
        for (long i5 = 0; i5 < extent[5]; ++i5) {
            T& a = acc[dst + i5 * dst_step[5]];
            const T& s = stage[src + i5 * src_step[5]];
            // Copying the first operand means the accumulator needs no start value, which would
            // differ by operation. Later operands come second, so three operands under subtraction
            // give (a - b) - c.
            a = first ? s : binary_op<op>(a, s, alpha, beta);
        }
    }
}

// Whether a has b's rank and at least b's extent on every axis.
bool Covers(const DimsVector& a, const DimsVector& b) {
    // Shapes of different rank never cover each other, even if the missing axes would be 1.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] < b[i]) return false;
    }
    return true;
}

}  // namespace

template <typename T, ArmBinaryOpType op>
void BinaryFunc(T* out, const T* in0, const T* in1, const DimsVector& d0, const DimsVector& d1, float alpha,
                float beta) {
    // The larger extents, copied only when neither operand holds them all.
    DimsVector larger;
    // For (1, 8, 1, 1) and (1, 1, 4, 4) neither covers the other, so the larger extents are built.
    // max_dims then refers to larger, which therefore has to be declared outside this expression.
    const DimsVector& max_dims = Covers(d0, d1) ? d0 : Covers(d1, d0) ? d1 : (larger = DimsVectorUtils::Max(d0, d1));
    BroadcastType kind = BroadcastTypeUnknown;
    DimsVector broadcast_dims;
    bool unused_swap = false;
    BroadCastInit(max_dims, d0, d1, kind, broadcast_dims, unused_swap);
    // A pair without a known kind is settled by axis 1 of the broadcast shape: an extent of 1, or
    // no such axis, means a single value, anything else one value per channel.
    if (kind == BroadcastTypeUnknown) {
        kind = DimAt(broadcast_dims, 1) == 1 ? BroadcastTypeSingle : BroadcastTypeChannel;
    }
    // The operand that does not hold the full dims is the broadcast one; this
    // also settles pairs such as (1, 1, 1, W) with (1, 1, H, W), where the
    // channel extents cannot tell them apart.
    const bool first_is_broadcast = kind != BroadcastTypeNormal && !DimsVectorUtils::Equal(d0, max_dims);
    const long batch = DimAt(max_dims, 0);
    // Rounded up, so the pad lanes of the last block are computed along with the real channels.
    const long c4 = (DimAt(max_dims, 1) + 3) / 4;
    const long hw = max_dims.size() > 2 ? ProductFrom(max_dims, 2) : 1;
    const long width = max_dims.size() > 3 ? ProductFrom(max_dims, 3) : 1;
    if (first_is_broadcast) {
        // The operands change places so that the full one is always the second argument; the true
        // flag lets Step undo this when it computes.
        DirectLoops<T, op, true>(out, in1, in0, alpha, beta).Run(kind, batch, c4, hw, width);
    } else {
        DirectLoops<T, op, false>(out, in0, in1, alpha, beta).Run(kind, batch, c4, hw, width);
    }
}

template <typename T, ArmBinaryOpType op>
void BinaryGeneralBroadcast(T* out, const std::vector<void*>& operands, const DimsVector& out_dims,
                            const std::vector<DimsVector>& shapes, T* workspace, float alpha, float beta) {
    // The workspace is split in two halves of count elements, accumulator first. An operand is
    // unpacked into the second half, so it cannot overwrite the running result.
    const long count = ProductFrom(out_dims, 0);
    T* acc = workspace;
    T* stage = workspace + count;
    DimsVector out_steps;
    BinaryComputeOffset(out_steps, out_dims, out_dims);
    long extent[kMaxRank], dst_step[kMaxRank], src_step[kMaxRank];
    AlignToSix(out_dims, 1, extent);
    AlignToSix(out_steps, 0, dst_step);
    for (size_t i = 0; i < operands.size() && i < shapes.size(); ++i) {
        // By the dims it is packed with: the values come out in the same
        // order whatever leading 1s its dims lack.
        UnpackFloatBlob(stage, static_cast<const T*>(operands[i]), DimAt(shapes[i], 0), DimAt(shapes[i], 1),
                        shapes[i].size() > 2 ? ProductFrom(shapes[i], 2) : 1);
        // Steps are worked out against the output shape for each operand, since each may broadcast
        // along different axes.
        DimsVector steps;
        BinaryComputeOffset(steps, shapes[i], out_dims);
        AlignToSix(steps, 0, src_step);
        WalkSix<T, op>(acc, stage, extent, src_step, dst_step, i == 0, alpha, beta);
    }
    // out is written only after the last operand has been read, so it may share a buffer with one
    // of them.
    PackFloatBlob(out, acc, DimAt(out_dims, 0), DimAt(out_dims, 1), out_dims.size() > 2 ? ProductFrom(out_dims, 2) : 1);
}

// The template bodies are in this source file, so other units can link only against the
// combinations instantiated here. A new operation has to be added to the list below as well as to
// the enum.
#define KRN_INSTANTIATE_BINARY(T, op)                                                                              \
    template void BinaryFunc<T, op>(T*, const T*, const T*, const DimsVector&, const DimsVector&, float, float);  \
    template void BinaryGeneralBroadcast<T, op>(T*, const std::vector<void*>&, const DimsVector&,                 \
                                                const std::vector<DimsVector>&, T*, float, float);
#define KRN_INSTANTIATE_BINARY_OPS(T)              \
    KRN_INSTANTIATE_BINARY(T, BINARY_OP_ADD)       \
    KRN_INSTANTIATE_BINARY(T, BINARY_OP_SUB)       \
    KRN_INSTANTIATE_BINARY(T, BINARY_OP_MUL)       \
    KRN_INSTANTIATE_BINARY(T, BINARY_OP_DIV)       \
    KRN_INSTANTIATE_BINARY(T, BINARY_OP_MAX)       \
    KRN_INSTANTIATE_BINARY(T, BINARY_OP_MIN)       \
    KRN_INSTANTIATE_BINARY(T, BINARY_OP_HARDSWISH)

KRN_INSTANTIATE_BINARY_OPS(float)
KRN_INSTANTIATE_BINARY_OPS(bfp16_struct)

}  // namespace krni
