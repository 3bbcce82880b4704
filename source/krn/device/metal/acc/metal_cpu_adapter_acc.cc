/*
 * Runs a layer on a host device's acceleration while its blobs live in Metal memory. A constructor
 * picks the host device, Init builds one host blob per Metal blob, Reshape carries new dims over,
 * and Forward converts in, computes and converts out, so the calls must come in that order.
 * cpu_inputs_ and cpu_outputs_ match the Metal lists index by index, and copying and reshaping
 * rely on that pairing. A host blob's type, layout and int8 record are settled in Init; afterwards
 * the adapter changes only its dims and memory.
 */
#include "krn/device/metal/acc/metal_cpu_adapter_acc.h"

#include <string>
#include <utility>

#include "krn/core/blob_converter.h"
#include "krn/core/blob_int8.h"
#include "krn/core/blob_memory_size_info.h"
#include "krn/core/macro.h"
#include "krn/core/mat.h"
#include "krn/device/arm/arm_util.h"
#include "krn/device/metal/metal_context.h"
#include "krn/layer/layer_data_types.h"
#include "krn/utils/cpu_utils.h"
#include "krn/utils/data_format_converter.h"
#include "krn/utils/dims_function_utils.h"
#include "platform/metal/mtl_buffer.h"

namespace krni {

namespace {

// Shared by Init, Reshape and Forward, so a missing inner acceleration gives the same status
// whichever is called.
Status AdapterNoCpuAcc(LayerType layer_type) {
    LOGE("cpu adapter acc is null for layer type %d\n", static_cast<int>(layer_type));
    return Status(KRNERR_MODEL_ERR, "cpu adapter acc is null");
}

// The mat a host blob of the type moves through: float planes, halves
// (which the Metal blob converter reads and writes for mat type 512), or
// int32 values.
MatType AdapterMatType(DataType data_type) {
    switch (data_type) {
        case DATA_TYPE_FLOAT:
            return NCHW_FLOAT;
        case DATA_TYPE_HALF:
            return RESERVED_BFP16_TEST;
        case DATA_TYPE_INT32:
            return NC_INT32;
        default:
            // Int8 host blobs do not come here: ConvertBlobForAdaptorAcc moves them through a
            // float mat before it asks for a mat type.
            return INVALID_MAT_TYPE;
    }
}

// N, C, H and W of a packed repack: every dim from 3 on folded into W.
struct AdapterPlanes {
    int n;
    int c;
    int h;
    int w;
};

// Dims {2, 5, 4, 3, 2} give n 2, c 5, h 4 and w 3 * 2 = 6, so a blob of five dims packs like one
// of four.
AdapterPlanes AdapterPlanesOf(const DimsVector& dims) {
    return {DimsFunctionUtils::GetDim(dims, 0), DimsFunctionUtils::GetDim(dims, 1), DimsFunctionUtils::GetDim(dims, 2),
            DimsFunctionUtils::GetDimProduct(dims, 3)};
}

// The offset counts bytes, so it is added to a char pointer before the cast. The float type is
// only a carrier: int32 and half blobs come through here too, and callers reinterpret the address
// by the blob's data type.
float* AdapterHostData(Blob* blob) {
    const BlobHandle handle = blob->GetHandle();
    return handle.base ? reinterpret_cast<float*>(static_cast<char*>(handle.base) + handle.bytes_offset) : nullptr;
}

}  // namespace

MetalCpuAdapterAcc::MetalCpuAdapterAcc(LayerType layer_type) : layer_type_(layer_type) {
    // The ARM-style device, then a device 0x10 (none is registered here).
    for (DeviceType type : {DEVICE_ARM, static_cast<DeviceType>(0x10)}) {
        // The first device that yields an acceleration wins, so the list order is the order of
        // preference. If none does, cpu_acc_ stays null.
        if (UseHostDevice(type)) {
            return;
        }
    }
}

MetalCpuAdapterAcc::MetalCpuAdapterAcc(LayerType layer_type, Int8ScaleRecords records)
    : layer_type_(layer_type), quantised_(true), records_(std::move(records)) {
    // The CPU device's int8 accelerations are the ones every device is held to.
    UseHostDevice(DEVICE_NAIVE);
}

// The members are set only once an acceleration exists, so a failed try leaves nothing half set
// for the next device. Acceleration, device and context then belong together: Init hands the inner
// acceleration this context, and HostBytes sizes blobs by this device.
bool MetalCpuAdapterAcc::UseHostDevice(DeviceType type) {
    AbstractDevice* device = GetDevice(type);
    AbstractLayerAcc* acc = device ? device->CreateLayerAcc(layer_type_) : nullptr;
    if (!acc) {
        return false;
    }
    cpu_acc_.reset(acc);
    cpu_device_type_ = type;
    cpu_device_ = device;
    cpu_context_.reset(device->CreateContext(0));
    return true;
}

MetalCpuAdapterAcc::~MetalCpuAdapterAcc() = default;

std::vector<DataFormat> MetalCpuAdapterAcc::SupportDataFormat(DataType data_type, int dims_size,
                                                             BlobType blob_type) {
    return {DATA_FORMAT_NC4HW4};
}

bool MetalCpuAdapterAcc::ComputesDataType(DataType data_type) {
    if (data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_HALF) {
        return true;
    }
    // The null test must come before the call on cpu_acc_, since the question can be asked of an
    // adapter that found no acceleration.
    if (quantised_ || data_type != DATA_TYPE_INT32 || !cpu_acc_ || !cpu_acc_->ComputesDataType(data_type)) {
        return false;
    }
    // Int32 is accepted only in the two layouts ConvertBlobForAdaptorAcc can move; any other would
    // fail there at Forward rather than here.
    const DataFormat format = GetCpuLayerAccDataFormat();
    return format == DATA_FORMAT_NCHW || format == DATA_FORMAT_NC4HW4;
}

// MakeHostBlob and ComputesDataType both ask here, so the layout that is checked is the layout the
// host blobs get.
DataFormat MetalCpuAdapterAcc::GetCpuLayerAccDataFormat() {
    std::shared_ptr<ImplementedLayout> layout = cpu_device_ ? cpu_device_->GetImplementedLayout(layer_type_) : nullptr;
    if (!layout || layout->layouts.empty()) {
        return DATA_FORMAT_NCHW;
    }
    return layout->layouts[0];
}

DataType MetalCpuAdapterAcc::GetCpuLayerAccPrecision(DataType data_type) {
    if (data_type != DATA_TYPE_HALF) {
        return DATA_TYPE_FLOAT;
    }
    // The processor is asked once, at the first half blob, and the answer is kept for every
    // adapter in the process.
    static const bool host_half = CpuUtils::CpuSupportFp16();
    std::shared_ptr<ImplementedPrecision> precision =
        cpu_device_ ? cpu_device_->GetImplementedPrecision(layer_type_) : nullptr;
    return host_half && precision && precision->fp16_implemented ? DATA_TYPE_HALF : DATA_TYPE_FLOAT;
}

// Constants are known by name. MakeHostBlob gives the host blob its Metal blob's name, so the test
// answers the same for either of the pair.
bool MetalCpuAdapterAcc::IsConstant(Blob* blob) const {
    return constant_resource_ && constant_resource_->count(blob->GetBlobDesc().name) > 0;
}

// Needs cpu_device_, so callers come here only after the test for an inner acceleration. The size
// follows the blob's present dims, type and layout.
int64_t MetalCpuAdapterAcc::HostBytes(Blob* blob) {
    BlobMemorySizeInfo info = cpu_device_->Calculate(blob->GetBlobDesc());
    return GetBlobMemoryBytesSize(info);
}

Status MetalCpuAdapterAcc::MakeHostBlob(Blob* metal_blob, std::vector<Blob*>* blobs) {
    const BlobDesc& metal = metal_blob->GetBlobDesc();
    BlobDesc desc;
    desc.device_type = cpu_device_type_;
    // Int32 is settled first because GetCpuLayerAccPrecision answers float for everything that is
    // not half.
    desc.data_type =
        metal.data_type == DATA_TYPE_INT32 ? DATA_TYPE_INT32 : GetCpuLayerAccPrecision(metal.data_type);
    desc.data_format = GetCpuLayerAccDataFormat();
    desc.dims = metal.dims;
    desc.name = metal.name;
    IntScaleResource* record = nullptr;
    // A constant of a quantised layer needs no record here and keeps the type chosen above; any
    // other blob must be found by name.
    if (quantised_ && !IsConstant(metal_blob)) {
        auto found = records_.find(metal.name);
        if (found == records_.end()) {
            LOGE("cpu adapter: quantised blob %s has no scale record\n", metal.name.c_str());
            return NoInt8ScaleRecord(metal.name);
        }
        record = found->second;
        desc.data_type = DATA_TYPE_INT8;
    }
    auto blob = std::make_unique<Blob>(desc, true);
    const int64_t bytes = HostBytes(blob.get());
    // A blob of zero bytes may have no base address; only a blob that needs memory and got none is
    // a failure.
    if (bytes < 0 || (bytes > 0 && !blob->GetHandle().base)) {
        LOGE("cpu adapter could not allocate %lld bytes for blob %s\n", static_cast<long long>(bytes),
             desc.name.c_str());
        return Status(KRNERR_PARAM_ERR, "cpu adapter blob allocation failed");
    }
    Blob* host = blob.get();
    // The allocating blob stays in host_blobs_ even when an int8 view is made of it below, because
    // the view only borrows its handle. The raw pointer stays good, as the move passes on
    // ownership and not the object.
    host_blobs_.push_back(std::move(blob));
    if (record) {
        // The int8 view of that memory, which the inner acceleration reads by
        // its record.
        auto int8_blob = std::make_unique<BlobInt8>(desc, host->GetHandle());
        int8_blob->SetIntResource(record);
        host = int8_blob.get();
        host_blobs_.push_back(std::move(int8_blob));
    }
    // Keyed by the pointer the inner acceleration sees, the int8 view where there is one, since
    // ReshapeHostBlobs looks the capacity up by that same pointer.
    host_capacity_[host] = bytes;
    blobs->push_back(host);
    return Status();
}

// Nothing here asks whether the layer is quantised: every host blob goes to Int8ScalesRefusal, and
// an empty text counts as accepted.
Status MetalCpuAdapterAcc::CheckHostRecords() const {
    for (const std::vector<Blob*>* blobs : {&cpu_inputs_, &cpu_outputs_}) {
        for (Blob* blob : *blobs) {
            const std::string refusal = Int8ScalesRefusal(blob);
            if (!refusal.empty()) {
                LOGE("cpu adapter: %s\n", refusal.c_str());
                return Status(KRNERR_PARAM_ERR, refusal);
            }
        }
    }
    return Status();
}

Status MetalCpuAdapterAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                                const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!cpu_acc_) {
        return AdapterNoCpuAcc(layer_type_);
    }
    RETURN_ON_NEQ(AbstractLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    metal_context_ = dynamic_cast<MetalContext*>(context);
    if (!metal_context_) {
        return Status(KRNERR_NULL_PARAM, "Metal Context Convert failed");
    }
    // Types are checked before the old host blobs are dropped and new ones made, so a refused type
    // costs no allocation.
    for (const std::vector<Blob*>* list : {&inputs, &outputs}) {
        for (size_t i = 0; i < list->size(); ++i) {
            Blob* blob = (*list)[i];
            // A constant the kind reads itself (an int64 shape) is no data
            // the host acceleration computes: the layer checked its type.
            if (list == &inputs && IsConstant(blob) && !KindComputesOnInput(layer_type_, i)) {
                continue;
            }
            const DataType type = blob->GetBlobDesc().data_type;
            if (!ComputesDataType(type)) {
                LOGE("layer acc with type (%d) is nil\n", static_cast<int>(layer_type_));
                return Status(KRNERR_NULL_PARAM, "layer acc is nil");
            }
        }
    }
    // A repeated Init starts afresh. The pointer lists and the maps keyed by those pointers are
    // emptied before host_blobs_ frees the blobs, so none of them holds a freed blob.
    cpu_inputs_.clear();
    cpu_outputs_.clear();
    grown_memory_.clear();
    host_capacity_.clear();
    host_blobs_.clear();
    for (Blob* blob : inputs) {
        RETURN_ON_NEQ(MakeHostBlob(blob, &cpu_inputs_), KRN_OK);
    }
    for (Blob* blob : outputs) {
        RETURN_ON_NEQ(MakeHostBlob(blob, &cpu_outputs_), KRN_OK);
    }
    RETURN_ON_NEQ(CheckHostRecords(), KRN_OK);
    // Before its Init, so that the inner acceleration fills its constant
    // inputs itself: the adapter copies none.
    cpu_acc_->SetRuntimeMode(runtime_mode_);
    cpu_acc_->SetConstantResource(constant_resource_);
    cpu_acc_->SetConstantResourceFlag(constant_resource_flag_);
    // Param and resource pass through unchanged, but the context and blobs are the host's: the
    // inner acceleration never sees Metal memory.
    return cpu_acc_->Init(cpu_context_.get(), param, resource, cpu_inputs_, cpu_outputs_);
}

// The Metal inputs serve only for their count. Before Init has made host inputs the counts differ
// for a layer with inputs, and the call is OK without doing anything.
Status MetalCpuAdapterAcc::ReloadConstantBlobs(const std::vector<Blob*>& inputs, bool flag) {
    if (!cpu_acc_ || cpu_inputs_.size() != inputs.size()) {
        return Status();
    }
    return cpu_acc_->ReloadConstantBlobs(cpu_inputs_, flag);
}

// Pairs the lists by index without a size check of its own; Reshape has compared the sizes before.
Status MetalCpuAdapterAcc::ReshapeHostBlobs(const std::vector<Blob*>& metal_blobs,
                                            const std::vector<Blob*>& cpu_blobs) {
    for (size_t i = 0; i < metal_blobs.size(); ++i) {
        Blob* host = cpu_blobs[i];
        host->GetBlobDesc().dims = metal_blobs[i]->GetBlobDesc().dims;
        // A constant input points at the inner acceleration's own blob.
        if (IsConstant(host)) {
            continue;
        }
        const int64_t bytes = HostBytes(host);
        // Memory grows and is never shrunk. A blob holding 400 bytes that needs 600 gets new
        // memory; going back to 400 keeps the 600, and a later 600 allocates nothing.
        if (bytes <= host_capacity_[host]) {
            continue;
        }
        // The inner acceleration keeps the blob object, so only its memory
        // is replaced (same device, type and format).
        auto memory = std::make_unique<Blob>(host->GetBlobDesc(), true);
        if (bytes < 0 || !memory->GetHandle().base) {
            LOGE("cpu adapter could not allocate %lld bytes for blob %s\n", static_cast<long long>(bytes),
                 host->GetBlobDesc().name.c_str());
            return Status(KRNERR_PARAM_ERR, "cpu adapter blob allocation failed");
        }
        // The handle moves to the new memory first; the assignment below then frees any memory
        // from an earlier growth, which nothing points at by then.
        host->SetHandle(memory->GetHandle());
        grown_memory_[host] = std::move(memory);
        host_capacity_[host] = bytes;
    }
    return Status();
}

Status MetalCpuAdapterAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!cpu_acc_) {
        return AdapterNoCpuAcc(layer_type_);
    }
    if (cpu_inputs_.size() != inputs.size() || cpu_outputs_.size() != outputs.size()) {
        LOGE("cpu adapter of layer type %d has %d/%d host blobs for %d/%d\n", static_cast<int>(layer_type_),
             static_cast<int>(cpu_inputs_.size()), static_cast<int>(cpu_outputs_.size()),
             static_cast<int>(inputs.size()), static_cast<int>(outputs.size()));
        return Status(KRNERR_LAYER_ERR, "cpu adapter blobs do not match the layer");
    }
    RETURN_ON_NEQ(ReshapeHostBlobs(inputs, cpu_inputs_), KRN_OK);
    RETURN_ON_NEQ(ReshapeHostBlobs(outputs, cpu_outputs_), KRN_OK);
    // Must follow the new dims, since the records are checked against the channel count they give,
    // and precede the inner Reshape, which would otherwise work with a refused record.
    RETURN_ON_NEQ(CheckHostRecords(), KRN_OK);
    return cpu_acc_->Reshape(cpu_inputs_, cpu_outputs_);
}

Status MetalCpuAdapterAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!cpu_acc_) {
        return AdapterNoCpuAcc(layer_type_);
    }
    if (cpu_inputs_.size() != inputs.size() || cpu_outputs_.size() != outputs.size()) {
        return Status(KRNERR_LAYER_ERR, "cpu adapter blobs do not match the layer");
    }
    RETURN_ON_NEQ(ConvertBlobForAdaptorAcc(inputs, cpu_inputs_, true), KRN_OK);
    // The output dims are read from the host blobs after this call, so a shape found while
    // computing reaches the Metal blobs.
    RETURN_ON_NEQ(cpu_acc_->Forward(cpu_inputs_, cpu_outputs_), KRN_OK);
    return ConvertBlobForAdaptorAcc(outputs, cpu_outputs_, false);
}

Status MetalCpuAdapterAcc::ConvertBlobForAdaptorAcc(const std::vector<Blob*>& metal_blobs,
                                                    const std::vector<Blob*>& cpu_blobs, bool is_input) {
    if (!metal_context_) {
        return Status(KRNERR_NULL_PARAM, "Metal Context Convert failed");
    }
    void* command_queue = nullptr;
    RETURN_ON_NEQ(metal_context_->GetCommandQueue(&command_queue), KRN_OK);
    MatConvertParam identity;
    for (size_t i = 0; i < metal_blobs.size() && i < cpu_blobs.size(); ++i) {
        Blob* metal = metal_blobs[i];
        Blob* host = cpu_blobs[i];
        if (IsConstant(metal)) {
            continue;
        }
        // Taken from the host blob in both directions: for inputs Reshape made them equal to the
        // Metal dims, for outputs the host's are the newer ones.
        const DimsVector dims = host->GetBlobDesc().dims;
        if (!is_input) {
            // The inner acceleration may have set a shape at run time; the
            // Metal buffer was sized for the shape before.
            BlobDesc wanted = metal->GetBlobDesc();
            wanted.dims = dims;
            BlobMemorySizeInfo info = GetDevice(DEVICE_METAL)->Calculate(wanted);
            const int64_t bytes = GetBlobMemoryBytesSize(info);
            std::shared_ptr<MTLBuffer> buffer = mtl_standin::Bridge<MTLBuffer>(metal->GetHandle().base);
            const uint64_t offset = metal->GetHandle().bytes_offset;
            // The offset is compared first so that the unsigned subtraction cannot wrap. With a
            // length of 4096 and an offset of 1024, 3072 bytes remain, and an output of 3200 is
            // refused.
            if (bytes < 0 || !buffer || offset > buffer->length() ||
                static_cast<uint64_t>(bytes) > buffer->length() - offset) {
                LOGE("metal output blob %s too small for %lld bytes\n", metal->GetBlobDesc().name.c_str(),
                     static_cast<long long>(bytes));
                return Status(KRNERR_INST_ERR, "metal output blob too small");
            }
            // Set before the converter is built on this blob, and only once the buffer is known to
            // hold the new shape.
            metal->GetBlobDesc().dims = dims;
        }
        BlobConverter converter(metal);
        // The blob's class decides, not quantised_. The two converters meet in a plain float mat:
        // the Metal one takes the command queue, the host one takes none.
        if (dynamic_cast<BlobInt8*>(host)) {
            // Quantised and dequantised by the record, as the CPU device's
            // network does at its inputs and outputs.
            Mat staging(cpu_device_type_, NCHW_FLOAT, dims);
            BlobConverter host_converter(host);
            if (is_input) {
                RETURN_ON_NEQ(converter.ConvertToMat(staging, identity, command_queue), KRN_OK);
                RETURN_ON_NEQ(host_converter.ConvertFromMat(staging, identity, nullptr), KRN_OK);
            } else {
                RETURN_ON_NEQ(host_converter.ConvertToMat(staging, identity, nullptr), KRN_OK);
                RETURN_ON_NEQ(converter.ConvertFromMat(staging, identity, command_queue), KRN_OK);
            }
            continue;
        }
        const DataType host_type = host->GetBlobDesc().data_type;
        const DataFormat host_format = host->GetBlobDesc().data_format;
        const MatType mat_type = AdapterMatType(host_type);
        if (host_format == DATA_FORMAT_NCHW) {
            // This mat lies directly over the host blob's memory, so the one conversion fills or
            // reads the blob and nothing is copied afterwards.
            Mat mat(cpu_device_type_, mat_type, dims, AdapterHostData(host));
            RETURN_ON_NEQ(is_input ? converter.ConvertToMat(mat, identity, command_queue)
                                   : converter.ConvertFromMat(mat, identity, command_queue),
                          KRN_OK);
            continue;
        }
        const bool int32 = host_type == DATA_TYPE_INT32;
        // Packed layouts are staged for float and int32 alone; a packed half blob ends here with
        // an error.
        if (host_format != DATA_FORMAT_NC4HW4 || (host_type != DATA_TYPE_FLOAT && !int32)) {
            LOGE("cpu adapter cannot stage a host blob of format %d and type %d\n", static_cast<int>(host_format),
                 static_cast<int>(host_type));
            return Status(KRNERR_LAYER_ERR, "cpu adapter cannot convert the host blob's layout");
        }
        // The Metal converter works on unpacked planes, so a packed host blob needs this second
        // buffer and a repack between the two.
        Mat staging(cpu_device_type_, mat_type, dims);
        float* planes = static_cast<float*>(staging.GetData());
        float* packed = AdapterHostData(host);
        if (!planes || !packed) {
            return Status(KRNERR_NULL_PARAM, "input/output mat is null");
        }
        const AdapterPlanes p = AdapterPlanesOf(dims);
        // Int32 values are packed as the host device packs them, word for word.
        const size_t plane = static_cast<size_t>(p.h) * static_cast<size_t>(p.w);
        auto* plane_words = reinterpret_cast<int32_t*>(planes);
        auto* packed_words = reinterpret_cast<int32_t*>(packed);
        // Inputs fill the mat from Metal and then pack it; outputs unpack into the mat and then
        // write it to Metal. Swapping either pair would pass on a mat not yet filled.
        if (is_input) {
            RETURN_ON_NEQ(converter.ConvertToMat(staging, identity, command_queue), KRN_OK);
            if (int32) {
                PackInt32Blob(packed_words, plane_words, p.n, p.c, plane);
            } else {
                RETURN_ON_NEQ(
                    DataFormatConverter::ConvertFromNCHWToNCHW4Float(planes, packed, p.n, p.c, p.h, p.w, false),
                    KRN_OK);
            }
        } else {
            if (int32) {
                UnpackInt32Blob(plane_words, packed_words, p.n, p.c, plane);
            } else {
                RETURN_ON_NEQ(DataFormatConverter::ConvertFromNCHW4ToNCHWFloat(packed, planes, p.n, p.c, p.h, p.w),
                              KRN_OK);
            }
            RETURN_ON_NEQ(converter.ConvertFromMat(staging, identity, command_queue), KRN_OK);
        }
    }
    return Status();
}

}  // namespace krni
