#include "support/packed_net.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "krn/core/krn.h"
#include "krn/interpreter/corvnetv3/model_packer.h"
#include "krn/interpreter/net_structure.h"

namespace nimbo_test {

namespace {

// Both files of packer's output into `packed`, or its refusal; with
// `description_only` the description and a model file of no record. The
// writers take file paths: a private folder, removed afterwards.
krni::Status PackWith(krni::ModelPacker& packer, bool description_only, PackedNet* packed) {
    *packed = PackedNet();
    std::string folder = (std::filesystem::temp_directory_path() / "nimbo_pack_XXXXXX").string();
    if (!mkdtemp(&folder[0])) {
        return krni::Status(krni::KRNERR_WRITE_FAILED, "no folder to pack into");
    }
    const std::string proto = folder + "/net.proto", model = folder + "/net.model";
    const krni::Status status = description_only ? packer.PackProto(proto) : packer.Pack(proto, model);
    if (status == krni::KRN_OK) {
        packed->proto = ReadFileBytes(proto);
        if (description_only) {
            // The writer's version word, then a record count of 0.
            std::ostringstream bytes;
            std::shared_ptr<krni::Serializer> serializer = packer.GetSerializer(bytes);
            if (packer.GetMagicNumber() != 0) {
                serializer->PutInt(static_cast<int>(packer.GetMagicNumber()));
            }
            serializer->PutInt(0);
            packed->model = bytes.str();
        } else {
            packed->model = ReadFileBytes(model);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}

// The own-format writer (version -1) or the second-format one at the version.
std::unique_ptr<krni::ModelPacker> MakePacker(krni::NetStructure& structure, krni::NetResource& resource,
                                              int version) {
    if (version < 0) {
        return std::make_unique<krni::ModelPacker>(&structure, &resource);
    }
    auto packer = std::make_unique<corvnetv3::ModelPacker>(&structure, &resource);
    packer->SetVersion(version);
    return packer;
}

}  // namespace

krni::Status PackNet(krni::NetStructure& structure, krni::NetResource& resource, int version, PackedNet* packed) {
    return PackWith(*MakePacker(structure, resource, version), false, packed);
}

krni::Status PackDescription(krni::NetStructure& structure, krni::NetResource& resource, int version,
                             PackedNet* packed) {
    return PackWith(*MakePacker(structure, resource, version), true, packed);
}

PackedNet PackSecondFormat(krni::NetStructure& structure, krni::NetResource& resource) {
    PackedNet packed;
    PackNet(structure, resource, 3, &packed);
    return packed;
}

PackedNet PackOwnFormat(krni::NetStructure& structure, krni::NetResource& resource) {
    PackedNet packed;
    PackNet(structure, resource, -1, &packed);
    return packed;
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
    return PackSecondFormat(*structure, *resource);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace nimbo_test
