#ifndef PLATFORM_COREML_ML_MODEL_H_
#define PLATFORM_COREML_ML_MODEL_H_

// Stand-in for the part of the platform's CoreML interface the engine uses:
// model loading from a compiled package directory, multi-arrays over the
// caller's memory, feature values and dictionary feature providers, and
// prediction. There is no CoreML here: loading a model always fails with an
// NSError whose "NSLocalizedDescription" is "CoreML is not available"; the
// other classes are plain holders. Tests may install a loader of their own
// (coreml_standin::ScopedModelLoader) to run a model of their making.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class NSError;

// The platform's availability check for the framework (present from system
// version 11.0 on): the stand-in's classes exist on every system.
inline bool MLModelIsAvailable() {
    return true;
}

constexpr const char* MLModelErrorDomain = "MLModelErrorDomain";
// The platform's error codes.
constexpr int64_t MLModelErrorGeneric = 0;
constexpr int64_t MLModelErrorFeatureType = 1;
constexpr int64_t MLModelErrorIO = 3;

// Element types of a multi-array: the platform's values.
enum MLMultiArrayDataType : int64_t {
    MLMultiArrayDataTypeFloat16 = 0x10010,
    MLMultiArrayDataTypeFloat32 = 0x10020,
    MLMultiArrayDataTypeDouble = 0x10040,
    MLMultiArrayDataTypeInt32 = 0x20020,
};

// Bytes of one element; 0 for a value that is not a data type.
int64_t MLMultiArrayDataTypeSize(MLMultiArrayDataType type);

// An n-dimensional array over memory it does not allocate. The deallocator,
// when given, is called with the data pointer when the array goes.
class MLMultiArray {
public:
    using Deallocator = std::function<void(void* bytes)>;

    // initWithDataPointer:shape:dataType:strides:deallocator:error: null (with
    // *error, when asked) for null data, an unknown data type, an empty shape,
    // a dimension below 1, a count past the int64 range, a negative stride or
    // strides of another length.
    static std::shared_ptr<MLMultiArray> initWithDataPointer(void* data, std::vector<int64_t> shape,
                                                             MLMultiArrayDataType data_type,
                                                             std::vector<int64_t> strides, Deallocator deallocator,
                                                             std::shared_ptr<NSError>* error);
    ~MLMultiArray();
    MLMultiArray(const MLMultiArray&) = delete;
    MLMultiArray& operator=(const MLMultiArray&) = delete;

    void* dataPointer() const { return data_; }
    const std::vector<int64_t>& shape() const { return shape_; }
    const std::vector<int64_t>& strides() const { return strides_; }
    MLMultiArrayDataType dataType() const { return data_type_; }
    // The product of the shape.
    int64_t count() const;

private:
    MLMultiArray() = default;

    void* data_ = nullptr;
    std::vector<int64_t> shape_;
    std::vector<int64_t> strides_;
    MLMultiArrayDataType data_type_ = MLMultiArrayDataTypeFloat32;
    Deallocator deallocator_;
};

// One named input or output of a model; here always a multi-array.
class MLFeatureValue {
public:
    static std::shared_ptr<MLFeatureValue> featureValueWithMultiArray(std::shared_ptr<MLMultiArray> array);
    // Null when the value holds no array.
    std::shared_ptr<MLMultiArray> multiArrayValue() const { return array_; }

private:
    std::shared_ptr<MLMultiArray> array_;
};

// Feature values by name.
class MLFeatureProvider {
public:
    virtual ~MLFeatureProvider() = default;
    // Null for a name it does not hold.
    virtual std::shared_ptr<MLFeatureValue> featureValueForName(const std::string& name) const = 0;
    virtual std::vector<std::string> featureNames() const = 0;
};

class MLDictionaryFeatureProvider : public MLFeatureProvider {
public:
    // initWithDictionary:error: null (with *error) when a value is null.
    static std::shared_ptr<MLDictionaryFeatureProvider> initWithDictionary(
        std::map<std::string, std::shared_ptr<MLFeatureValue>> dictionary, std::shared_ptr<NSError>* error);

    std::shared_ptr<MLFeatureValue> featureValueForName(const std::string& name) const override;
    std::vector<std::string> featureNames() const override;

private:
    std::map<std::string, std::shared_ptr<MLFeatureValue>> dictionary_;
};

// A compiled model. The stand-in's own models cannot be made: a test derives
// from this class and hands its models out through a ScopedModelLoader.
class MLModel {
public:
    virtual ~MLModel() = default;

    // modelWithContentsOfURL:error: with the file URL's path of a compiled
    // model directory. Null, with *error "CoreML is not available", unless a
    // test loader is installed.
    static std::shared_ptr<MLModel> modelWithContentsOfURL(const std::string& path, std::shared_ptr<NSError>* error);

    // predictionFromFeatures:error: the model's outputs, or null with *error.
    virtual std::shared_ptr<MLFeatureProvider> predictionFromFeatures(const MLFeatureProvider& input,
                                                                      std::shared_ptr<NSError>* error) = 0;

protected:
    MLModel() = default;
};

namespace coreml_standin {

using ModelLoader = std::function<std::shared_ptr<MLModel>(const std::string& path, std::shared_ptr<NSError>* error)>;

// Makes modelWithContentsOfURL answer through `loader` while it lives (the
// previous loader comes back when it goes). Tests only.
class ScopedModelLoader {
public:
    explicit ScopedModelLoader(ModelLoader loader);
    ~ScopedModelLoader();
    ScopedModelLoader(const ScopedModelLoader&) = delete;
    ScopedModelLoader& operator=(const ScopedModelLoader&) = delete;

private:
    ModelLoader saved_;
};

}  // namespace coreml_standin

#endif  // PLATFORM_COREML_ML_MODEL_H_
