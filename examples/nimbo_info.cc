// Prints what this build of the library offers: registered model types and
// devices. Given an ncnn model (.param and .bin), also reads it, makes an
// instance of it on the portable CPU device and prints its inputs and outputs
// with their dims. An ncnn Input line may leave the input's dims open: then
// pass them as the third argument.
//   nimbo_info [<model.param> <model.bin> [<input dims, e.g. 1x3x240x320>]]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "krn/core/abstract_device.h"
#include "krn/core/blob.h"
#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/core/krn_impl.h"
#include "krn/core/version.h"
#include "krn/interpreter/abstract_model_interpreter.h"
#include "krn/interpreter/net_structure.h"

namespace {

const char* ModelTypeName(krni::ModelType type) {
    switch (type) {
        case krni::MODEL_TYPE_KRN:
            return "own format";
        case krni::MODEL_TYPE_CORVNETV3:
            return "corvnetv3";
        case krni::MODEL_TYPE_NCNN:
            return "ncnn";
        case krni::MODEL_TYPE_COREML:
            return "CoreML package";
        case krni::MODEL_TYPE_HYPER:
            return "corvnetv3 hyper model";
        default:
            return "other";
    }
}

const char* DeviceName(krni::DeviceType type) {
    switch (type) {
        case krni::DEVICE_NAIVE:
            return "NAIVE";
        case krni::DEVICE_ARM:
            return "ARM";
        case krni::DEVICE_OPENCL:
            return "OPENCL";
        case krni::DEVICE_METAL:
            return "METAL";
        case krni::DEVICE_RKNPU:
            return "RKNPU";
        default:
            return "unnamed";
    }
}

bool ReadWholeFile(const char* path, std::string* content) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    *content = bytes.str();
    return true;
}

std::string DimsText(const krni::DimsVector& dims) {
    std::string text;
    for (size_t i = 0; i < dims.size(); ++i) {
        text += (i ? "x" : "") + std::to_string(dims[i]);
    }
    return text;
}

// "1x3x240x320" as dims; false for anything else.
bool ParseDims(const char* text, krni::DimsVector* dims) {
    dims->clear();
    std::istringstream in(text);
    std::string piece;
    while (std::getline(in, piece, 'x')) {
        char* end = nullptr;
        const long value = std::strtol(piece.c_str(), &end, 10);
        if (piece.empty() || *end != '\0' || value < 1 || value > 1 << 20) {
            return false;
        }
        dims->push_back(static_cast<int>(value));
    }
    return !dims->empty();
}

// Reads the model, makes an instance on the portable CPU device (with
// `input_dims`, when given, for the inputs the file leaves open) and prints
// its inputs and outputs.
int ShowNcnnModel(const char* param_path, const char* bin_path, const char* input_dims) {
    krni::ModelConfig config;
    config.model_type = krni::MODEL_TYPE_NCNN;
    config.params.resize(2);
    if (!ReadWholeFile(param_path, &config.params[0]) || !ReadWholeFile(bin_path, &config.params[1])) {
        std::printf("cannot read %s or %s\n", param_path, bin_path);
        return 1;
    }
    krni::DimsVector given_dims;
    if (input_dims && !ParseDims(input_dims, &given_dims)) {
        std::printf("input dims %s are not of the form 1x3x240x320\n", input_dims);
        return 2;
    }
    krni::KRN krn;
    krni::Status status = krn.Init(config);
    if (status != krni::KRN_OK) {
        std::printf("model %s not read: %s\n", param_path, status.description().c_str());
        return 1;
    }
    const krni::NetStructure* structure = krn.GetNetStructure();
    std::printf("model %s: %zu layers\n", param_path, structure->layers.size());
    // The given dims go to every input whose dims the file leaves open.
    krni::InputShapesMap shapes;
    for (const auto& input : structure->input_shapes) {
        const std::string dims = DimsText(input.second);
        std::printf("  input %s %s\n", input.first.c_str(), dims.empty() ? "(dims not in the file)" : dims.c_str());
        if (input.second.empty() && !given_dims.empty()) {
            shapes[input.first] = given_dims;
        }
    }
    krni::NetworkConfig network;
    network.device_type = krni::DEVICE_NAIVE;
    std::shared_ptr<krni::Instance> instance = krn.CreateInst(network, status, shapes);
    if (!instance) {
        std::printf("  no instance on NAIVE: %s\n", status.description().c_str());
        if (given_dims.empty()) {
            std::printf("  (an input without dims takes them from the third argument, e.g. 1x3x240x320)\n");
        }
        return 1;
    }
    krni::BlobMap inputs, outputs;
    instance->GetAllInputBlobs(inputs);
    instance->GetAllOutputBlobs(outputs);
    std::printf("  instance on NAIVE:\n");
    for (const auto& input : inputs) {
        std::printf("    input %s %s\n", input.first.c_str(), DimsText(input.second->GetBlobDesc().dims).c_str());
    }
    for (const auto& output : outputs) {
        std::printf("    output %s %s\n", output.first.c_str(), DimsText(output.second->GetBlobDesc().dims).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("nimbo %s\n", krni::GetVersion());

    std::printf("model types:\n");
    const auto& readers = krni::GetGlobalModelInterpreterCreatorMap();
    for (const auto& entry : krni::KRNImplManager::GetKRNImplFactoryMap()) {
        const bool has_reader = readers.count(entry.first) > 0;
        std::printf("  0x%04x %-22s %s\n", static_cast<unsigned>(entry.first), ModelTypeName(entry.first),
                    entry.first == krni::MODEL_TYPE_COREML ? "" : (has_reader ? "reader" : "no reader yet"));
    }

    std::printf("devices:\n");
    for (const auto& entry : krni::GetGlobalDeviceMap()) {
        if (entry.second) {
            std::printf("  0x%04x %s\n", static_cast<unsigned>(entry.first), DeviceName(entry.first));
        }
    }
    if (argc == 3 || argc == 4) {
        return ShowNcnnModel(argv[1], argv[2], argc == 4 ? argv[3] : nullptr);
    }
    if (argc != 1) {
        std::printf("usage: %s [<model.param> <model.bin> [<input dims, e.g. 1x3x240x320>]]\n", argv[0]);
        return 2;
    }
    return 0;
}
