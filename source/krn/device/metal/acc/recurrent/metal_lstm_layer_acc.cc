/*
 * Runs an LSTM on Metal as two kernels on one encoder: the first fills a gate buffer for all time
 * steps from the input and its weights, the second walks the recurrence over that buffer with the
 * hidden weights, biases and start states. Reshape has to succeed before Forward, because it fills
 * record_ and makes the buffers that Forward binds. Buffers sized by sequence or batch follow the
 * shape, while weights and biases are uploaded once and kept. Weights, biases and start states are
 * read on the host from constant blobs and uploaded as halves.
 */
#include "krn/device/metal/acc/recurrent/metal_lstm_layer_acc.h"

#include <cstdint>
#include <cstring>

#include "krn/core/data_flag_utils.h"
#include "krn/core/macro.h"
#include "krn/device/metal/krn_metal_device_impl.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/metal_context.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/lstm_onnx_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_compute_command_encoder.h"
#include "platform/metal/mtl_compute_pipeline_state.h"
#include "platform/metal/mtl_device.h"

namespace krni {

namespace {

// Inputs 0 to 3 are indexed without further count checks, so four is the minimum. Both Reshape and
// Forward call this before they touch a blob.
Status LstmBlobCounts(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.size() < 4) {
        return Status(KRNERR_LAYER_ERR, "LSTM has invalid inputs");
    }
    if (outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "LSTM has invalid outputs");
    }
    return Status();
}

Status LstmWrongSize() {
    LOGE("Error: Invalid model, buffer has wrong byte size\n");
    return Status(KRNERR_MODEL_ERR, "Error: Invalid model, buffer has wrong byte size");
}

// The uploads read inputs 1-5 on the host: they must be the constant host
// blobs that the constant reload made, holding `count` elements.
Status LstmConstantInput(Blob* blob, int64_t count) {
    const BlobDesc& desc = blob->GetBlobDesc();
    // The uploaded buffers are kept across reshapes, so a blob that could change later would leave
    // them stale. A null base or a blob on another device could not be read by the host copy.
    if (!blob->GetHandle().base || desc.device_type != DEVICE_NAIVE ||
        DataFlagUtils::ChangeStatus(blob->GetFlag()) != DATA_FLAG_CHANGE_NEVER) {
        LOGE("LSTM input %s is not a constant of the model\n", desc.name.c_str());
        return Status(KRNERR_LAYER_ERR, "LSTM weights and states must be constant");
    }
    // An overflowing product comes back as a marker of at least kCountOverflow. It is refused
    // before the comparison, since two overflowing counts could otherwise match as equal markers.
    if (count < 0 || count >= DimsVectorUtils::kCountOverflow || DimsVectorUtils::CheckedCount(desc.dims) != count) {
        return LstmWrongSize();
    }
    return Status();
}

const char* LstmHostData(Blob* blob) {
    // The offset is in bytes, so it is added to a char pointer before the caller casts to the
    // element type.
    const BlobHandle handle = blob->GetHandle();
    return static_cast<const char*>(handle.base) + handle.bytes_offset;
}

// A new buffer: private and uninitialised without bytes, else shared holding
// a copy of them. 0x1000 "MetalDevice::Allocate failed" when none is made.
Status NewLstmBuffer(int64_t length, const void* bytes, std::shared_ptr<MTLBuffer>* buffer) {
    std::shared_ptr<MTLDevice> device = KRNMetalDeviceImpl::sharedDevice();
    std::shared_ptr<MTLBuffer> made;
    // A length of zero or less, such as the -1 that callers pass for an overflowing size, never
    // reaches the device. It ends in the error below with *buffer unchanged.
    if (device && length > 0) {
        const NSUInteger bytes_length = static_cast<NSUInteger>(length);
        // Private memory is out of the CPU's reach, which suits buffers that only kernels write
        // and read. Write-combined memory suits bytes that the host writes once and does not read
        // back.
        made = bytes ? device->newBufferWithBytes(bytes, bytes_length, MTLResourceCPUCacheModeWriteCombined)
                     : device->newBufferWithLength(bytes_length, MTLResourceStorageModePrivate);
    }
    if (!made) {
        LOGE("MetalDevice::Allocate of %lld bytes failed\n", static_cast<long long>(length));
        return Status(KRNERR_PARAM_ERR, "MetalDevice::Allocate failed");
    }
    *buffer = std::move(made);
    return Status();
}

// Each direction's `blocks` x `inner` values (block-major, as the model
// stores its gate blocks) reordered block-minor, so that the `blocks` values
// of one inner index lie side by side, and uploaded as `count` halves; null
// for a type other than float or half or a failed conversion (logged).
std::shared_ptr<MTLBuffer> AllocateBufferForWeightBlob(Blob* blob, int64_t count, int64_t directions, int64_t inner,
                                                       int64_t blocks) {
    const DataType type = blob->GetBlobDesc().data_type;
    if (type != DATA_TYPE_FLOAT && type != DATA_TYPE_HALF) {
        LOGE("lstm weight DataType is not supported\n");
        return nullptr;
    }
    const size_t element = type == DATA_TYPE_FLOAT ? sizeof(float) : sizeof(uint16_t);
    const char* source = LstmHostData(blob);
    // The count has to equal directions * inner * blocks, or the loops below would not match this
    // size. The callers derive both from the same factors.
    std::vector<char> reordered(static_cast<size_t>(count) * element);
    size_t next = 0;
    for (int64_t d = 0; d < directions; ++d) {
        for (int64_t j = 0; j < inner; ++j) {
            for (int64_t k = 0; k < blocks; ++k) {
                // With inner 3 and blocks 4, direction 0 reads source elements 0, 3, 6, 9, then 1,
                // 4, 7, 10, then 2, 5, 8, 11. Direction 1 follows the same pattern 12 elements
                // further on.
                const int64_t from = d * inner * blocks + k * inner + j;
                std::memcpy(reordered.data() + next * element, source + from * element, element);
                ++next;
            }
        }
    }
    std::vector<uint16_t> halves(static_cast<size_t>(count));
    // Half data is copied bit for bit, as both vectors then hold two bytes per element. Float data
    // is converted, and the cast of count to int holds because LstmConstantInput has already
    // refused overflowing counts.
    if (type == DATA_TYPE_HALF) {
        std::memcpy(halves.data(), reordered.data(), reordered.size());
    } else if (ConvertFromFloatToHalf(reinterpret_cast<float*>(reordered.data()), halves.data(),
                                      static_cast<int>(count)) != 0) {
        LOGE("lstm weight DataType is not supported\n");
        return nullptr;
    }
    std::shared_ptr<MTLBuffer> buffer;
    // The status is dropped here: the caller sees null and reports its own model error.
    if (NewMetalBufferWithBytes(halves.data(), halves.size() * sizeof(uint16_t), &buffer) != KRN_OK) {
        return nullptr;
    }
    return buffer;
}

// An initial state input into `buffer` as `count` halves, unless it already
// holds a state of that size.
Status LstmInitialState(Blob* blob, int64_t count, const std::shared_ptr<MTLBuffer>& scratch,
                        std::shared_ptr<MTLBuffer>* buffer) {
    RETURN_ON_NEQ(LstmConstantInput(blob, count), KRN_OK);
    const DataType type = blob->GetBlobDesc().data_type;
    if (type != DATA_TYPE_FLOAT && type != DATA_TYPE_HALF) {
        LOGE("lstm initial state DataType %d is not supported\n", static_cast<int>(type));
        return Status(KRNERR_MODEL_ERR, "lstm initial state DataType is not supported");
    }
    // While no start state is given, the state pointers refer to the gate buffer, so a pointer
    // equal to scratch does not count as an uploaded state. A half takes two bytes, so 32 values
    // must match a length of 64; a new batch size therefore causes a new upload.
    if (*buffer && *buffer != scratch && (*buffer)->length() == static_cast<NSUInteger>(count) * 2) {
        return Status();
    }
    std::vector<uint16_t> halves(static_cast<size_t>(count));
    if (type == DATA_TYPE_HALF) {
        std::memcpy(halves.data(), LstmHostData(blob), halves.size() * sizeof(uint16_t));
    } else if (ConvertFromFloatToHalf(reinterpret_cast<float*>(const_cast<char*>(LstmHostData(blob))), halves.data(),
                                      static_cast<int>(count)) != 0) {
        return Status(KRNERR_MODEL_ERR, "lstm initial state DataType is not supported");
    }
    return NewLstmBuffer(count * 2, halves.data(), buffer);
}

// The initial states count only with both given, as on the CPU device.
bool LstmHasState(const std::vector<Blob*>& inputs, size_t index) {
    // The size test comes first, so indexes 4 and 5 are read only when both exist in the list. The
    // base pointer is then tested for the requested index alone.
    return inputs.size() >= 6 && inputs[index]->GetHandle().base;
}

}  // namespace

MetalLSTMLayerAcc::~MetalLSTMLayerAcc() = default;

std::vector<DataFormat> MetalLSTMLayerAcc::SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) {
    // Lower ranks get no format, in line with AllocateBufferParam, which needs a sequence and a
    // batch dim.
    if (dims_size >= 2) {
        return {DATA_FORMAT_NCHW};
    }
    return {};
}

bool MetalLSTMLayerAcc::UseNaiveConstantBlobs() {
    // The uploads read weights, biases and states through host pointers, and LstmConstantInput
    // refuses blobs of any other device.
    return true;
}

Status MetalLSTMLayerAcc::UpdateBlobDataType(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Inputs from 1 on keep their type, because the uploads look at data_type to decide whether to
    // convert from float.
    inputs[0]->GetBlobDesc().data_type = DATA_TYPE_HALF;
    for (Blob* output : outputs) {
        output->GetBlobDesc().data_type = DATA_TYPE_HALF;
    }
    return Status();
}

Status MetalLSTMLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(LstmBlobCounts(inputs, outputs), KRN_OK);
    // Has to come before the rest: the code below works from record_, which AllocateBufferParam
    // fills.
    RETURN_ON_NEQ(MetalLayerAcc::Reshape(inputs, outputs), KRN_OK);
    // One group holds every unit of the recurrence: the context would split
    // a larger group, breaking it. A network's context has the library.
    std::shared_ptr<KRNMMetalContextImpl> context_object =
        metal_context_ ? metal_context_->getMetalContextImpl() : nullptr;
    // Index 1 is the recurrence kernel, the one dispatched with a group as large as the hidden
    // size. Without a context or library the pipeline stays null and the limit test is skipped.
    std::shared_ptr<MTLComputePipelineState> recurrence =
        context_object && context_object->library() ? context_object->pipelineWithName(KernelNames(inputs, outputs)[1])
                                                    : nullptr;
    const NSUInteger hidden = static_cast<NSUInteger>(record_.hidden_size);
    // The limit itself is allowed: if a group holds 512 threads, a hidden size of 512 passes and
    // 513 is refused.
    if (recurrence && hidden > recurrence->maxTotalThreadsPerThreadgroup()) {
        const std::string message = "Metal LSTMONNX: layer " + GetKernelLabel() + " has hidden size " +
                                    std::to_string(hidden) + ", more units than a Metal thread group of " +
                                    std::to_string(recurrence->maxTotalThreadsPerThreadgroup()) + " holds";
        LOGE("%s\n", message.c_str());
        return Status(KRNERR_LAYER_ERR, message);
    }
    RETURN_ON_NEQ(AllocateBufferStates(inputs, outputs), KRN_OK);
    // These sizes do not depend on sequence length or batch, so later reshapes reuse the buffers.
    // If an earlier attempt made just one of the two, AllocateBufferWeights makes only the other.
    if (!buffer_weight_input_ || !buffer_weight_hidden_) {
        RETURN_ON_NEQ(AllocateBufferWeights(inputs, outputs), KRN_OK);
    }
    if (!buffer_bias_) {
        RETURN_ON_NEQ(AllocateBufferBias(inputs, outputs), KRN_OK);
    }
    return Status();
}

Status MetalLSTMLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<LSTMONNXLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil();
    }
    if (param->direction < 0 || param->direction > 2) {
        LOGE("LSTMONNX has invalid direction param\n");
        return Status(KRNERR_PARAM_ERR, "LSTMONNX has invalid direction param");
    }
    const DimsVector& x = inputs[0]->GetBlobDesc().dims;
    // Dims from 2 on merge into one feature size: 10x4x3x5 gives 15. A rank below 2 yields -1,
    // which the next test rejects before it reads x[0] or x[1].
    const int64_t features = x.size() >= 2 ? DimsVectorUtils::CheckedCount(x, 2) : -1;
    if (param->hidden_size < 1 || features < 0 || features > INT32_MAX || x[0] < 0 || x[1] < 0) {
        return LstmWrongSize();
    }
    MetalLSTMParams record = {};
    record.seq_len = x[0];
    record.batch = x[1];
    record.feature_size = static_cast<int32_t>(features);
    record.hidden_size = param->hidden_size;
    // Direction 0 gives one pass with reverse 0, direction 1 gives one pass with reverse 1, and
    // direction 2 gives two passes with reverse 0.
    record.direction = param->direction == 2 ? 2 : 1;
    record.reverse = param->direction == 1 ? 1 : 0;
    record.has_init_h = LstmHasState(inputs, 4) ? 1 : 0;
    record.has_init_c = LstmHasState(inputs, 5) ? 1 : 0;
    RETURN_ON_NEQ(NewMetalParamBuffer(record, &param_buffer_), KRN_OK);
    // Replaced only after the new buffer was made, so a failed call does not change the sizes that
    // the other methods read.
    record_ = record;
    return Status();
}

Status MetalLSTMLayerAcc::AllocateBufferStates(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The 8 is four gate values of two bytes for each hidden unit. Ten steps, batch 2, one
    // direction and hidden size 16 need 10 * 2 * 1 * 16 * 8 = 2560 bytes.
    const int64_t gate_bytes =
        DimsVectorUtils::CheckedProduct({record_.seq_len, record_.batch, record_.direction, record_.hidden_size, 8});
    if (!buffer_gates_ || static_cast<int64_t>(buffer_gates_->length()) != gate_bytes) {
        // Past INT_MAX the product is a marker, not a size: no buffer is made for it.
        RETURN_ON_NEQ(
            NewLstmBuffer(gate_bytes < DimsVectorUtils::kCountOverflow ? gate_bytes : -1, nullptr, &buffer_gates_),
            KRN_OK);
    }
    const int64_t states = DimsVectorUtils::CheckedProduct({record_.direction, record_.batch, record_.hidden_size});
    // The scratch holds two final states of halves, so four bytes per element: 32 elements take
    // 128 bytes. With three outputs both states have blobs of their own and no scratch is made.
    if (outputs.size() < 3 &&
        (!buffer_final_states_ || static_cast<int64_t>(buffer_final_states_->length()) != states * 4)) {
        RETURN_ON_NEQ(NewLstmBuffer(states < DimsVectorUtils::kCountOverflow ? states * 4 : -1, nullptr,
                                    &buffer_final_states_),
                      KRN_OK);
    }
    if (LstmHasState(inputs, 5)) {
        RETURN_ON_NEQ(LstmInitialState(inputs[5], states, buffer_gates_, &buffer_c0_), KRN_OK);
    } else {
        // The gate buffer fills the binding slot when there is no start state; has_init_c is 0 in
        // the record then. The gate buffer must therefore be made, or remade, before this point.
        buffer_c0_ = buffer_gates_;
    }
    if (LstmHasState(inputs, 4)) {
        RETURN_ON_NEQ(LstmInitialState(inputs[4], states, buffer_gates_, &buffer_h0_), KRN_OK);
    } else {
        buffer_h0_ = buffer_gates_;
    }
    return Status();
}

Status MetalLSTMLayerAcc::AllocateBufferWeights(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const int64_t d = record_.direction, h = record_.hidden_size, f = record_.feature_size;
    if (!buffer_weight_input_) {
        const int64_t count = DimsVectorUtils::CheckedProduct({d, 4, h, f});
        RETURN_ON_NEQ(LstmConstantInput(inputs[1], count), KRN_OK);
        // Taking h * f as the inner size puts the four gates' weights for one pair of hidden unit
        // and feature side by side. With h = 2 and f = 3 the first four values come from offsets
        // 0, 6, 12 and 18.
        buffer_weight_input_ = AllocateBufferForWeightBlob(inputs[1], count, d, h * f, 4);
        if (!buffer_weight_input_) {
            return Status(KRNERR_MODEL_ERR, "allocating buffer for lstm weight_input failed!");
        }
    }
    if (!buffer_weight_hidden_) {
        // The recurrent matrices are square: one direction with h = 16 needs 4 * 16 * 16 = 1024
        // values, or 2048 bytes as halves.
        const int64_t count = DimsVectorUtils::CheckedProduct({d, 4, h, h});
        RETURN_ON_NEQ(LstmConstantInput(inputs[2], count), KRN_OK);
        buffer_weight_hidden_ = AllocateBufferForWeightBlob(inputs[2], count, d, h * h, 4);
        if (!buffer_weight_hidden_) {
            return Status(KRNERR_MODEL_ERR, "allocating buffer for lstm weight_hidden failed!");
        }
    }
    return Status();
}

Status MetalLSTMLayerAcc::AllocateBufferBias(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const int64_t count = DimsVectorUtils::CheckedProduct({record_.direction, 8, record_.hidden_size});
    RETURN_ON_NEQ(LstmConstantInput(inputs[3], count), KRN_OK);
    // There are eight bias blocks rather than four, so each hidden unit ends up with eight
    // neighbouring values. With 16 units the first eight come from offsets 0, 16, 32 and so on up
    // to 112.
    buffer_bias_ = AllocateBufferForWeightBlob(inputs[3], count, record_.direction, record_.hidden_size, 8);
    if (!buffer_bias_) {
        return Status(KRNERR_MODEL_ERR, "allocating buffer for lstm bias failed!");
    }
    return Status();
}

Status MetalLSTMLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(LstmBlobCounts(inputs, outputs), KRN_OK);
    std::shared_ptr<KRNMMetalContextImpl> context_object;
    RETURN_ON_NEQ(GetContextObject(&context_object), KRN_OK);
    const NSUInteger hidden = static_cast<NSUInteger>(record_.hidden_size);
    const std::vector<std::string> kernels = KernelNames(inputs, outputs);
    const NSUInteger batch = static_cast<NSUInteger>(record_.batch);
    const NSUInteger directions = static_cast<NSUInteger>(record_.direction);
    std::shared_ptr<MTLComputeCommandEncoder> encoder = context_object->encoder();
    MetalBandwidth bandwidth;
    Status status = context_object->load(kernels[0], encoder, &bandwidth);
    if (status == KRN_OK) {
        SetBlobBuffer(encoder, inputs[0], 0);
        encoder->setBuffer(buffer_weight_input_, 0, 1);
        encoder->setBuffer(buffer_gates_, 0, 2);
        encoder->setBuffer(param_buffer_, 0, 3);
        // Steps and directions share the depth, so all steps are computed in one dispatch. With
        // hidden size 16, batch 2, ten steps and one direction that is 16 by 2 by 10, or 320
        // threads, each matching 8 bytes of the 2560-byte gate buffer.
        status = context_object->dispatchEncoder(
            encoder, MTLSizeMake(hidden, batch, directions * static_cast<NSUInteger>(record_.seq_len)), bandwidth);
    }
    if (status == KRN_OK) {
        // The second kernel reads the gates that the first one writes, so the two dispatches
        // cannot change places.
        status = context_object->load(kernels[1], encoder, &bandwidth);
    }
    if (status == KRN_OK) {
        // This kernel numbers its slots differently from the first, so the slots used before are
        // bound again, the parameter record moving from 3 to 8.
        encoder->setBuffer(buffer_gates_, 0, 0);
        encoder->setBuffer(buffer_c0_, 0, 1);
        encoder->setBuffer(buffer_h0_, 0, 2);
        encoder->setBuffer(buffer_weight_hidden_, 0, 3);
        encoder->setBuffer(buffer_bias_, 0, 4);
        // A final state the node does not name goes to its half of the scratch.
        const NSUInteger state_bytes = hidden * batch * directions * 2;
        // The two final states are decided separately. With exactly two outputs, slot 6 gets
        // outputs[1] while slot 5 still goes to the scratch.
        if (outputs.size() >= 3) {
            SetBlobBuffer(encoder, outputs[2], 5);
        } else {
            encoder->setBuffer(buffer_final_states_, 0, 5);
        }
        if (outputs.size() >= 2) {
            SetBlobBuffer(encoder, outputs[1], 6);
        } else {
            // With hidden size 16, batch 2 and one direction, state_bytes is 64: slot 5 starts at
            // byte 0 and slot 6 at byte 64, so the two states never overlap.
            encoder->setBuffer(buffer_final_states_, state_bytes, 6);
        }
        SetBlobBuffer(encoder, outputs[0], 7);
        encoder->setBuffer(param_buffer_, 0, 8);
        encoder->setThreadgroupMemoryLength(hidden * 2, 0);
        // One group of hidden threads runs for each batch entry and direction. The sequence length
        // is absent from this grid because a step depends on the one before it, so steps cannot be
        // spread over threads.
        status = context_object->dispatchEncoderThreadsPerGroupGroupsBandwidth(
            encoder, MTLSizeMake(hidden, 1, 1), MTLSizeMake(1, batch, directions), bandwidth);
    }
    // Metal requires an encoder to be ended before it is released, so this also runs after a
    // failure. The commit below is kept for success.
    if (encoder) {
        encoder->endEncoding();
    }
    if (status == KRN_OK) {
        context_object->commit();
    }
    return status;
}

std::vector<std::string> MetalLSTMLayerAcc::KernelNames(const std::vector<Blob*>& inputs,
                                                        const std::vector<Blob*>& outputs) {
    // The order is relied on: Forward loads index 0 and then 1, and Reshape checks the group limit
    // of index 1.
    return {"lstm_gates", "lstm_forward"};
}

// The registered layout has to agree with SupportDataFormat, which offers NCHW alone.
REGISTER_METAL_ACC(MetalLSTMLayerAcc, LAYER_LSTMONNX);
REGISTER_METAL_LAYOUT(LAYER_LSTMONNX, DATA_FORMAT_NCHW);

}  // namespace krni
