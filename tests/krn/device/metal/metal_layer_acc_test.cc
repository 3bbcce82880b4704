#include "krn/device/metal/metal_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/device/arm/arm_context.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/metal_context.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_compute_command_encoder.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/metal_layer_harness.h"
#include "support/metal_test_kernels.h"
#include "support/scratch_dir.h"

namespace krni {
namespace {

using nimbo_test::DispatchGrid;
using nimbo_test::FillMetalBlob;
using nimbo_test::MetalBlobValues;

void ExpectSize(const MTLSize& size, NSUInteger w, NSUInteger h, NSUInteger d, const std::string& what) {
    EXPECT_EQ(size.width, w) << what;
    EXPECT_EQ(size.height, h) << what;
    EXPECT_EQ(size.depth, d) << what;
}

// The buffer's contents as 16-bit words.
std::vector<uint16_t> HalfWords(const std::shared_ptr<MTLBuffer>& buffer) {
    std::vector<uint16_t> words(buffer ? buffer->length() / 2 : 0);
    if (!words.empty()) {
        std::memcpy(words.data(), buffer->contents(), words.size() * 2);
    }
    return words;
}

RawBuffer FloatBuffer(const std::vector<float>& values, DimsVector dims = {}) {
    RawBuffer buffer(static_cast<int>(values.size() * sizeof(float)), dims);
    std::memcpy(buffer.data<char>(), values.data(), values.size() * sizeof(float));
    return buffer;
}

std::vector<float> Iota(size_t count, float start = 1.0f) {
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) {
        values[i] = start + static_cast<float>(i);
    }
    return values;
}

TEST(MetalAccHelpersTest, RecordsAndGrids) {
    ExpectSize(GetDefaultThreadSize({1, 5, 7, 9}, true), 63, 2, 1, "combined");
    ExpectSize(GetDefaultThreadSize({1, 5, 7, 9}, false), 9, 7, 2, "separate");
    ExpectSize(GetDefaultThreadSizeFusedLast({1, 5, 7, 9}, false), 9, 7, 2, "fused last");
    // Every trailing dim enters the grid's width, while the record's width is dim 3 alone.
    ExpectSize(GetDefaultThreadSize({2, 3, 4, 5, 6}, true), 120, 1, 2, "five dims");
    const MetalDefaultParams params = GetDefaultMetalParams({2, 3, 4, 5, 6}, {2, 3, 4, 5, 6});
    EXPECT_EQ(params.output_width, 5);
    EXPECT_EQ(params.output_height, 4);
    EXPECT_EQ(params.output_size, 20);
    EXPECT_EQ(params.output_slice, 1);
    EXPECT_EQ(params.share_channel, 0);
    EXPECT_EQ(params.batch, 2);

    MTLSize size;
    GetSingleAxisSplitSize({1, 6, 4, 5}, 1, size, false);
    ExpectSize(size, 20, 2, 1, "axis 1");
    GetSingleAxisSplitSize({1, 6, 4, 5}, 1, size, true);
    ExpectSize(size, 20, 1, 1, "axis 1 reduced");
    GetSingleAxisSplitSize({1, 6, 4, 5}, 2, size, false);
    ExpectSize(size, 5, 4, 2, "axis 2");

    // Fewer than two dims read the missing ones as 1.
    const MetalDefaultParams short_params = GetDefaultMetalParams({3}, {});
    EXPECT_EQ(short_params.input_slice, 1);
    EXPECT_EQ(short_params.input_size, 1);
    EXPECT_EQ(short_params.batch, 1);
    ExpectSize(GetDefaultThreadSize({3}, true), 1, 1, 3, "one dim");
    GetSingleAxisSplitSize({}, 1, size, false);
    ExpectSize(size, 1, 1, 1, "no dims");
}

TEST(MetalAccHelpersTest, OneDimensionalUploadsPadToQuadsOfAtLeastEight) {
    Status status;
    std::shared_ptr<MTLBuffer> buffer = AllocateMetalBufferFormRawBuffer1D(FloatBuffer({1, 2, 3, 4, 5}), 5, status);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->resourceOptions(), MTLResourceCPUCacheModeWriteCombined);
    EXPECT_EQ(HalfWords(buffer),
              (std::vector<uint16_t>{0x3C00, 0x4000, 0x4200, 0x4400, 0x4500, 0, 0, 0}));
    EXPECT_EQ(HalfWords(AllocateMetalBufferFormRawBuffer1D(FloatBuffer(Iota(9)), 9, status)).size(), 12u);
    // Rounding to nearest: the largest half, the smallest subnormal.
    buffer = AllocateMetalBufferFormRawBuffer1D(FloatBuffer({65504.0f, std::ldexp(1.0f, -24)}), 2, status);
    EXPECT_EQ(HalfWords(buffer)[0], 0x7BFF);
    EXPECT_EQ(HalfWords(buffer)[1], 0x0001);
    // Half sources are copied.
    RawBuffer halves(4);
    halves.SetDataType(DATA_TYPE_HALF);
    const uint16_t bits[] = {0x3C00, 0xC000};
    std::memcpy(halves.data<char>(), bits, sizeof(bits));
    EXPECT_EQ(HalfWords(AllocateMetalBufferFormRawBuffer1D(halves, 2, status)),
              (std::vector<uint16_t>{0x3C00, 0xC000, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(status, KRN_OK);

    struct Refusal {
        RawBuffer buffer;
        int count;
        const char* message;
    };
    RawBuffer bytes(8);
    bytes.SetDataType(DATA_TYPE_INT8);
    const Refusal refusals[] = {
        {FloatBuffer(Iota(13)), 9, "Error: Invalid model, buffer has wrong byte size"},
        {RawBuffer(), 4, "Error: Invalid model, buffer data is nil"},
        {bytes, 8, "bias_handle DataType is not supported"},
    };
    for (const Refusal& r : refusals) {
        Status refused;
        testing::internal::CaptureStderr();
        EXPECT_EQ(AllocateMetalBufferFormRawBuffer1D(r.buffer, r.count, refused), nullptr) << r.message;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(refused, KRNERR_MODEL_ERR) << r.message;
        EXPECT_EQ(refused.message(), r.message);
    }
}

TEST(MetalAccHelpersTest, PackersPlaceEveryWeightAndZeroThePadding) {
    Status status;
    // GOIHW4 of [6, 2, 1, 1]: output channel 5, input channel 1 at 13; 6 and 7 are padding.
    std::vector<uint16_t> packed =
        HalfWords(AllocatePackedGOIHW4MetalBufferFormRawBuffer(FloatBuffer(Iota(12)), {6, 2, 1, 1}, 1, status));
    ASSERT_EQ(packed.size(), 16u);
    EXPECT_EQ(packed[13], 0x4A00);  // 12.0: o = 5, i = 1
    for (int i : {10, 11, 14, 15}) {
        EXPECT_EQ(packed[i], 0) << i;
    }
    // The transposed source [g][i][o][k] packs to the same layout.
    std::vector<float> transposed(12);
    for (int o = 0; o < 6; ++o) {
        for (int i = 0; i < 2; ++i) {
            transposed[i * 6 + o] = static_cast<float>(o * 2 + i + 1);
        }
    }
    EXPECT_EQ(HalfWords(AllocatePackedGOIHW4MetalBufferFormRawBuffer(FloatBuffer(transposed), {6, 2, 1, 1}, 1,
                                                                     status, true)),
              packed);

    // GOIHW16 of [8, 8, 3, 3]: (o 5, i 6, k 4) at 502.
    std::vector<float> weights(8 * 8 * 9);
    weights[(5 * 8 + 6) * 9 + 4] = 3.0f;
    packed = HalfWords(AllocatePackedGOIHW16MetalBufferFormRawBuffer(FloatBuffer(weights), {8, 8, 3, 3}, 1, status));
    ASSERT_EQ(packed.size(), 2u * 2 * 9 * 16);
    EXPECT_EQ(packed[502], 0x4200);

    // NC4HW4 of [1, 5, 2, 3]: (c 4, h 1, w 2) at 44 of 48.
    packed = HalfWords(AllocatePackedNC4HW4MetalBufferFormRawBuffer(FloatBuffer(Iota(30)), {1, 5, 2, 3}, status));
    ASSERT_EQ(packed.size(), 48u);
    EXPECT_EQ(packed[44], 0x4F80);  // 30.0, the last value
    EXPECT_EQ(packed[45], 0);
    EXPECT_EQ(status, KRN_OK);

    struct Refusal {
        const char* what;
        std::function<std::shared_ptr<MTLBuffer>(Status&)> pack;
        const char* message;
    };
    RawBuffer bytes(64);
    bytes.SetDataType(DATA_TYPE_INT8);
    const Refusal refusals[] = {
        {"int8", [&](Status& s) { return AllocatePackedGOIHW4MetalBufferFormRawBuffer(bytes, {2, 2, 1, 1}, 1, s); },
         "conv_res DataType is not supported"},
        {"int8 nc4hw4", [&](Status& s) { return AllocatePackedNC4HW4MetalBufferFormRawBuffer(bytes, {1, 2, 2, 2}, s); },
         "conv_res DataType is not supported"},
        {"three dims",
         [](Status& s) { return AllocatePackedGOIHW4MetalBufferFormRawBuffer(FloatBuffer(Iota(4)), {2, 2, 1}, 1, s); },
         "Error: Invalid model, buffer has wrong byte size"},
        {"short", [](Status& s) {
             return AllocatePackedGOIHW16MetalBufferFormRawBuffer(FloatBuffer(Iota(7)), {2, 2, 2, 1}, 1, s);
         },
         "Error: Invalid model, buffer has wrong byte size"},
        {"group 0",
         [](Status& s) { return AllocatePackedGOIHW4MetalBufferFormRawBuffer(FloatBuffer(Iota(4)), {2, 2, 1, 1}, 0, s); },
         "Error: Invalid model, buffer has wrong byte size"},
        {"short nc4hw4",
         [](Status& s) { return AllocatePackedNC4HW4MetalBufferFormRawBuffer(FloatBuffer(Iota(5)), {1, 2, 3}, s); },
         "Error: Invalid model, buffer has wrong byte size"},
    };
    for (const Refusal& r : refusals) {
        Status refused;
        testing::internal::CaptureStderr();
        EXPECT_EQ(r.pack(refused), nullptr) << r.what;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(refused, KRNERR_MODEL_ERR) << r.what;
        EXPECT_EQ(refused.message(), r.message) << r.what;
    }
}

// A base acceleration whose hooks a test sets. It dispatches
// "copy_buffer_2_buffer", whose record and grid are the base's.
class ProbeAcc : public MetalLayerAcc {
public:
    std::string kernel = "copy_buffer_2_buffer";
    bool names_kernel = true;
    MTLSize groups = MTLSizeMake(0, 0, 0);
    Status grid_status;
    DataFormat constant_format = DATA_FORMAT_NC4HW4;

    const std::map<std::string, std::shared_ptr<Blob>>& constant_blobs() const { return constant_blob_map_; }

protected:
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override {
        return names_kernel ? kernel : MetalLayerAcc::KernelName(inputs, outputs);
    }
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override {
        return grid_status == KRN_OK ? MetalLayerAcc::ComputeThreadSize(inputs, outputs, size) : grid_status;
    }
    Status ComputeThreadgroupSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                  MTLSize& size) override {
        size = groups;
        return Status();
    }
    Status ConfigBuffer2MetalBlobDesc(BlobDesc& desc) override {
        desc.data_format = constant_format;
        return Status();
    }
};

class MetalAccBaseTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(context_.LoadLibrary({NIMBO_METAL_LIBRARY}), KRN_OK);
        object_ = context_.getMetalContextImpl();
        param_.name = "probe layer";
    }

    // A half NC4HW4 blob with its own buffer holding the values.
    Blob* MakeBlob(const DimsVector& dims, const std::vector<float>& values = {}, const std::string& name = "") {
        BlobDesc desc;
        desc.device_type = DEVICE_METAL;
        desc.data_type = DATA_TYPE_HALF;
        desc.data_format = DATA_FORMAT_NC4HW4;
        desc.dims = dims;
        desc.name = name;
        blobs_.push_back(std::make_unique<Blob>(desc, true));
        FillMetalBlob(blobs_.back().get(), values);
        return blobs_.back().get();
    }

    // Init with one input and one output of the dims, the constants and flags attached.
    Status InitProbe(ProbeAcc& acc, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                     Context* context = nullptr) {
        acc.SetConstantResource(&constants_);
        acc.SetConstantResourceFlag(use_flags_ ? &flags_ : nullptr);
        return acc.Init(context ? context : &context_, &param_, nullptr, inputs, outputs);
    }

    // Forward, then what a forward end and Synchronize give.
    Status ForwardProbe(ProbeAcc& acc, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
        RETURN_ON_NEQ(acc.Forward(inputs, outputs), KRN_OK);
        RETURN_ON_NEQ(context_.OnInstanceForwardEnd(), KRN_OK);
        return context_.Synchronize();
    }

    MetalContext context_;
    std::shared_ptr<KRNMMetalContextImpl> object_;
    LayerParam param_;
    ConstantResource constants_;
    ConstantResourceFlag flags_;
    bool use_flags_ = true;
    std::vector<std::unique_ptr<Blob>> blobs_;
};

TEST_F(MetalAccBaseTest, ForwardLoadsBindsDispatchesAndCommitsGated) {
    Blob* in = MakeBlob({1, 5, 2, 3}, Iota(30));
    Blob* out = MakeBlob({1, 5, 2, 3});
    ProbeAcc acc;
    ASSERT_EQ(InitProbe(acc, {in}, {out}), KRN_OK);
    EXPECT_EQ(acc.SupportDataFormat(DATA_TYPE_INT8, 2, BLOB_INPUT), std::vector<DataFormat>{DATA_FORMAT_NC4HW4});
    mtl_standin::ScopedSettings settings;
    settings.SetThreadExecutionWidth(1);
    mtl_standin::ScopedRecorder recorder;
    const uint64_t count = object_->commitCount();
    ASSERT_EQ(acc.Forward({in}, {out}), KRN_OK);
    EXPECT_EQ(object_->commitCount(), count + 1);
    ASSERT_EQ(recorder.dispatches().size(), 1u);
    const mtl_standin::Dispatch dispatch = recorder.dispatches()[0];
    EXPECT_EQ(dispatch.kernel, "copy_buffer_2_buffer");
    EXPECT_EQ(dispatch.label, "probe layer");
    ExpectSize(DispatchGrid(dispatch), 6, 2, 1, "grid");
    EXPECT_EQ(dispatch.buffers.at(0).buffer, mtl_standin::Bridge<MTLBuffer>(in->GetHandle().base));
    EXPECT_EQ(dispatch.buffers.at(1).buffer, mtl_standin::Bridge<MTLBuffer>(out->GetHandle().base));
    EXPECT_EQ(dispatch.buffers.at(2).Words(), (std::vector<int32_t>{3, 2, 6, 2, 3, 2, 6, 2, 0, 1}));
    EXPECT_EQ(dispatch.buffers.at(2).buffer->resourceOptions(), MTLResourceCPUCacheModeWriteCombined);
    ASSERT_EQ(context_.OnInstanceForwardEnd(), KRN_OK);
    ASSERT_EQ(context_.Synchronize(), KRN_OK);
    EXPECT_EQ(MetalBlobValues(out), Iota(30));
    // Init switched both blobs to half.
    EXPECT_EQ(in->GetBlobDesc().data_type, DATA_TYPE_HALF);
}

TEST_F(MetalAccBaseTest, ThreadgroupCountsAreUsedOnlyWhenAllThreeAreSet) {
    Blob* in = MakeBlob({1, 4, 2, 2}, Iota(16));
    Blob* out = MakeBlob({1, 4, 2, 2});
    for (const MTLSize groups : {MTLSizeMake(8, 8, 0), MTLSizeMake(2, 2, 1)}) {
        ProbeAcc acc;
        acc.groups = groups;
        ASSERT_EQ(InitProbe(acc, {in}, {out}), KRN_OK);
        mtl_standin::ScopedRecorder recorder;
        ASSERT_EQ(ForwardProbe(acc, {in}, {out}), KRN_OK);
        ASSERT_EQ(recorder.dispatches().size(), 1u);
        const mtl_standin::Dispatch dispatch = recorder.dispatches()[0];
        if (groups.depth == 0) {
            // Derived from the grid (4, 1, 1).
            ExpectSize(dispatch.groups, 1, 1, 1, "derived");
        } else {
            ExpectSize(dispatch.groups, 2, 2, 1, "explicit");
            ExpectSize(dispatch.group_size, 4, 1, 1, "explicit");
        }
        EXPECT_EQ(MetalBlobValues(out), Iota(16));
    }
}

TEST_F(MetalAccBaseTest, AFailedForwardEndsItsEncoderAndCommitsNothing) {
    Blob* in = MakeBlob({1, 4, 2, 2}, Iota(16));
    Blob* out = MakeBlob({1, 4, 2, 2});
    struct Case {
        const char* what;
        std::function<void(ProbeAcc&)> set;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"no kernel name", [](ProbeAcc& a) { a.names_kernel = false; }, KRNERR_LAYER_ERR, "empty kernel name"},
        {"grid failure", [](ProbeAcc& a) { a.grid_status = Status(KRNERR_PARAM_ERR, "no grid"); }, KRNERR_PARAM_ERR,
         "no grid"},
        {"unknown kernel", [](ProbeAcc& a) { a.kernel = "no_such_kernel"; }, KRNERR_COMMAND_QUEUE,
         "Error: pipelineWithName return nil"},
    };
    for (const Case& c : cases) {
        ProbeAcc acc;
        c.set(acc);
        ASSERT_EQ(InitProbe(acc, {in}, {out}), KRN_OK);
        mtl_standin::ScopedRecorder recorder;
        const uint64_t count = object_->commitCount();
        testing::internal::CaptureStderr();
        const Status status = acc.Forward({in}, {out});
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.code) << c.what;
        EXPECT_EQ(status.message(), c.message) << c.what;
        EXPECT_EQ(object_->commitCount(), count) << c.what;
        EXPECT_EQ(recorder.counts().encoders, 1u) << c.what;
        EXPECT_TRUE(recorder.dispatches().empty()) << c.what;
        if (!acc.names_kernel) {
            EXPECT_NE(log.find("Error: subclass must implement the interface KernelName"), std::string::npos);
            EXPECT_NE(log.find("KernelName"), std::string::npos);
        }
        // The encoder was ended: the command buffer hands out the next one and commits.
        std::shared_ptr<MTLComputeCommandEncoder> next = object_->encoder();
        ASSERT_NE(next, nullptr) << c.what;
        next->endEncoding();
        EXPECT_EQ(context_.OnInstanceForwardEnd(), KRN_OK);
        EXPECT_EQ(context_.Synchronize(), KRN_OK) << c.what;
    }
}

TEST_F(MetalAccBaseTest, OutputTypesAndContextsRefusedBeforeAnyEncoder) {
    Blob* in = MakeBlob({1, 4, 2, 2}, Iota(16));
    Blob* out = MakeBlob({1, 4, 2, 2});
    ProbeAcc acc;
    ASSERT_EQ(InitProbe(acc, {in}, {out}), KRN_OK);
    out->GetBlobDesc().data_type = DATA_TYPE_INT8;
    mtl_standin::ScopedRecorder recorder;
    testing::internal::CaptureStderr();
    Status status = acc.Forward({in}, {out});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "MetalLayerAcc: DataType must be float or half or int32");
    EXPECT_EQ(recorder.counts().encoders, 0u);

    // A context of another device: Init (nothing to upload) succeeds, Forward cannot encode.
    ArmContext arm;
    ProbeAcc other;
    out->GetBlobDesc().data_type = DATA_TYPE_HALF;
    ASSERT_EQ(InitProbe(other, {in}, {out}, &arm), KRN_OK);
    testing::internal::CaptureStderr();
    status = other.Forward({in}, {out});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_CONTEXT_ERR);
    EXPECT_EQ(status.message(), "MetalContext context_object is nil");
    EXPECT_EQ(recorder.counts().encoders, 0u);

    // Without blobs there is nothing to read the records from.
    testing::internal::CaptureStderr();
    status = ProbeAcc().Init(&context_, &param_, nullptr, {}, {out});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
}

TEST_F(MetalAccBaseTest, ConstantsUploadThroughTheDataConverters) {
    const std::vector<float> values = Iota(30, -7.25f);
    struct Case {
        DataFormat format;
        const char* kernel;
        MTLSize grid;
    };
    const Case cases[] = {
        {DATA_FORMAT_NC4HW4, "data_converter_nchw_2_nc4hw4_ftype_identity", MTLSizeMake(6, 2, 1)},
        {DATA_FORMAT_NCHW, "data_converter_nchw", MTLSizeMake(6, 5, 1)},
    };
    for (const Case& c : cases) {
        constants_["weights"] = std::make_shared<RawBuffer>(FloatBuffer(values, {1, 5, 2, 3}));
        Blob* in = MakeBlob({1, 5, 2, 3});
        Blob* constant = MakeBlob({1, 5, 2, 3}, {}, "weights");
        Blob* out = MakeBlob({1, 5, 2, 3});
        ProbeAcc acc;
        acc.constant_format = c.format;
        mtl_standin::ScopedSettings settings;
        settings.SetThreadExecutionWidth(1);
        mtl_standin::ScopedRecorder recorder;
        ASSERT_EQ(InitProbe(acc, {in, constant}, {out}), KRN_OK);
        // The upload waits in the current command buffer for the next forced commit.
        ASSERT_EQ(context_.OnInstanceForwardEnd(), KRN_OK);
        ASSERT_EQ(context_.Synchronize(), KRN_OK);
        ASSERT_EQ(recorder.dispatches().size(), 1u);
        const mtl_standin::Dispatch dispatch = recorder.dispatches()[0];
        EXPECT_EQ(dispatch.kernel, c.kernel);
        ExpectSize(DispatchGrid(dispatch), c.grid.width, c.grid.height, c.grid.depth, c.kernel);
        const std::vector<int32_t> words = dispatch.buffers.at(2).Words();
        ASSERT_EQ(words.size(), 15u);
        EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 6), (std::vector<int32_t>{0, 0, 6, 5, 2, 1}));
        // The input now is the constant blob: half, never changing, the values bit for bit.
        const BlobDesc& desc = constant->GetBlobDesc();
        EXPECT_EQ(desc.data_type, DATA_TYPE_HALF);
        EXPECT_EQ(desc.data_format, c.format);
        EXPECT_EQ(desc.name, "weights");
        EXPECT_EQ(constant->GetFlag(), 2);
        ASSERT_EQ(acc.constant_blobs().count("weights"), 1u);
        EXPECT_EQ(constant->GetHandle().base, acc.constant_blobs().at("weights")->GetHandle().base);
        EXPECT_EQ(MetalBlobValues(constant), values);
    }
}

TEST_F(MetalAccBaseTest, ReloadsReuseBlobsOfTheSameByteSize) {
    // A half buffer fits the half blob it made: reused. A float buffer's bytes
    // are twice the blob's: a new blob on every reload.
    RawBuffer halves(12, DimsVector{1, 6});
    halves.SetDataType(DATA_TYPE_HALF);
    for (const DataType type : {DATA_TYPE_HALF, DATA_TYPE_FLOAT}) {
        constants_["c"] = std::make_shared<RawBuffer>(type == DATA_TYPE_HALF ? halves : FloatBuffer(Iota(6), {1, 6}));
        Blob* in = MakeBlob({1, 6});
        Blob* constant = MakeBlob({1, 6}, {}, "c");
        Blob* out = MakeBlob({1, 6});
        ProbeAcc acc;
        ASSERT_EQ(InitProbe(acc, {in, constant}, {out}), KRN_OK);
        void* first = constant->GetHandle().base;
        flags_["c"] = 1;
        ASSERT_EQ(acc.ReloadConstantBlobs({in, constant}, true), KRN_OK);
        EXPECT_EQ(constant->GetHandle().base == first, type == DATA_TYPE_HALF) << type;
        // Without a flag entry a changed-only reload leaves the input on its blob.
        flags_.clear();
        void* kept = constant->GetHandle().base;
        mtl_standin::ScopedRecorder recorder;
        ASSERT_EQ(acc.ReloadConstantBlobs({in, constant}, true), KRN_OK);
        EXPECT_EQ(constant->GetHandle().base, kept);
        EXPECT_TRUE(recorder.dispatches().empty());
    }
}

TEST_F(MetalAccBaseTest, AFailedReloadLeavesEveryInputAsItWas) {
    constants_["good"] = std::make_shared<RawBuffer>(FloatBuffer(Iota(6), {1, 6}));
    Blob* in = MakeBlob({1, 6});
    Blob* good = MakeBlob({1, 6}, {}, "good");
    Blob* bad = MakeBlob({1, 6}, {}, "bad");
    Blob* out = MakeBlob({1, 6});
    ProbeAcc acc;
    ASSERT_EQ(InitProbe(acc, {in, good, bad}, {out}), KRN_OK);
    const BlobHandle bound = good->GetHandle();
    const BlobHandle bad_handle = bad->GetHandle();

    struct Case {
        const char* what;
        std::shared_ptr<RawBuffer> buffer;
        int code;
        const char* message;
    };
    auto ints = std::make_shared<RawBuffer>(FloatBuffer(Iota(6), {1, 6}));
    ints->SetDataType(DATA_TYPE_INT32);
    const Case cases[] = {
        {"empty", std::make_shared<RawBuffer>(0), KRNERR_PARAM_ERR, "RawBuffer2MetalBlob: buffer is null"},
        {"int32", ints, KRNERR_PARAM_ERR, "RawBuffer2MetalBlob: unsupported buffer data type"},
        {"count", std::make_shared<RawBuffer>(FloatBuffer(Iota(5), {1, 5})), KRNERR_PARAM_ERR,
         "RawBuffer2MetalBlob: buffer size does not match blob dims"},
    };
    for (const Case& c : cases) {
        // A float buffer never fits the half blob it made, so the good
        // input is rebound to a new blob before the bad one fails.
        constants_["good"] = std::make_shared<RawBuffer>(FloatBuffer(Iota(6), {1, 6}));
        constants_["bad"] = c.buffer;
        testing::internal::CaptureStderr();
        const Status status = acc.ReloadConstantBlobs({in, good, bad}, false);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.code) << c.what;
        EXPECT_EQ(status.message(), c.message) << c.what;
        // The good input is back on the blob the acceleration still owns.
        EXPECT_EQ(good->GetHandle().base, bound.base) << c.what;
        EXPECT_EQ(acc.constant_blobs().at("good")->GetHandle().base, bound.base) << c.what;
        EXPECT_EQ(good->GetBlobDesc().data_type, DATA_TYPE_HALF) << c.what;
        EXPECT_EQ(good->GetFlag(), 2) << c.what;
        EXPECT_EQ(bad->GetHandle().base, bad_handle.base) << c.what;
        EXPECT_EQ(bad->GetBlobDesc().name, "bad") << c.what;
        EXPECT_EQ(acc.constant_blobs().count("bad"), 0u) << c.what;
    }
    ASSERT_EQ(context_.OnInstanceForwardEnd(), KRN_OK);
    ASSERT_EQ(context_.Synchronize(), KRN_OK);
    EXPECT_EQ(MetalBlobValues(good), Iota(6));
}

TEST_F(MetalAccBaseTest, AnUploadThatCannotLoadItsKernelEndsItsEncoder) {
    nimbo_test::ScratchDir dir;
    ASSERT_EQ(context_.LoadLibrary({nimbo_test::WriteMetalTestLibrary(dir)}), KRN_OK);
    constants_["c"] = std::make_shared<RawBuffer>(FloatBuffer(Iota(6), {1, 6}));
    Blob* in = MakeBlob({1, 6});
    Blob* constant = MakeBlob({1, 6}, {}, "c");
    Blob* out = MakeBlob({1, 6});
    ProbeAcc acc;
    testing::internal::CaptureStderr();
    const Status status = InitProbe(acc, {in, constant}, {out});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_COMMAND_QUEUE);
    EXPECT_EQ(status.message(), "Error: pipelineWithName return nil");
    std::shared_ptr<MTLComputeCommandEncoder> next = object_->encoder();
    ASSERT_NE(next, nullptr);
    next->endEncoding();
    EXPECT_EQ(context_.OnInstanceForwardEnd(), KRN_OK);
    EXPECT_EQ(context_.Synchronize(), KRN_OK);
}

}  // namespace
}  // namespace krni
