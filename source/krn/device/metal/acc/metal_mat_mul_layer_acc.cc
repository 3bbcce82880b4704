/*
 * Multiplies batches of matrices on the GPU, the operands being two blobs or one blob and a
 * constant weight. Reshape uploads the weight as halves before handing over to the base class.
 * AllocateBufferParam checks the shapes against the real element counts and reduces them to batch
 * counts and m, k, n in record_. ComputeThreadSize reads its grid from record_, so it relies on
 * that step having succeeded, and SetKernelEncoderParam puts each operand in its slot.
 */
#include "krn/device/metal/acc/metal_mat_mul_layer_acc.h"

#include <cstdint>

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/mat_mul_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

namespace {

Status MatMulWrongShape() {
    LOGE("MatMul has wrong shape of matrix_a or matrix_b\n");
    return Status(KRNERR_PARAM_ERR, "MatMul has wrong shape of matrix_a or matrix_b");
}

Status MatMulWeightType() {
    LOGE("matmul weight DataType is not supported\n");
    return Status(KRNERR_LAYER_ERR, "matmul weight DataType is not supported");
}

// One operand's dims as the record counts them, and its batch count: 0 when
// the dims do not hold batch x rows x columns elements of at least one row
// and one column.
int64_t MatMulBatches(const DimsVector& dims, int64_t elements) {
    // Needs at least two dims; AllocateBufferParam widens one-dim operands before it calls this.
    const int64_t rows = dims[dims.size() - 2];
    const int64_t columns = dims.back();
    const int64_t count = DimsVectorUtils::CheckedCount(dims);
    // Rows and columns are tested first, so the remainder never divides by zero, and the cap lets
    // the result fit the record's 32-bit fields. Dims [2, 3, 4, 5] with 120 elements give 120 / 20
    // = 6 batches; with 60 elements they give 0.
    if (rows < 1 || columns < 1 || count < 1 || count > INT32_MAX || count != elements ||
        count % (rows * columns) != 0) {
        return 0;
    }
    return count / (rows * columns);
}

int64_t MatMulBlobCount(Blob* blob) {
    return DimsVectorUtils::CheckedCount(blob->GetBlobDesc().dims);
}

}  // namespace

MetalMatMulLayerAcc::~MetalMatMulLayerAcc() = default;

std::vector<DataFormat> MetalMatMulLayerAcc::SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) {
    return {DATA_FORMAT_NCHW};
}

Status MetalMatMulLayerAcc::ConfigBuffer2MetalBlobDesc(BlobDesc& desc) {
    desc.data_format = DATA_FORMAT_NCHW;
    return Status();
}

Status MetalMatMulLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Comes first so that a missing or unusable weight stops the reshape before the base class
    // does any work.
    RETURN_ON_NEQ(AllocateBufferWeight(inputs, outputs), KRN_OK);
    return MetalLayerAcc::Reshape(inputs, outputs);
}

Status MetalMatMulLayerAcc::AllocateBufferWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // With two inputs both operands are blobs, so neither a resource nor a weight buffer is
    // needed.
    if (inputs.size() >= 2) {
        return Status();
    }
    auto* resource = dynamic_cast<MatMulLayerResource*>(layer_resource_);
    if (!resource) {
        LOGE("Error: MatMul with one input has no weight\n");
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // The upload does not depend on the blob shapes, so later reshapes keep the first buffer.
    if (buffer_weight_) {
        return Status();
    }
    RawBuffer& weight = resource->weight;
    const int count = weight.GetDataCount();
    if (weight.GetDataType() == DATA_TYPE_HALF) {
        if (count < 1) {
            return MatMulWrongShape();
        }
        // The values are already halves, so their bytes go up unchanged, two per value.
        return NewMetalBufferWithBytes(weight.data<char>(), static_cast<size_t>(count) * 2, &buffer_weight_);
    }
    if (weight.GetDataType() != DATA_TYPE_FLOAT) {
        return MatMulWeightType();
    }
    if (count < 1) {
        return MatMulWrongShape();
    }
    std::vector<uint16_t> halves(static_cast<size_t>(count));
    // Floats are narrowed so that both accepted weight types end up in the same two-byte layout.
    if (ConvertFromFloatToHalf(weight.data<float>(), halves.data(), count) != 0) {
        return MatMulWeightType();
    }
    return NewMetalBufferWithBytes(halves.data(), halves.size() * sizeof(uint16_t), &buffer_weight_);
}

Status MetalMatMulLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<MatMulLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil();
    }
    // Copies, because the widening below must not alter the layer's param.
    DimsVector a = param->matrix_a_dims;
    DimsVector b = param->matrix_b_dims;
    if (a.empty() || b.empty()) {
        return MatMulWrongShape();
    }
    // A vector on the left becomes a row and, just below, one on the right a column: [4] by [4] is
    // treated as 1 x 4 by 4 x 1, so m = n = 1.
    if (a.size() == 1) {
        a.insert(a.begin(), 1);
    }
    if (b.size() == 1) {
        b.push_back(1);
    }
    // Element counts of what each operand really is: a blob, or the weight.
    int64_t a_elements = 0;
    int64_t b_elements = 0;
    if (inputs.size() >= 2) {
        a_elements = MatMulBlobCount(inputs[0]);
        b_elements = MatMulBlobCount(inputs[1]);
    } else {
        auto* resource = dynamic_cast<MatMulLayerResource*>(layer_resource_);
        // Without a resource the count is -1, which matches no valid dims, so the case ends as a
        // wrong shape.
        const int64_t weight = resource ? resource->weight.GetDataCount() : -1;
        const bool weight_first = param->weight_position == 0;
        a_elements = weight_first ? weight : MatMulBlobCount(inputs[0]);
        b_elements = weight_first ? MatMulBlobCount(inputs[0]) : weight;
    }
    const int64_t m = a[a.size() - 2];
    const int64_t k = a.back();
    const int64_t n = b.back();
    const int64_t batch_a = MatMulBatches(a, a_elements);
    const int64_t batch_b = MatMulBatches(b, b_elements);
    const DimsVector& c = outputs[0]->GetBlobDesc().dims;
    const int64_t c_count = DimsVectorUtils::CheckedCount(c);
    // The batch tests come first: once both pass, m and n are at least 1 and the remainder by m *
    // n is defined. The rows of b must equal k, the columns of a.
    if (batch_a < 1 || batch_b < 1 || b[b.size() - 2] != k || c_count < 1 || c_count > INT32_MAX ||
        c_count % (m * n) != 0) {
        return MatMulWrongShape();
    }
    const int64_t batch_c = c_count / (m * n);
    // An operand has either the output's batch count or a single matrix used for every batch. For
    // a = [3, 4, 5], b = [5, 6] and output [3, 4, 6], batch_c is 72 / 24 = 3, batch_a 3 and
    // batch_b 1, which passes; batch_a = 2 would be refused.
    if ((batch_a != 1 && batch_a != batch_c) || (batch_b != 1 && batch_b != batch_c)) {
        return MatMulWrongShape();
    }
    // Written only after all checks, so a refused shape leaves the earlier values in place. The
    // casts lose nothing, as each value divides a count no larger than INT32_MAX.
    record_.batch_c = static_cast<int32_t>(batch_c);
    record_.batch_a = static_cast<int32_t>(batch_a);
    record_.batch_b = static_cast<int32_t>(batch_b);
    record_.m = static_cast<int32_t>(m);
    record_.k = static_cast<int32_t>(k);
    record_.n = static_cast<int32_t>(n);
    return NewMetalParamBuffer(record_, &param_buffer_);
}

std::string MetalMatMulLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "matmul_common";
}

Status MetalMatMulLayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                              MTLSize& size) {
    // One thread per output element, with column, row and batch as x, y and z: the example above
    // gives (6, 4, 3). k is not part of the grid, so summing over it is left to each thread.
    size = MTLSizeMake(record_.n, record_.m, record_.batch_c);
    return Status();
}

Status MetalMatMulLayerAcc::SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                                  const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.size() >= 2) {
        SetBlobBuffer(encoder, inputs[0], 0);
        SetBlobBuffer(encoder, inputs[1], 1);
    } else {
        auto* param = dynamic_cast<MatMulLayerParam*>(layer_param_);
        // Slot 0 is the left operand and slot 1 the right. Any position other than 0 means right,
        // as in AllocateBufferParam; the two must agree or the operands would be swapped against
        // the checked dims.
        const int weight_index = param && param->weight_position == 0 ? 0 : 1;
        encoder->setBuffer(buffer_weight_, 0, weight_index);
        SetBlobBuffer(encoder, inputs[0], 1 - weight_index);
    }
    SetBlobBuffer(encoder, outputs[0], 2);
    encoder->setBuffer(param_buffer_, 0, 3);
    return Status();
}

REGISTER_METAL_ACC(MetalMatMulLayerAcc, LAYER_MATMUL);
REGISTER_METAL_LAYOUT(LAYER_MATMUL, DATA_FORMAT_NCHW);

}  // namespace krni
