/*
 * Registers a test layer and its CPU acceleration, which adds 1 to every element of a float blob.
 * The layer class supplies the type and takes the rest from SameShapeTestLayer, while the
 * acceleration does the arithmetic in Forward. Both are registered under one type, which ties them
 * together.
 */
#include "support/nchw_add_one_layer.h"

#include <cstdint>
#include <mutex>
#include <vector>

#include "krn/device/cpu/cpu_device.h"
#include "krn/layer/layer_creator.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "support/test_layers.h"

namespace nimbo_test {

namespace {

class NchwAddOneLayer : public SameShapeTestLayer {
public:
    NchwAddOneLayer() : SameShapeTestLayer(kNchwAddOneLayerType) {}
};

class CpuNchwAddOneLayerAcc : public krni::CpuLayerAcc {
public:
    // Nothing is prepared here, because Forward reads the dims afresh on each run.
    krni::Status Reshape(const std::vector<krni::Blob*>& inputs, const std::vector<krni::Blob*>& outputs) override {
        return krni::Status();
    }

    krni::Status Forward(const std::vector<krni::Blob*>& inputs, const std::vector<krni::Blob*>& outputs) override {
        // Only the first input and first output are used; further blobs are ignored.
        if (inputs.empty() || outputs.empty() || inputs[0]->GetBlobDesc().data_type != krni::DATA_TYPE_FLOAT) {
            return krni::Status(krni::KRNERR_LAYER_ERR, "nchw test layer needs one float input and one output");
        }
        const krni::DimsVector& dims = inputs[0]->GetBlobDesc().dims;
        const int batch = krni::DimsFunctionUtils::GetDim(dims, 0);
        const int channels = krni::DimsFunctionUtils::GetDim(dims, 1);
        const int height = krni::DimsFunctionUtils::GetDim(dims, 2);
        // Multiplies all dims from the fourth on, so a 5-D blob is handled as 4-D with a longer
        // row.
        const int width = krni::DimsVectorUtils::Count(dims, 3);
        const float* src = krni::BlobData<float>(inputs[0]);
        float* dst = krni::BlobData<float>(outputs[0]);
        for (int n = 0; n < batch; ++n) {
            for (int c = 0; c < channels; ++c) {
                for (int h = 0; h < height; ++h) {
                    // The cast makes the whole product 64-bit. With 3 channels, height 4 and width
                    // 5, n = 1, c = 2, h = 3 gives ((3 + 2) * 4 + 3) * 5 = 115.
                    const int64_t row = ((int64_t(n) * channels + c) * height + h) * width;
                    for (int w = 0; w < width; ++w) {
                        dst[row + w] = src[row + w] + 1.0f;
                    }
                }
            }
        }
        return krni::Status();
    }
};

}  // namespace

void RegisterNchwAddOneLayer() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Both registrars are locals, used only for what constructing them does, and call_once
        // keeps repeated calls from registering the type twice.
        krni::TypeLayerRegister<krni::TypeLayerCreator<NchwAddOneLayer>> layer(kNchwAddOneLayerType);
        krni::CpuTypeLayerAccRegister<krni::TypeLayerAccCreator<CpuNchwAddOneLayerAcc>> acc(kNchwAddOneLayerType);
    });
}

}  // namespace nimbo_test
