/*
 * Wraps caller-supplied memory as arrays, arrays as feature values and those as a provider keyed
 * by name, and passes model loading on to a replaceable function. Creation that is refused returns
 * null and fills the caller's error if one was passed. The current loader is a single process-wide
 * value guarded by a mutex; it starts empty, and while it is empty a load fails with an IO error.
 */
#include "platform/coreml/ml_model.h"

#include <mutex>
#include <utility>

#include "platform/foundation/ns_error.h"

namespace {

void SetError(std::shared_ptr<NSError>* error, int64_t code, const std::string& description) {
    if (error) {
        *error = NSError::errorWithDescription(MLModelErrorDomain, code, description);
    }
}

std::mutex& LoaderMutex() {
    static std::mutex mutex;
    return mutex;
}

coreml_standin::ModelLoader& Loader() {
    static coreml_standin::ModelLoader loader;
    return loader;
}

}  // namespace

int64_t MLMultiArrayDataTypeSize(MLMultiArrayDataType type) {
    switch (type) {
        case MLMultiArrayDataTypeFloat16:
            return 2;
        case MLMultiArrayDataTypeFloat32:
        case MLMultiArrayDataTypeInt32:
            return 4;
        case MLMultiArrayDataTypeDouble:
            return 8;
    }
    // Reached only by a value outside the enumeration; initWithDataPointer relies on this 0 to
    // refuse such a type.
    return 0;
}

std::shared_ptr<MLMultiArray> MLMultiArray::initWithDataPointer(void* data, std::vector<int64_t> shape,
                                                                MLMultiArrayDataType data_type,
                                                                std::vector<int64_t> strides, Deallocator deallocator,
                                                                std::shared_ptr<NSError>* error) {
    bool valid = data && MLMultiArrayDataTypeSize(data_type) > 0 && !shape.empty() && strides.size() == shape.size();
    int64_t count = 1;
    // A length mismatch has already cleared valid, so strides[i] stays in range. The running
    // product is checked at each step: {1, 3, 240, 320} gives 230400, while a dimension of 2^62
    // followed by 2 overflows and is refused.
    for (size_t i = 0; valid && i < shape.size(); ++i) {
        valid = shape[i] >= 1 && strides[i] >= 0 && !__builtin_mul_overflow(count, shape[i], &count);
    }
    // The deallocator is not run on this path, so the memory stays the caller's to release.
    if (!valid) {
        SetError(error, MLModelErrorGeneric, "invalid multi-array data, shape or strides");
        return nullptr;
    }
    std::shared_ptr<MLMultiArray> array(new MLMultiArray());
    array->data_ = data;
    array->shape_ = std::move(shape);
    array->strides_ = std::move(strides);
    array->data_type_ = data_type;
    array->deallocator_ = std::move(deallocator);
    return array;
}

MLMultiArray::~MLMultiArray() {
    if (deallocator_) {
        deallocator_(data_);
    }
}

// Cannot overflow: initWithDataPointer has already checked this product, and the shape does not
// change afterwards.
int64_t MLMultiArray::count() const {
    int64_t count = 1;
    for (int64_t dim : shape_) {
        count *= dim;
    }
    return count;
}

std::shared_ptr<MLFeatureValue> MLFeatureValue::featureValueWithMultiArray(std::shared_ptr<MLMultiArray> array) {
    auto value = std::make_shared<MLFeatureValue>();
    value->array_ = std::move(array);
    return value;
}

std::shared_ptr<MLDictionaryFeatureProvider> MLDictionaryFeatureProvider::initWithDictionary(
    std::map<std::string, std::shared_ptr<MLFeatureValue>> dictionary, std::shared_ptr<NSError>* error) {
    for (const auto& entry : dictionary) {
        if (!entry.second) {
            SetError(error, MLModelErrorFeatureType, "feature value of " + entry.first + " is nil");
            return nullptr;
        }
    }
    auto provider = std::make_shared<MLDictionaryFeatureProvider>();
    provider->dictionary_ = std::move(dictionary);
    return provider;
}

std::shared_ptr<MLFeatureValue> MLDictionaryFeatureProvider::featureValueForName(const std::string& name) const {
    auto found = dictionary_.find(name);
    return found == dictionary_.end() ? nullptr : found->second;
}

std::vector<std::string> MLDictionaryFeatureProvider::featureNames() const {
    std::vector<std::string> names;
    for (const auto& entry : dictionary_) {
        names.push_back(entry.first);
    }
    return names;
}

std::shared_ptr<MLModel> MLModel::modelWithContentsOfURL(const std::string& path, std::shared_ptr<NSError>* error) {
    coreml_standin::ModelLoader loader;
    {
        // The loader is copied under the lock and called after its release. The mutex is not
        // recursive, so a loader that loads another model or installs a ScopedModelLoader would
        // otherwise deadlock.
        std::lock_guard<std::mutex> lock(LoaderMutex());
        loader = Loader();
    }
    if (loader) {
        return loader(path, error);
    }
    SetError(error, MLModelErrorIO, "CoreML is not available");
    return nullptr;
}

namespace coreml_standin {

// Scopes nest by each keeping the loader it replaced, so they must end in reverse order. With A
// then B installed, ending B brings back A; ending A first would remove B's loader, and ending B
// would then reinstall A's.
ScopedModelLoader::ScopedModelLoader(ModelLoader loader) {
    std::lock_guard<std::mutex> lock(LoaderMutex());
    saved_ = std::move(Loader());
    Loader() = std::move(loader);
}

ScopedModelLoader::~ScopedModelLoader() {
    std::lock_guard<std::mutex> lock(LoaderMutex());
    Loader() = std::move(saved_);
}

}  // namespace coreml_standin
