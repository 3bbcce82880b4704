#ifndef KRN_DEVICE_METAL_ACC_METAL_CPU_ADAPTER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_CPU_ADAPTER_ACC_H_

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "krn/core/abstract_device.h"
#include "krn/core/abstract_layer_acc.h"
#include "krn/core/blob_int8.h"

namespace krni {

class MetalContext;

// What the Metal device gives a layer type without a Metal acceleration: the
// host acceleration of the type (the ARM device's; no device 0x10 exists) on
// host blobs of its own. Forward copies every non-constant input from its
// Metal blob into the host blob (through the Metal blob converter, which
// waits for the GPU work before it), runs the inner acceleration, and copies
// every output back. Host blobs are float (the host has no half arithmetic)
// in the inner acceleration's first implemented layout, packed ones staged
// through an NCHW mat, or int32 for int32 blobs. Constant inputs are the inner acceleration's own: it
// gets the network's constant maps before its Init and every reload. The
// Metal blobs are NC4HW4 whatever is asked.
//
// A quantised layer is computed so by the CPU device's own acceleration on
// int8 host blobs, each with the record of its Metal blob: its inputs are
// quantised and its outputs dequantised by the CPU device's blob converter,
// as that device's network quantises its inputs and gives its outputs.
// The Metal blobs, which the device keeps in float, so hold the values of
// the CPU device's int8 blobs, and every quantised layer computes on those
// as the CPU device's does (its rounding, saturation and zero points
// included).
class MetalCpuAdapterAcc : public AbstractLayerAcc {
public:
    // Looks for the host acceleration; finding none shows in Init.
    explicit MetalCpuAdapterAcc(LayerType layer_type);
    // A quantised layer's: the CPU device's acceleration, over int8 host blobs
    // of the records (the model's, which outlive the acceleration).
    MetalCpuAdapterAcc(LayerType layer_type, Int8ScaleRecords records);
    ~MetalCpuAdapterAcc() override;

    // 0x4000 "cpu adapter acc is null" without an inner acceleration; the
    // base Init's status; 0x1004 "Metal Context Convert failed" for a context
    // of another device; 0x1004 "layer acc is nil" (logged with the type) for
    // a blob neither float nor half, before any host blob is made; 0x1000
    // "cpu adapter blob allocation failed" when host memory cannot be had;
    // for a quantised layer, 0x1004 for a blob the records hold no record of
    // and 0x1000 for one whose record does not serve its channels
    // (Int8ScalesRefusal), each naming the blob; else the inner Init's
    // status.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // The host blobs take the Metal dims (one growing past its memory gets
    // new memory of the same device, type and format), then the inner Reshape;
    // an int8 host blob whose record does not serve its channels at these
    // dims is refused first, as in Init.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Copy in, inner Forward, copy out; the first failure stops it.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The inner acceleration's reload over the host inputs.
    Status ReloadConstantBlobs(const std::vector<Blob*>& inputs, bool flag) override;
    // {NC4HW4} whatever is asked.
    std::vector<DataFormat> SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) override;
    // Float and half (staged as float), and int32 where the host
    // acceleration computes it (staged as int32); a quantised layer's, float
    // and half alone (quantised on the host).
    bool ComputesDataType(DataType data_type) override;

    // The first format of the inner device's layout list for the type (NCHW
    // when the list is empty).
    DataFormat GetCpuLayerAccDataFormat();
    // Half only for a half blob when the host has half arithmetic and the
    // inner device a half path for the type; float otherwise.
    DataType GetCpuLayerAccPrecision(DataType data_type);
    // Copies blob i of one list into blob i of the other (Metal to host when
    // `is_input`), skipping constants; an int8 host blob through a float
    // mat, which the CPU device's converter quantises or dequantises by its
    // record. Outputs first give the Metal blob the
    // host dims: 0x6000 "metal output blob too small" when its buffer cannot
    // hold them. The queue's and the converter's failures are returned; the
    // blobs after a failure stay unconverted.
    Status ConvertBlobForAdaptorAcc(const std::vector<Blob*>& metal_blobs, const std::vector<Blob*>& cpu_blobs,
                                    bool is_input);

    LayerType layer_type() const { return layer_type_; }

private:
    // Takes the device's acceleration of the type as the inner one, with a
    // context of that device; false when it has none.
    bool UseHostDevice(DeviceType type);
    // A host blob shaped like the Metal one, with memory of its own,
    // appended to `blobs`: for a quantised layer, an int8 blob of its record
    // unless it is a constant.
    Status MakeHostBlob(Blob* metal_blob, std::vector<Blob*>* blobs);
    // For a quantised layer: OK when every int8 host blob's record serves its
    // channels at its dims, else 0x1000 naming the blob.
    Status CheckHostRecords() const;
    // Gives the host blobs the Metal dims; new memory where they outgrow it.
    Status ReshapeHostBlobs(const std::vector<Blob*>& metal_blobs, const std::vector<Blob*>& cpu_blobs);
    // Bytes the host device gives the blob as it is now described.
    int64_t HostBytes(Blob* blob);
    bool IsConstant(Blob* blob) const;

    LayerType layer_type_;
    // Whether the layer is quantised, and the records of its blobs then.
    bool quantised_ = false;
    Int8ScaleRecords records_;
    DeviceType cpu_device_type_ = DEVICE_NAIVE;
    AbstractDevice* cpu_device_ = nullptr;
    std::unique_ptr<Context> cpu_context_;
    MetalContext* metal_context_ = nullptr;
    // The host blobs (owned by host_blobs_) in the order of the Metal ones.
    std::vector<Blob*> cpu_inputs_;
    std::vector<Blob*> cpu_outputs_;
    std::vector<std::unique_ptr<Blob>> host_blobs_;
    // Bytes of memory each host blob has, and the memory taken when one
    // outgrew its first.
    std::map<Blob*, int64_t> host_capacity_;
    std::map<Blob*, std::unique_ptr<Blob>> grown_memory_;
    // Declared last: destroyed first, before the blobs and the context it uses.
    std::unique_ptr<AbstractLayerAcc> cpu_acc_;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_CPU_ADAPTER_ACC_H_
