// Writes the starting corpus of the fuzz targets: the test kit's tiny network
// in the own and second formats (the second one also enciphered), a
// hand-written tiny ncnn network, and the public face detector of the outside
// data when present, each laid out as the targets split their input; and
// small ncnn descriptions of the common layers for the forward target, and
// for the own-format forward target one seed per kind (its first byte picks
// the first layer's kind).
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
#include "support/own_net_generator.h"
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

// Small descriptions for the forward target (its weights come from the text).
std::vector<std::string> ForwardNets() {
    const std::string head = "7767517\n";
    return {
        TinyNcnnNetwork()[0],
        head + "5 5\nInput data 0 1 data 0=9 1=7 2=3\nConvolution conv 1 1 data c 0=8 1=3 4=1 5=1 6=216\n"
               "BatchNorm bn 1 1 c b 0=8\nReLU relu 1 1 b r\nPooling pool 1 1 r out 0=0 1=3 2=2 3=1\n",
        head + "4 4\nInput data 0 1 data 0=11 1=9 2=8\n"
               "ConvolutionDepthWise dw 1 1 data d 0=8 1=5 4=2 5=1 6=200 7=8 9=1\n"
               "Clip clip 1 1 d c 0=-0.5 1=0.5\nPooling avg 1 1 c out 0=1 1=2 2=2 5=1\n",
        head + "5 6\nInput data 0 1 data 0=5 1=5 2=4\nSplit split 1 2 data a b\n"
               "Deconvolution deconv 1 1 a d 0=4 1=2 3=2 5=1 6=64\nInterp up 1 1 b u 0=1 1=2.0 2=2.0\n"
               "Concat cat 2 1 d u out 0=0\n",
        head + "4 4\nInput data 0 1 data 0=4 1=4 2=3\nInnerProduct fc 1 1 data f 0=10 1=1 2=480\n"
               "Sigmoid sig 1 1 f s\nSoftmax prob 1 1 s out 0=0\n",
        head + "5 7\nInput data 0 1 data 0=6 1=6 2=4\nSplit split 1 3 data a b c\nUnaryOp exp 1 1 a e 0=7\n"
               "BinaryOp add 2 1 e b s 0=0\nEltwise max 2 1 s c out 0=2\n",
        head + "3 3\nInput data 0 1 data 0=5 1=5 2=2\nInstanceNorm in 1 1 data n 0=2 1=0.001 2=0\n"
               "HardSwish hs 1 1 n out\n",
        head + "4 4\nInput loc 0 1 loc 0=1 1=1 2=12\nInput conf 0 1 conf 0=1 1=1 2=9\n"
               "Input prior 0 1 prior 0=1 1=12 2=2\n"
               "DetectionOutput det 3 1 loc conf prior out 0=3 1=0.45 2=10 3=5 4=0.1\n",
        head + "4 4\nInput data 0 1 data 0=6 1=4 2=4\nPermute perm 1 1 data p 0=1\n"
               "Reshape flat 1 1 p r 0=-1\nReduction sum 1 1 r out 0=0 1=1\n",
    };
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
    const std::vector<std::string> forward = ForwardNets();
    for (size_t i = 0; i < forward.size(); ++i) {
        ok &= WriteSeed(folder, "fuzz_forward", "net" + std::to_string(i), {forward[i]});
    }
    const size_t kinds = nimbo_test::OwnNetKinds().size();
    for (size_t i = 0; i < kinds; ++i) {
        const std::string bytes = {static_cast<char>(i), static_cast<char>(i * 7), static_cast<char>(i * 13)};
        ok &= WriteSeed(folder, "fuzz_forward_own", "kind" + std::to_string(i), {bytes});
    }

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
