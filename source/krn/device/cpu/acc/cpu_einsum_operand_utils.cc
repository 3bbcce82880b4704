/*
 * Supplies the dense float steps an Einsum evaluation is built from. Permute, Sum, Mul and Dot
 * leave their arguments alone and return a new blob made by NewBlob, while Squeeze and Flatten
 * edit only the descriptor of the blob they are given. Since none of them checks its dims or
 * indices, the caller has to validate these beforehand.
 */
#include "krn/device/cpu/acc/cpu_einsum_operand_utils.h"

#include <algorithm>
#include <vector>

#include "krn/device/cpu/acc/cpu_binary_kernels.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

namespace {

// Type and device are forced to float on the host whatever the source says, as the steps below
// access the memory directly as float.
std::shared_ptr<Blob> NewBlob(Blob* like, const DimsVector& dims) {
    BlobDesc desc    = like->GetBlobDesc();
    desc.dims        = dims;
    desc.data_type   = DATA_TYPE_FLOAT;
    desc.device_type = DEVICE_NAIVE;
    return std::make_shared<Blob>(desc, true);
}

}  // namespace

std::shared_ptr<Blob> Permute(Blob* blob, const DimsVector& order) {
    const DimsVector& dims = blob->GetBlobDesc().dims;
    const int rank         = static_cast<int>(dims.size());
    DimsVector permuted(rank);
    std::vector<int> input_step(rank), output_step(rank);
    for (int i = 0; i < rank; ++i) permuted[i] = dims[order[i]];
    // Both stride tables are built from the last dim backwards. For dims {2,3,4} and order
    // {2,0,1}, permuted is {4,2,3}, input_step {12,4,1} and output_step {6,3,1}.
    for (int i = rank - 1, in_stride = 1, out_stride = 1; i >= 0; --i) {
        input_step[i]  = in_stride;
        output_step[i] = out_stride;
        in_stride *= dims[i];
        out_stride *= permuted[i];
    }
    auto result = NewBlob(blob, permuted);
    NaivePermute<float>(DimsVectorUtils::Count(permuted), permuted, BlobData<float>(blob), order, input_step,
                        output_step, rank, BlobData<float>(result.get()));
    return result;
}

// Only an extent of 1 can go without changing the element count. For a larger extent the data has
// to be reduced with Sum.
void Squeeze(Blob* blob, int dim) {
    DimsVector& dims = blob->GetBlobDesc().dims;
    dims.erase(dims.begin() + dim);
}

std::shared_ptr<Blob> Sum(Blob* blob, int dim) {
    const DimsVector& dims = blob->GetBlobDesc().dims;
    // The dims are copied before the erase because the reference above still belongs to the source
    // blob, whose full shape is needed below.
    DimsVector reduced     = dims;
    reduced.erase(reduced.begin() + dim);
    auto result       = NewBlob(blob, reduced);
    const int outer   = DimsVectorUtils::Count(dims, 0, dim);
    const int extent  = dims[dim];
    const int inner   = DimsVectorUtils::Count(dims, dim + 1);
    const float* in   = BlobData<float>(blob);
    float* out        = BlobData<float>(result.get());
    // The loops accumulate into the target, so it has to start at zero. For dims {2,3,4} and dim
    // 1, outer is 2, extent 3 and inner 4: eight sums, and the block for o = 1, a = 2 starts at (1
    // * 3 + 2) * 4 = 20.
    std::fill(out, out + static_cast<long>(outer) * inner, 0.0f);
    for (int o = 0; o < outer; ++o) {
        for (int a = 0; a < extent; ++a) {
            const float* block = in + (static_cast<long>(o) * extent + a) * inner;
            float* target      = out + static_cast<long>(o) * inner;
            for (int i = 0; i < inner; ++i) target[i] += block[i];
        }
    }
    return result;
}

std::shared_ptr<Blob> Mul(Blob* a, Blob* b) {
    const DimsVector& a_dims = a->GetBlobDesc().dims;
    const DimsVector& b_dims = b->GetBlobDesc().dims;
    DimsVector dims          = a_dims.size() >= b_dims.size() ? a_dims : b_dims;
    // Dims {3,1} and {1,4} give {3,4}.
    for (size_t i = 0; i < std::min(a_dims.size(), b_dims.size()); ++i) dims[i] = std::max(a_dims[i], b_dims[i]);
    auto result = NewBlob(a, dims);
    CPU_MUL({BlobData<void>(a), BlobData<void>(b)}, {a_dims, b_dims}, BlobData<void>(result.get()), dims);
    return result;
}

void Flatten(Blob* blob) {
    DimsVector& dims = blob->GetBlobDesc().dims;
    // The count is worked out from the old dims before the assignment replaces them.
    dims             = {DimsVectorUtils::Count(dims)};
}

// The length is that of the first operand only, so the second must hold at least as many elements.
std::shared_ptr<Blob> Dot(Blob* a, Blob* b) {
    auto result     = NewBlob(a, {1});
    const float* x  = BlobData<float>(a);
    const float* y  = BlobData<float>(b);
    const int count = a->GetBlobDesc().dims[0];
    float sum       = 0.0f;
    for (int i = 0; i < count; ++i) sum += x[i] * y[i];
    *BlobData<float>(result.get()) = sum;
    return result;
}

}  // namespace krni
