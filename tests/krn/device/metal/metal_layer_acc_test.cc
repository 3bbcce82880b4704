/*
 * Drives the base Metal layer acceleration through a probe subclass whose hooks each test sets.
 * Input values are written to blob buffers, Init uploads constants through converter kernels and
 * checks the layer's kernel, and Forward encodes one dispatch and commits it. Results may be read
 * only after OnInstanceForwardEnd and Synchronize, because uploads and dispatches wait in a
 * command buffer until then. The tests watch the recorded dispatches, the commit count and the
 * blob handles. After a failure they also check that the encoder was ended and that inputs kept
 * their memory.
 */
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

// The checks are not fatal, so a wrong size reports all its differing sides at once.
void ExpectMetalSize(const MTLSize& size, NSUInteger w, NSUInteger h, NSUInteger d, const std::string& what) {
    EXPECT_EQ(size.width, w) << what;
    EXPECT_EQ(size.height, h) << what;
    EXPECT_EQ(size.depth, d) << what;
}

// The buffer is sized in bytes and its data type is left at the default, which the uploads read as
// float.
RawBuffer MetalFloatBuffer(const std::vector<float>& values, DimsVector dims = {}) {
    RawBuffer buffer(static_cast<int>(values.size() * sizeof(float)), dims);
    std::memcpy(buffer.data<char>(), values.data(), values.size() * sizeof(float));
    return buffer;
}

// Small whole numbers, and the quarter steps used below, are exact in half precision, so values
// that went through a half blob can be compared for equality.
std::vector<float> MetalIota(size_t count, float start = 1.0f) {
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) {
        values[i] = start + static_cast<float>(i);
    }
    return values;
}

// A base acceleration whose hooks a test sets. It dispatches
// "copy_buffer_2_buffer", whose record and grid are the base's.
class MetalProbeAcc : public MetalLayerAcc {
public:
    // Looked up by Init as well as Forward, so a bad name must be set after Init to reach the
    // failure in Forward.
    std::string kernel = "copy_buffer_2_buffer";
    // When false, KernelName falls through to the base, which logs an error and gives an empty
    // name.
    bool names_kernel = true;
    // Zeros mean that no counts are given and the base derives them from the grid.
    MTLSize groups = MTLSizeMake(0, 0, 0);
    // Default constructed it equals KRN_OK and the base computes the grid; any other status is
    // returned in place of a grid.
    Status grid_status;
    // The format the constant's blob is made in, which also decides the converter kernel that
    // fills it.
    DataFormat constant_format = DATA_FORMAT_NC4HW4;

    // Opens the protected map so that tests can compare an input's handle with the blob that owns
    // the memory.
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
    // Takes effect while a constant is being turned into a blob, so a test has to set the format
    // before Init.
    Status ConfigBuffer2MetalBlobDesc(BlobDesc& desc) override {
        desc.data_format = constant_format;
        return Status();
    }
};

class MetalAccBaseTest : public testing::Test {
protected:
    void SetUp() override {
        // Replaces nothing yet: without a library, Init could not find the probe's kernel.
        ASSERT_EQ(context_.LoadLibrary({NIMBO_METAL_LIBRARY}), KRN_OK);
        object_ = context_.getMetalContextImpl();
        // Shows up again as the label of the dispatch and in the log line of a refused kernel.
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
        // The fixture owns the blobs through unique_ptr, so the returned raw pointers stay valid
        // while the vector grows, until the test ends.
        blobs_.push_back(std::make_unique<Blob>(desc, true));
        FillMetalBlob(blobs_.back().get(), values);
        return blobs_.back().get();
    }

    // Init with one input and one output of the dims, the constants and flags attached.
    Status InitProbe(MetalProbeAcc& acc, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                     Context* context = nullptr) {
        // Must come before Init, which already uploads the constants. The acceleration gets
        // pointers to the fixture's maps, so a later change to constants_ or flags_ is seen by a
        // reload without setting them again.
        acc.SetConstantResource(&constants_);
        acc.SetConstantResourceFlag(use_flags_ ? &flags_ : nullptr);
        return acc.Init(context ? context : &context_, &param_, nullptr, inputs, outputs);
    }

    // Forward, then what a forward end and Synchronize give.
    Status ForwardProbe(MetalProbeAcc& acc, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
        // Forward alone does not make the output readable. The forward end commits what is still
        // pending and Synchronize waits for the GPU; the first failure is returned and the later
        // steps are skipped.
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
    Blob* in = MakeBlob({1, 5, 2, 3}, MetalIota(30));
    Blob* out = MakeBlob({1, 5, 2, 3});
    MetalProbeAcc acc;
    ASSERT_EQ(InitProbe(acc, {in}, {out}), KRN_OK);
    // The answer is NC4HW4 even when asked about int8.
    EXPECT_EQ(acc.SupportDataFormat(DATA_TYPE_INT8, 2, BLOB_INPUT), std::vector<DataFormat>{DATA_FORMAT_NC4HW4});
    mtl_standin::ScopedSettings settings;
    // With a width of 1 the derived threadgroups need not round the grid up, so the exact grid can
    // be checked.
    settings.SetThreadExecutionWidth(1);
    // Created after Init, so it sees only what Forward encodes.
    mtl_standin::ScopedRecorder recorder;
    const uint64_t count = object_->commitCount();
    ASSERT_EQ(acc.Forward({in}, {out}), KRN_OK);
    // Forward commits once by itself, before the forward end is signalled.
    EXPECT_EQ(object_->commitCount(), count + 1);
    ASSERT_EQ(recorder.dispatches().size(), 1u);
    const mtl_standin::Dispatch dispatch = recorder.dispatches()[0];
    EXPECT_EQ(dispatch.kernel, "copy_buffer_2_buffer");
    EXPECT_EQ(dispatch.label, "probe layer");
    // 2 x 3 = 6 positions by the 2 quads that 5 channels need.
    ExpectMetalSize(DispatchGrid(dispatch), 6, 2, 1, "grid");
    EXPECT_EQ(dispatch.buffers.at(0).buffer, mtl_standin::Bridge<MTLBuffer>(in->GetHandle().base));
    EXPECT_EQ(dispatch.buffers.at(1).buffer, mtl_standin::Bridge<MTLBuffer>(out->GetHandle().base));
    // The record begins with the input's width 3, height 2, 6 positions and 2 quads, then repeats
    // these four for the output.
    EXPECT_EQ(dispatch.buffers.at(2).Words(), (std::vector<int32_t>{3, 2, 6, 2, 3, 2, 6, 2, 0, 1}));
    // Write combined memory suits a record that the CPU only writes and the GPU reads.
    EXPECT_EQ(dispatch.buffers.at(2).buffer->resourceOptions(), MTLResourceCPUCacheModeWriteCombined);
    ASSERT_EQ(context_.OnInstanceForwardEnd(), KRN_OK);
    ASSERT_EQ(context_.Synchronize(), KRN_OK);
    EXPECT_EQ(MetalBlobValues(out), MetalIota(30));
    // Init switched both blobs to half.
    EXPECT_EQ(in->GetBlobDesc().data_type, DATA_TYPE_HALF);
}

TEST_F(MetalAccBaseTest, ThreadgroupCountsAreUsedOnlyWhenAllThreeAreSet) {
    Blob* in = MakeBlob({1, 4, 2, 2}, MetalIota(16));
    Blob* out = MakeBlob({1, 4, 2, 2});
    // A single zero among the three, as in (8, 8, 0), makes the base ignore all of them; (2, 2, 1)
    // is used as given.
    for (const MTLSize groups : {MTLSizeMake(8, 8, 0), MTLSizeMake(2, 2, 1)}) {
        MetalProbeAcc acc;
        acc.groups = groups;
        ASSERT_EQ(InitProbe(acc, {in}, {out}), KRN_OK);
        mtl_standin::ScopedRecorder recorder;
        ASSERT_EQ(ForwardProbe(acc, {in}, {out}), KRN_OK);
        ASSERT_EQ(recorder.dispatches().size(), 1u);
        const mtl_standin::Dispatch dispatch = recorder.dispatches()[0];
        // The grid is 2 x 2 = 4 positions by 1 quad, and one threadgroup holds all of it.
        if (groups.depth == 0) {
            // Derived from the grid (4, 1, 1).
            ExpectMetalSize(dispatch.groups, 1, 1, 1, "derived");
        } else {
            ExpectMetalSize(dispatch.groups, 2, 2, 1, "explicit");
            // Explicit counts replace only the number of groups, not their size: 2 x 2 x 1 groups
            // of 4 x 1 x 1 launch 8 x 2 x 1 threads, more than the grid of 4 x 1 x 1. The output
            // must still be right.
            ExpectMetalSize(dispatch.group_size, 4, 1, 1, "explicit");
        }
        EXPECT_EQ(MetalBlobValues(out), MetalIota(16));
    }
}

TEST_F(MetalAccBaseTest, AFailedForwardEndsItsEncoderAndCommitsNothing) {
    Blob* in = MakeBlob({1, 4, 2, 2}, MetalIota(16));
    Blob* out = MakeBlob({1, 4, 2, 2});
    struct Case {
        const char* what;
        // Breaks one hook of a fresh probe, so each case has a single cause of failure.
        std::function<void(MetalProbeAcc&)> set;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"no kernel name", [](MetalProbeAcc& a) { a.names_kernel = false; }, KRNERR_LAYER_ERR, "empty kernel name"},
        {"grid failure", [](MetalProbeAcc& a) { a.grid_status = Status(KRNERR_PARAM_ERR, "no grid"); },
         KRNERR_PARAM_ERR, "no grid"},
        {"unknown kernel", [](MetalProbeAcc& a) { a.kernel = "no_such_kernel"; }, KRNERR_COMMAND_QUEUE,
         "Error: pipelineWithName return nil"},
    };
    for (const Case& c : cases) {
        MetalProbeAcc acc;
        ASSERT_EQ(InitProbe(acc, {in}, {out}), KRN_OK);
        // After Init, which would refuse a kernel the library lacks.
        c.set(acc);
        mtl_standin::ScopedRecorder recorder;
        // Taken right before Forward, so that only a commit made by Forward could change it.
        const uint64_t count = object_->commitCount();
        testing::internal::CaptureStderr();
        const Status status = acc.Forward({in}, {out});
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.code) << c.what;
        EXPECT_EQ(status.message(), c.message) << c.what;
        EXPECT_EQ(object_->commitCount(), count) << c.what;
        // One encoder was opened in each case, so these failures come after that point. Metal
        // allows a command buffer one open encoder at a time, and an encoder left open would block
        // both the next one and the commit.
        EXPECT_EQ(recorder.counts().encoders, 1u) << c.what;
        EXPECT_TRUE(recorder.dispatches().empty()) << c.what;
        if (!acc.names_kernel) {
            EXPECT_NE(log.find("Error: subclass must implement the interface KernelName"), std::string::npos);
            EXPECT_NE(log.find("KernelName"), std::string::npos);
        }
        // The encoder was ended: the command buffer hands out the next one and commits.
        std::shared_ptr<MTLComputeCommandEncoder> next = object_->encoder();
        ASSERT_NE(next, nullptr) << c.what;
        // This encoder belongs to the test now, and a command buffer cannot be committed while one
        // is open.
        next->endEncoding();
        EXPECT_EQ(context_.OnInstanceForwardEnd(), KRN_OK);
        EXPECT_EQ(context_.Synchronize(), KRN_OK) << c.what;
    }
}

TEST_F(MetalAccBaseTest, InitRefusesAKernelTheLibraryLacks) {
    Blob* in = MakeBlob({1, 4, 2, 2}, MetalIota(16));
    Blob* out = MakeBlob({1, 4, 2, 2});
    MetalProbeAcc acc;
    acc.kernel = "no_such_kernel";
    testing::internal::CaptureStderr();
    const Status status = InitProbe(acc, {in}, {out});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_COMMAND_QUEUE);
    // Init adds the kernel's name to the message; the same failure in Forward gives only the first
    // part.
    EXPECT_EQ(status.message(), "Error: pipelineWithName return nil: the library has no kernel no_such_kernel");
    // The log also names the layer, which the status does not, so a model with many layers can be
    // traced.
    EXPECT_NE(log.find("layer probe layer: the library has no kernel no_such_kernel"), std::string::npos) << log;
    // A name the acceleration cannot give yet is left to Forward.
    MetalProbeAcc unnamed;
    unnamed.names_kernel = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(InitProbe(unnamed, {in}, {out}), KRN_OK);
    testing::internal::GetCapturedStderr();
}

TEST_F(MetalAccBaseTest, OutputTypesAndContextsRefusedBeforeAnyEncoder) {
    Blob* in = MakeBlob({1, 4, 2, 2}, MetalIota(16));
    Blob* out = MakeBlob({1, 4, 2, 2});
    MetalProbeAcc acc;
    ASSERT_EQ(InitProbe(acc, {in}, {out}), KRN_OK);
    // Changed after Init because Init itself sets the type of the blobs to half.
    out->GetBlobDesc().data_type = DATA_TYPE_INT8;
    mtl_standin::ScopedRecorder recorder;
    testing::internal::CaptureStderr();
    Status status = acc.Forward({in}, {out});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "MetalLayerAcc: DataType must be float or half or int32");
    // The type is checked before an encoder is asked for, so there is nothing to end on this path.
    EXPECT_EQ(recorder.counts().encoders, 0u);

    // A context of another device: Init (nothing to upload) succeeds, Forward cannot encode.
    ArmContext arm;
    MetalProbeAcc other;
    // Puts the type back, so that the context is the only thing wrong in the next case.
    out->GetBlobDesc().data_type = DATA_TYPE_HALF;
    ASSERT_EQ(InitProbe(other, {in}, {out}, &arm), KRN_OK);
    testing::internal::CaptureStderr();
    status = other.Forward({in}, {out});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_CONTEXT_ERR);
    EXPECT_EQ(status.message(), "MetalContext context_object is nil");
    // The recorder has been running since the first refusal, so zero covers both.
    EXPECT_EQ(recorder.counts().encoders, 0u);

    // Without blobs there is nothing to read the records from.
    testing::internal::CaptureStderr();
    // The output is valid and only the inputs are missing.
    status = MetalProbeAcc().Init(&context_, &param_, nullptr, {}, {out});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
}

TEST_F(MetalAccBaseTest, ConstantsUploadThroughTheDataConverters) {
    // Runs from -7.25 to 21.75 in steps of 1. Quarters are exact in half precision, so the upload
    // from float loses nothing.
    const std::vector<float> values = MetalIota(30, -7.25f);
    struct Case {
        DataFormat format;
        const char* kernel;
        // Both grids have 2 x 3 = 6 positions. The second side is 2 quads when packing 5 channels,
        // but all 5 channels for NCHW.
        MTLSize grid;
    };
    const Case cases[] = {
        {DATA_FORMAT_NC4HW4, "data_converter_nchw_2_nc4hw4_ftype_identity", MTLSizeMake(6, 2, 1)},
        {DATA_FORMAT_NCHW, "data_converter_nchw", MTLSizeMake(6, 5, 1)},
    };
    for (const Case& c : cases) {
        constants_["weights"] = std::make_shared<RawBuffer>(MetalFloatBuffer(values, {1, 5, 2, 3}));
        Blob* in = MakeBlob({1, 5, 2, 3});
        // An input counts as a constant when its name is a key of the constant map; the name is
        // the only link between the two.
        Blob* constant = MakeBlob({1, 5, 2, 3}, {}, "weights");
        Blob* out = MakeBlob({1, 5, 2, 3});
        MetalProbeAcc acc;
        acc.constant_format = c.format;
        mtl_standin::ScopedSettings settings;
        settings.SetThreadExecutionWidth(1);
        // Must exist before Init here, since the upload is encoded during Init.
        mtl_standin::ScopedRecorder recorder;
        ASSERT_EQ(InitProbe(acc, {in, constant}, {out}), KRN_OK);
        // The upload waits in the current command buffer for the next forced commit.
        ASSERT_EQ(context_.OnInstanceForwardEnd(), KRN_OK);
        ASSERT_EQ(context_.Synchronize(), KRN_OK);
        // Only the constant is uploaded; the plain input causes no dispatch.
        ASSERT_EQ(recorder.dispatches().size(), 1u);
        const mtl_standin::Dispatch dispatch = recorder.dispatches()[0];
        EXPECT_EQ(dispatch.kernel, c.kernel);
        ExpectMetalSize(DispatchGrid(dispatch), c.grid.width, c.grid.height, c.grid.depth, c.kernel);
        const std::vector<int32_t> words = dispatch.buffers.at(2).Words();
        ASSERT_EQ(words.size(), 15u);
        // After two zeros come 6 positions, 5 channels, 2 quads and 1 batch. They follow from the
        // dims alone and are the same for both target formats.
        EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 6), (std::vector<int32_t>{0, 0, 6, 5, 2, 1}));
        // The input now is the constant blob: half, never changing, the values bit for bit.
        const BlobDesc& desc = constant->GetBlobDesc();
        EXPECT_EQ(desc.data_type, DATA_TYPE_HALF);
        EXPECT_EQ(desc.data_format, c.format);
        EXPECT_EQ(desc.name, "weights");
        EXPECT_EQ(constant->GetFlag(), 2);
        ASSERT_EQ(acc.constant_blobs().count("weights"), 1u);
        // The input borrows the memory of a blob that the acceleration owns, so the handle is good
        // only as long as the acceleration and its map entry are.
        EXPECT_EQ(constant->GetHandle().base, acc.constant_blobs().at("weights")->GetHandle().base);
        EXPECT_EQ(MetalBlobValues(constant), values);
    }
}

TEST_F(MetalAccBaseTest, ReloadsReuseBlobsOfTheInputsDims) {
    // At the input's dims the blob made is reused, for a half buffer and a
    // float one alike.
    RawBuffer halves(12, DimsVector{1, 6});
    // The type has to be set: 12 bytes are 6 halves but would be only 3 floats.
    halves.SetDataType(DATA_TYPE_HALF);
    for (const DataType type : {DATA_TYPE_HALF, DATA_TYPE_FLOAT}) {
        // The float buffer holds the same 6 elements in 24 bytes, so reuse cannot depend on equal
        // byte sizes.
        constants_["c"] =
            std::make_shared<RawBuffer>(type == DATA_TYPE_HALF ? halves : MetalFloatBuffer(MetalIota(6), {1, 6}));
        Blob* in = MakeBlob({1, 6});
        Blob* constant = MakeBlob({1, 6}, {}, "c");
        Blob* out = MakeBlob({1, 6});
        MetalProbeAcc acc;
        // The flags are empty at this point and the constant is still loaded: Init takes every
        // constant, while flags matter only to a reload limited to changed ones.
        ASSERT_EQ(InitProbe(acc, {in, constant}, {out}), KRN_OK);
        void* first = constant->GetHandle().base;
        // An entry marks the constant as changed, so the reload below, which asks for changed ones
        // only, does not skip it.
        flags_["c"] = 1;
        ASSERT_EQ(acc.ReloadConstantBlobs({in, constant}, true), KRN_OK);
        EXPECT_EQ(constant->GetHandle().base, first) << type;
        // Without a flag entry a changed-only reload leaves the input on its blob.
        flags_.clear();
        void* kept = constant->GetHandle().base;
        mtl_standin::ScopedRecorder recorder;
        ASSERT_EQ(acc.ReloadConstantBlobs({in, constant}, true), KRN_OK);
        EXPECT_EQ(constant->GetHandle().base, kept);
        // A skipped constant must cost no upload, not merely end on the same blob.
        EXPECT_TRUE(recorder.dispatches().empty());
    }
    // At dims of half as many values a float buffer has the old half blob's
    // bytes: a blob of the new dims holds them, where the old one was kept and
    // refused.
    constants_["c"] = std::make_shared<RawBuffer>(MetalFloatBuffer(MetalIota(6), {1, 6}));
    Blob* in = MakeBlob({1, 6});
    Blob* constant = MakeBlob({1, 6}, {}, "c");
    Blob* out = MakeBlob({1, 6});
    MetalProbeAcc acc;
    ASSERT_EQ(InitProbe(acc, {in, constant}, {out}), KRN_OK);
    // 3 floats take 12 bytes, just what 6 halves take, so comparing byte sizes would wrongly pass
    // the old blob as fitting.
    constants_["c"] = std::make_shared<RawBuffer>(MetalFloatBuffer(MetalIota(3), {1, 3}));
    // The input's dims must change along with the buffer, because the element count of the buffer
    // is checked against them.
    constant->GetBlobDesc().dims = {1, 3};
    flags_["c"] = 1;
    ASSERT_EQ(acc.ReloadConstantBlobs({in, constant}, true), KRN_OK);
    // The reload only encoded the upload; it has to run before the values can be read.
    ASSERT_EQ(context_.OnInstanceForwardEnd(), KRN_OK);
    ASSERT_EQ(context_.Synchronize(), KRN_OK);
    EXPECT_EQ(constant->GetBlobDesc().dims, (DimsVector{1, 3}));
    EXPECT_EQ(MetalBlobValues(constant), MetalIota(3));
}

TEST_F(MetalAccBaseTest, AFailedReloadLeavesEveryInputAsItWas) {
    constants_["good"] = std::make_shared<RawBuffer>(MetalFloatBuffer(MetalIota(6), {1, 6}));
    Blob* in = MakeBlob({1, 6});
    Blob* good = MakeBlob({1, 6}, {}, "good");
    Blob* bad = MakeBlob({1, 6}, {}, "bad");
    Blob* out = MakeBlob({1, 6});
    MetalProbeAcc acc;
    // There is no buffer named "bad" yet, so Init treats that blob as a plain input and succeeds.
    ASSERT_EQ(InitProbe(acc, {in, good, bad}, {out}), KRN_OK);
    // Handles are copied before the reloads, to compare the addresses afterwards.
    const BlobHandle bound = good->GetHandle();
    const BlobHandle bad_handle = bad->GetHandle();

    struct Case {
        const char* what;
        std::shared_ptr<RawBuffer> buffer;
        int code;
        const char* message;
    };
    auto ints = std::make_shared<RawBuffer>(MetalFloatBuffer(MetalIota(6), {1, 6}));
    // The bytes stay those of floats; only the type label changes, and that is enough for the
    // refusal.
    ints->SetDataType(DATA_TYPE_INT32);
    const Case cases[] = {
        {"empty", std::make_shared<RawBuffer>(0), KRNERR_PARAM_ERR, "RawBuffer2MetalBlob: constant bad holds no element"},
        {"int32", ints, KRNERR_PARAM_ERR,
         "RawBuffer2MetalBlob: unsupported buffer data type: constant bad holds int32, which no Metal kernel loads"},
        {"count", std::make_shared<RawBuffer>(MetalFloatBuffer(MetalIota(5), {1, 5})), KRNERR_PARAM_ERR,
         "RawBuffer2MetalBlob: buffer size does not match blob dims"},
    };
    for (const Case& c : cases) {
        // A float buffer never fits the half blob it made, so the good
        // input is rebound to a new blob before the bad one fails.
        constants_["good"] = std::make_shared<RawBuffer>(MetalFloatBuffer(MetalIota(6), {1, 6}));
        // Each case gives "bad" a buffer that fails for its own reason: no elements, an
        // unsupported type, or 5 values where the dims hold 6.
        constants_["bad"] = c.buffer;
        testing::internal::CaptureStderr();
        // With false the flags are not consulted and both constants are reloaded. The good one
        // comes first in the list, so it has been handled by the time the bad one fails.
        const Status status = acc.ReloadConstantBlobs({in, good, bad}, false);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.code) << c.what;
        EXPECT_EQ(status.message(), c.message) << c.what;
        // The good input is back on the blob the acceleration still owns.
        EXPECT_EQ(good->GetHandle().base, bound.base) << c.what;
        // The map must go back together with the handle. If only one did, the input would point at
        // memory that its owner no longer keeps.
        EXPECT_EQ(acc.constant_blobs().at("good")->GetHandle().base, bound.base) << c.what;
        EXPECT_EQ(good->GetBlobDesc().data_type, DATA_TYPE_HALF) << c.what;
        EXPECT_EQ(good->GetFlag(), 2) << c.what;
        // The failing input keeps the memory it was made with, and the map gains no entry for it.
        EXPECT_EQ(bad->GetHandle().base, bad_handle.base) << c.what;
        EXPECT_EQ(bad->GetBlobDesc().name, "bad") << c.what;
        EXPECT_EQ(acc.constant_blobs().count("bad"), 0u) << c.what;
    }
    ASSERT_EQ(context_.OnInstanceForwardEnd(), KRN_OK);
    ASSERT_EQ(context_.Synchronize(), KRN_OK);
    // Work queued by the reloads has to finish first; the blob bound since Init must then still
    // hold its values.
    EXPECT_EQ(MetalBlobValues(good), MetalIota(6));
}

TEST_F(MetalAccBaseTest, AnUploadThatCannotLoadItsKernelEndsItsEncoder) {
    nimbo_test::ScratchDir dir;
    // Takes the place of the library loaded in SetUp and has no converter kernel for the upload.
    ASSERT_EQ(context_.LoadLibrary({nimbo_test::WriteMetalTestLibrary(dir)}), KRN_OK);
    constants_["c"] = std::make_shared<RawBuffer>(MetalFloatBuffer(MetalIota(6), {1, 6}));
    Blob* in = MakeBlob({1, 6});
    Blob* constant = MakeBlob({1, 6}, {}, "c");
    Blob* out = MakeBlob({1, 6});
    MetalProbeAcc acc;
    testing::internal::CaptureStderr();
    const Status status = InitProbe(acc, {in, constant}, {out});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_COMMAND_QUEUE);
    // The message lacks the kernel name that Init's own check would add, which shows that the
    // upload is what failed.
    EXPECT_EQ(status.message(), "Error: pipelineWithName return nil");
    // Getting another encoder from the same context works only if the failed upload ended its own.
    std::shared_ptr<MTLComputeCommandEncoder> next = object_->encoder();
    ASSERT_NE(next, nullptr);
    next->endEncoding();
    // The command buffer must still commit and complete after the failed Init, so that one bad
    // layer does not block the context.
    EXPECT_EQ(context_.OnInstanceForwardEnd(), KRN_OK);
    EXPECT_EQ(context_.Synchronize(), KRN_OK);
}

}  // namespace
}  // namespace krni
