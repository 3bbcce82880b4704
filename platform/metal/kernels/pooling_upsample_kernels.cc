// 2-D pooling and upsampling of NC4HW4 halves: input 0 at index 0, output 0
// at index 1, the record at 2. Windows, divisors and source coordinates are
// the CPU device's:
//   pooling: the window of output (x, y) covers input columns
//     [x * stride_x - pad_x, + kernel_x) and rows likewise, clipped to the
//     input; the average divides by the cells inside the input; a window
//     without any gives 0; a NaN in a maximum's window gives NaN.
//     "pooling_max" / "pooling_avg" on the grid (output_width, output_height,
//     batch * output_slice); "pooling_global_max" / "pooling_global_average"
//     as groups of threads, one group per (batch, slice) reducing the whole
//     plane into output position 0: thread t takes positions t, t + threads,
//     ... in order, then thread 0 combines the threads' results in order.
//   upsample on the grid (output_width, output_height, batch * output_slice):
//     nearest takes source min(int(x * scale), in - 1); bilinear and cubic
//     take s = x * scale aligned, else (x + 0.5) * scale - 0.5 (bilinear
//     clamps it at 0), with the cubic weights of A = -0.75 and clamped taps.

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <vector>

#include "krn/utils/nan_rule.h"
#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

// Width, height and quads of both planes and the batch, and the input and
// output views, from a record with the default first eight words and the
// batch: the record at 2, input 0 at 0, output 0 at 1.
struct Planes {
    size_t input_width = 0, input_height = 0, input_slices = 0;
    size_t width = 0, height = 0, slices = 0, batch = 0;
    BufferView<const uint16_t> input;
    BufferView<uint16_t> output;
};

// The record, or null (the group failed) when it is missing, its extents
// are negative or disagree, or the bindings are shorter than they say.
template <typename Record>
const Record* BindPlanes(KernelGroup& group, Planes* e) {
    const Record* record = group.Record<Record>(2);
    e->input = group.Buffer<const uint16_t>(0);
    e->output = group.Buffer<uint16_t>(1);
    size_t input_size = 0, size = 0;
    if (!record || group.failed() ||
        !Extents(group, {{record->input_width, &e->input_width},
                         {record->input_height, &e->input_height},
                         {record->input_size, &input_size},
                         {record->input_slice, &e->input_slices},
                         {record->output_width, &e->width},
                         {record->output_height, &e->height},
                         {record->output_size, &size},
                         {record->output_slice, &e->slices},
                         {record->batch, &e->batch}})) {
        return nullptr;
    }
    size_t input_plane = 0, plane = 0;
    if (!CheckedProduct({e->input_width, e->input_height}, &input_plane) || input_plane != input_size ||
        !CheckedProduct({e->width, e->height}, &plane) || plane != size || e->input_slices < e->slices) {
        group.Fail("kernel %s: record planes disagree", group.kernel().c_str());
        return nullptr;
    }
    const bool bound = RequireElements(group, e->input, {e->batch, e->input_slices, input_size, 4}, "input") &&
                       RequireElements(group, e->output, {e->batch, e->slices, size, 4}, "output");
    return bound ? record : nullptr;
}

// A running maximum that a NaN sticks to; an empty window gives 0.
struct MaxPool {
    float value = krni::kMaxStart;
    void Add(float x) { value = krni::KeepNanMax(value, x); }
    void Merge(const MaxPool& other) { Add(other.value); }
    float Result(size_t count) const { return count > 0 ? value : 0.0f; }
};

// A running sum in window order, divided by the cells counted.
struct AveragePool {
    float value = 0.0f;
    void Add(float x) { value = value + x; }
    void Merge(const AveragePool& other) { Add(other.value); }
    float Result(size_t count) const { return count > 0 ? value / static_cast<float>(count) : 0.0f; }
};

template <typename Pool>
void PoolingKernel(KernelGroup& group) {
    Planes e;
    const MetalPoolParams* record = BindPlanes<MetalPoolParams>(group, &e);
    if (!record) {
        return;
    }
    const long kernel_x = record->kernel_x, kernel_y = record->kernel_y;
    const long stride_x = record->stride_x, stride_y = record->stride_y;
    const long pad_x = record->pad_x, pad_y = record->pad_y;
    const long in_w = static_cast<long>(e.input_width), in_h = static_cast<long>(e.input_height);
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (e.slices == 0 || grid.x >= e.width || grid.y >= e.height || grid.z >= e.batch * e.slices) {
            return;
        }
        const size_t n = grid.z / e.slices, quad = grid.z % e.slices;
        long h_begin = static_cast<long>(grid.y) * stride_y - pad_y;
        const long h_end = std::min(h_begin + kernel_y, in_h);
        h_begin = std::max(h_begin, 0L);
        long w_begin = static_cast<long>(grid.x) * stride_x - pad_x;
        const long w_end = std::min(w_begin + kernel_x, in_w);
        w_begin = std::max(w_begin, 0L);
        const size_t count =
            static_cast<size_t>(std::max(h_end - h_begin, 0L)) * static_cast<size_t>(std::max(w_end - w_begin, 0L));
        std::array<Pool, 4> lanes;
        for (long h = h_begin; h < h_end; ++h) {
            for (long w = w_begin; w < w_end; ++w) {
                const size_t from = Nc4hw4Offset(n, quad * 4, static_cast<size_t>(h * in_w + w), e.input_slices,
                                                 e.input_width * e.input_height);
                for (size_t lane = 0; lane < 4; ++lane) {
                    lanes[lane].Add(LoadHalf(&e.input.data[from + lane]));
                }
            }
        }
        const size_t to = Nc4hw4Offset(n, quad * 4, grid.y * e.width + grid.x, e.slices, e.width * e.height);
        for (size_t lane = 0; lane < 4; ++lane) {
            StoreHalf(&e.output.data[to + lane], lanes[lane].Result(count));
        }
    });
}

// One group per (batch, slice), as many groups in depth as batch * slices.
template <typename Pool>
void GlobalPoolingKernel(KernelGroup& group) {
    Planes e;
    if (!BindPlanes<MetalPoolParams>(group, &e)) {
        return;
    }
    const size_t plane = e.input_width * e.input_height;
    const size_t threads = group.group_size().width * group.group_size().height * group.group_size().depth;
    const size_t item = group.group_id().z;
    if (e.slices == 0 || e.width * e.height == 0 || item >= e.batch * e.slices) {
        return;
    }
    const size_t n = item / e.slices, quad = item % e.slices;
    // What each thread's loop leaves in threadgroup memory, then thread 0's pass.
    std::vector<std::array<Pool, 4>> partial(threads);
    group.ForEachThread([&](ThreadPosition, ThreadPosition local) {
        const size_t t = (local.z * group.group_size().height + local.y) * group.group_size().width + local.x;
        for (size_t i = t; i < plane; i += threads) {
            const size_t from = Nc4hw4Offset(n, quad * 4, i, e.input_slices, plane);
            for (size_t lane = 0; lane < 4; ++lane) {
                partial[t][lane].Add(LoadHalf(&e.input.data[from + lane]));
            }
        }
    });
    std::array<Pool, 4> total;
    for (const std::array<Pool, 4>& thread : partial) {
        for (size_t lane = 0; lane < 4; ++lane) {
            total[lane].Merge(thread[lane]);
        }
    }
    const size_t to = Nc4hw4Offset(n, quad * 4, 0, e.slices, e.width * e.height);
    for (size_t lane = 0; lane < 4; ++lane) {
        StoreHalf(&e.output.data[to + lane], total[lane].Result(plane));
    }
}

// A source coordinate as an index of an axis of `in` (> 0) entries: NaN and
// values below 0 give 0, values past the end the last entry.
size_t ClampIndex(float s, size_t in) {
    if (!(s > 0.0f)) {
        return 0;
    }
    if (s >= static_cast<float>(in - 1)) {
        return in - 1;
    }
    return static_cast<size_t>(s);
}

// Source taps of one output coordinate along one axis, in the CPU device's
// summation order.
struct NearestTaps {
    static constexpr size_t kCount = 1;
    size_t index[kCount];
    float weight[kCount];
    NearestTaps(size_t out, float scale, size_t in, bool) {
        index[0] = ClampIndex(static_cast<float>(out) * scale, in);
        weight[0] = 1.0f;
    }
};

// The far tap first.
struct LinearTaps {
    static constexpr size_t kCount = 2;
    size_t index[kCount];
    float weight[kCount];
    LinearTaps(size_t out, float scale, size_t in, bool aligned) {
        const float o = static_cast<float>(out);
        const float s = aligned ? o * scale : std::max((o + 0.5f) * scale - 0.5f, 0.0f);
        const size_t near = ClampIndex(std::floor(s), in);
        index[0] = near + 1 < in ? near + 1 : near;
        index[1] = near;
        weight[0] = s - static_cast<float>(near);
        weight[1] = 1.0f - weight[0];
    }
};

struct CubicTaps {
    static constexpr size_t kCount = 4;
    size_t index[kCount];
    float weight[kCount];
    CubicTaps(size_t out, float scale, size_t in, bool aligned) {
        const float o = static_cast<float>(out);
        const float s = aligned ? o * scale : (o + 0.5f) * scale - 0.5f;
        const float base = std::floor(s);
        const float t = s - base, u = 1.0f - t;
        weight[0] = ((-0.75f * (t + 1) + 3.75f) * (t + 1) - 6.0f) * (t + 1) + 3.0f;
        weight[1] = (1.25f * t - 2.25f) * t * t + 1.0f;
        weight[2] = (1.25f * u - 2.25f) * u * u + 1.0f;
        weight[3] = 1.0f - weight[0] - weight[1] - weight[2];
        for (size_t k = 0; k < kCount; ++k) {
            index[k] = ClampIndex(base - 1 + static_cast<float>(k), in);
        }
    }
};

// Rows outer, columns inner, each in tap order.
template <typename Taps, bool kAligned>
void UpsampleKernel(KernelGroup& group) {
    Planes e;
    const MetalUpsampleParams* record = BindPlanes<MetalUpsampleParams>(group, &e);
    if (!record) {
        return;
    }
    if (e.input_width == 0 || e.input_height == 0) {
        if (e.width * e.height * e.batch * e.slices > 0) {
            group.Fail("kernel %s: an empty input for a non-empty output", group.kernel().c_str());
        }
        return;
    }
    const size_t input_plane = e.input_width * e.input_height;
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (e.slices == 0 || grid.x >= e.width || grid.y >= e.height || grid.z >= e.batch * e.slices) {
            return;
        }
        const size_t n = grid.z / e.slices, quad = grid.z % e.slices;
        const Taps rows(grid.y, record->scale_y, e.input_height, kAligned);
        const Taps cols(grid.x, record->scale_x, e.input_width, kAligned);
        const size_t to = Nc4hw4Offset(n, quad * 4, grid.y * e.width + grid.x, e.slices, e.width * e.height);
        for (size_t lane = 0; lane < 4; ++lane) {
            float sum = 0.0f;
            for (size_t r = 0; r < Taps::kCount; ++r) {
                const size_t row = rows.index[r] * e.input_width;
                float across = 0.0f;
                for (size_t c = 0; c < Taps::kCount; ++c) {
                    const size_t from = Nc4hw4Offset(n, quad * 4, row + cols.index[c], e.input_slices, input_plane);
                    across = across + LoadHalf(&e.input.data[from + lane]) * cols.weight[c];
                }
                sum = sum + across * rows.weight[r];
            }
            StoreHalf(&e.output.data[to + lane], sum);
        }
    });
}

}  // namespace

MTL_STANDIN_KERNEL("pooling_max", PoolingKernel<MaxPool>);
MTL_STANDIN_KERNEL("pooling_avg", PoolingKernel<AveragePool>);
MTL_STANDIN_KERNEL("pooling_global_max", GlobalPoolingKernel<MaxPool>);
MTL_STANDIN_KERNEL("pooling_global_average", GlobalPoolingKernel<AveragePool>);
MTL_STANDIN_KERNEL("upsample_nearest", (UpsampleKernel<NearestTaps, false>));
MTL_STANDIN_KERNEL("upsample_bilinear_align", (UpsampleKernel<LinearTaps, true>));
MTL_STANDIN_KERNEL("upsample_bilinear_noalign", (UpsampleKernel<LinearTaps, false>));
MTL_STANDIN_KERNEL("upsample_cubic_align", (UpsampleKernel<CubicTaps, true>));
MTL_STANDIN_KERNEL("upsample_cubic_noalign", (UpsampleKernel<CubicTaps, false>));

}  // namespace mtl_standin
