/*
 * Drives model loading and instance creation through KRN, through the registry that maps a model
 * type to an implementation, and through KRNImplDefault directly. Init picks the implementation by
 * config.model_type and has it read the model, and what later calls answer depends on how far Init
 * got. The messages tell the stages apart: "krn impl_ is nil" means no implementation was found,
 * "interpreter is nil" means one was found but holds no model it can run. Models are built in
 * memory by small helpers. Registry entries outlive a single test, so the registry tests use type
 * values of their own.
 */
#include "krn/core/krn.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/core/instance.h"
#include "krn/core/krn_impl.h"
#include "krn/core/krn_impl_default.h"
#include "krn/interpreter/net_structure.h"
#include "support/own_model.h"

namespace krni {
namespace {

// Both init calls end their message with this text and the tests compare whole strings, so a
// change of one character in the library's wording fails them.
const char kLinkHint[] =
    "If KRN is a static library, link it with option -Wl,--whole-archive krn -Wl,--no-whole-archive on android "
    "or add -force_load on iOS";

// Model types no real format uses.
constexpr ModelType kNoReaderType = static_cast<ModelType>(0x7ff5);
// The registry test leaves a factory registered under this value, so no other test can count on it
// being free.
constexpr ModelType kReplacedType = static_cast<ModelType>(0x7ff6);
// Offered a null factory and nothing else, so the factory map must hold no entry for it.
constexpr ModelType kNullType = static_cast<ModelType>(0x7ff7);

// The constructor runs during static initialisation, before the first test. Init then finds an
// implementation for this type and fails only at the next step, where no interpreter exists.
KRNImplRegister<KRNImplDefault> g_no_reader_register(kNoReaderType);

// An own-format model of two inputs and two parameterless layers, enciphered
// under a key override as a host would pass it.
ModelConfig EncipheredOwnModel() {
    // The same 16-character key enciphers both parts and travels in the params; a different one in
    // either place would make the model unreadable.
    const std::string key = "host key 0123456";
    // An input is its name, its number of dims, the dims and a trailing value, so "data 4 1 3 8 8
    // 0" gives {1, 3, 8, 8} and "aux 1 5 0" gives {5}. The layers chain data to sig to top; no
    // layer reads aux.
    const std::string proto = nimbo_test::OwnDescription("1 3 1 4206624772", "data 4 1 3 8 8 0 : aux 1 5 0", "top",
                                                         {"Sigmoid s1 1 1 data sig", "Sigmoid s2 1 1 sig top"});
    ModelConfig config;
    config.model_type = MODEL_TYPE_KRN;
    // Order matters here: description, model data, the two switches by name, and the key last.
    config.params = {nimbo_test::Encipher(proto, key), nimbo_test::Encipher(nimbo_test::OwnModel(0), key),
                     "proto_encryption_enabled", "model_encryption_enabled", key};
    return config;
}

// Type 5 has no factory, so Init and HyperInit fail and leave the object without an
// implementation. Each later call must then answer with an error or a null pointer instead of
// dereferencing it.
TEST(KRNTest, UnsupportedModelTypeLeavesNoImplementation) {
    KRN krn;
    ModelConfig config;
    config.model_type = static_cast<ModelType>(5);
    Status status = krn.Init(config);
    EXPECT_EQ(status, 0x2000);
    EXPECT_EQ(status.message(), std::string("unsupported mode type, ") + kLinkHint);
    // HyperInit words its message differently from Init ("unsupport" against "unsupported"), so
    // each text is checked by itself.
    status = krn.HyperInit(config);
    EXPECT_EQ(status.message(), std::string("unsupport mode type, ") + kLinkHint);

    NetworkConfig network;
    // Starts as KRN_OK so that the 0x2000 seen below can only have been written by CreateInst.
    Status created(KRN_OK);
    EXPECT_EQ(krn.CreateInst(network, created), nullptr);
    EXPECT_EQ(created, 0x2000);
    EXPECT_EQ(created.message(), "krn impl_ is nil");
    EXPECT_EQ(krn.CreateInst(network, created, {}, {}), nullptr);
    EXPECT_EQ(krn.AddOutput("x").message(), "krn impl_ is nil");
    InputShapesMap shapes;
    EXPECT_EQ(krn.GetModelInputShapesMap(shapes).message(), "krn impl_ is nil");
    EXPECT_EQ(krn.GetNetStructure(), nullptr);
    EXPECT_EQ(krn.GetNetResource(), nullptr);
}

// The two subclasses add nothing; their dynamic type alone shows which factory made an object.
class CountingImpl : public KRNImplDefault {};
class ReplacingImpl : public KRNImplDefault {};

TEST(KRNTest, RegistryIgnoresNullAndKeepsTheLastFactory) {
    for (ModelType type : {MODEL_TYPE_KRN, MODEL_TYPE_CORVNETV3, MODEL_TYPE_NCNN, MODEL_TYPE_HYPER}) {
        EXPECT_NE(std::dynamic_pointer_cast<KRNImplDefault>(KRNImplManager::GetKRNImpl(type)), nullptr) << type;
    }
    EXPECT_EQ(KRNImplManager::GetKRNImpl(static_cast<ModelType>(5)), nullptr);

    // A null factory must not even leave an empty entry, which a later lookup would find and call
    // through.
    KRNImplManager::RegisterKRNImplFactory(kNullType, nullptr);
    EXPECT_EQ(KRNImplManager::GetKRNImplFactoryMap().count(kNullType), 0u);

    KRNImplManager::RegisterKRNImplFactory(kReplacedType, new KRNImplFactory<CountingImpl>());
    // Null after a real factory must not remove it, so the lookup below still gives a
    // CountingImpl. The second real factory then replaces the first.
    KRNImplManager::RegisterKRNImplFactory(kReplacedType, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CountingImpl>(KRNImplManager::GetKRNImpl(kReplacedType)), nullptr);
    KRNImplManager::RegisterKRNImplFactory(kReplacedType, new KRNImplFactory<ReplacingImpl>());
    auto first = KRNImplManager::GetKRNImpl(kReplacedType);
    EXPECT_NE(std::dynamic_pointer_cast<ReplacingImpl>(first), nullptr);
    // Each lookup makes a new object. Holding the first one in a variable keeps its address in
    // use, so the second cannot get the same address by chance.
    EXPECT_NE(first, KRNImplManager::GetKRNImpl(kReplacedType));
}

// Unlike an unsupported type, this one leaves the implementation in place after the failed Init.
// Later calls reach it, and so the message changes from "krn impl_ is nil" to "interpreter is
// nil".
TEST(KRNTest, ModelTypeWithoutReaderKeepsTheImplementation) {
    KRN krn;
    ModelConfig config;
    config.model_type = kNoReaderType;
    const Status status = krn.Init(config);
    EXPECT_EQ(status, 0x2000);
    EXPECT_EQ(status.message(), "interpreter is nil");
    EXPECT_EQ(krn.AddOutput("x").message(), "interpreter is nil");
    NetworkConfig network;
    Status created;
    EXPECT_EQ(krn.CreateInst(network, created), nullptr);
    EXPECT_EQ(created.message(), "interpreter is nil");
    EXPECT_EQ(krn.GetNetStructure(), nullptr);
}

TEST(KRNTest, ReadsEncipheredOwnModelAndLeavesTheRecordAlone) {
    ModelConfig config = EncipheredOwnModel();
    // A copy taken before Init, to show that deciphering does not write its result back into the
    // caller's params. If it did, a second Init with the same record would decipher plain text.
    const ModelConfig original = config;
    KRN krn;
    ASSERT_EQ(krn.Init(config), KRN_OK);
    EXPECT_EQ(config.params, original.params);
    ASSERT_EQ(krn.Init(config), KRN_OK);  // the same record once more
    EXPECT_EQ(config.params, original.params);

    // The stale entry must be gone afterwards: the call replaces the map's content and does not
    // merge into it.
    InputShapesMap shapes = {{"stale", {1}}};
    ASSERT_EQ(krn.GetModelInputShapesMap(shapes), KRN_OK);
    EXPECT_EQ(shapes, (InputShapesMap{{"aux", {5}}, {"data", {1, 3, 8, 8}}}));

    // "data" is a network input, not a layer's output, and is still accepted. Adding it twice
    // leaves one entry because outputs is a set; "top" was there from the description.
    ASSERT_EQ(krn.AddOutput("data"), KRN_OK);
    ASSERT_EQ(krn.AddOutput("data", 3), KRN_OK);
    const NetStructure* net = krn.GetNetStructure();
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->outputs, (std::set<std::string>{"data", "top"}));
    EXPECT_NE(krn.GetNetResource(), nullptr);

    krn.DeInit();
    EXPECT_EQ(krn.GetNetStructure(), nullptr);
}

TEST(KRNTest, DefaultImplementationQueries) {
    ModelConfig config = EncipheredOwnModel();
    KRNImplDefault impl;
    // Nothing has been loaded yet, so there is no structure whose layers could be marked.
    EXPECT_EQ(impl.AddAllLayersOutput().message(), "Error: param is nil");

    // A hyper model alone answers structure queries but makes no instances.
    ASSERT_EQ(impl.HyperInit(config), KRN_OK);
    ASSERT_NE(impl.GetNetStructure(), nullptr);
    EXPECT_EQ(impl.GetNetStructure()->layers.size(), 2u);
    NetworkConfig network;
    Status created;
    EXPECT_EQ(impl.CreateInst(network, created, {}), nullptr);
    EXPECT_EQ(created.message(), "interpreter is nil");

    // Drops the hyper model, so the Init below starts from an empty implementation and the
    // structure seen after it comes from that Init.
    ASSERT_EQ(impl.DeInit(), KRN_OK);
    EXPECT_EQ(impl.GetNetStructure(), nullptr);

    ASSERT_EQ(impl.Init(config), KRN_OK);
    ASSERT_EQ(impl.AddAllLayersOutput(), KRN_OK);
    // Only what layers write is added: sig from s1 and top from s2. The inputs data and aux stay
    // out.
    EXPECT_EQ(impl.GetNetStructure()->outputs, (std::set<std::string>{"sig", "top"}));
}

// An own-format model of two ReLU layers on one 1x3x2x2 input.
ModelConfig ReluModel() {
    ModelConfig config;
    config.model_type = MODEL_TYPE_KRN;
    // Plain text, so the params end after the two parts, with no switches and no key. The blob mid
    // lies between the layers and is not an output until a test adds it.
    config.params = {nimbo_test::OwnDescription("1 3 1 4206624772", "data 4 1 3 2 2 0", "top",
                                                {"ReLU r1 1 1 data mid", "ReLU r2 1 1 mid top"}),
                     nimbo_test::OwnModel(0)};
    return config;
}

// Names the device whose mats the tests wrap around ordinary host memory; the other fields keep
// their defaults.
NetworkConfig CpuConfig() {
    NetworkConfig config;
    config.device_type = DEVICE_NAIVE;
    return config;
}

TEST(KRNTest, OwnModelRunsEndToEndOnTheCpuDevice) {
    ModelConfig config = ReluModel();
    KRN krn;
    ASSERT_EQ(krn.Init(config), KRN_OK);
    NetworkConfig network = CpuConfig();
    Status status;
    std::shared_ptr<Instance> instance = krn.CreateInst(network, status);
    ASSERT_EQ(status, KRN_OK);
    ASSERT_NE(instance, nullptr);

    // Twelve values for 1 * 3 * 2 * 2. The Mat wraps this buffer without copying it, so the vector
    // has to stay alive and unresized until Forward is done.
    std::vector<float> values = {-1, 2, -3, 4, 0.5f, -0.5f, 6, -7, 8, 9, -10, 11};
    auto input = std::make_shared<Mat>(DEVICE_NAIVE, NCHW_FLOAT, DimsVector{1, 3, 2, 2}, values.data());
    ASSERT_EQ(instance->SetInputMat(input, MatConvertParam()), KRN_OK);
    ASSERT_EQ(instance->Forward(), KRN_OK);
    std::shared_ptr<Mat> output;
    ASSERT_EQ(instance->GetOutputMat(output), KRN_OK);
    // Asserted before the data is read, because the range of 12 floats below is within the buffer
    // only for these dims.
    ASSERT_EQ(output->GetDims(), (DimsVector{1, 3, 2, 2}));
    const float* result = static_cast<const float*>(output->GetData());
    // The first ReLU turns negative values into 0, as -1 to 0 and -0.5 to 0, and keeps the rest,
    // as 0.5. The second finds nothing negative left, so the result equals that of one ReLU.
    EXPECT_EQ(std::vector<float>(result, result + 12), (std::vector<float>{0, 2, 0, 4, 0.5f, 0, 6, 0, 8, 9, 0, 11}));
}

TEST(KRNTest, InstancesAreIndependentOfEachOtherAndOfLaterOutputs) {
    ModelConfig config = ReluModel();
    KRN krn;
    ASSERT_EQ(krn.Init(config), KRN_OK);
    NetworkConfig network = CpuConfig();
    Status status;
    auto first = krn.CreateInst(network, status);
    ASSERT_NE(first, nullptr);
    auto second = krn.CreateInst(network, status, {}, {});
    ASSERT_NE(second, nullptr);

    // Halves the height in the first instance only. The second must still report {1, 3, 2, 2},
    // which fails if instances share one set of input shapes.
    ASSERT_EQ(first->Reshape({{"data", {1, 3, 1, 2}}}), KRN_OK);
    BlobMap inputs;
    ASSERT_EQ(second->GetAllInputBlobs(inputs), KRN_OK);
    EXPECT_EQ(inputs["data"]->GetBlobDesc().dims, (DimsVector{1, 3, 2, 2}));

    // Outputs added now count for instances made later: the first keeps its single output top,
    // while the third gets top and mid.
    ASSERT_EQ(krn.AddOutput("mid"), KRN_OK);
    BlobMap outputs;
    ASSERT_EQ(first->GetAllOutputBlobs(outputs), KRN_OK);
    EXPECT_EQ(outputs.size(), 1u);
    auto third = krn.CreateInst(network, status);
    ASSERT_NE(third, nullptr);
    // Emptied by hand so that entries left from the first instance cannot add to the count.
    outputs.clear();
    ASSERT_EQ(third->GetAllOutputBlobs(outputs), KRN_OK);
    EXPECT_EQ(outputs.size(), 2u);
}

TEST(KRNTest, CreateInstFailuresGiveNoInstance) {
    ModelConfig config = ReluModel();
    KRN krn;
    ASSERT_EQ(krn.Init(config), KRN_OK);

    // Each config is wrong in one field alone, so the expected message belongs to that field: the
    // second case has a valid device and fails at the network.
    NetworkConfig unknown_device = CpuConfig();
    unknown_device.device_type = static_cast<DeviceType>(0x7ff0);
    NetworkConfig unknown_network = CpuConfig();
    unknown_network.network_type = static_cast<NetworkType>(5);
    struct Case {
        NetworkConfig network;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {unknown_device, KRNERR_DEVICE_NOT_SUPPORT, "device is nil or unsupported"},
        {unknown_network, 0x2000, "network_ is nil, network_type may not support"},
    };
    // Taken by value because the table is const and CreateInst is to get a config that is not.
    for (Case c : cases) {
        Status status;
        EXPECT_EQ(krn.CreateInst(c.network, status), nullptr) << c.message;
        EXPECT_EQ(status, c.code);
        EXPECT_EQ(status.message(), c.message);
    }
}

}  // namespace
}  // namespace krni
