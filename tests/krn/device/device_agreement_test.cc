#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/core/mat.h"
#include "krn/utils/dims_vector_utils.h"

// Small ncnn models through the public API on the CPU device (0x0) and the
// packed device (0x20): the two give the same values (a NaN meets a NaN), or
// both refuse the model at instance creation with the row's status.

namespace krni {
namespace {

typedef std::map<std::string, std::vector<float>> Values;

struct DeviceRun {
    Status status;  // the first failure of Init, CreateInst, SetInputMat, Forward or GetOutputMat
    Values outputs;
};

std::string FloatBytes(const std::vector<float>& values) {
    std::string bytes(values.size() * sizeof(float), '\0');
    std::memcpy(&bytes[0], values.data(), bytes.size());
    return bytes;
}

DeviceRun RunNcnn(const std::string& param, const std::string& weights, DeviceType device, const Values& inputs) {
    DeviceRun run;
    KRN krn;
    ModelConfig model;
    model.model_type = MODEL_TYPE_NCNN;
    model.params = {param, weights};
    run.status = krn.Init(model);
    if (run.status != KRN_OK) return run;
    NetworkConfig network;
    network.device_type = device;
    network.precision = PRECISION_HIGH;
    auto instance = krn.CreateInst(network, run.status);
    if (run.status != KRN_OK) return run;
    BlobMap blobs;
    instance->GetAllInputBlobs(blobs);
    for (const auto& input : blobs) {
        std::vector<float> data = inputs.at(input.first);
        auto mat = std::make_shared<Mat>(DEVICE_NAIVE, NCHW_FLOAT, input.second->GetBlobDesc().dims, data.data());
        run.status = instance->SetInputMat(mat, MatConvertParam(), input.first);
        if (run.status != KRN_OK) return run;
    }
    run.status = instance->Forward();
    if (run.status != KRN_OK) return run;
    instance->GetAllOutputBlobs(blobs);
    for (const auto& output : blobs) {
        std::shared_ptr<Mat> mat;
        run.status = instance->GetOutputMat(mat, MatConvertParam(), output.first);
        if (run.status != KRN_OK) return run;
        const float* data = static_cast<const float*>(mat->GetData());
        run.outputs[output.first].assign(data, data + DimsVectorUtils::Count(mat->GetDims()));
    }
    return run;
}

struct Row {
    const char* name;
    std::string param, weights;
    Values inputs;
    int code = KRN_OK;        // what both devices give
    std::string message = "";  // the refusal's message
    // What the CPU device's outputs must show besides agreeing, if anything.
    std::function<void(const Values&)> check = nullptr;
};

void ExpectNanAt(const Values& outputs, std::vector<size_t> at) {
    const std::vector<float>& out = outputs.at("out");
    for (size_t i : at) EXPECT_TRUE(i < out.size() && std::isnan(out[i])) << "element " << i;
}

std::vector<float> Ramp(int count, float start, float step) {
    std::vector<float> values(count);
    for (int i = 0; i < count; ++i) values[i] = start + step * i;
    return values;
}

std::vector<Row> Rows() {
    // The reader wants a weight file even where no layer reads one.
    const std::string none(4, '\0');
    std::vector<Row> rows;
    // An SSD head over three priors, three classes: the accepted form, then
    // priors without their variances, then locations for fewer priors than
    // the prior blob lists. Refused at creation instead of a success that
    // leaves an earlier layer's values in the output.
    const std::string head_lines = "DetectionOutput det 3 1 loc conf prior out 0=3 1=0.45 2=10 3=5 4=0.1\n";
    const std::vector<float> priors = {0.0f, 0.0f, 0.4f, 0.4f, 0.3f, 0.3f, 0.7f, 0.7f, 0.6f, 0.6f, 1.0f, 1.0f,
                                       0.1f, 0.1f, 0.2f, 0.2f, 0.1f, 0.1f, 0.2f, 0.2f, 0.1f, 0.1f, 0.2f, 0.2f};
    const Values head_inputs = {{"loc", Ramp(12, -0.3f, 0.05f)},
                                {"conf", {0.1f, 0.8f, 0.1f, 0.3f, 0.2f, 0.5f, 0.9f, 0.05f, 0.05f}},
                                {"prior", priors}};
    auto head = [&](const char* loc_dims, const char* prior_dims) {
        return std::string("7767517\n4 4\nInput loc 0 1 loc ") + loc_dims + "\nInput conf 0 1 conf 0=1 1=1 2=9\n" +
               "Input prior 0 1 prior " + prior_dims + "\n" + head_lines;
    };
    rows.push_back({"ssd head", head("0=1 1=1 2=12", "0=1 1=12 2=2"), none, head_inputs});
    Values short_priors = head_inputs;
    short_priors["prior"].resize(12);
    rows.push_back({"ssd head with too few priors", head("0=1 1=1 2=12", "0=1 1=12 2=1"), none, short_priors,
                    KRNERR_PARAM_ERR, "DetectionOutputLayer inputs hold fewer values than their layouts address"});
    Values short_locations = head_inputs;
    short_locations["loc"].resize(8);
    rows.push_back({"ssd head with too few locations", head("0=1 1=1 2=8", "0=1 1=12 2=2"), none, short_locations,
                    KRNERR_PARAM_ERR, "DetectionOutputLayer inputs hold fewer values than their layouts address"});

    // BatchNorm then ReLU (fused or not) and a 2x2 max pool: a NaN comes out
    // as NaN on both devices, and a pool window wholly in the padding gives 0.
    std::vector<float> with_nan = Ramp(4 * 4 * 4, -2.0f, 0.0625f);
    with_nan[5] = NAN;
    with_nan[16 + 15] = NAN;
    const std::string bn_weights = FloatBytes({1.0f, 2.0f, 0.5f, 1.0f, 0.0f, 0.1f, 0.0f, -0.2f, 1.0f, 1.0f, 4.0f,
                                               1.0f, 0.0f, 0.5f, -0.5f, 0.0f});
    rows.push_back({"batchnorm relu with a nan",
                    "7767517\n3 3\nInput data 0 1 data 0=4 1=4 2=4\nBatchNorm bn 1 1 data bn 0=4\n"
                    "ReLU relu 1 1 bn out\n",
                    bn_weights, {{"data", with_nan}}, KRN_OK, "",
                    [](const Values& out) { ExpectNanAt(out, {5, 31}); }});
    rows.push_back({"batchnorm relu6 max pool with a nan",
                    "7767517\n4 4\nInput data 0 1 data 0=4 1=4 2=4\nBatchNorm bn 1 1 data bn 0=4\n"
                    "Clip relu6 1 1 bn r 0=0 1=6\nPooling pool 1 1 r out 0=0 1=2 2=2 3=0 5=1\n",
                    bn_weights, {{"data", with_nan}}, KRN_OK, "",
                    [](const Values& out) { ExpectNanAt(out, {0, 7}); }});
    // k1 s1 with pads of 1 around a 2x2 plane of negative values: the
    // border windows hold no pixel and give 0, the inner ones the pixel.
    rows.push_back({"max pool window in the padding",
                    "7767517\n2 2\nInput data 0 1 data 0=2 1=2 2=3\nPooling pool 1 1 data out 0=0 1=1 2=1 3=1 5=1\n", none,
                    {{"data", Ramp(12, -3.0f, 0.25f)}}, KRN_OK, "", [](const Values& out) {
                        EXPECT_EQ(out.at("out")[0], 0.0f);
                        EXPECT_EQ(out.at("out")[5], -3.0f);
                    }});

    // Instance norm with the model's epsilon of 1e-3 over variances near it.
    rows.push_back({"instance norm eps 1e-3",
                    "7767517\n2 2\nInput data 0 1 data 0=3 1=3 2=2\nInstanceNorm in 1 1 data out 0=2 1=0.001 2=0\n", none,
                    {{"data", Ramp(18, -0.04f, 0.005f)}}});
    return rows;
}

TEST(DeviceAgreementTest, SmallNcnnNetsAgreeOrAreRefusedOnBothDevices) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        const DeviceRun cpu = RunNcnn(row.param, row.weights, DEVICE_NAIVE, row.inputs);
        const DeviceRun arm = RunNcnn(row.param, row.weights, DEVICE_ARM, row.inputs);
        EXPECT_EQ(static_cast<int>(cpu.status), row.code) << cpu.status.message();
        EXPECT_EQ(static_cast<int>(arm.status), row.code) << arm.status.message();
        if (row.code != KRN_OK) {
            EXPECT_EQ(cpu.status.message(), row.message);
            EXPECT_EQ(arm.status.message(), row.message);
            continue;
        }
        if (row.check) row.check(cpu.outputs);
        ASSERT_EQ(cpu.outputs.size(), arm.outputs.size());
        for (const auto& output : cpu.outputs) {
            const std::vector<float>& want = output.second;
            const std::vector<float>& got = arm.outputs.at(output.first);
            ASSERT_EQ(want.size(), got.size()) << output.first;
            float range = 1.0f;
            for (float v : want) range = std::isfinite(v) ? std::max(range, std::fabs(v)) : range;
            for (size_t i = 0; i < want.size(); ++i) {
                if (std::isnan(want[i])) {
                    EXPECT_TRUE(std::isnan(got[i])) << output.first << " element " << i;
                } else {
                    EXPECT_NEAR(want[i], got[i], 1e-5f * range) << output.first << " element " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace krni
