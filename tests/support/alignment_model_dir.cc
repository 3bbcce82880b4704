/*
 * Builds descriptions of face alignment model directories in memory and writes them to disk as
 * networks with constant outputs. DefaultAlignmentModelDir sets shapes and configuration with zero
 * outputs, and FaceAlignmentModelDir starts from it and overwrites those outputs. Either layout
 * can be edited before WriteAlignmentModelDir packs each network, enciphers its description
 * through XteaEncipher and finally writes the configuration text.
 */
#include "support/alignment_model_dir.h"

#include <fstream>

#include "face_alignment/reference_shape_tables.h"
#include "support/packed_net.h"
#include "support/test_graph.h"
#include "support/tiny_network.h"

namespace nimbo_test {

namespace {

// Added to sum once per cycle; unsigned arithmetic wraps modulo 2^32, as the cipher requires.
constexpr uint32_t kAlignmentXteaDelta = 0x9E3779B9u;

// Keeps the order of the outputs, because FaceAlignmentModelDir finds them by position.
AlignmentNetworkFixture ZeroNetwork(const krni::DimsVector& input,
                                    const std::vector<std::pair<std::string, int>>& outputs) {
    AlignmentNetworkFixture network{input, {}};
    for (const auto& output : outputs) {
        network.outputs.emplace_back(output.first, std::vector<float>(output.second, 0.0f));
    }
    return network;
}

}  // namespace

AlignmentModelDir DefaultAlignmentModelDir(bool dense) {
    AlignmentModelDir layout;
    layout.networks["sparse5p"] = ZeroNetwork({1, 1, 64, 64}, {{"landmarks5", 10}});
    // Points are stored as x, y pairs, so 117 points need 234 values.
    layout.networks["sparse"] = ZeroNetwork({1, 3, 112, 112}, {{"score", 1}, {"visibility", 117}, {"points", 234}});
    if (dense) {
        layout.networks["dense"] = ZeroNetwork({1, 3, 64, 64}, {{"dense_points", 316}});
        layout.config["type"] = "dense";
    }
    // Runs after the optional dense network is added, so its file entries exist only when the
    // network does.
    for (const auto& network : layout.networks) {
        layout.config[network.first + "_proto"] = network.first + ".proto";
        layout.config[network.first + "_model"] = network.first + ".model";
    }
    layout.config["version"] = "v-test";
    layout.config["sparse_scale"] = "1.0";
    layout.config["sparse5p_scale"] = "1.0";
    layout.config["dense_scale"] = "1.0";
    return layout;
}

AlignmentModelDir FaceAlignmentModelDir(bool dense) {
    AlignmentModelDir layout = DefaultAlignmentModelDir(dense);
    std::vector<float>& five = layout.networks["sparse5p"].outputs[0].second;
    for (int i = 0; i < kReference5pCount; ++i) {
        // Scales the table to the 64-pixel crop: 0.5 becomes 32. The sparse points below are
        // copied unscaled.
        five[2 * i] = kReference5pTable[i].x * 64.0f;
        five[2 * i + 1] = kReference5pTable[i].y * 64.0f;
    }
    auto& sparse = layout.networks["sparse"].outputs;
    sparse[0].second = {4.0f};
    sparse[1].second.assign(117, 4.0f);
    for (int i = 0; i < kReference117Count; ++i) {
        sparse[2].second[2 * i] = kReference117Table[i].x;
        sparse[2].second[2 * i + 1] = kReference117Table[i].y;
    }
    if (dense) {
        std::vector<float>& points = layout.networks["dense"].outputs[0].second;
        for (int i = 0; i < 158; ++i) {
            // x runs from 26 to 38 and y from 28 to 36, around the centre 32. With periods 7 and 5
            // the positions repeat after 35 points.
            points[2 * i] = 32.0f + static_cast<float>(i % 7) * 2.0f - 6.0f;
            points[2 * i + 1] = 32.0f + static_cast<float>(i % 5) * 2.0f - 4.0f;
        }
    }
    return layout;
}

// Stops at the first failure and leaves the files written so far in place.
bool WriteAlignmentModelDir(const std::string& directory, const AlignmentModelDir& layout, const JXDescriptionKey& key,
                            const std::string& config_name) {
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream out(directory + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing first makes buffered write errors count; a file that could not be opened also
        // yields false.
        return out.flush().good();
    };
    for (const auto& network : layout.networks) {
        TestGraphInterpreter graph;
        graph.AddInput("data", network.second.input_dims);
        graph.structure().input_data_types["data"] = krni::DATA_TYPE_FLOAT;
        // Pooling leaves one mean per channel, hence input_dims[1] inputs to each inner product.
        // With zero weights the output is the bias, whatever the image.
        AddGlobalAveragePool(graph, "pool", "data", "mean");
        for (const auto& output : network.second.outputs) {
            AddBiasInnerProduct(graph, "mean", network.second.input_dims[1], output.first, output.second);
        }
        const PackedNet packed = PackSecondFormat(graph.structure(), graph.resource());
        if (packed.proto.empty()) {
            return false;
        }
        std::string description = packed.proto;
        // 13 bytes gain 3 newlines, 16 gain none. Padding here keeps XteaEncipher from adding zero
        // bytes, which would end up in the deciphered text.
        description.append((8 - description.size() % 8) % 8, '\n');
        // Only the description is enciphered; the model bytes are written as packed.
        if (!write(network.first + ".proto", XteaEncipher(description, key)) ||
            !write(network.first + ".model", packed.model)) {
            return false;
        }
    }
    std::string text;
    for (const auto& entry : layout.config) {
        text += entry.first + "=" + entry.second + "\n";
    }
    return write(config_name, text);
}

std::string XteaEncipher(const std::string& bytes, const JXDescriptionKey& key) {
    std::string out = bytes;
    out.append((8 - out.size() % 8) % 8, '\0');
    auto load = [&](size_t at) {
        uint32_t v = 0;
        for (int b = 3; b >= 0; --b) {
            // The cast stops bytes of 0x80 and above from being sign-extended into the higher
            // bits.
            v = (v << 8) | static_cast<unsigned char>(out[at + b]);
        }
        return v;
    };
    auto store = [&](size_t at, uint32_t v) {
        for (int b = 0; b < 4; ++b) {
            out[at + b] = static_cast<char>(v >> (8 * b));
        }
    };
    for (size_t at = 0; at < out.size(); at += 8) {
        // Each block starts afresh with sum at 0, so equal blocks encipher to equal bytes.
        uint32_t y = load(at), z = load(at + 4), sum = 0;
        for (int cycle = 0; cycle < 32; ++cycle) {
            // The order matters: y uses sum before the step, z uses the new y and the stepped sum.
            // Deciphering has to undo these in reverse.
            y += (((z << 4) ^ (z >> 5)) + z) ^ (sum + key[sum & 3]);
            sum += kAlignmentXteaDelta;
            z += (((y << 4) ^ (y >> 5)) + y) ^ (sum + key[(sum >> 11) & 3]);
        }
        store(at, y);
        store(at + 4, z);
    }
    return out;
}

}  // namespace nimbo_test
