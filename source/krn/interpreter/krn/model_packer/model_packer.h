#ifndef KRN_INTERPRETER_KRN_MODEL_PACKER_MODEL_PACKER_H_
#define KRN_INTERPRETER_KRN_MODEL_PACKER_MODEL_PACKER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "krn/interpreter/krn/model_packer/default_model_packer.h"
#include "krn/interpreter/krn/serializer.h"

namespace krni {

// Writer of the own format (version word 0xFABC0004). Every layer goes under
// the type text the reader maps to its kind (its own text when that does, else
// the formats' text of its LayerType: a model read from ncnn packs too), with
// its parameters and weights written by the coder registered for that kind,
// so the files read back through the readers as the same model.
//
// Files are replaced only when completely written: each is written to a
// temporary file beside it and renamed over the target at the end; on any
// failure the targets keep their old content. A model its reader could not
// read back is refused before anything is written (0x6006), naming the layer
// and its type where one is the cause: a kind without a type text, parameters
// no coder writes or one refuses, a name the format cannot hold (HoldsName;
// an input's is refused naming the input), a buffer whose dims the layer reads
// and the serializer cannot keep (Serializer::KeepsDims: a binary layer's
// constant, a gather's, scatter's or matrix product's stored operand, a
// constant of the resource that a layer reads, named with that layer), an
// input of a data type the input line cannot declare (named alone).
class ModelPacker : public DefaultModelPacker {
public:
    ModelPacker(NetStructure* net_structure, NetResource* net_resource)
        : DefaultModelPacker(net_structure, net_resource) {}

    // Writes both files, replacing both only when both were written.
    Status Pack(std::string proto_path, std::string model_path) override;

    // Where the description holds a name: the reader splits each place at
    // its own separators.
    enum class NamePlace {
        // A layer's name and the blobs it reads and writes, through Transfer.
        kLayerLine,
        // The input line: pieces at ':', each the name and the dims.
        kInputLine,
        // The output line: names at blanks.
        kOutputLine,
        // The blob list, which the reader does not read.
        kBlobList,
    };

    // Whether `name` written at `place` reads back as the same name: the one
    // rule every name passes before anything is written.
    bool HoldsName(const std::string& name, NamePlace place);

    // The variant to write, for packers of formats with several; unused here.
    void SetVersion(int version) { version_ = version; }

    // Each type text, layer name and blob name of a layer line passes through
    // here; unchanged in this format.
    virtual std::string Transfer(std::string text);
    // Version word of both files; 0 writes none.
    virtual uint32_t GetMagicNumber();
    virtual std::shared_ptr<Serializer> GetSerializer(std::ostream& stream);

    // One file each, replaced on success only.
    Status PackProto(std::string proto_path);
    Status PackModel(std::string model_path);

    // Counts (and with `save` writes) the weight records in file order: per
    // layer, for a quantized layer the blob-scale records of its inputs not
    // written before, its own record, then those of its outputs (a record
    // under a layer's name is that layer's own).
    Status PackLayers(std::shared_ptr<Serializer>& serializer, bool save, int& count);
    // One weight record: layer header, then the coder's records.
    Status PackResource(std::map<std::string, std::shared_ptr<LayerResource>>& resources, std::string name,
                        std::shared_ptr<Serializer>& serializer);
    // The layer a weight record belongs to: the structure's layer of that
    // name, else a new "BlobScale" record for a name containing
    // "_scale_data_" (null for neither).
    std::shared_ptr<LayerInfo> FindLayerInfo(std::string name);

protected:
    // Refuses a variant the packer cannot write; checked before any file is
    // opened.
    virtual Status CheckVersion() { return Status(); }

    // Fewest dims an input may have for the reader to read it back: an
    // input line entry of no dims declares no input.
    virtual size_t MinInputDims() { return 1; }

    // Whether the input line counts each input's dims and declares its data
    // type (the layout of the own version word); without, an input reads back
    // as the weights' data type.
    bool InputLineDeclaresDataTypes();

    // Refuses (0x6006) what the reader could not read back as the same
    // model; WriteProto asks before it writes anything.
    Status CheckReadsBack(const NetStructure& structure);

    // The description and the binary model into `stream`.
    Status WriteProto(std::ostream& stream);
    Status WriteModel(std::ostream& stream);

    // Variant of formats with several; the second format starts at its latest.
    int version_ = 3;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_KRN_MODEL_PACKER_MODEL_PACKER_H_
