/*
 * Codes 3-D pooling layers, whose file order is depth, height, width while the param's lists run
 * width first. ReadTriple and WriteTriple do that reversal for kernels, strides and dim indices.
 * Pads need their own handling, since the param holds two per axis and the file one.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"

namespace krni {

namespace {

// Three tokens depth, height, width into a list width first.
std::vector<int> ReadTriple(ProtoTokenReader& reader, int absent) {
    // Named locals pin the reading order to the file's; the tokens 2 3 4 are returned as 4, 3, 2.
    const int d = reader.ReadInt(absent);
    const int h = reader.ReadInt(absent);
    const int w = reader.ReadInt(absent);
    return {w, h, d};
}

// Entries 2, 1, 0 of a width-first list: the writing order of ReadTriple.
void WriteTriple(std::ostream& output_stream, const std::vector<int>& values, int absent) {
    // The test compares before it decrements, so the body sees 2, 1, 0 and the unsigned index
    // stops without being used below zero.
    for (size_t i = 3; i-- > 0;) {
        WriteProtoToken(output_stream, EntryOr(values, i, absent));
    }
}

}  // namespace

// 3-D pooling. Tokens, all optional, triples depth first: pool_type; kernel;
// stride; pad; kernel dim indices; pad_type; ceil_mode. No weights.
class Pooling3DLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new PoolingLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        p->pool_type = reader.ReadInt(0);
        p->kernels = ReadTriple(reader, 0);
        // SaveProto writes this copy, so the line keeps the kernel that was read even if kernels
        // is changed later.
        p->kernels_declared = p->kernels;
        p->strides = ReadTriple(reader, 0);
        const std::vector<int> pads = ReadTriple(reader, 0);
        // Doubles each amount into a begin and an end: the tokens 1 2 3 are read as 3, 2, 1 and
        // stored as 3, 3, 2, 2, 1, 1.
        p->pads = {pads[0], pads[0], pads[1], pads[1], pads[2], pads[2]};
        p->kernel_dim_indices = ReadTriple(reader, -1);
        for (int i = 0; i < 2; ++i) {
            // Width and height fall back to the depth entry, at index 2. A lone token 5 reads as
            // -1, -1, 5 and becomes 5, 5, 5, which is also how it is saved. A written -1 is
            // treated like an absent token, and if depth is -1 too, all stay -1.
            if (p->kernel_dim_indices[i] == -1) {
                p->kernel_dim_indices[i] = p->kernel_dim_indices[2];
            }
        }
        p->pad_type = reader.ReadInt(0);
        p->ceil_mode = reader.ReadInt(0);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<PoolingLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->pool_type);
        WriteTriple(output_stream, p->kernels_declared, 0);
        WriteTriple(output_stream, p->strides, 0);
        // One begin pad per axis: depth, height, width.
        WriteProtoToken(output_stream, EntryOr(p->pads, 4, 0));
        // Even entries are the begins, so 3, 3, 2, 2, 1, 1 is written as 1 2 3; an end that
        // differs from its begin is not saved.
        WriteProtoToken(output_stream, EntryOr(p->pads, 2, 0));
        WriteProtoToken(output_stream, EntryOr(p->pads, 0, 0));
        WriteTriple(output_stream, p->kernel_dim_indices, -1);
        WriteProtoToken(output_stream, p->pad_type);
        WriteProtoToken(output_stream, p->ceil_mode);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(Pooling3DLayerInterpreter, LAYER_POOLING_3D);

}  // namespace krni
