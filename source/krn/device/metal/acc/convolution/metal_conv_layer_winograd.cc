/*
 * Runs a 3 x 3 convolution as three GPU passes over 2 x 2 output tiles, so that the channel sums
 * are done on transformed points instead of on sliding windows. The weight step transforms the
 * filter on the CPU and uploads it; the parameter step derives the tile counts, the thread grids
 * and the sizes of two scratch buffers from the current shapes. Forward needs the results of both
 * and of the bias step, then chains the passes through the scratch buffers: input to source,
 * source to product, product to output. All images of a batch share those buffers, so the images
 * are encoded one after the other.
 */
#include "krn/device/metal/acc/convolution/metal_conv_layer_winograd.h"

#include <cstring>
#include <utility>

#include "krn/core/macro.h"
#include "krn/device/metal/krn_metal_device_impl.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/winograd_generator.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_compute_command_encoder.h"
#include "platform/metal/mtl_device.h"

namespace krni {

namespace {

// Rounds a channel count up to whole groups of four: 5 gives (5 + 3) / 4 * 4 = 8, while 8 stays 8.
int64_t Round4(int64_t x) {
    return (x + 3) / 4 * 4;
}

// A private GPU buffer of the bytes; 0x1000 "MetalDevice::Allocate failed"
// when the device cannot make it.
Status NewPrivateBuffer(int64_t bytes, std::shared_ptr<MTLBuffer>* buffer) {
    std::shared_ptr<MTLDevice> device = KRNMetalDeviceImpl::sharedDevice();
    // A count of 0 or less is not passed to the device and ends in the same error as a missing
    // device, so an empty shape fails here and not in a later dispatch.
    std::shared_ptr<MTLBuffer> made =
        device && bytes > 0 ? device->newBufferWithLength(static_cast<NSUInteger>(bytes), MTLResourceStorageModePrivate)
                            : nullptr;
    // The caller's pointer is written only past this check, so a failed allocation leaves it
    // holding its former buffer.
    if (!made) {
        LOGE("MetalDevice::Allocate of %lld bytes failed\n", static_cast<long long>(bytes));
        return Status(KRNERR_PARAM_ERR, "MetalDevice::Allocate failed");
    }
    *buffer = std::move(made);
    return Status();
}

}  // namespace

MetalConvLayerWinograd::~MetalConvLayerWinograd() = default;

bool MetalConvLayerWinograd::isPrefered(const ConvLayerParam* param, const std::vector<Blob*>& inputs,
                                        const std::vector<Blob*>& outputs) {
    if (!param || inputs.empty() || outputs.empty() || param->kernels.size() != 2 || param->strides.size() != 2 ||
        param->dilations.size() != 2) {
        return false;
    }
    if (param->group != 1 || param->kernels[0] != 3 || param->kernels[1] != 3 || param->dilations[0] != 1 ||
        param->dilations[1] != 1 || param->strides[0] != 1 || param->strides[1] != 1) {
        return false;
    }
    const DimsVector& in = inputs[0]->GetBlobDesc().dims;
    const int64_t width = DimsFunctionUtils::GetDim(in, 3);
    // The width is the divisor of the size test below, so 0 has to be turned away first.
    if (width <= 0) {
        return false;
    }
    // In 64 bits: large layers overflow 32 (2048 x 1024 x 1024 is 2^31).
    const int64_t q = Round4(DimsFunctionUtils::GetDim(in, 1)) *
                      Round4(DimsFunctionUtils::GetDim(outputs[0]->GetBlobDesc().dims, 1));
    // Multiplying before dividing keeps the precision of the integer ratio. With 30 input and 61
    // output channels q is 32 x 64 = 2048, so a square image gives 2048 and passes, while 30 and
    // 60 channels give 32 x 60 = 1920 and fail. The upper limit is exclusive: 2048 x 1024 channels
    // make exactly 2097152 and are refused.
    return q < 2097152 && DimsFunctionUtils::GetDim(in, 2) * q / width > 2047;
}

Status MetalConvLayerWinograd::AllocateBufferWeight(const std::vector<Blob*>& inputs,
                                                    const std::vector<Blob*>& outputs) {
    auto* resource = dynamic_cast<ConvLayerResource*>(layer_resource_);
    if (!resource) {
        return MetalLayerParamNil();
    }
    // The transformed filter does not depend on the image size, so a Reshape to another width or
    // height reuses the buffer.
    if (buffer_weight_) {
        return Status();
    }
    RawBuffer& filter = resource->filter_handle;
    const DataType type = filter.GetDataType();
    if (type != DATA_TYPE_FLOAT && type != DATA_TYPE_HALF) {
        LOGE("Error: DataType %d not support\n", static_cast<int>(type));
        return Status(KRNERR_MODEL_ERR, "conv_res DataType is not supported");
    }
    const int ic = DimsFunctionUtils::GetDim(inputs[0]->GetBlobDesc().dims, 1);
    const int oc = DimsFunctionUtils::GetDim(outputs[0]->GetBlobDesc().dims, 1);
    const int64_t count = static_cast<int64_t>(oc) * ic * 9;
    // Nine values are needed per pair of output and input channel. A filter holding more passes;
    // one holding fewer would be read past its end by the conversion or the transform.
    if (ic < 1 || oc < 1 || filter.GetDataCount() < count || !filter.data<char>()) {
        LOGE("Error: Invalid model, buffer has wrong byte size\n");
        return Status(KRNERR_MODEL_ERR, "Error: Invalid model, buffer has wrong byte size");
    }
    std::vector<float> widened;
    // For a half filter this pointer is replaced below before anything is read through it. The
    // widened copy it then refers to lives until the method returns, which covers the transform.
    float* weights = filter.data<float>();
    if (type == DATA_TYPE_HALF) {
        widened.resize(static_cast<size_t>(count));
        ConvertFromHalfToFloat(filter.data<void>(), widened.data(), static_cast<int>(count));
        weights = widened.data();
    }
    // A unit of 2 and a kernel of 3 give tiles of 2 + 3 - 1 = 4 values a side, hence the 16 points
    // that the parameter step also counts on.
    WinogradGenerator generator(2, 3, 1.0f, false);
    CMatrix transformed = generator.allocTransformWeight(oc, ic, 3, 3, 4, 4);
    generator.transformWeight(transformed, weights, oc, ic, 3, 3);
    // The length comes from the dims the generator reports, since its blocks of 4 x 4 channels can
    // hold more values than the filter has channel pairs.
    int64_t values = 1;
    for (int dim : transformed.second) {
        values *= dim;
    }
    std::vector<uint16_t> halves(static_cast<size_t>(values));
    // A failed conversion leaves buffer_weight_ null, so the next call tries again and Forward
    // refuses to run until then.
    if (ConvertFromFloatToHalf(transformed.first.get(), halves.data(), static_cast<int>(values)) != 0) {
        return Status(KRNERR_COMMAND_QUEUE, "Error: Convert buffer from float to half failed!");
    }
    return NewMetalBufferWithBytes(halves.data(), halves.size() * sizeof(uint16_t), &buffer_weight_);
}

Status MetalConvLayerWinograd::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = ConvParam();
    if (!param) {
        return MetalLayerParamNil();
    }
    const MetalShape in = GetMetalShape(inputs[0]->GetBlobDesc().dims);
    const MetalConvParams geometry = MetalConvGeometry(*param, inputs, outputs);
    // Zero-initialised, so a field that is not assigned below reaches the kernels as 0.
    MetalWinogradParams record = {};
    record.input_width = geometry.input_width;
    record.input_height = geometry.input_height;
    record.input_size = geometry.input_size;
    record.input_slice = in.slice;
    record.output_width = geometry.output_width;
    record.output_height = geometry.output_height;
    record.output_size = geometry.output_size;
    record.output_slice = MetalSlices(DimsFunctionUtils::GetDim(outputs[0]->GetBlobDesc().dims, 1));
    record.batch = geometry.batch;
    record.pad_x = geometry.pad_x;
    record.pad_y = geometry.pad_y;
    // Rounding up gives a partly filled tile to an odd edge: an output of 7 x 5 needs 4 x 3 = 12
    // tiles.
    record.unit_width = (record.output_width + 1) / 2;
    record.unit_height = (record.output_height + 1) / 2;
    record.unit = 2;
    record.has_bias = param->has_bias;
    record.activation = param->activation_type;
    // The matrix product takes four tiles per thread, so 12 tiles make 3 groups and 15 make 4, the
    // last one partly filled.
    const int64_t tiles4 = (static_cast<int64_t>(record.unit_width) * record.unit_height + 3) / 4;
    MetalMatMul4x4Params matmul = {};
    matmul.tile_slice = static_cast<int32_t>(tiles4);
    matmul.output_slice = record.output_slice;
    matmul.input_slice = record.input_slice;
    matmul.points = 16;
    RETURN_ON_NEQ(NewMetalParamBuffer(record, &param_buffer_), KRN_OK);
    RETURN_ON_NEQ(NewMetalParamBuffer(matmul, &buffer_matmul_param_), KRN_OK);
    // The outer passes run one thread per tile and slice, the product one per tile group, output
    // slice and point. A 56 x 56 output with 64 channels on both sides gives (28, 28, 16), (196,
    // 16, 16) and (28, 28, 16).
    threads_source_ = MTLSizeMake(record.unit_width, record.unit_height, record.input_slice);
    threads_matmul_ = MTLSizeMake(tiles4, record.output_slice, matmul.points);
    threads_dest_ = MTLSizeMake(record.unit_width, record.unit_height, record.output_slice);
    const int64_t element = DataTypeUtils::GetBytesSize(outputs[0]->GetBlobDesc().data_type);
    // One 16 is the points, the other the four tiles times four channels that each pair of tile
    // group and slice stands for. With 196 groups, 16 slices and 2-byte elements that is 1605632
    // bytes. The product buffer follows the same rule with output slices.
    RETURN_ON_NEQ(NewPrivateBuffer(16 * tiles4 * record.input_slice * 16 * element, &buffer_source_), KRN_OK);
    return NewPrivateBuffer(16 * static_cast<int64_t>(record.output_slice) * tiles4 * 16 * element, &buffer_product_);
}

Status MetalConvLayerWinograd::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!buffer_weight_ || !buffer_bias_ || !buffer_source_ || !buffer_product_) {
        LOGE("Error: convolution weights are not uploaded\n");
        return Status(KRNERR_LAYER_ERR, "Error: convolution weights are not uploaded");
    }
    std::shared_ptr<KRNMMetalContextImpl> context_object;
    RETURN_ON_NEQ(GetContextObject(&context_object), KRN_OK);
    std::shared_ptr<MTLComputeCommandEncoder> encoder = context_object->encoder();
    if (encoder) {
        encoder->setLabel(GetKernelLabel());
    }
    const uint64_t in_image = MetalBatchBytes(inputs[0], outputs[0]);
    const uint64_t out_image = MetalBatchBytes(outputs[0], outputs[0]);
    const BlobHandle input = inputs[0]->GetHandle();
    const BlobHandle output = outputs[0]->GetHandle();
    const int batch = DimsFunctionUtils::GetDim(outputs[0]->GetBlobDesc().dims, 0);
    const std::vector<std::string> kernels = KernelNames(inputs, outputs);
    MetalBandwidth bandwidth;
    Status status;
    // One image goes through all three passes before the next starts, because the next source
    // transform overwrites the scratch buffer that this image's product reads.
    for (int n = 0; status == KRN_OK && n < batch; ++n) {
        status = context_object->load(kernels[0], encoder, &bandwidth);
        if (status == KRN_OK) {
            encoder->setBuffer(mtl_standin::Bridge<MTLBuffer>(input.base), input.bytes_offset + n * in_image, 0);
            encoder->setBuffer(buffer_source_, 0, 1);
            encoder->setBuffer(param_buffer_, 0, 2);
            status = context_object->dispatchEncoder(encoder, threads_source_, bandwidth);
        }
        if (status == KRN_OK) {
            status = context_object->load(kernels[1], encoder, &bandwidth);
        }
        if (status == KRN_OK) {
            encoder->setBuffer(buffer_source_, 0, 0);
            encoder->setBuffer(buffer_product_, 0, 1);
            encoder->setBuffer(buffer_weight_, 0, 2);
            encoder->setBuffer(buffer_matmul_param_, 0, 3);
            status = context_object->dispatchEncoder(encoder, threads_matmul_, bandwidth);
        }
        if (status == KRN_OK) {
            status = context_object->load(kernels[2], encoder, &bandwidth);
        }
        if (status == KRN_OK) {
            // The bias is bound only in this pass because it belongs to output values, not to the
            // transformed points of the product.
            encoder->setBuffer(buffer_product_, 0, 0);
            encoder->setBuffer(mtl_standin::Bridge<MTLBuffer>(output.base), output.bytes_offset + n * out_image, 1);
            encoder->setBuffer(buffer_bias_, 0, 2);
            encoder->setBuffer(param_buffer_, 0, 3);
            status = context_object->dispatchEncoder(encoder, threads_dest_, bandwidth);
        }
    }
    // Metal requires an encoder to be ended before its command buffer is committed or another
    // encoder is opened on it, so a failed pass must end it too.
    if (encoder) {
        encoder->endEncoding();
    }
    if (status == KRN_OK) {
        context_object->commit();
    }
    return status;
}

// The order is part of the contract: Forward picks the source, product and destination kernels by
// index 0, 1 and 2.
std::vector<std::string> MetalConvLayerWinograd::KernelNames(const std::vector<Blob*>& inputs,
                                                             const std::vector<Blob*>& outputs) {
    return {"winograd_transform_source2_3_1", "matmul4x4", "winograd_transform_dest2_3_1"};
}

}  // namespace krni
