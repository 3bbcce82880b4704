// Matrix kernels on NCHW halves: the batched matrix multiply and the two
// kernels of the ONNX LSTM. Products and sums are taken in float in the order
// the loops state, narrowed to the nearest half on store.

#include <cmath>
#include <vector>

#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

// "matmul_common": A at 0, B at 1, C at 2, MetalMatMulParams at 3, on the
// grid (n, m, batch_c). Thread (j, i, z) writes C[z][i][j] = sum over t of
// A[za][i][t] * B[zb][t][j], t rising, where an operand's item is z when its
// batch count is batch_c and 0 when it is 1.
void MatMulCommon(KernelGroup& group) {
    const MetalMatMulParams* record = group.Record<MetalMatMulParams>(3);
    BufferView<const uint16_t> a = group.Buffer<const uint16_t>(0);
    BufferView<const uint16_t> b = group.Buffer<const uint16_t>(1);
    BufferView<uint16_t> c = group.Buffer<uint16_t>(2);
    if (!record || group.failed()) {
        return;
    }
    size_t batch_c = 0, batch_a = 0, batch_b = 0, m = 0, k = 0, n = 0;
    if (!Extents(group, {{record->batch_c, &batch_c},
                         {record->batch_a, &batch_a},
                         {record->batch_b, &batch_b},
                         {record->m, &m},
                         {record->k, &k},
                         {record->n, &n}})) {
        return;
    }
    if ((batch_a != 1 && batch_a != batch_c) || (batch_b != 1 && batch_b != batch_c)) {
        group.Fail("kernel %s: operand batches %zu and %zu cannot serve %zu output batches", group.kernel().c_str(),
                   batch_a, batch_b, batch_c);
        return;
    }
    if (!RequireElements(group, a, {batch_a, m, k}, "A") || !RequireElements(group, b, {batch_b, k, n}, "B") ||
        !RequireElements(group, c, {batch_c, m, n}, "C")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= n || grid.y >= m || grid.z >= batch_c) {
            return;
        }
        const size_t item_a = batch_a == batch_c ? grid.z : 0;
        const size_t item_b = batch_b == batch_c ? grid.z : 0;
        const uint16_t* row = a.data + (item_a * m + grid.y) * k;
        const uint16_t* column = b.data + item_b * k * n + grid.x;
        float sum = 0.0f;
        for (size_t t = 0; t < k; ++t) {
            sum += HalfToFloat(row[t]) * HalfToFloat(column[t * n]);
        }
        StoreHalf(c.data + (grid.z * m + grid.y) * n + grid.x, sum);
    });
}

// The extents of the LSTM record: T, Bt, F, H and D (1 or 2).
struct LstmExtents {
    size_t steps = 0;
    size_t batch = 0;
    size_t features = 0;
    size_t hidden = 0;
    size_t directions = 0;
};

bool ReadLstmExtents(KernelGroup& group, const MetalLSTMParams& record, LstmExtents* e) {
    if (!Extents(group, {{record.seq_len, &e->steps},
                         {record.batch, &e->batch},
                         {record.feature_size, &e->features},
                         {record.hidden_size, &e->hidden},
                         {record.direction, &e->directions}})) {
        return false;
    }
    if (e->directions != 1 && e->directions != 2) {
        group.Fail("kernel %s: %zu directions", group.kernel().c_str(), e->directions);
        return false;
    }
    return true;
}

// Gate scratch: the four gate values (input, output, forget, cell) of unit u
// of direction d at step t of batch item b start at
// (((t * Bt + b) * D + d) * H + u) * 4.
size_t LstmGateOffset(const LstmExtents& e, size_t t, size_t b, size_t d, size_t u) {
    return (((t * e.batch + b) * e.directions + d) * e.hidden + u) * 4;
}

// "lstm_gates": X [T, Bt, F] at 0, the packed W at 1 (four gate values per
// direction, unit and feature: ((d * H + u) * F + f) * 4 + gate), the gate
// scratch at 2 and MetalLSTMParams at 3, on the grid (H, Bt, D * T). Thread
// (u, b, d * T + t) writes the four sums over f (rising) of W * X[t][b][f].
void LstmGates(KernelGroup& group) {
    const MetalLSTMParams* record = group.Record<MetalLSTMParams>(3);
    BufferView<const uint16_t> x = group.Buffer<const uint16_t>(0);
    BufferView<const uint16_t> w = group.Buffer<const uint16_t>(1);
    BufferView<uint16_t> gates = group.Buffer<uint16_t>(2);
    LstmExtents e;
    if (!record || group.failed() || !ReadLstmExtents(group, *record, &e)) {
        return;
    }
    if (!RequireElements(group, x, {e.steps, e.batch, e.features}, "X") ||
        !RequireElements(group, w, {e.directions, e.hidden, e.features, 4}, "W") ||
        !RequireElements(group, gates, {e.steps, e.batch, e.directions, e.hidden, 4}, "gates")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= e.hidden || grid.y >= e.batch || grid.z >= e.directions * e.steps) {
            return;
        }
        const size_t u = grid.x, b = grid.y, d = grid.z / e.steps, t = grid.z % e.steps;
        const uint16_t* input = x.data + (t * e.batch + b) * e.features;
        const uint16_t* weights = w.data + (d * e.hidden + u) * e.features * 4;
        float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (size_t f = 0; f < e.features; ++f) {
            const float value = HalfToFloat(input[f]);
            for (size_t g = 0; g < 4; ++g) {
                sum[g] += HalfToFloat(weights[f * 4 + g]) * value;
            }
        }
        uint16_t* out = gates.data + LstmGateOffset(e, t, b, d, u);
        for (size_t g = 0; g < 4; ++g) {
            StoreHalf(out + g, sum[g]);
        }
    });
}

float LstmSigmoid(float v) {
    return 1.0f / (std::exp(-v) + 1.0f);
}

// "lstm_forward": the gate scratch at 0, initial c and h ([D, Bt, H]) at 1
// and 2 (read only when the record's flags say so), the packed R at 3
// (((d * H + u) * H + j) * 4 + gate), the packed biases at 4 ((d * H + u) * 8:
// the four input biases, then the four recurrence biases), Y_c, Y_h ([D, Bt,
// H]) and Y ([T, Bt, D * H]) at 5, 6 and 7, MetalLSTMParams at 8, and H halves
// of threadgroup memory at 0 holding the hidden state. Group (0, b, d) runs
// batch item b in direction d over every step with one thread per unit; the
// reverse direction walks t from T - 1 down. Each step has two phases split
// by a barrier: every unit's gates from the old hidden state (the scratch,
// both biases, then R times h with j rising), then the update
// c = tanh(cell) * sigmoid(input) + sigmoid(forget) * c, h = tanh(c) * sigmoid(output).
void LstmForward(KernelGroup& group) {
    const MetalLSTMParams* record = group.Record<MetalLSTMParams>(8);
    BufferView<const uint16_t> gates = group.Buffer<const uint16_t>(0);
    BufferView<const uint16_t> c0 = group.Buffer<const uint16_t>(1);
    BufferView<const uint16_t> h0 = group.Buffer<const uint16_t>(2);
    BufferView<const uint16_t> r = group.Buffer<const uint16_t>(3);
    BufferView<const uint16_t> bias = group.Buffer<const uint16_t>(4);
    BufferView<uint16_t> y_c = group.Buffer<uint16_t>(5);
    BufferView<uint16_t> y_h = group.Buffer<uint16_t>(6);
    BufferView<uint16_t> y = group.Buffer<uint16_t>(7);
    BufferView<uint16_t> shared_h = group.ThreadgroupMemory<uint16_t>(0);
    LstmExtents e;
    if (!record || group.failed() || !ReadLstmExtents(group, *record, &e)) {
        return;
    }
    const bool init_h = record->has_init_h != 0;
    const bool init_c = record->has_init_c != 0;
    if (!RequireElements(group, gates, {e.steps, e.batch, e.directions, e.hidden, 4}, "gates") ||
        !RequireElements(group, r, {e.directions, e.hidden, e.hidden, 4}, "R") ||
        !RequireElements(group, bias, {e.directions, e.hidden, 8}, "B") ||
        !RequireElements(group, y_c, {e.directions, e.batch, e.hidden}, "Y_c") ||
        !RequireElements(group, y_h, {e.directions, e.batch, e.hidden}, "Y_h") ||
        !RequireElements(group, y, {e.steps, e.batch, e.directions, e.hidden}, "Y") ||
        !group.Require(shared_h, e.hidden, "hidden state") ||
        (init_c && !RequireElements(group, c0, {e.directions, e.batch, e.hidden}, "initial c")) ||
        (init_h && !RequireElements(group, h0, {e.directions, e.batch, e.hidden}, "initial h"))) {
        return;
    }
    // The recurrence needs every unit of a batch item in one group.
    if (group.group_size().width < e.hidden) {
        group.Fail("kernel %s: a group of %lu threads cannot hold %zu hidden units", group.kernel().c_str(),
                   group.group_size().width, e.hidden);
        return;
    }
    const size_t b = group.group_id().y, d = group.group_id().z;
    if (b >= e.batch || d >= e.directions) {
        return;
    }
    const bool reverse = e.directions == 2 ? d == 1 : record->reverse != 0;
    const size_t state = (d * e.batch + b) * e.hidden;
    // Thread-private values of each unit: the cell state and the gate sums.
    std::vector<float> cell(e.hidden, 0.0f);
    std::vector<float> pre(e.hidden * 4, 0.0f);
    group.ForEachThread([&](ThreadPosition, ThreadPosition local) {
        const size_t u = local.x;
        if (u >= e.hidden) {
            return;
        }
        shared_h.data[u] = init_h ? h0.data[state + u] : FloatToHalf(0.0f);
        cell[u] = init_c ? HalfToFloat(c0.data[state + u]) : 0.0f;
    });
    for (size_t s = 0; s < e.steps; ++s) {
        const size_t t = reverse ? e.steps - 1 - s : s;
        group.ForEachThread([&](ThreadPosition, ThreadPosition local) {
            const size_t u = local.x;
            if (u >= e.hidden) {
                return;
            }
            const uint16_t* x_part = gates.data + LstmGateOffset(e, t, b, d, u);
            const uint16_t* biases = bias.data + (d * e.hidden + u) * 8;
            const uint16_t* weights = r.data + (d * e.hidden + u) * e.hidden * 4;
            float sum[4];
            for (size_t g = 0; g < 4; ++g) {
                sum[g] = HalfToFloat(x_part[g]) + HalfToFloat(biases[g]) + HalfToFloat(biases[4 + g]);
            }
            for (size_t j = 0; j < e.hidden; ++j) {
                const float h = HalfToFloat(shared_h.data[j]);
                for (size_t g = 0; g < 4; ++g) {
                    sum[g] += HalfToFloat(weights[j * 4 + g]) * h;
                }
            }
            for (size_t g = 0; g < 4; ++g) {
                pre[u * 4 + g] = sum[g];
            }
        });
        group.ForEachThread([&](ThreadPosition, ThreadPosition local) {
            const size_t u = local.x;
            if (u >= e.hidden) {
                return;
            }
            const float* g = &pre[u * 4];
            cell[u] = std::tanh(g[3]) * LstmSigmoid(g[0]) + LstmSigmoid(g[2]) * cell[u];
            const uint16_t h = FloatToHalf(std::tanh(cell[u]) * LstmSigmoid(g[1]));
            shared_h.data[u] = h;
            y.data[((t * e.batch + b) * e.directions + d) * e.hidden + u] = h;
        });
    }
    group.ForEachThread([&](ThreadPosition, ThreadPosition local) {
        const size_t u = local.x;
        if (u >= e.hidden) {
            return;
        }
        y_h.data[state + u] = shared_h.data[u];
        StoreHalf(y_c.data + state + u, cell[u]);
    });
}

}  // namespace

MTL_STANDIN_KERNEL("matmul_common", MatMulCommon);
MTL_STANDIN_KERNEL("lstm_gates", LstmGates);
MTL_STANDIN_KERNEL("lstm_forward", LstmForward);

}  // namespace mtl_standin
