/*
 * Covers model loading, the wrapping of caller memory in arrays, the feature objects built on
 * them, and a scoped replacement for the loader. Failures are reported by a null result plus an
 * optional error object. The array test follows one buffer through array, feature value and
 * provider to see when its deallocator runs.
 */
#include "platform/coreml/ml_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_error.h"

namespace {

TEST(MLModelTest, LoadingFailsWithoutCoreML) {
    EXPECT_TRUE(MLModelIsAvailable());
    std::shared_ptr<NSError> error;
    EXPECT_EQ(MLModel::modelWithContentsOfURL("/models/face.mlmodelc", &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), MLModelErrorDomain);
    EXPECT_EQ(error->localizedDescription(), "CoreML is not available");
    // The error argument is optional: a null pointer still gives a plain null result.
    EXPECT_EQ(MLModel::modelWithContentsOfURL("/models/face.mlmodelc", nullptr), nullptr);
}

TEST(MLModelTest, MultiArraysWrapMemoryAndRefuseBadShapes) {
    float data[24] = {};
    // Adds one only when the deallocator receives the original pointer, so the final value of 1
    // proves both the right address and a single matching call.
    int freed = 0;
    {
        // Strides count elements, not bytes: for shape {2, 3, 4} they are 3 * 4 = 12, then 4, then
        // 1.
        std::shared_ptr<MLMultiArray> array = MLMultiArray::initWithDataPointer(
            data, {2, 3, 4}, MLMultiArrayDataTypeFloat32, {12, 4, 1}, [&](void* bytes) { freed += bytes == data; },
            nullptr);
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(array->dataPointer(), data);
        EXPECT_EQ(array->count(), 24);
        EXPECT_EQ(array->strides(), std::vector<int64_t>({12, 4, 1}));
        std::shared_ptr<MLFeatureValue> value = MLFeatureValue::featureValueWithMultiArray(array);
        std::shared_ptr<MLDictionaryFeatureProvider> provider =
            MLDictionaryFeatureProvider::initWithDictionary({{"data", value}}, nullptr);
        ASSERT_NE(provider, nullptr);
        EXPECT_EQ(provider->featureValueForName("data")->multiArrayValue(), array);
        EXPECT_EQ(provider->featureValueForName("other"), nullptr);
        EXPECT_EQ(provider->featureNames(), std::vector<std::string>({"data"}));
    }
    // Checked after the block, because the value and the provider may also keep the array alive
    // until they go.
    EXPECT_EQ(freed, 1);

    struct Case {
        void* data;
        std::vector<int64_t> shape, strides;
    };
    // In order: null memory, no dimensions, a zero dimension, fewer strides than dimensions, a
    // negative stride, and an element count of 2^80, which overflows 64 bits.
    const Case cases[] = {
        {nullptr, {2}, {1}}, {data, {}, {}},    {data, {2, 0}, {1, 1}},
        {data, {2, 3}, {1}}, {data, {2}, {-1}}, {data, {int64_t(1) << 40, int64_t(1) << 40}, {1, 1}},
    };
    for (const Case& c : cases) {
        std::shared_ptr<NSError> error;
        EXPECT_EQ(
            MLMultiArray::initWithDataPointer(c.data, c.shape, MLMultiArrayDataTypeFloat32, c.strides, nullptr, &error),
            nullptr);
        EXPECT_NE(error, nullptr);
    }
    std::shared_ptr<NSError> error;
    EXPECT_EQ(MLDictionaryFeatureProvider::initWithDictionary({{"data", nullptr}}, &error), nullptr);
    EXPECT_NE(error, nullptr);
    EXPECT_EQ(MLMultiArrayDataTypeSize(MLMultiArrayDataTypeDouble), 8);
    EXPECT_EQ(MLMultiArrayDataTypeSize(static_cast<MLMultiArrayDataType>(7)), 0);
}

TEST(MLModelTest, ATestLoaderStandsInForItsScope) {
    // Needed only for its identity, so its prediction can return null.
    class EmptyModel : public MLModel {
    public:
        std::shared_ptr<MLFeatureProvider> predictionFromFeatures(const MLFeatureProvider&,
                                                                  std::shared_ptr<NSError>*) override {
            return nullptr;
        }
    };
    auto model = std::make_shared<EmptyModel>();
    {
        // The replacement is in force while this object lives. Here "/b" fails inside the lambda,
        // whereas "/a" fails after the block because the loader is gone.
        coreml_standin::ScopedModelLoader loader(
            [&](const std::string& path, std::shared_ptr<NSError>*) -> std::shared_ptr<MLModel> {
                return path == "/a" ? model : nullptr;
            });
        EXPECT_EQ(MLModel::modelWithContentsOfURL("/a", nullptr), model);
        EXPECT_EQ(MLModel::modelWithContentsOfURL("/b", nullptr), nullptr);
    }
    EXPECT_EQ(MLModel::modelWithContentsOfURL("/a", nullptr), nullptr);
}

}  // namespace
