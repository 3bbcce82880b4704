#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {

// The convolution family shares one token and weight layout; its members
// differ in the number of spatial axes, the filter layout code and whether
// int8 filters are followed by quantisation records (2-D and deconvolution
// only).
class ConvFamilyLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override;
    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override;
    Status SaveProto(std::ostream& output_stream, LayerParam* param) override;
    Status SaveResource(Serializer& serializer, LayerParam* param, LayerResource* resource) override;

protected:
    ConvFamilyLayerInterpreter(int axes, int filter_format, bool quantized_filters)
        : axes_(axes), filter_format_(filter_format), quantized_filters_(quantized_filters) {}

private:
    // One token per axis, outermost first, into a list indexed innermost first.
    std::vector<int> ReadAxes(ProtoTokenReader& reader, int absent) const;
    void WriteAxes(std::ostream& output, const std::vector<int>& values) const;
    // Only a list with an entry per axis (pads: two) can be written.
    bool HasAllAxes(const ConvLayerParam& param) const;

    const int axes_;
    const int filter_format_;
    const bool quantized_filters_;
};

class ConvLayerInterpreter : public ConvFamilyLayerInterpreter {
public:
    ConvLayerInterpreter() : ConvFamilyLayerInterpreter(2, 0, true) {}
};

class Conv1DLayerInterpreter : public ConvFamilyLayerInterpreter {
public:
    Conv1DLayerInterpreter() : ConvFamilyLayerInterpreter(1, 0, false) {}
};

class Conv3DLayerInterpreter : public ConvFamilyLayerInterpreter {
public:
    Conv3DLayerInterpreter() : ConvFamilyLayerInterpreter(3, 2, false) {}
};

std::vector<int> ConvFamilyLayerInterpreter::ReadAxes(ProtoTokenReader& reader, int absent) const {
    std::vector<int> values(axes_);
    for (int axis = axes_ - 1; axis >= 0; --axis) {
        values[axis] = reader.ReadInt(absent);
    }
    return values;
}

void ConvFamilyLayerInterpreter::WriteAxes(std::ostream& output, const std::vector<int>& values) const {
    for (int axis = axes_ - 1; axis >= 0; --axis) {
        WriteProtoToken(output, values[axis]);
    }
}

bool ConvFamilyLayerInterpreter::HasAllAxes(const ConvLayerParam& param) const {
    const size_t axes = static_cast<size_t>(axes_);
    return param.kernels.size() >= axes && param.strides.size() >= axes && param.dilations.size() >= axes &&
           param.pads.size() >= 2 * axes;
}

Status ConvFamilyLayerInterpreter::InterpretProto(std::vector<std::string> tokens, int start_index,
                                                  LayerParam** param) {
    auto* p = new ConvLayerParam();
    *param = p;
    ProtoTokenReader reader(tokens, start_index);
    p->group = reader.ReadInt(0);
    p->input_channel = reader.ReadInt(0);
    p->output_channel = reader.ReadInt(0);
    p->kernels = ReadAxes(reader, 0);
    p->strides = ReadAxes(reader, 0);
    if (axes_ == 1) {
        // 1-D lines give the end pad first.
        const int end = reader.ReadInt(0);
        const int begin = reader.ReadInt(0);
        p->pads = {begin, end};
    } else {
        // One pad per axis, the same at both ends.
        for (int pad : ReadAxes(reader, 0)) {
            p->pads.push_back(pad);
            p->pads.push_back(pad);
        }
    }
    p->has_bias = reader.ReadInt(0);
    p->pad_type = reader.ReadInt(0);
    p->dilations = ReadAxes(reader, 1);
    p->activation_type = reader.ReadInt(0);
    if (axes_ > 1) {
        ReadUnevenEndPads(reader, p->pads, axes_);
    }
    return Status();
}

Status ConvFamilyLayerInterpreter::SaveProto(std::ostream& output_stream, LayerParam* param) {
    auto* p = dynamic_cast<ConvLayerParam*>(param);
    if (!p || !HasAllAxes(*p)) {
        return RefuseSave("invalid layer param to save");
    }
    WriteProtoToken(output_stream, p->group);
    WriteProtoToken(output_stream, p->input_channel);
    WriteProtoToken(output_stream, p->output_channel);
    WriteAxes(output_stream, p->kernels);
    WriteAxes(output_stream, p->strides);
    if (axes_ == 1) {
        WriteProtoToken(output_stream, p->pads[1]);
        WriteProtoToken(output_stream, p->pads[0]);
    } else {
        for (int axis = axes_ - 1; axis >= 0; --axis) {
            WriteProtoToken(output_stream, p->pads[2 * axis]);
        }
    }
    WriteProtoToken(output_stream, p->has_bias);
    WriteProtoToken(output_stream, p->pad_type);
    WriteAxes(output_stream, p->dilations);
    WriteProtoToken(output_stream, p->activation_type);
    // 2-D and 3-D lines hold one pad per axis, then the end pads of uneven
    // explicit ones (an ncnn model's, a deconvolution's output pad); the
    // layer computes the others from the input size.
    if (axes_ > 1 && p->pad_type == -1) {
        WriteUnevenEndPads(output_stream, p->pads, axes_);
    }
    return Status();
}

Status ConvFamilyLayerInterpreter::InterpretResource(Deserializer& deserializer, LayerResource** resource) {
    auto* r = new ConvLayerResource();
    *resource = r;
    r->filter_format = filter_format_;
    deserializer.GetString();
    const int has_bias = deserializer.GetInt();
    deserializer.GetRaw(r->filter_handle);
    if (has_bias != 0) {
        deserializer.GetRaw(r->bias_handle);
    }
    if (quantized_filters_ && r->filter_handle.GetDataType() == DATA_TYPE_INT8) {
        return GetQuantizationRecords(deserializer, r->zero_point_handle, r->scale_handle);
    }
    return Status();
}

Status ConvFamilyLayerInterpreter::SaveResource(Serializer& serializer, LayerParam* param, LayerResource* resource) {
    auto* p = dynamic_cast<ConvLayerParam*>(param);
    if (!p) {
        return RefuseSave("invalid layer param");
    }
    auto* r = dynamic_cast<ConvLayerResource*>(resource);
    if (!r) {
        return RefuseSave("invalid layer res to save");
    }
    // Decided by the filter's type, as the reader decides, never by the
    // `quantized` flag: where the two disagree the records would be written
    // where no reader looks for them. Whether an empty record reads back as
    // int8 depends on the format, so empty int8 filters are not written.
    const bool int8_filter = quantized_filters_ && r->filter_handle.GetDataType() == DATA_TYPE_INT8;
    if (int8_filter && r->filter_handle.GetBytesSize() == 0) {
        return RefuseSave("invalid layer res to save");
    }
    serializer.PutString(p->name);
    serializer.PutInt(p->has_bias);
    serializer.PutRaw(r->filter_handle);
    if (p->has_bias != 0) {
        serializer.PutRaw(r->bias_handle);
    }
    if (int8_filter) {
        PutQuantizationRecords(serializer, r->zero_point_handle, r->scale_handle);
    }
    return Status();
}

REGISTER_LAYER_INTERPRETER(ConvLayerInterpreter, LAYER_CONVOLUTION);
REGISTER_LAYER_INTERPRETER(ConvLayerInterpreter, LAYER_DECONVOLUTION);
REGISTER_LAYER_INTERPRETER(Conv1DLayerInterpreter, LAYER_CONVOLUTION_1D);
REGISTER_LAYER_INTERPRETER(Conv3DLayerInterpreter, LAYER_CONVOLUTION_3D);

}  // namespace krni
