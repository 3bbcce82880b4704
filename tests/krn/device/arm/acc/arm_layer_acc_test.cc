#include "krn/device/arm/acc/arm_layer_acc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "krn/core/data_flag_utils.h"
#include "krn/utils/half.h"
#include "support/arm_layer_harness.h"
#include "support/blob_factory.h"

namespace krni {
namespace {

using nimbo_test::ArmBlobValues;
using nimbo_test::BlobFactory;

// The base with its records in view; DoForward counts its calls and, with
// `fill` set, writes that byte over all of every output's memory.
class ProbeAcc : public ArmLayerAcc {
public:
    const ArmKernelParam& kernel_param() const { return *kernel_param_; }
    const std::map<std::string, std::shared_ptr<Blob>>& constant_blobs() const { return constant_blob_map_; }
    int forwards = 0;
    int fill = -1;

protected:
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override {
        ++forwards;
        for (Blob* blob : outputs) {
            if (fill >= 0) std::memset(BlobFactory::Data(blob), fill, nimbo_test::ArmBlobBytes(blob));
        }
        return Status();
    }
};

// Blobs of an ARM layer: data in the given type and format, constants from raw buffers.
class ArmAccTest : public testing::Test {
protected:
    Blob* Data(DimsVector dims, DataType type = DATA_TYPE_FLOAT, DataFormat format = DATA_FORMAT_AUTO,
               const std::string& name = "data") {
        Blob* blob = blobs.Make(dims, type, {}, name);
        blob->GetBlobDesc().device_type = DEVICE_ARM;
        blob->GetBlobDesc().data_format = format;
        return blob;
    }
    // A constant input named `name` holding the buffer.
    Blob* Constant(const std::string& name, const std::vector<float>& values, DimsVector dims,
                   DataType type = DATA_TYPE_FLOAT) {
        std::shared_ptr<RawBuffer> buffer;
        if (type == DATA_TYPE_HALF) {
            std::vector<half_float::half> halves(values.begin(), values.end());
            buffer = std::make_shared<RawBuffer>(static_cast<int>(halves.size() * 2),
                                                 reinterpret_cast<char*>(halves.data()), dims);
        } else {
            buffer = std::make_shared<RawBuffer>(static_cast<int>(values.size() * 4),
                                                 reinterpret_cast<char*>(const_cast<float*>(values.data())), dims);
        }
        buffer->SetDataType(type);
        constants[name] = buffer;
        return blobs.MakeEmpty(name);
    }
    Status Init(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
        return Init(acc, inputs, outputs);
    }
    Status Init(ProbeAcc& probe, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
        probe.SetConstantResource(&constants);
        probe.SetConstantResourceFlag(&flags);
        return probe.Init(&context, &param, nullptr, inputs, outputs);
    }

    BlobFactory blobs;
    ConstantResource constants;
    ConstantResourceFlag flags;
    ArmContext context;
    LayerParam param;
    ProbeAcc acc;
};

TEST_F(ArmAccTest, KernelParamRoundsChannelsAndReadsMissingDimsAsOne) {
    Blob* in = Data({1, 3, 5, 7});
    Blob* out = Data({1, 6, 5, 7});
    ASSERT_EQ(Init({in}, {out}), KRN_OK);
    const ArmKernelParam& k = acc.kernel_param();
    EXPECT_EQ(std::vector<long>({k.input_channel_r4, k.input_channel_r8, k.input_height, k.input_width,
                                 k.output_channel_r4, k.output_channel_r8, k.output_height, k.output_width}),
              std::vector<long>({4, 8, 5, 7, 8, 8, 5, 7}));
    EXPECT_EQ(k.weights, nullptr);
    // Automatic formats were resolved by type.
    EXPECT_EQ(in->GetBlobDesc().data_format, DATA_FORMAT_NC4HW4);

    in->GetBlobDesc().dims = {4, 10};
    ASSERT_EQ(acc.Reshape({in}, {out}), KRN_OK);
    EXPECT_EQ(acc.kernel_param().input_channel_r4, 12);
    EXPECT_EQ(acc.kernel_param().input_height, 1);
    EXPECT_EQ(acc.kernel_param().input_width, 1);
}

TEST_F(ArmAccTest, FormatsByDataTypeAtRankFour) {
    struct Case {
        DataType type;
        int rank;
        std::vector<DataFormat> formats;
    };
    const Case cases[] = {
        {DATA_TYPE_FLOAT, 4, {DATA_FORMAT_NC4HW4}}, {DATA_TYPE_BFP16, 4, {DATA_FORMAT_NC4HW4}},
        {DATA_TYPE_HALF, 4, {DATA_FORMAT_NC8HW8}},  {DATA_TYPE_INT8, 4, {DATA_FORMAT_NHWC4}},
        {DATA_TYPE_INT32, 4, {}},                   {DATA_TYPE_FLOAT, 3, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(acc.SupportDataFormat(c.type, c.rank, BLOB_INPUT), c.formats) << c.type << " " << c.rank;
    }
    // A blob the base Init refuses keeps its format, and Init goes on.
    Blob* plain = Data({1, 2, 2, 2}, DATA_TYPE_FLOAT, DATA_FORMAT_NCHW);
    Blob* out = Data({1, 2, 2, 2});
    ASSERT_EQ(Init({plain}, {out}), KRN_OK);
    EXPECT_EQ(plain->GetBlobDesc().data_format, DATA_FORMAT_NCHW);
}

// The data types the base computes, which the layer refuses others of when
// it is made: float, its reduced forms and int8; int32 only where an
// acceleration moves it.
TEST_F(ArmAccTest, DeclaresTheDataTypesItComputes) {
    for (DataType type : {DATA_TYPE_FLOAT, DATA_TYPE_HALF, DATA_TYPE_BFP16, DATA_TYPE_INT8}) {
        EXPECT_TRUE(acc.ComputesDataType(type)) << type;
    }
    for (DataType type : {DATA_TYPE_INT32, DATA_TYPE_INT64}) {
        EXPECT_FALSE(acc.ComputesDataType(type)) << type;
    }
}

// Whatever a kernel leaves in the lanes past the channel count of a packed
// output, Forward hands on 0 there; the channels themselves and outputs of
// whole blocks keep what the kernel wrote.
TEST_F(ArmAccTest, ForwardZeroesThePadLanesOfPackedOutputs) {
    struct Case {
        DataType type;
        DataFormat format;
        DimsVector dims;
        // Bytes per element and lanes per block; NHWC4 keeps them per position.
        int bytes;
        int block;
    };
    const Case cases[] = {
        {DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4, {2, 5, 3, 2}, 4, 4},
        {DATA_TYPE_BFP16, DATA_FORMAT_NC4HW4, {1, 7, 2, 3}, 2, 4},
        {DATA_TYPE_INT32, DATA_FORMAT_NC4HW4, {1, 2, 3}, 4, 4},
        {DATA_TYPE_HALF, DATA_FORMAT_NC8HW8, {2, 11, 2, 2}, 2, 8},
        {DATA_TYPE_INT8, DATA_FORMAT_NHWC4, {2, 6, 3, 1}, 1, 4},
        {DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4, {1, 8, 2, 2}, 4, 4},
        {DATA_TYPE_FLOAT, DATA_FORMAT_NCHW, {1, 3, 2, 2}, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.dims[1]) + " channels");
        Blob* in = Data(c.dims, c.type, c.format, "in");
        Blob* out = Data(c.dims, c.type, c.format, "out");
        blobs.Allocate(out, nimbo_test::ArmBlobBytes(out));
        ProbeAcc probe;
        probe.fill = 0x7f;
        ASSERT_EQ(Init(probe, {in}, {out}), KRN_OK);
        ASSERT_EQ(probe.Forward({in}, {out}), KRN_OK);
        const bool packed = c.format != DATA_FORMAT_NCHW;
        const long channels = c.dims[1], up = packed ? (channels + c.block - 1) / c.block * c.block : channels;
        long plane = 1;
        for (size_t i = 2; i < c.dims.size(); ++i) plane *= c.dims[i];
        const unsigned char* data = reinterpret_cast<const unsigned char*>(BlobFactory::Data(out));
        for (long e = 0; e < c.dims[0] * up * plane; ++e) {
            const long r = e % (up * plane);
            const long channel = c.format == DATA_FORMAT_NHWC4 ? r % up : r / (plane * c.block) * c.block + r % c.block;
            const int expected = packed && channel >= channels ? 0 : 0x7f;
            for (int b = 0; b < c.bytes; ++b) ASSERT_EQ(data[e * c.bytes + b], expected) << "element " << e;
        }
    }
}

TEST_F(ArmAccTest, ConstantsTakeTheLayoutAndTypeOfTheData) {
    struct Case {
        DataType data_type;
        DataType buffer_type;
        DataFormat format;
        std::vector<float> packed;
    };
    const Case cases[] = {
        {DATA_TYPE_FLOAT, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4, {1.5f, -2, 3, 0}},
        {DATA_TYPE_HALF, DATA_TYPE_FLOAT, DATA_FORMAT_NC8HW8, {1.5f, -2, 3, 0, 0, 0, 0, 0}},
        // A float model constant feeds a layer running in bfloat16.
        {DATA_TYPE_BFP16, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4, {1.5f, -2, 3, 0}},
        // A half model weight feeds a float layer.
        {DATA_TYPE_FLOAT, DATA_TYPE_HALF, DATA_FORMAT_NC4HW4, {1.5f, -2, 3, 0}},
        {DATA_TYPE_FLOAT, DATA_TYPE_FLOAT, DATA_FORMAT_NCHW, {1.5f, -2, 3}},
    };
    for (const Case& c : cases) {
        ProbeAcc fresh;
        Blob* data = Data({1, 3, 2, 2}, c.data_type, c.format);
        Blob* weight = Constant("w", {1.5f, -2, 3}, {1, 3, 1, 1}, c.buffer_type);
        ASSERT_EQ(Init(fresh, {data, weight}, {Data({1, 3, 2, 2}, c.data_type)}), KRN_OK);
        const BlobDesc& desc = weight->GetBlobDesc();
        EXPECT_EQ(desc.name, "w");
        EXPECT_EQ(desc.data_type, c.data_type);
        EXPECT_EQ(desc.data_format, c.format);
        EXPECT_EQ(desc.dims, DimsVector({1, 3, 1, 1}));
        std::shared_ptr<Blob> held = fresh.constant_blobs().at("w");
        EXPECT_EQ(held->GetFlag(), DATA_FLAG_CHANGE_NEVER);
        EXPECT_EQ(weight->GetHandle().base, held->GetHandle().base);
        const char* raw = static_cast<const char*>(weight->GetHandle().base) + weight->GetHandle().bytes_offset;
        for (size_t i = 0; i < c.packed.size(); ++i) {
            EXPECT_EQ(BlobFactory::ReadElement(raw, c.data_type, i), c.packed[i]) << c.data_type << " lane " << i;
        }
        EXPECT_EQ(ArmBlobValues(weight), std::vector<float>({1.5f, -2, 3}));
    }
}

TEST_F(ArmAccTest, ShortAndEmptyConstants) {
    Blob* data = Data({1, 4, 1, 1});
    const std::vector<float> five = {1, 2, 3, 4, 5};
    Blob* flat = Constant("flat", five, {5});
    Blob* empty = Constant("empty", {}, {0});
    ASSERT_EQ(Init({data, flat, empty}, {Data({1, 4, 1, 1})}), KRN_OK);
    // One value in each block, as the kernels read a blob of one dim.
    EXPECT_EQ(ArmBlobValues(flat), five);
    EXPECT_EQ(empty->GetHandle().base, nullptr);
    EXPECT_EQ(acc.constant_blobs().count("empty"), 1u);

    // Narrowed value by value for a bfloat16 layer, not copied as float
    // bytes (3 + 2^-7 needs a bit more than bfloat16 keeps).
    ProbeAcc reduced;
    Blob* narrowed = Constant("flat", {1.5f, -2, 3.0078125f, 4, 5}, {5});
    ASSERT_EQ(Init(reduced, {Data({1, 4, 1, 1}, DATA_TYPE_BFP16), narrowed}, {Data({1, 4, 1, 1})}), KRN_OK);
    EXPECT_EQ(ArmBlobValues(narrowed), std::vector<float>({1.5f, -2, 3, 4, 5}));

    // A float constant copied into fewer bytes (an NCHW int8 layer) would overrun.
    ProbeAcc narrow;
    narrow.SetConstantResource(&constants);
    Blob* bytes = Data({1, 4, 1, 1}, DATA_TYPE_INT8, DATA_FORMAT_NCHW);
    Blob* again = Constant("flat", five, {5});
    testing::internal::CaptureStderr();
    Status status = narrow.Init(&context, &param, nullptr, {bytes, again}, {Data({1, 4, 1, 1})});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "RawBuffer2ArmBlob:: blob is too small for the buffer's values");

    // The same for a bfloat16 layer's constant whose dims hold fewer values
    // than its buffer: the blob is too small, its type is served.
    ProbeAcc cramped;
    Blob* short_dims = Constant("cramped", five, {1});
    testing::internal::CaptureStderr();
    status = Init(cramped, {Data({1, 4, 1, 1}, DATA_TYPE_BFP16), short_dims}, {Data({1, 4, 1, 1})});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "RawBuffer2ArmBlob:: blob is too small for the buffer's values");
}

TEST_F(ArmAccTest, BadConstantsFailInit) {
    struct Case {
        std::shared_ptr<RawBuffer> buffer;
        DataType data_type;
        const char* message;
    };
    auto int_buffer = std::make_shared<RawBuffer>(12, DimsVector{1, 3, 1, 1});
    int_buffer->SetDataType(DATA_TYPE_INT32);
    // Dims asking for more values than the buffer holds.
    auto short_buffer = std::make_shared<RawBuffer>(8, DimsVector{1, 3, 1, 1});
    auto float_buffer = std::make_shared<RawBuffer>(12, DimsVector{1, 3, 1, 1});
    const Case cases[] = {
        {nullptr, DATA_TYPE_FLOAT, "RawBuffer2ArmBlob:: buffer is null"},
        {int_buffer, DATA_TYPE_FLOAT, "RawBuffer2ArmBlob:: unsupported buffer data type"},
        {short_buffer, DATA_TYPE_FLOAT, "RawBuffer2ArmBlob:: buffer size does not match its dims"},
        {float_buffer, DATA_TYPE_INT8, "RawBuffer2ArmBlob:: unsupported blob data type"},
    };
    for (const Case& c : cases) {
        ConstantResource map;
        map["w"] = c.buffer;
        ProbeAcc probe;
        probe.SetConstantResource(&map);
        Blob* weight = blobs.MakeEmpty("w");
        testing::internal::CaptureStderr();
        Status status =
            probe.Init(&context, &param, nullptr, {Data({1, 3, 1, 1}, c.data_type), weight}, {Data({1, 3, 1, 1})});
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_PARAM_ERR) << c.message;
        EXPECT_EQ(status.message(), c.message);
        EXPECT_TRUE(probe.constant_blobs().empty());
        EXPECT_EQ(weight->GetHandle().base, nullptr);
    }
}

TEST_F(ArmAccTest, ReshapeReloadsOnlyFlaggedConstants) {
    Blob* data = Data({1, 2, 1, 1});
    Blob* listed = Constant("listed", {1, 2}, {1, 2, 1, 1});
    Blob* same = Constant("same", {3, 4}, {1, 2, 1, 1});
    Blob* unlisted = Constant("unlisted", {5, 6}, {1, 2, 1, 1});
    flags["listed"] = DATA_FLAG_CHANGE_IF_SHAPE_DIFFER;
    flags["same"] = DATA_FLAG_CHANGE_IF_SHAPE_DIFFER;
    ASSERT_EQ(Init({data, listed, same, unlisted}, {Data({1, 2, 1, 1})}), KRN_OK);
    auto before = acc.constant_blobs();

    // New values: one with a new count, one with the same count; the unlisted one changes too.
    const std::vector<float> three = {7, 8, 9}, two = {10, 11};
    constants["listed"] = std::make_shared<RawBuffer>(12, reinterpret_cast<char*>(const_cast<float*>(three.data())),
                                                      DimsVector{1, 3, 1, 1});
    constants["same"] = std::make_shared<RawBuffer>(8, reinterpret_cast<char*>(const_cast<float*>(two.data())),
                                                    DimsVector{1, 2, 1, 1});
    constants["unlisted"] = constants["same"];
    ASSERT_EQ(acc.ReloadConstantBlobs({data, listed, same, unlisted}, true), KRN_OK);
    auto after = acc.constant_blobs();
    EXPECT_NE(after["listed"], before["listed"]);
    EXPECT_EQ(ArmBlobValues(listed), three);
    EXPECT_EQ(after["same"], before["same"]);
    EXPECT_EQ(ArmBlobValues(same), two);
    EXPECT_EQ(after["unlisted"], before["unlisted"]);
    EXPECT_EQ(ArmBlobValues(unlisted), std::vector<float>({5, 6}));
    for (Blob* blob : {listed, same, unlisted}) {
        EXPECT_EQ(blob->GetBlobDesc().data_format, DATA_FORMAT_NC4HW4);
    }
    EXPECT_EQ(listed->GetBlobDesc().name, "listed");

    // Without a constant map nothing happens.
    ProbeAcc bare;
    EXPECT_EQ(bare.ReloadConstantBlobs({data}, false), KRN_OK);
}

}  // namespace
}  // namespace krni
