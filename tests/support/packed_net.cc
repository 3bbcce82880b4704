#include "support/packed_net.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "krn/core/krn.h"
#include "krn/interpreter/corvnetv3/model_packer.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/net_structure.h"
#include "krn/optimizer/net_optimizer_remove_layers.h"

namespace nimbo_test {

namespace {

// Layers read from another format may carry type texts the writer cannot
// write (an ncnn "ConvolutionDepthWise"): each gets the first plain text of
// its layer type that the second format reads back.
void UseWritableTypeTexts(krni::NetStructure& structure) {
    const auto& table = krni::GetLayerTypeNameTable();
    for (auto& layer : structure.layers) {
        if (!layer || krni::GlobalConvertLayerType(layer->type_str) != krni::LAYER_NOT_SUPPORT) continue;
        for (const auto& entry : table) {
            if (entry.second == layer->type && entry.first.rfind("Quantized", 0) != 0) {
                layer->type_str = entry.first;
                if (layer->param) layer->param->type = entry.first;
                break;
            }
        }
    }
}

// Both files of packer's output; empty texts when it fails. The writers take
// file paths: a private folder, removed afterwards.
PackedNet PackWith(krni::ModelPacker& packer) {
    std::string folder = (std::filesystem::temp_directory_path() / "nimbo_pack_XXXXXX").string();
    if (!mkdtemp(&folder[0])) return {};
    const std::string proto = folder + "/net.proto", model = folder + "/net.model";
    PackedNet packed;
    if (packer.Pack(proto, model) == krni::KRN_OK) packed = {ReadFileBytes(proto), ReadFileBytes(model)};
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return packed;
}

}  // namespace

PackedNet PackSecondFormat(krni::NetStructure& structure, krni::NetResource& resource) {
    UseWritableTypeTexts(structure);
    corvnetv3::ModelPacker packer(&structure, &resource);
    return PackWith(packer);
}

PackedNet PackOwnFormat(krni::NetStructure& structure, krni::NetResource& resource) {
    UseWritableTypeTexts(structure);
    krni::ModelPacker packer(&structure, &resource);
    return PackWith(packer);
}

PackedNet PackNcnnSecondFormat(const std::string& param, const std::string& weights,
                               const krni::InputShapesMap& shapes) {
    krni::KRN reader;
    krni::ModelConfig config;
    config.model_type = krni::MODEL_TYPE_NCNN;
    config.params = {param, weights};
    if (reader.Init(config) != krni::KRN_OK) return {};
    krni::NetStructure* structure = reader.GetNetStructure();
    krni::NetResource* resource = reader.GetNetResource();
    if (!structure || !resource) return {};
    for (const auto& shape : shapes) structure->input_shapes[shape.first] = shape.second;
    // ncnn's Split layers only fan a blob out; the engine drops them while the
    // network is still in ncnn form, so the packed pair must not carry them.
    if (krni::optimizer::NetOptimizerRemoveLayers().Optimize(structure, resource) != krni::KRN_OK) return {};
    return PackSecondFormat(*structure, *resource);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace nimbo_test
