/*
 * Converts the settings of a 2-D pooling layer between the positional tokens of a model line and a
 * PoolingLayerParam. The text puts h before w while the record's lists put w first, so the reader
 * and the writer both swap the pairs. Tokens carry no names, so InterpretProto and SaveProto must
 * go through the fields in the same order; a field added to one needs the same place in the other.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"

namespace krni {

// 2-D pooling. Tokens, all optional, pairs outermost first: pool_type; kernel
// h, w; stride h, w; pad h, w; kernel dim index h, w; pad_type; ceil_mode;
// is_adaptive; adaptive output h, w; end pads h, w of uneven pads. No weights.
class PoolingLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override;
    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream& output_stream, LayerParam* param) override;
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

Status PoolingLayerInterpreter::InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) {
    auto* p = new PoolingLayerParam();
    *param = p;
    ProtoTokenReader reader(tokens, start_index);
    p->pool_type = reader.ReadInt(0);

    const int kernel_h = reader.ReadInt(0);
    const int kernel_w = reader.ReadInt(0);
    p->kernels = {kernel_w, kernel_h};
    // SaveProto writes this copy, so a later change to kernels does not reach the text.
    p->kernels_declared = p->kernels;
    // Global only when both sizes are 0, missing tokens included: 0 0 gives 1, 0 3 gives 0.
    p->is_global = kernel_w == 0 && kernel_h == 0 ? 1 : 0;

    const int stride_h = reader.ReadInt(0);
    const int stride_w = reader.ReadInt(0);
    p->strides = {stride_w, stride_h};

    const int pad_h = reader.ReadInt(0);
    const int pad_w = reader.ReadInt(0);
    // One pad per axis fills both of its ends: pad h 1 and pad w 2 give {2, 2, 1, 1}.
    p->pads = {pad_w, pad_w, pad_h, pad_h};

    const int index_h = reader.ReadInt(-1);
    int index_w = reader.ReadInt(-1);
    // A missing or -1 w index takes h's, so a line ending after h index 2 gives {2, 2}.
    if (index_w == -1) {
        index_w = index_h;
    }
    p->kernel_dim_indices = {index_w, index_h};

    // A missing pad_type or ceil_mode token reads 0, not the record's default.
    p->pad_type = reader.ReadInt(0);
    p->ceil_mode = reader.ReadInt(0);
    p->is_adaptive = reader.ReadInt(0);

    const int output_h = reader.ReadInt(0);
    const int output_w = reader.ReadInt(0);
    p->adaptive_output_size = {output_w, output_h};
    // Must stay the last read, as these tokens end the line: end pads 3 4 turn {2, 2, 1, 1} into
    // {2, 4, 1, 3}.
    ReadUnevenEndPads(reader, p->pads, 2);
    return Status();
}

Status PoolingLayerInterpreter::SaveProto(std::ostream& output_stream, LayerParam* param) {
    auto* p = dynamic_cast<PoolingLayerParam*>(param);
    if (!p) {
        return RefuseSave("invalid layer param to save");
    }
    WriteProtoToken(output_stream, p->pool_type);
    WriteProtoToken(output_stream, EntryOr(p->kernels_declared, 1, 0));
    WriteProtoToken(output_stream, EntryOr(p->kernels_declared, 0, 0));
    WriteProtoToken(output_stream, EntryOr(p->strides, 1, 0));
    WriteProtoToken(output_stream, EntryOr(p->strides, 0, 0));
    // Entries 2 and 0 are the begin pads of h and w.
    WriteProtoToken(output_stream, EntryOr(p->pads, 2, 0));
    WriteProtoToken(output_stream, EntryOr(p->pads, 0, 0));
    WriteProtoToken(output_stream, EntryOr(p->kernel_dim_indices, 1, -1));
    WriteProtoToken(output_stream, EntryOr(p->kernel_dim_indices, 0, -1));
    WriteProtoToken(output_stream, p->pad_type);
    WriteProtoToken(output_stream, p->ceil_mode);
    WriteProtoToken(output_stream, p->is_adaptive);
    WriteProtoToken(output_stream, EntryOr(p->adaptive_output_size, 1, 0));
    WriteProtoToken(output_stream, EntryOr(p->adaptive_output_size, 0, 0));
    if (p->pad_type == -1) {
        WriteUnevenEndPads(output_stream, p->pads, 2);
    }
    return Status();
}

REGISTER_LAYER_INTERPRETER(PoolingLayerInterpreter, LAYER_POOLING);

}  // namespace krni
