#include "fuzz/forward_judge.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "support/ncnn_net.h"
#include "support/own_model.h"
#include "support/packed_lanes_net.h"
#include "support/spy_device.h"

// The fuzz judge's own rules, on models of the test kit.

namespace nimbo_fuzz {
namespace {

// The reshape to smaller dims: int32 values a layer reads as indices were
// chosen for the model's dims and may point past smaller data, so no smaller
// dims are tried beside them; int32 data is tried as float data is.
TEST(ForwardJudgeTest, SmallerDimsAreSkippedOnlyBesideInt32InputsReadAsIndices) {
    const struct {
        const char* inputs;
        const char* layer;
        bool tried;
    } cases[] = {
        {"data 4 1 3 4 4 0", "Abs l 1 1 data out", true},
        {"data 4 1 3 4 4 3", "Abs l 1 1 data out", true},
        {"data 4 1 3 4 4 3 : other 4 1 3 4 4 3", "Add l 2 1 data other out -1", true},
        {"data 4 1 3 4 4 0 : idx 1 2 3", "Gather l 2 1 data idx out 2 0 0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.inputs) + " / " + c.layer);
        const std::string description = nimbo_test::OwnDescription("1 1 1 4206624772", c.inputs, "out", {c.layer});
        const nimbo_test::NcnnInstance made = nimbo_test::CreateModelInstance(
            krni::MODEL_TYPE_KRN, description, nimbo_test::OwnModel(0), krni::DEVICE_NAIVE);
        ASSERT_TRUE(made.instance) << made.status.description();
        const krni::InputShapesMap smaller = Smaller(*made.instance, *made.krn->GetNetStructure(), 0);
        EXPECT_EQ(!smaller.empty(), c.tried);
        if (!smaller.empty()) {
            EXPECT_EQ(smaller.at("data"), (krni::DimsVector{1, 3, 3, 4}));
        }
    }
}

// 1.9998 is the half 2 on the Metal device, whose floor is 2 where the CPU
// device gives 1: the CPU device's own floor moves there when the inputs
// move by a half's rounding, and that element alone is excused.
TEST(ForwardJudgeTest, MetalHalvesAreExcusedWhereTheCpuOutputMovesWithThem) {
    Model model;
    model.type = krni::MODEL_TYPE_KRN;
    model.description = nimbo_test::OwnDescription("1 1 1 4206624772", "data 1 4 0", "out", {"Floor l 1 1 data out"});
    model.weights = nimbo_test::OwnModel(0);
    model.inputs["data"] = {1.9998f, 0.3f, 1.5f, -0.7f};
    const nimbo_test::NcnnInstance made =
        nimbo_test::CreateModelInstance(model.type, model.description, model.weights, krni::DEVICE_METAL);
    ASSERT_TRUE(made.instance) << made.status.description();
    const nimbo_test::DeviceRun metal = nimbo_test::ForwardEveryOutput(*made.instance, model.inputs);
    ASSERT_EQ(metal.status, krni::KRN_OK) << metal.status.description();
    ASSERT_EQ(metal.outputs.at("out"), (std::vector<float>{2, 0, 1, -1})) << "the half of 1.9998 is 2";
    const Verdict verdict = Judge(model);
    EXPECT_TRUE(verdict.computed) << verdict.refusal;
    EXPECT_EQ(verdict.finding, "");
}

// The Metal device stores each layer's outputs as halves: sin(-1.578125),
// -0.99997, is stored as the half -1, whose ceil is -1 where the CPU device
// gives -0. The input is a half already, so no move of it shows that; the
// CPU device storing every blob as a half does, and that element is excused.
TEST(ForwardJudgeTest, MetalHalvesAreExcusedWhereAnIntermediateStoredAsAHalfMovesTheOutput) {
    Model model;
    model.type = krni::MODEL_TYPE_KRN;
    model.description = nimbo_test::OwnDescription("1 2 1 4206624772", "data 1 2 0", "out",
                                                   {"Sin l0 1 1 data s", "Ceil l1 1 1 s out"});
    model.weights = nimbo_test::OwnModel(0);
    model.inputs["data"] = {-1.578125f, 0.5f};
    for (const auto& device : {std::make_pair(krni::DEVICE_NAIVE, -0.0f), std::make_pair(krni::DEVICE_METAL, -1.0f)}) {
        const nimbo_test::NcnnInstance made =
            nimbo_test::CreateModelInstance(model.type, model.description, model.weights, device.first);
        ASSERT_TRUE(made.instance) << made.status.description();
        const nimbo_test::DeviceRun run = nimbo_test::ForwardEveryOutput(*made.instance, model.inputs);
        ASSERT_EQ(run.status, krni::KRN_OK) << run.status.description();
        EXPECT_EQ(run.outputs.at("out"), (std::vector<float>{device.second, 1.0f}));
    }
    const Verdict verdict = Judge(model);
    EXPECT_TRUE(verdict.computed) << verdict.refusal;
    EXPECT_EQ(verdict.finding, "");
}

// A Range from -2 by -2 to the limit dim 1 of data less 4, plus in1: it grows
// as the input shrinks.
Model RangeToALimitFromTheDims() {
    Model model;
    model.type = krni::MODEL_TYPE_KRN;
    model.description = nimbo_test::OwnDescription(
        "1 3 1 4206624772", "data 2 2 2 0 : in1 1 1 0", "out",
        {"Shape f0 1 1 data s", "Gather f1 2 1 s k1 g 0 0 0", "Cast f2 1 1 g gf 0", "Add f3 2 1 gf k3 limit -1",
         "Range l0 3 1 k0 limit k0 r", "Add l1 2 1 r in1 out -1"});
    model.weights = nimbo_test::OwnModel(0, [](krni::Serializer& s) {
        nimbo_test::PutConstants(s, {{"k0", nimbo_test::FloatBuffer({-2.0f}, {1})},
                                     {"k1", nimbo_test::Int32Buffer({1}, {1})},
                                     {"k3", nimbo_test::FloatBuffer({-4.0f}, {1})}});
    });
    return model;
}

// A Range to a limit from the dims grows as the input shrinks: the smaller
// dims ask more memory than a device planned at the model's dims. The CPU
// device's plan holds them, the packed device's does not: it may refuse the
// reshape, and then forwards at the model's dims as before.
TEST(ForwardJudgeTest, AReshapePastADevicesPlannedMemoryMayBeRefused) {
    const Model model = RangeToALimitFromTheDims();
    const nimbo_test::NcnnInstance made =
        nimbo_test::CreateModelInstance(model.type, model.description, model.weights, krni::DEVICE_ARM);
    ASSERT_TRUE(made.instance) << made.status.description();
    EXPECT_EQ(made.instance->Reshape({{"data", {2, 1}}, {"in1", {1}}}).message(),
              "layer l1 (Add): its output out takes 16 bytes of device memory at these dims, where 4 were planned: "
              "reshape exceeds planned blob memory");
    const Verdict verdict = Judge(model);
    EXPECT_TRUE(verdict.computed) << verdict.refusal;
    EXPECT_EQ(verdict.finding, "");
}

// Pads that follow the dims: a pad of H - 3 at the end of the height grows
// nothing at the model's [1, 1, 3, 4] and crops one row at a height of 2,
// which the CPU device computes and the packed device's kernels do not: a
// fresh packed instance there is refused when made, so the packed device
// may refuse the reshape too, and then forwards at the model's dims as before.
TEST(ForwardJudgeTest, AReshapeToDimsAFreshInstanceOfTheDeviceRefusesMayBeRefused) {
    Model model;
    model.type = krni::MODEL_TYPE_KRN;
    model.description = nimbo_test::OwnDescription(
        "1 3 1 4206624772", "data 4 1 1 3 4 0", "out",
        {"Shape f0 1 1 data s", "Gather f1 2 1 s k1 g 0 0 0", "Cast f2 1 1 g gf 0", "Mul f3 2 1 gf k2 m -1",
         "Add f4 2 1 m k3 pf -1", "Cast f5 1 1 pf p 3", "PadV2 l0 2 1 data p out 4 0 1 0 0 2 1 0 2 0 1"});
    model.weights = nimbo_test::OwnModel(0, [](krni::Serializer& s) {
        nimbo_test::PutConstants(s, {{"k1", nimbo_test::Int32Buffer({3, 0, 1, 1, 0, 2, 3, 2}, {8})},
                                     {"k2", nimbo_test::FloatBuffer({0, 0, 0, 0, 0, 1, 0, 0}, {8})},
                                     {"k3", nimbo_test::FloatBuffer({0, 0, 1, 2, 0, -3, 2, 0}, {8})}});
    });
    const krni::InputShapesMap smaller = {{"data", {1, 1, 2, 4}}};
    EXPECT_TRUE(AFreshInstanceIsRefused(model, krni::DEVICE_ARM, krni::PRECISION_HIGH, smaller));
    EXPECT_FALSE(AFreshInstanceIsRefused(model, krni::DEVICE_NAIVE, krni::PRECISION_HIGH, smaller));
    const Verdict verdict = Judge(model);
    EXPECT_TRUE(verdict.computed) << verdict.refusal;
    EXPECT_EQ(verdict.finding, "");
}

// The fresh instance's refusal that excuses a device's refusal of a reshape
// names what it refuses, as every refusal when made does.
TEST(ForwardJudgeTest, AFreshRefusalThatExcusesARefusedReshapeNamesALayerOrInput) {
    const std::string description =
        nimbo_test::OwnDescription("1 1 1 4206624772", "data 4 1 1 3 4 0", "out", {"Abs l0 1 1 data out"});
    krni::KRN read;
    krni::ModelConfig config;
    config.model_type = krni::MODEL_TYPE_KRN;
    config.params = {description, nimbo_test::OwnModel(0)};
    ASSERT_EQ(read.Init(config), krni::KRN_OK);
    const krni::NetStructure& structure = *read.GetNetStructure();
    const struct {
        const char* message;
        bool names;
    } cases[] = {
        {"layer l0 (Abs): crops what its kernels do not", true},
        {"input data takes no dims of a zero extent", true},
        {"reshape refused", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string finding =
            FreshRefusalNamingNothing(structure, "packed", krni::Status(krni::KRNERR_PARAM_ERR, c.message));
        EXPECT_EQ(finding.empty(), c.names) << finding;
    }
}

// The fuzz target's false findings on models that compute correctly: a
// value far from 0 that a float rounds by a unit or more (an LRN of bias 0,
// a Power near its pole), then a kind whose result that rounding decides (a
// sine, a Cast to int8 or int32) are judged within that rounding.
TEST(ForwardJudgeTest, ARoundingFarFromZeroCarriedIntoAKindIsNoFinding) {
    const std::vector<std::string> cases[] = {
        {"LRN l0 1 1 data l0_o0 9.99999975e-05 0.75 0 1", "Sin l1 1 1 l0_o0 out"},
        {"LRN l0 1 1 data l0_o0 9.99999975e-05 2 0 5", "Cast l1 1 1 l0_o0 out 2"},
        {"LRN l0 1 1 data l0_o0 9.99999975e-05 2 0 5", "Cast l1 1 1 l0_o0 out 3"},
        {"Power l0 1 1 data l0_o0 -1 9.99999975e-06 9.99999975e-06", "Cast l1 1 1 l0_o0 out 2"},
    };
    for (const auto& layers : cases) {
        SCOPED_TRACE(layers[0] + " / " + layers[1]);
        Model model;
        model.type = krni::MODEL_TYPE_KRN;
        model.description = nimbo_test::OwnDescription("1 2 1 4206624772", "data 4 1 5 4 5 0", "out", layers);
        model.weights = nimbo_test::OwnModel(0);
        const Verdict verdict = Judge(model);
        EXPECT_TRUE(verdict.computed) << verdict.refusal;
        EXPECT_EQ(verdict.finding, "");
    }
}

// Models the fuzz targets stopped on that compute correctly: an int64 Pad
// writes its fill truncated (0.5 as 0), and a zero a layer computes may be of
// either sign where the next kind jumps with it (a Selu of alpha 0 and a
// HardSwish closed at a negative input, each then an Rsqrt: inf or -inf).
TEST(ForwardJudgeTest, ACorrectModelTheFuzzTargetsStoppedOnIsNoFinding) {
    const struct {
        const char* inputs;
        std::vector<std::string> layers;
    } cases[] = {
        {"data 4 2 3 3 5 5", {"Pad l0 1 1 data out 0 0 2 1 2 1 1 0 0 0.5"}},
        {"data 4 1 5 4 5 0", {"Selu l0 1 1 data l0_o0 0 65504", "Rsqrt l1 1 1 l0_o0 out"}},
        {"data 4 1 5 4 5 0", {"HardSwish l0 1 1 data l0_o0 6 1", "Rsqrt l1 1 1 l0_o0 out"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layers.back());
        Model model;
        model.type = krni::MODEL_TYPE_KRN;
        model.description = nimbo_test::OwnDescription(
            "1 " + std::to_string(c.layers.size()) + " 1 4206624772", c.inputs, "out", c.layers);
        model.weights = nimbo_test::OwnModel(0);
        const Verdict verdict = Judge(model);
        EXPECT_TRUE(verdict.computed) << verdict.refusal;
        EXPECT_TRUE(verdict.held);
        EXPECT_EQ(verdict.finding, "");
    }
}

// A Cast to half of a stored constant is folded into a float constant of the
// half values, and the Mul after it computes in float: 1.890625 x -1.4609375
// is -2.76208496, not the half -2.76171875.
TEST(ForwardJudgeTest, TheLayersAfterACastToHalfComputeInFloat) {
    Model model;
    model.type = krni::MODEL_TYPE_KRN;
    model.description = nimbo_test::OwnDescription("1 2 1 4206624772", "", "out",
                                                   {"Cast l0 1 1 data l0_o0 1", "Mul l1 2 1 l0_o0 k0 out -1"});
    model.weights = nimbo_test::OwnModel(0, [](krni::Serializer& s) {
        nimbo_test::PutConstants(s, {{"data", nimbo_test::FloatBuffer({0.25f, 1.890625f}, {2})},
                                     {"k0", nimbo_test::FloatBuffer({1.7578125f, -1.4609375f}, {2})}});
    });
    const Verdict verdict = Judge(model);
    EXPECT_TRUE(verdict.computed) << verdict.refusal;
    EXPECT_TRUE(verdict.held);
    EXPECT_EQ(verdict.finding, "");
}

// A Clip clips by the first value of a stored bound of several values, on
// every device, and the judge holds the model to that rule.
TEST(ForwardJudgeTest, AClipBoundOfSeveralValuesIsHeldToItsFirst) {
    Model model;
    model.type = krni::MODEL_TYPE_KRN;
    model.description =
        nimbo_test::OwnDescription("1 1 1 4206624772", "data 1 4 0", "out", {"Clip zq7 2 1 data lo out -1 3"});
    model.weights = nimbo_test::OwnModel(0, [](krni::Serializer& s) {
        nimbo_test::PutConstants(s, {{"lo", nimbo_test::FloatBuffer({0.5f, -3.0f}, {2})}});
    });
    model.inputs["data"] = {-1.0f, 0.25f, 2.0f, 5.0f};
    const Verdict verdict = Judge(model);
    EXPECT_TRUE(verdict.computed) << verdict.refusal;
    EXPECT_TRUE(verdict.held);
    EXPECT_EQ(verdict.finding, "");
}

// A device may refuse the reshape to smaller dims where a fresh instance of
// it is refused at those dims, and that refusal names what it refuses: one
// naming nothing (the spy device's context failing to load its library) is
// a finding, and a device whose fresh instance is made there disagrees.
TEST(ForwardJudgeTest, ARefusedReshapeIsExcusedOnlyByAFreshRefusalNamingALayerOrInput) {
    Model model;
    model.type = krni::MODEL_TYPE_KRN;
    model.description =
        nimbo_test::OwnDescription("1 1 1 4206624772", "data 4 1 1 3 4 0", "out", {"Abs l0 1 1 data out"});
    model.weights = nimbo_test::OwnModel(0);
    krni::KRN read;
    krni::ModelConfig config;
    config.model_type = model.type;
    config.params = {model.description, model.weights};
    ASSERT_EQ(read.Init(config), krni::KRN_OK);
    const krni::InputShapesMap own = {{"data", {1, 1, 3, 4}}}, smaller = {{"data", {1, 1, 2, 4}}};
    const krni::Status refused(krni::KRNERR_INST_ERR, "reshape refused by the test");
    const std::string made = RefusedReshapeFinding(model, *read.GetNetStructure(), krni::DEVICE_NAIVE,
                                                   krni::PRECISION_HIGH, "CPU", refused, own, smaller);
    EXPECT_NE(made.find("disagrees"), std::string::npos) << made;
    nimbo_test::UseSpyDevice();
    nimbo_test::SpyHookFailures()["LoadLibrary"] = krni::Status(krni::KRNERR_INST_ERR, "no library for the test");
    const std::string nameless = RefusedReshapeFinding(model, *read.GetNetStructure(), nimbo_test::kSpyDeviceType,
                                                       krni::PRECISION_HIGH, "spy", refused, own, smaller);
    nimbo_test::SpyHookFailures().clear();
    EXPECT_NE(nameless.find("naming no layer or input: "), std::string::npos) << nameless;
}

// A Reshape generalises its stored shape at the dims it first computes (nine
// values: one inferred entry), so that an instance made at [1, 3, 3, 1] and
// reshaped to [1, 3, 2, 1] gives six values, where a fresh instance of those
// dims is refused for the stored nine: the reshaped instance is held to its
// own run.
TEST(ForwardJudgeTest, AReshapedInstanceMayTakeDimsAGeneralisedReshapeGivesIt) {
    Model model;
    model.type = krni::MODEL_TYPE_KRN;
    model.description = nimbo_test::OwnDescription("1 3 1 4206624772", "data 4 1 3 3 1 3", "out",
                                                   {"Reshape l0 1 1 data r 0 -1 1 9 1", "Shape l1 1 1 r out"});
    model.weights = nimbo_test::OwnModel(0);
    const krni::InputShapesMap smaller = {{"data", {1, 3, 2, 1}}};
    const nimbo_test::NcnnInstance made =
        nimbo_test::CreateModelInstance(model.type, model.description, model.weights, krni::DEVICE_NAIVE);
    ASSERT_TRUE(made.instance) << made.status.description();
    ASSERT_EQ(made.instance->Reshape(smaller), krni::KRN_OK);
    EXPECT_EQ(nimbo_test::ForwardEveryOutput(*made.instance, {}).outputs.at("out"), (std::vector<float>{6}));
    const nimbo_test::NcnnInstance fresh = nimbo_test::CreateModelInstance(
        model.type, model.description, model.weights, krni::DEVICE_NAIVE, krni::PRECISION_HIGH, smaller);
    EXPECT_FALSE(fresh.instance);
    const Verdict verdict = Judge(model);
    EXPECT_TRUE(verdict.computed) << verdict.refusal;
    EXPECT_EQ(verdict.finding, "");
}

// A network input read after a layer's first input is forwarded with its
// values and with others, each held to the model with that input stored as a
// constant of them: an operand and indices fed in compute so; a value a kind
// reads into its record when made is refused then, and the judge finds
// nothing to hold.
TEST(ForwardJudgeTest, ValuesFedInAreHeldToTheModelWithThemStored) {
    const struct {
        const char* inputs;
        const char* layer;
        bool computed;
    } cases[] = {
        {"data 2 2 3 0 : other 2 2 3 0", "Mul l 2 1 data other out -1", true},
        {"data 2 4 3 0 : idx 1 3 3", "Gather l 2 1 data idx out 0 0 0", true},
        {"data 2 2 3 0 : lo 1 1 0", "Clip l 2 1 data lo out -1 1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.inputs) + " / " + c.layer);
        Model model;
        model.type = krni::MODEL_TYPE_KRN;
        model.description = nimbo_test::OwnDescription("1 2 1 4206624772", c.inputs, "out", {c.layer});
        model.weights = nimbo_test::OwnModel(0);
        model.inputs["idx"] = {3, 0, 2};
        const Verdict verdict = Judge(model);
        EXPECT_EQ(verdict.finding, "");
        EXPECT_EQ(verdict.computed, c.computed) << verdict.refusal;
        if (!c.computed) {
            EXPECT_NE(verdict.refusal.find("reads the values of blob lo"), std::string::npos) << verdict.refusal;
        }
    }
}

// The CPU device is held to the kinds' rules where the reference covers
// every layer of the model, and the verdict says so; a model with a layer of
// a kind it does not cover is judged as before.
TEST(ForwardJudgeTest, TheCpuDeviceIsHeldToTheKindsRulesWhereEveryLayerIsCovered) {
    const struct {
        const char* layer;
        bool held;
    } cases[] = {
        {"Sigmoid l 1 1 data out", true},
        {"StridedSliceV2 l 1 1 data out 1 1 1 3 1 -1 1 2", true},
        {"Reorg l 1 1 data out 2 0 0 0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        Model model;
        model.type = krni::MODEL_TYPE_KRN;
        model.description = nimbo_test::OwnDescription("1 1 1 4206624772", "data 4 1 3 4 4 0", "out", {c.layer});
        model.weights = nimbo_test::OwnModel(0);
        const Verdict verdict = Judge(model);
        EXPECT_EQ(verdict.finding, "");
        EXPECT_TRUE(verdict.computed) << verdict.refusal;
        EXPECT_EQ(verdict.held, c.held);
    }
}

// An output a layer reading an element a rule leaves open leads to is not
// held to the kinds' rules, and the model's other outputs are: Neg of the
// data beside Abs of a Power whose base -6.4e38 lies past float's range.
TEST(ForwardJudgeTest, OutputsNoOpenElementReachesAreHeldToTheKindsRules) {
    Model model;
    model.type = krni::MODEL_TYPE_KRN;
    model.description =
        nimbo_test::OwnDescription("1 3 2 4206624772", "data 1 2 0", "neg out",
                                   {"Neg n 1 1 data neg", "Power p 1 1 data m 1.625 3.4e38 0.1", "Abs a 1 1 m out"});
    model.weights = nimbo_test::OwnModel(0);
    model.inputs["data"] = {-1.8828125f, 1e-38f};
    const Verdict verdict = Judge(model);
    EXPECT_EQ(verdict.finding, "");
    EXPECT_TRUE(verdict.computed) << verdict.refusal;
    EXPECT_TRUE(verdict.held);
}

// The values fed to an input a layer reads after its first: int32 ones held
// to int32's range, then others that differ even where every order gives the
// same values, an index staying inside what it indexes.
TEST(ForwardJudgeTest, EveryInt32InputIsFedOtherValues) {
    const struct {
        const char* what;
        std::vector<float> values;
        bool ints;
        std::vector<float> own, other;
    } cases[] = {
        {"int32 in another order", {3, 0, 2}, true, {3, 0, 2}, {0, 2, 3}},
        {"one int32 value", {3}, true, {3}, {1}},
        {"one int32 index from the end", {-1}, true, {-1}, {0}},
        {"equal int32 values", {2, 2}, true, {2, 2}, {1, 1}},
        {"zeros", {0, 0}, true, {0, 0}, {1, 1}},
        {"past int32's range", {2147483648.0f}, true, {2147483647.0f}, {1073741823.0f}},
        {"whole numbers of fractions", {2.7f, -1.5f}, true, {2, -1}, {-1, 2}},
        {"float", {1, 0}, false, {1, 0}, {0.75f, 0.25f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::vector<float>> sets = FedValueSets(c.values, c.ints);
        ASSERT_EQ(sets.size(), 2u);
        EXPECT_EQ(sets[0], c.own);
        EXPECT_EQ(sets[1], c.other);
    }
}

// A fresh instance refused at smaller dims is set aside only for a Reshape
// layer's own refusal, the layer found by the label the message opens with,
// not for any message that mentions a Reshape.
TEST(ForwardJudgeTest, OnlyAReshapeLayersOwnRefusalIsTakenForItsGeneralisedShape) {
    const std::string description = nimbo_test::OwnDescription(
        "1 2 1 4206624772", "data 4 1 3 3 1 0", "out", {"Reshape r 1 1 data x 0 -1 1 9 1", "Abs a 1 1 x out"});
    krni::KRN krn;
    krni::ModelConfig config;
    config.model_type = krni::MODEL_TYPE_KRN;
    config.params = {description, nimbo_test::OwnModel(0)};
    ASSERT_EQ(krn.Init(config), krni::KRN_OK);
    const struct {
        const char* message;
        bool reshape;
    } cases[] = {
        {"layer r (Reshape): Error: reshape element count mismatch", true},
        {"layer r (Reshape) failed with status 0x1000", true},
        {"layer a (Abs): its input x from layer r (Reshape) is empty", false},
        {"blob memory of (Reshape) too large", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(RefusedByAReshapeLayer(*krn.GetNetStructure(), krni::Status(krni::KRNERR_PARAM_ERR, c.message)),
                  c.reshape);
    }
}

// PackedLanesReshapeNet as a model to judge, unpacked.
Model PackedLanesGrowAtSmallerDims() {
    const nimbo_test::OwnNet net = nimbo_test::PackedLanesReshapeNet();
    Model model;
    model.type = krni::MODEL_TYPE_KRN;
    model.description = net.description;
    model.weights = net.model;
    model.inputs = net.inputs;
    return model;
}

// Whether a blob asks more of a device's memory at the smaller dims is the
// device's own answer: a Range to a limit from the dims grows everywhere, an
// element-wise layer nowhere, and fewer elements in more packed lanes grow on
// the packed device only.
TEST(ForwardJudgeTest, ABlobGrowsWhereItsDeviceMemoryGrows) {
    Model abs;
    abs.type = krni::MODEL_TYPE_KRN;
    abs.description = nimbo_test::OwnDescription("1 1 1 4206624772", "data 2 2 2 0", "out", {"Abs l 1 1 data out"});
    abs.weights = nimbo_test::OwnModel(0);
    const Model range = RangeToALimitFromTheDims(), lanes = PackedLanesGrowAtSmallerDims();
    nimbo_test::UseSpyDevice();
    const struct {
        const char* name;
        const Model& model;
        krni::DeviceType device;
        const char* blob;
        krni::InputShapesMap own, smaller;
        bool grows;
    } cases[] = {
        {"range, packed", range, krni::DEVICE_ARM, "r", {{"data", {2, 2}}, {"in1", {1}}},
         {{"data", {2, 1}}, {"in1", {1}}}, true},
        {"abs, packed", abs, krni::DEVICE_ARM, "out", {{"data", {2, 2}}}, {{"data", {2, 1}}}, false},
        {"lanes, packed", lanes, krni::DEVICE_ARM, "l0_o0", {{"data", {1, 1, 4}}}, {{"data", {1, 1, 3}}}, true},
        {"lanes, packed, its input", lanes, krni::DEVICE_ARM, "data", {{"data", {1, 1, 4}}}, {{"data", {1, 1, 3}}},
         false},
        {"lanes, spy", lanes, nimbo_test::kSpyDeviceType, "l0_o0", {{"data", {1, 1, 4}}}, {{"data", {1, 1, 3}}},
         false},
        {"lanes, no such blob", lanes, krni::DEVICE_ARM, "nothing", {{"data", {1, 1, 4}}}, {{"data", {1, 1, 3}}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ABlobGrows(c.model, c.device, krni::PRECISION_HIGH, c.blob, c.own, c.smaller), c.grows);
    }
}

// The packed device refuses the reshape of fewer elements in more lanes for
// planned memory, naming the Reshape and its output, and forwards at the
// model's dims as before: the judge takes that refusal. Where the named
// blob's memory does not grow on the refusing device (the spy device lays
// blobs out as the CPU device does), or the refusal names a blob that
// shrinks (the input), it does not.
TEST(ForwardJudgeTest, ARefusalForPlannedMemoryIsTakenOnlyWhereTheNamedBlobGrowsOnTheDevice) {
    const Model model = PackedLanesGrowAtSmallerDims();
    const krni::InputShapesMap own = {{"data", {1, 1, 4}}}, smaller = {{"data", {1, 1, 3}}};
    const nimbo_test::NcnnInstance made =
        nimbo_test::CreateModelInstance(model.type, model.description, model.weights, krni::DEVICE_ARM);
    ASSERT_TRUE(made.instance) << made.status.description();
    const krni::Status refused = made.instance->Reshape(smaller);
    EXPECT_EQ(refused, krni::KRNERR_INST_ERR);
    EXPECT_EQ(refused.message(),
              "layer l0 (Reshape): its output l0_o0 takes 48 bytes of device memory at these dims, where 16 were "
              "planned: reshape exceeds planned blob memory");
    EXPECT_EQ(BlobPastPlannedMemory(refused), "l0_o0");
    const nimbo_test::DeviceRun after = nimbo_test::ForwardEveryOutput(*made.instance, model.inputs);
    ASSERT_EQ(after.status, krni::KRN_OK) << after.status.description();
    EXPECT_EQ(after.outputs.at("out"), (std::vector<float>{1, 2, 3, 4}));

    krni::KRN read;
    krni::ModelConfig config;
    config.model_type = model.type;
    config.params = {model.description, model.weights};
    ASSERT_EQ(read.Init(config), krni::KRN_OK);
    const krni::NetStructure& structure = *read.GetNetStructure();
    EXPECT_EQ(RefusedReshapeFinding(model, structure, krni::DEVICE_ARM, krni::PRECISION_HIGH, "packed", refused, own,
                                    smaller),
              "");
    nimbo_test::UseSpyDevice();
    const std::string spy = RefusedReshapeFinding(model, structure, nimbo_test::kSpyDeviceType, krni::PRECISION_HIGH,
                                                  "spy", refused, own, smaller);
    EXPECT_NE(spy.find("disagrees"), std::string::npos) << spy;
    const krni::Status other(krni::KRNERR_INST_ERR,
                             "network input data takes 64 bytes of device memory at these dims, where 48 were "
                             "planned: reshape exceeds planned blob memory");
    EXPECT_EQ(BlobPastPlannedMemory(other), "data");
    const std::string elsewhere =
        RefusedReshapeFinding(model, structure, krni::DEVICE_ARM, krni::PRECISION_HIGH, "packed", other, own, smaller);
    EXPECT_NE(elsewhere.find("disagrees"), std::string::npos) << elsewhere;
    const Verdict verdict = Judge(model);
    EXPECT_TRUE(verdict.computed) << verdict.refusal;
    EXPECT_EQ(verdict.finding, "");
}

// The blob a refusal for planned memory names, a network input's too; no
// other refusal names one.
TEST(ForwardJudgeTest, TheBlobPastPlannedMemoryIsReadFromTheRefusal) {
    const struct {
        const char* message;
        const char* blob;
    } cases[] = {
        {"network input data takes 64 bytes of device memory at these dims, where 16 were planned: reshape exceeds "
         "planned blob memory",
         "data"},
        {"layer x (Reformat of a into b): its output b takes 64 bytes of device memory at these dims, where 16 were "
         "planned: reshape exceeds planned blob memory",
         "b"},
        {"reshape exceeds planned blob memory", ""},
        {"layer l0 (Reshape): blob l0_o0 takes 64 bytes: reshape exceeds planned blob memory", ""},
        {"layer l0 (Reshape): its output l0_o0 takes 64 bytes of device memory", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(BlobPastPlannedMemory(krni::Status(krni::KRNERR_INST_ERR, c.message)), c.blob);
    }
    EXPECT_EQ(BlobPastPlannedMemory(krni::Status(krni::KRNERR_PARAM_ERR, cases[0].message)), "");
}

// A Cast to int32 truncates its float input: where that input lies a
// rounding from a whole number, a device computing it a rounding to the
// other side gives the neighbour, which is excused there and nowhere else;
// the margin is the element's own, so 10000 beside 2.6 excuses no 3.
TEST(ForwardJudgeTest, ACastsNeighbourIsExcusedOnlyWhereItsFloatInputLiesAtTheTurn) {
    Model model;
    model.type = krni::MODEL_TYPE_KRN;
    model.description = nimbo_test::OwnDescription("1 2 1 4206624772", "data 1 6 0", "out",
                                                   {"Abs l0 1 1 data m", "Cast l1 1 1 m out 3"});
    model.weights = nimbo_test::OwnModel(0);
    model.inputs["data"] = {2.9999998f, 1.0f, 0.5f, -2.0f, 2.6f, 10000.0f};
    const nimbo_test::NcnnInstance made =
        nimbo_test::CreateModelInstance(model.type, model.description, model.weights, krni::DEVICE_NAIVE);
    ASSERT_TRUE(made.instance) << made.status.description();
    const nimbo_test::DeviceRun cpu = nimbo_test::ForwardEveryOutput(*made.instance, model.inputs);
    ASSERT_EQ(cpu.status, krni::KRN_OK) << cpu.status.description();
    ASSERT_EQ(cpu.outputs.at("out"), (std::vector<float>{2, 1, 0, 2, 2, 10000}));
    const struct {
        const char* what;
        std::vector<float> device, excused;
    } cases[] = {
        {"2.9999998 at the turn to 3", {3, 1, 0, 2, 2, 10000}, {2, 1, 0, 2, 2, 10000}},
        {"1 at the turn to 1, the device's 0", {2, 0, 0, 2, 2, 10000}, {2, 1, 0, 2, 2, 10000}},
        {"1 is no turn to 2", {2, 2, 0, 2, 2, 10000}, {2, 2, 0, 2, 2, 10000}},
        {"0.5 is no turn", {2, 1, 1, 2, 2, 10000}, {2, 1, 1, 2, 2, 10000}},
        {"two apart", {2, 1, 0, 4, 2, 10000}, {2, 1, 0, 4, 2, 10000}},
        {"2.6 beside 10000 is no turn", {2, 1, 0, 2, 3, 10000}, {2, 1, 0, 2, 3, 10000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nimbo_test::DeviceRun device = cpu;
        device.outputs["out"] = c.device;
        ExcuseCastNeighbours(model, {}, cpu, 1e-4f, &device);
        EXPECT_EQ(device.outputs.at("out"), c.excused);
    }
}

// A model of the engine's own format with no weight record but constants.
Model OwnFormatModel(const std::string& inputs, const std::string& outputs, const std::vector<std::string>& layers,
                     const std::map<std::string, krni::RawBuffer>& constants = {}) {
    Model model;
    model.type = krni::MODEL_TYPE_KRN;
    model.description =
        nimbo_test::OwnDescription("1 " + std::to_string(layers.size()) + " 1 4206624772", inputs, outputs, layers);
    model.weights = nimbo_test::OwnModel(0, [&constants](krni::Serializer& s) {
        if (!constants.empty()) nimbo_test::PutConstants(s, constants);
    });
    return model;
}

// An instance made for a range is refused only where the range itself is:
// where a fresh instance at its least dims is refused too, for a shape a
// layer cannot give there (a stored shape of twelve values over six), not
// for what a layer's indices address there. The Gather of fed rows
// beside a folded Shape, made for [0, 3] to [4, 3], is a finding when
// refused (every device refused it, naming the Gather, when this was
// written); an index of the last row folded from the dims, which a fresh
// instance at the least dims [2, 2] takes, is one too; so is a refusal
// naming nothing.
TEST(ForwardJudgeTest, ARangeIsRefusedOnlyWhereItsLeastDimsTakeNoShape) {
    const struct {
        const char* what;
        Model model;
        krni::InputShapesMap least;
        const char* refusal;
        const char* finding;
    } cases[] = {
        {"indices along an axis of no element",
         OwnFormatModel("data 2 4 3 0 : ix 1 2 3", "out sh",
                        {"Gather zq7 2 1 data ix out 0 0 0", "Shape zq8 1 1 data sh"}),
         {{"data", {0, 3}}, {"ix", {2}}},
         "GatherLayer zq7: indices of dims [2] place 2 indices along dim 0 of data of dims [0, 3]",
         "for what the indices of layer zq7 (Gather) address at its least dims"},
        {"an index of the last row folded from the dims",
         OwnFormatModel("data 2 3 2 0", "out",
                        {"Shape zqa 1 1 data s", "Gather zqb 2 1 s k0 d0 0 0 0", "Sub zqc 2 1 d0 k1 last -1",
                         "Gather zq7 2 1 data last out 0 0 0"},
                        {{"k0", nimbo_test::Int32Buffer({0}, {1})}, {"k1", nimbo_test::Int32Buffer({1}, {1})}}),
         {{"data", {2, 2}}},
         "GatherLayer zq7: stored index 2 lies outside an axis of extent 2",
         "a fresh one at its least dims is made too"},
        {"a stored shape of another count",
         OwnFormatModel("data 2 4 3 0", "out", {"Reshape zq7 1 1 data r 0 -1 1 12 0", "Shape zq8 1 1 r out"}),
         {{"data", {2, 3}}},
         "layer zq7 (Reshape): Error: reshape element count mismatch",
         ""},
        {"a refusal naming nothing",
         OwnFormatModel("data 2 4 3 0", "out", {"Reshape zq7 1 1 data r 0 -1 1 12 0", "Shape zq8 1 1 r out"}),
         {{"data", {2, 3}}},
         "reshape element count mismatch",
         "naming no layer or input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        krni::KRN read;
        krni::ModelConfig config;
        config.model_type = c.model.type;
        config.params = {c.model.description, c.model.weights};
        ASSERT_EQ(read.Init(config), krni::KRN_OK);
        ASSERT_FALSE(AFreshInstanceIsRefused(c.model, krni::DEVICE_NAIVE, krni::PRECISION_HIGH, {}));
        const std::string finding =
            RangeRefusalFinding(c.model, *read.GetNetStructure(), krni::DEVICE_NAIVE, krni::PRECISION_HIGH, "CPU",
                                krni::Status(krni::KRNERR_PARAM_ERR, c.refusal), c.least);
        if (std::string(c.finding).empty()) {
            EXPECT_EQ(finding, "");
        } else {
            EXPECT_NE(finding.find(c.finding), std::string::npos) << finding;
        }
    }
}

// The range way on models every device computes: made for a range whose
// least dims leave the first axis with no element, each instance forwards at
// the largest dims, past them (or refuses them), inside the range, at the
// least dims (or refuses them where a fresh instance is refused, naming the
// layer: no values to reduce, indices along an axis of no element) and back,
// as fresh CPU instances do there.
TEST(ForwardJudgeTest, AnInstanceMadeForARangeGivesWhatFreshInstancesGive) {
    const struct {
        const char* inputs;
        std::vector<std::string> layers;
    } cases[] = {
        {"data 2 4 3 0", {"Abs zq7 1 1 data out", "Shape zq8 1 1 data sh"}},
        {"data 2 4 3 0", {"ReduceSum zq7 1 1 data out 1 0", "Shape zq8 1 1 data sh"}},
        {"data 2 4 3 0 : ix 1 2 3", {"Gather zq7 2 1 data ix out 0 0 0", "Abs zq8 1 1 data sh"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layers[0]);
        Model model = OwnFormatModel(c.inputs, "out sh", c.layers);
        model.inputs["ix"] = {1, 0};
        model.least = {{"data", {0, 3}}};
        const Verdict verdict = Judge(model);
        EXPECT_TRUE(verdict.computed) << verdict.refusal;
        EXPECT_TRUE(verdict.ranged);
        EXPECT_EQ(verdict.finding, "");
    }
}

}  // namespace
}  // namespace nimbo_fuzz
