// Writes the starting corpus of the model-reader fuzz targets: the test kit's
// tiny network in the own and second formats (the second one also
// enciphered), a hand-written tiny ncnn network, and the public face detector
// of the outside data when present, each laid out as the targets split their
// input.
//   nimbo_fuzz_seeds <folder>   (writes <folder>/fuzz_<reader>_model/*)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "krn/core/krn.h"
#include "model_reader_fuzz.h"
#include "support/expression_net.h"
#include "support/own_model.h"
#include "support/packed_net.h"
#include "support/test_data.h"

namespace {

bool WriteSeed(const std::string& folder, const std::string& target, const std::string& name,
               const std::vector<std::string>& strings) {
    if (strings.empty() || strings.front().empty()) return true;  // nothing to seed from
    const std::filesystem::path dir = std::filesystem::path(folder) / target;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    std::ofstream out(dir / name, std::ios::binary);
    out << nimbo_fuzz::EncodeModel(strings);
    if (out.flush().good()) return true;
    std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
    return false;
}

// A second-format pair repacked by the own-format writer; empty when either
// step fails.
nimbo_test::PackedNet OwnFormatOf(const nimbo_test::PackedNet& second) {
    krni::KRN reader;
    krni::ModelConfig config;
    config.model_type = krni::MODEL_TYPE_CORVNETV3;
    config.params = {second.proto, second.model};
    if (second.proto.empty() || reader.Init(config) != krni::KRN_OK) return {};
    return nimbo_test::PackOwnFormat(*reader.GetNetStructure(), *reader.GetNetResource());
}

// Input, a 1x1 convolution with bias, ReLU; weights: a raw-float flag word,
// the weight, the bias.
std::vector<std::string> TinyNcnnNetwork() {
    const std::string param =
        "7767517\n3 3\nInput data 0 1 data 0=4 1=4 2=1\n"
        "Convolution conv 1 1 data conv 0=1 1=1 5=1 6=1\nReLU relu 1 1 conv out\n";
    std::string weights(12, '\0');
    const float values[2] = {0.5f, -0.25f};
    std::memcpy(&weights[4], values, sizeof(values));
    return {param, weights};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const nimbo_test::PackedNet tiny = nimbo_test::ExpressionNet();
    const nimbo_test::PackedNet tiny_own = OwnFormatOf(tiny);
    bool ok = !tiny.proto.empty() && !tiny_own.proto.empty();
    ok &= WriteSeed(folder, "fuzz_corvnetv3_model", "tiny", {tiny.proto, tiny.model});
    ok &= WriteSeed(folder, "fuzz_corvnetv3_model", "tiny_enciphered",
                    {nimbo_test::Encipher(tiny.proto, NIMBO_MODEL_KEY), nimbo_test::Encipher(tiny.model, NIMBO_MODEL_KEY)});
    ok &= WriteSeed(folder, "fuzz_krn_model", "tiny", {tiny_own.proto, tiny_own.model});
    ok &= WriteSeed(folder, "fuzz_ncnn_model", "tiny", TinyNcnnNetwork());

    // The real detector: ncnn as published, and both packed forms.
    const std::string param = nimbo_test::DataPath("ultraface/RFB-320.param");
    const std::string bin = nimbo_test::DataPath("ultraface/RFB-320.bin");
    if (!param.empty() && !bin.empty()) {
        const std::string param_text = nimbo_test::ReadFileBytes(param), weights = nimbo_test::ReadFileBytes(bin);
        ok &= WriteSeed(folder, "fuzz_ncnn_model", "rfb320", {param_text, weights});
        const nimbo_test::PackedNet rfb = nimbo_test::PackNcnnSecondFormat(param_text, weights, {{"input", {1, 3, 240, 320}}});
        ok &= WriteSeed(folder, "fuzz_corvnetv3_model", "rfb320", {rfb.proto, rfb.model});
        const nimbo_test::PackedNet rfb_own = OwnFormatOf(rfb);
        ok &= WriteSeed(folder, "fuzz_krn_model", "rfb320", {rfb_own.proto, rfb_own.model});
    } else {
        std::fprintf(stderr, "ultraface data absent: seeding from the tiny network only\n");
    }
    if (!ok) std::fprintf(stderr, "some seeds could not be made\n");
    return ok ? 0 : 1;
}
