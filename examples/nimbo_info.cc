// Prints what this build of the library offers: registered model types and
// devices. Given an ncnn model (.param and .bin), also reads it and tries to
// make an instance of it on the portable CPU device.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "krn/core/abstract_device.h"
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

int ShowNcnnModel(const char* param_path, const char* bin_path) {
    krni::ModelConfig config;
    config.model_type = krni::MODEL_TYPE_NCNN;
    config.params.resize(2);
    if (!ReadWholeFile(param_path, &config.params[0]) || !ReadWholeFile(bin_path, &config.params[1])) {
        std::printf("cannot read %s or %s\n", param_path, bin_path);
        return 1;
    }
    std::printf("model %s:\n", param_path);
    krni::KRN krn;
    krni::Status status = krn.Init(config);
    if (status != krni::KRN_OK) {
        // Expected while a layer kind of the model has no reader.
        std::printf("  not read: %s\n", status.description().c_str());
        return 0;
    }
    const krni::NetStructure* structure = krn.GetNetStructure();
    std::printf("  %zu layers\n", structure->layers.size());
    for (const auto& input : structure->input_shapes) {
        std::printf("  input %s %s\n", input.first.c_str(), DimsText(input.second).c_str());
    }
    krni::NetworkConfig network;
    network.device_type = krni::DEVICE_NAIVE;
    std::shared_ptr<krni::Instance> instance = krn.CreateInst(network, status);
    if (!instance) {
        // Expected while the layer kinds of the model have no implementation.
        std::printf("  no instance on NAIVE: %s\n", status.description().c_str());
        return 0;
    }
    krni::BlobMap outputs;
    instance->GetAllOutputBlobs(outputs);
    std::printf("  instance on NAIVE with %zu outputs\n", outputs.size());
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
    if (argc == 3) {
        return ShowNcnnModel(argv[1], argv[2]);
    }
    return 0;
}
