#ifndef KRN_LAYER_BASE_LAYER_H_
#define KRN_LAYER_BASE_LAYER_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/core/abstract_device.h"
#include "krn/core/abstract_layer_acc.h"
#include "krn/core/blob.h"
#include "krn/core/common.h"
#include "krn/core/context.h"
#include "krn/core/layer_type.h"
#include "krn/core/status.h"
#include "krn/interpreter/layer_param/layer_param.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/interpreter/net_resource.h"
#include "krn/layer/layer_data_types.h"

namespace krni {

class BlobMemoryPool;

// One node of a network: infers its outputs' data types, flags and shapes, then
// creates and drives the device acceleration of its kind. Subclasses override
// only the three inference steps; the layer never touches tensor data.
class BaseLayer {
public:
    explicit BaseLayer(LayerType type);
    // Deletes the acc, then its own record; blobs, param, resource and the
    // maps are borrowed.
    virtual ~BaseLayer();

    BaseLayer(const BaseLayer&) = delete;
    BaseLayer& operator=(const BaseLayer&) = delete;

    // Data types, shapes, then the acc (none on a device other than NAIVE when
    // every output is constant). Refuses inputs of types the kind is not
    // computed in (CheckKindDataTypes), and inputs the device's acceleration
    // does not compute when the device has none of the kind that does
    // (CreateLayerAccComputing). Types are settled here: no reshape changes
    // them.
    virtual Status Init(Context* context, LayerParam* param, LayerResource* resource, std::vector<Blob*>& inputs,
                        std::vector<Blob*>& outputs, AbstractDevice* device, bool enable_const_folder = true);
    virtual Status Reshape();
    // Runs the acc between its BeforeForward and AfterForward. A layer whose
    // outputs all hold no element (a window taller than its input) has
    // nothing to compute: its acc's Forward is skipped on every device, unless
    // an output learns its dims in the forward or the kind fails on the
    // values it reads (FailsOnInputValues).
    virtual Status Forward();

    virtual std::vector<Blob*> GetInputBlobs();
    virtual std::vector<Blob*> GetOutputBlobs();

    // Shape inference without an acc; the status of the inference is dropped.
    virtual Status InferShapeAhead(std::vector<Blob*>& inputs, std::vector<Blob*>& outputs, LayerParam* param,
                                   LayerResource* resource);
    // Data type inference without an acc, over blobs that need no memory: the
    // checks of Init that come before it, then InferOutputDataType.
    Status InferDataTypeAhead(std::vector<Blob*>& inputs, std::vector<Blob*>& outputs, LayerParam* param,
                              LayerResource* resource);

    // Base step: constant inputs take the constant's data type (and its dims
    // when they never change), then FillLayerParamWithConstantResource. With
    // ignore_error subclasses return failures without a log line.
    virtual Status InferOutputShape(bool ignore_error = false);
    // Outputs take the data type of the first non-constant input and the
    // combined data flags of all inputs.
    virtual Status InferOutputDataType();
    // Whether the kind writes every one of `count` outputs a node names: one
    // unless a kind says otherwise. Init refuses a node that names outputs its
    // kind never writes, which would hold whatever their memory held.
    virtual bool WritesOutputs(size_t count) const { return count <= 1; }
    // Whether the kind gives defined outputs while input `index` holds no
    // element: it reads only that input's dims, takes it as a list in which
    // no element is a valid value (a shape, repeats, scales), or its outputs
    // need none of its values (a join's other inputs, a scatter's data, a
    // constant pad). False unless a kind says so: Init and Reshape then refuse
    // a layer whose output holds elements while such an input holds none,
    // which no acc could compute.
    virtual bool AcceptsEmptyInput(size_t index) const { return false; }
    // Whether the kind's forward fails on the values of its inputs whatever
    // its outputs hold (an index outside the data fails it, also when the
    // output holds no element): its acc runs then too, and writes nothing.
    // False unless a kind says.
    virtual bool FailsOnInputValues() const { return false; }
    // Whether the forward sets output 0's dims from the values it computes
    // (fewer rows than planned): the network refuses a layer that reads such
    // an output, planned for dims it would not hold. False unless a kind says.
    virtual bool ForwardSetsOutputDims() const { return false; }
    // Whether the layer's acceleration computes the zero points of its int8
    // blobs as the CPU device's does (AbstractLayerAcc).
    bool ComputesInt8ZeroPoints() const { return !layer_acc_ || layer_acc_->ComputesInt8ZeroPoints(); }
    // The inputs of a node of `input_count` inputs whose values the kind
    // reads into its record when the instance is made or reshaped (a shape,
    // repeats, pads, bounds, k, sizes, clip bounds, an exponent): none unless
    // a kind says. Every kind whose layer or acceleration reads an input's
    // values into its record declares them here. Init refuses one whose
    // values change with every forward (the record would keep its own);
    // values computed from the dims are read again at every Reshape.
    virtual std::vector<size_t> RecordValueInputs(size_t input_count) const { return {}; }
    // The data types the kind reads declared input `index` in, each by value
    // (IntegerValueTypes for counts and indices, RealValueTypes for bounds,
    // exponents and scales, or a kind's own list): none unless a kind says.
    // Init refuses a declared input of any other type when the instance is
    // made, naming the layer and the blob: its values would otherwise be read
    // as another type's bits, or ignored.
    virtual std::vector<DataType> RecordValueTypes(size_t index) const { return {}; }
    virtual Status FillLayerParamWithConstantResource();
    // The kind's operands the layer's record holds in place of inputs
    // (stored indices, a stored constant, a weight), with the type each
    // buffer holds: the inputs take the roles of the others
    // (layer_data_types), and Init checks both. Where the kind computes one
    // in another type (StoredOperandComputedType: an int32 or half constant
    // beside float data), the acc reads the layer's own record, holding it
    // converted by value, so that no device reads its bytes as that type.
    // None unless a kind says.
    virtual std::vector<RecordOperand> RecordOperands() const { return {}; }

    LayerType GetLayerType() const { return type_; }
    // The record the acc reads: the layer's own copy for layers whose shape
    // step derives fields (see RefreshDerivedParam), else the model's.
    LayerParam* GetAccParam() { return derived_param_ ? derived_param_.get() : param_; }
    // The record the acc reads: the layer's own where a stored operand is
    // converted by value (RecordOperands), else the model's.
    LayerResource* GetAccResource() { return computed_resource_ ? computed_resource_.get() : resource_; }
    void SetLayerName(std::string layer_name);
    std::string GetLayerName();
    void SetRuntimeMode(RuntimeMode runtime_mode);
    void SetConstantResource(ConstantResource* constant_resource);
    void SetConstantResourceFlag(ConstantResourceFlag* constant_resource_flag);
    // Passed on to the acc; nothing happens without one.
    void SetRuntimeBlobMemoryPool(BlobMemoryPool* runtime_blob_pool);
    // The scale records of the blobs a quantised layer reads and writes,
    // which Init gives the device with the kind (CreateQuantisedLayerAcc).
    void SetInt8ScaleRecords(Int8ScaleRecords records);

    // True when every output's change status is above 0 (and for no outputs).
    bool IsOutputConstant();
    // The smallest change status among the outputs, 2 without outputs.
    int GetLayerChangeFlag();
    // True when the layer has outputs, every one of known dims with a zero
    // count, none allocated in the forward (in the folding run, after the
    // shape step, whatever dims it set), and the forward sets no dims.
    bool OutputsAreEmpty() const;

protected:
    LayerType type_;
    std::string layer_name_;
    std::vector<Blob*> input_blobs_;
    std::vector<Blob*> output_blobs_;
    AbstractLayerAcc* layer_acc_ = nullptr;
    LayerParam* param_ = nullptr;
    LayerResource* resource_ = nullptr;
    ConstantResource* const_resource_ = nullptr;
    ConstantResourceFlag* const_resource_flag_ = nullptr;
    Int8ScaleRecords int8_scale_records_;
    RuntimeMode runtime_mode_ = RUNTIME_MODE_NORMAL;
    bool enable_const_folder_ = true;

    // Set by layers whose shape step derives record fields from the dims
    // (the pads of a computed pad type, effective kernels, normalised axes,
    // broadcast types, operand dims): their acc
    // then reads a copy of the model's record that every shape step
    // refreshes and fills, so the shape step never writes the model's
    // record and one size's derived values never become the next size's
    // input. (Values read from constant inputs are written to the model's
    // record by FillLayerParamWithConstantResource at every shape step: the
    // constant folder's instance of the layer, whose output changes, reads
    // them there.)
    bool derives_param_ = false;
    // Copies the model's record into the layer's own and returns that, for the
    // shape step to fill; null without a record of the class.
    template <typename Param>
    Param* RefreshDerivedParam() {
        auto* model = dynamic_cast<Param*>(param_);
        auto* derived = dynamic_cast<Param*>(derived_param_.get());
        if (!model || !derived) {
            return nullptr;
        }
        *derived = *model;
        return derived;
    }

    // In the folding run, a layer reads into its record the values its
    // record-value inputs (RecordValueInputs) hold where the folding computed
    // them (from the dims, or from constants alone): they are put among the
    // run's constants before its shape step, which then fills the record
    // from them (RecordValuesKnown), so that what the folding computes from
    // its outputs (a Size of a TopK's values, say) follows them. So do the
    // values of any input computed from the dims that an earlier run
    // published, which a shape step reads (indices checked against the
    // data): it never meets those of other dims.
    Status PublishFoldedRecordValues();
    bool RecordValuesKnown();
    // True where this run computes the layer: a normal run, and the folding
    // run for a layer whose outputs are constant. Only there does its shape
    // step meet dims the instance runs at; the folding run visits the other
    // layers for their output dims alone, at a range's least dims too, and
    // the network checks them at the dims it runs at (made or reshaped to).
    // A check of what fails every forward at the dims (an index outside the
    // data) runs where this holds.
    bool ComputedHere();
    // The constant of a blob name, or null.
    RawBuffer* FindConstant(const std::string& name);
    // The constant input `index` reads (FindConstant of its name), or null.
    RawBuffer* ConstantInput(size_t index);
    // The kind as the model names it (the record's type text), else as the
    // engine does: what messages call the layer's kind.
    std::string KindText() const;
    // OK when the node names `count` inputs; else 0x1000 "layer <name>
    // (<type>) reads <what>, and the node names <n> input(s)", logged
    // unless quiet.
    Status CheckExactInputs(size_t count, const char* what, bool quiet);
    // 0x1000 "Error: layer has too few inputs" unless the layer has at least
    // `count`: a model may describe a node without the inputs its kind reads.
    Status CheckInputCount(size_t count);
    // 0x1000 "layer <name> (<kind>) takes its output dims from the values of
    // blob <blob>, which change with every forward: no device computes that"
    // (logged) for the first of inputs 0 .. count - 1 whose change status is
    // 0: such dims are known only once the forward has run, after every
    // blob's memory is planned. For kinds whose dims come from input values.
    Status RefuseDimsFromChangingValues(size_t count);
    // 0x1000 "layer <name> (<kind>) reads the values of blob <blob> when the
    // instance is made or reshaped, but they change with every forward: no
    // device computes that" (logged) for the first of RecordValueInputs whose
    // change status is 0.
    Status RefuseChangingRecordValues();
    // 0x1000 "layer <name> (<kind>) reads the values of blob <blob> as <types>,
    // and it holds <type>" (logged) for the first of RecordValueInputs of a
    // type RecordValueTypes does not name; one holding no element reads none.
    Status RefuseUnreadRecordValueTypes();
    // The refusal of both: 0x1000 "layer <name> (<kind>)<before><blob><after>"
    // (logged) for the first input at `indices` whose change status is 0.
    Status RefuseChangingInput(const std::vector<size_t>& indices, const char* before, const char* after);
    // Sets the allocate-in-forward bit of every output blob: their dims are
    // known only once the constant-folding run computes them.
    void SetOutputsAllocateInForward();
    // The same in the constant-folding run when input 0 is a constant, for
    // layers whose outputs take their dims from its folded values.
    void SetOutputsAllocateInForwardForConstantInput();

private:
    // The layer's own record when derives_param_ (a copy of param_ made when
    // the record is bound), else null.
    std::shared_ptr<LayerParam> derived_param_;
    // The model's record with its stored operands in the types the kind
    // computes them in, made at Init where one differs; else null.
    std::shared_ptr<LayerResource> computed_resource_;

    void SetLayerInputs(std::vector<Blob*>& inputs, std::vector<Blob*>& outputs, LayerParam* param,
                        LayerResource* resource);
    // 0x3000 when the first output has a negative dimension; 0x6000 "layer
    // <name>: output <blob> is too large: blob memory size overflow" when the
    // product of an output's dims (0 counting as 1) leaves int, of every
    // output whose dims are known: in a normal run those not allocated in
    // forward; `folded`: in the folding run, after the shape step, all.
    Status CheckOutputDims(bool folded = false);
    // In a normal run, 0x1000 naming the layer, its type and the blob when an
    // input of known dims holds no element that AcceptsEmptyInput does not
    // accept, while an output of known dims holds some (empty dims: one).
    // `folded`: in the folding run, after the shape step, every dims known.
    Status CheckEmptyInputs(bool folded = false);
    // Sets computed_resource_ from the stored operands (RecordOperands) whose
    // kind computes them in another type than their buffers hold.
    void ConvertStoredOperands();
    // The first input the kind computes on (KindComputesOnInput) of a data
    // type `acc` does not compute, or null.
    Blob* InputOfUncomputedType(AbstractLayerAcc* acc) const;
    // 0x3000 naming the layer, its kind, the device, the input and its type.
    Status UncomputedTypeStatus(Blob* input, DeviceType device_type) const;
};

}  // namespace krni

#endif  // KRN_LAYER_BASE_LAYER_H_
