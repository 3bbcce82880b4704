/*
 * Turns a parsed model into the bytes of a description and a model file, and rewrites models by
 * parsing them, editing the structure and resource in memory and packing them again. The pack
 * functions meet in PackWith, which lets a packer write into a temporary folder and reads the
 * result back. Freezing, thawing and retyping are each an edit callback given to RewriteOwnFormat,
 * which parses afresh on each call, so one rewrite never sees another's changes. A failed pack
 * leaves its PackedNet empty, which is how the functions that return one by value show a refusal.
 */
#include "support/packed_net.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "krn/core/krn.h"
#include "krn/core/macro.h"
#include "krn/interpreter/corvnetv3/model_packer.h"
#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"
#include "krn/utils/dims_vector_utils.h"
#include "support/ncnn_net.h"
#include "support/own_model.h"

namespace nimbo_test {

namespace {

// Both files of packer's output into `packed`, or its refusal; with
// `description_only` the description and a model file of no record. The
// writers take file paths: a private folder, removed afterwards.
krni::Status PackWith(krni::ModelPacker& packer, bool description_only, PackedNet* packed) {
    *packed = PackedNet();
    // mkdtemp replaces the six X's in place, so it needs a writable string, and the file paths can
    // be built from `folder` only after it has succeeded.
    std::string folder = (std::filesystem::temp_directory_path() / "nimbo_pack_XXXXXX").string();
    if (!mkdtemp(&folder[0])) {
        return krni::Status(krni::KRNERR_WRITE_FAILED, "no folder to pack into");
    }
    const std::string proto = folder + "/net.proto", model = folder + "/net.model";
    const krni::Status status = description_only ? packer.PackProto(proto) : packer.Pack(proto, model);
    // The files are read before the folder goes; on a refusal `packed` keeps the empty value set
    // at the top, whatever was partly written.
    if (status == krni::KRN_OK) {
        packed->proto = ReadFileBytes(proto);
        if (description_only) {
            // The writer's version word, then a record count of 0.
            std::ostringstream bytes;
            // The serializer comes from the packer itself, so the hand-made model bytes are
            // encoded as that packer's format encodes them. A magic number of 0 means no leading
            // word, and the record count then comes first.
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
    // The error_code overload keeps a failed removal from throwing, and the status returned stays
    // that of the packing.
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
    // The version has to be set before the packer is handed out, since callers see it through the
    // base type and go straight on to pack.
    packer->SetVersion(version);
    return packer;
}

}  // namespace

krni::Status PackNet(krni::NetStructure& structure, krni::NetResource& resource, int version, PackedNet* packed) {
    // The temporary unique_ptr lives until the end of the full expression, so the packer outlasts
    // the PackWith call that borrows it.
    return PackWith(*MakePacker(structure, resource, version), false, packed);
}

krni::Status PackDescription(krni::NetStructure& structure, krni::NetResource& resource, int version,
                             PackedNet* packed) {
    return PackWith(*MakePacker(structure, resource, version), true, packed);
}

PackedNet PackSecondFormat(krni::NetStructure& structure, krni::NetResource& resource) {
    PackedNet packed;
    // The status is dropped here: a caller tells a refusal by the empty strings in the result.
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
    // Both pointers are raw and come from `reader`, so the packing is done before this function
    // returns and destroys it.
    krni::NetStructure* structure = reader.GetNetStructure();
    krni::NetResource* resource = reader.GetNetResource();
    if (!structure || !resource) return {};
    // A given shape replaces the parsed one of the same name or adds a new entry; inputs not named
    // in `shapes` keep what the reader found.
    for (const auto& shape : shapes) structure->input_shapes[shape.first] = shape.second;
    return PackSecondFormat(*structure, *resource);
}

krni::Status RewriteOwnFormat(krni::ModelType type, const std::string& description, const std::string& weights,
                              const std::function<krni::Status(krni::NetStructure&, krni::NetResource&)>& edit,
                              PackedNet* written) {
    *written = PackedNet();
    krni::KRN reader;
    krni::ModelConfig config;
    config.model_type = type;
    config.params = {description, weights};
    krni::Status status = reader.Init(config);
    krni::NetStructure* structure = reader.GetNetStructure();
    krni::NetResource* resource = reader.GetNetResource();
    // A reader that reports success but yields no structure or resource is turned into an error,
    // so the caller never gets OK with nothing written.
    if (status != krni::KRN_OK || !structure || !resource) {
        return status != krni::KRN_OK ? status : krni::Status(krni::KRNERR_INVALID_MODEL, "the model reads as nothing");
    }
    // An empty `edit` is allowed and makes this a plain conversion to the own format. A refusal by
    // the edit ends the rewrite with `written` still empty.
    if (edit) {
        RETURN_ON_NEQ(edit(*structure, *resource), krni::KRN_OK);
    }
    // An entry whose record pointer is null does not count: a map holding nothing but such entries
    // takes the description-only path below.
    bool records = false;
    for (const auto& record : resource->layer_resources) {
        records = records || record.second;
    }
    if (records) {
        return PackNet(*structure, *resource, -1, written);
    }
    RETURN_ON_NEQ(PackDescription(*structure, *resource, -1, written), krni::KRN_OK);
    // PackDescription leaves a model of zero records, which would lose the constants, so that
    // model is replaced by one that stores them. With no constants the zero-record model stands.
    if (!resource->constants.empty()) {
        std::map<std::string, krni::RawBuffer> constants;
        for (const auto& constant : resource->constants) {
            // A null constant is written as a default RawBuffer, which keeps its name in the model
            // without dereferencing the pointer.
            constants[constant.first] = constant.second ? *constant.second : krni::RawBuffer();
        }
        written->model = OwnModel(0, [&](krni::Serializer& s) { PutConstants(s, constants); });
    }
    return krni::Status();
}

krni::Status FreezeInput(krni::ModelType type, const std::string& description, const std::string& weights,
                         const std::string& input, const std::vector<float>& values, PackedNet* frozen) {
    return RewriteOwnFormat(
        type, description, weights,
        [&](krni::NetStructure& structure, krni::NetResource& resource) {
            const auto shape = structure.input_shapes.find(input);
            if (shape == structure.input_shapes.end()) {
                return krni::Status(krni::KRNERR_PARAM_ERR, "the model has no input " + input);
            }
            // Copied, not referenced, because the map entry it comes from is erased further down.
            const krni::DimsVector dims = shape->second;
            const auto type_of = structure.input_data_types.find(input);
            const bool ints = type_of != structure.input_data_types.end() && type_of->second == krni::DATA_TYPE_INT32;
            std::vector<float> held = values;
            // Fits the values to the element count: for dims {1, 3}, {5} becomes {5, 0, 0} and a
            // fourth value would be cut. A negative count is taken as 0.
            held.resize(static_cast<size_t>(std::max(krni::DimsVectorUtils::Count(dims), 0)));
            // As the runner feeds int32 values: a float past int32's range has
            // no int32 a plain conversion defines.
            std::vector<int32_t> whole(held.size());
            std::transform(held.begin(), held.end(), whole.begin(), Int32Of);
            resource.constants[input] = std::make_shared<krni::RawBuffer>(ints ? Int32Buffer(whole, dims)
                                                                               : FloatBuffer(held, dims));
            // The name must leave the inputs once it is a constant, or the blob would have two
            // sources.
            structure.input_shapes.erase(input);
            structure.input_data_types.erase(input);
            return krni::Status();
        },
        frozen);
}

// The reverse of FreezeInput: the constant becomes an input of the same dims and type, and its old
// contents go to `values` as the feed that reproduces them.
krni::Status ThawConstant(krni::ModelType type, const std::string& description, const std::string& weights,
                          const std::string& constant, PackedNet* thawed, std::vector<float>* values) {
    return RewriteOwnFormat(
        type, description, weights,
        [&](krni::NetStructure& structure, krni::NetResource& resource) {
            const auto found = resource.constants.find(constant);
            const std::shared_ptr<krni::RawBuffer> buffer =
                found != resource.constants.end() ? found->second : nullptr;
            // A missing or null constant gets the AUTO type, which fails the test below before its
            // second half can dereference `buffer`.
            const krni::DataType data_type = buffer ? buffer->GetDataType() : krni::DATA_TYPE_AUTO;
            if ((data_type != krni::DATA_TYPE_FLOAT && data_type != krni::DATA_TYPE_INT32) ||
                buffer->GetBufferDims().empty()) {
                return krni::Status(krni::KRNERR_PARAM_ERR,
                                    "constant " + constant + " is no float or int32 constant of dims");
            }
            const int count = buffer->GetDataCount();
            values->clear();
            for (int i = 0; i < count; ++i) {
                values->push_back(data_type == krni::DATA_TYPE_INT32 ? static_cast<float>(buffer->data<int32_t>()[i])
                                                                     : buffer->data<float>()[i]);
            }
            structure.input_shapes[constant] = buffer->GetBufferDims();
            structure.input_data_types[constant] = data_type;
            // `buffer` is a shared_ptr copy, so the data outlives the map entry; the constant's
            // flag goes too, so nothing about it as a constant stays behind.
            resource.constants.erase(found);
            resource.constant_flags.erase(constant);
            return krni::Status();
        },
        thawed);
}

// Writes two models: `retyped` holds the constant in type `to`, and `twin` holds it in its own
// type but with the values that survived the conversion. If `to` turned 2.7 into 2, the twin would
// hold 2.0, so both models carry equal values and differ in the type alone.
krni::Status RetypeConstant(krni::ModelType type, const std::string& description, const std::string& weights,
                            const std::string& constant, krni::DataType to, PackedNet* retyped, PackedNet* twin) {
    // Shared by the two passes: the first fills it and the second reads it, so their order
    // matters.
    std::vector<float> converted;
    const auto rewrite = [&](bool to_own_type, PackedNet* written) {
        return RewriteOwnFormat(
            type, description, weights,
            [&](krni::NetStructure&, krni::NetResource& resource) {
                const auto found = resource.constants.find(constant);
                const krni::DataType own =
                    found != resource.constants.end() && found->second ? found->second->GetDataType()
                                                                        : krni::DATA_TYPE_AUTO;
                if (own != krni::DATA_TYPE_FLOAT && own != krni::DATA_TYPE_INT32) {
                    return krni::Status(krni::KRNERR_PARAM_ERR, "constant " + constant + " is no float or int32");
                }
                const krni::DimsVector dims = found->second->GetBufferDims();
                if (!to_own_type) {
                    const krni::RawBuffer buffer = BufferOf(to, ValuesOf(*found->second), dims);
                    // Read back from the converted buffer rather than from the source, so that any
                    // rounding or clipping is included.
                    converted = ValuesOf(buffer);
                    found->second = std::make_shared<krni::RawBuffer>(buffer);
                } else {
                    found->second = std::make_shared<krni::RawBuffer>(BufferOf(own, converted, dims));
                }
                return krni::Status();
            },
            written);
    };
    // A failure here returns before the second pass, leaving `twin` as the caller passed it.
    RETURN_ON_NEQ(rewrite(false, retyped), krni::KRN_OK);
    return rewrite(true, twin);
}

std::string ReadFileBytes(const std::string& path) {
    // Binary mode keeps the bytes untranslated. A file that cannot be opened gives an empty
    // string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace nimbo_test
