/*
 * Builds models from in-memory text and weight bytes, runs them once on a chosen device and judges
 * one device's outputs against another's. A description and its weights pass through ReadModel
 * into an instance; ForwardEveryOutput then feeds that instance, runs it and copies the results
 * into a DeviceRun. Two such runs meet in DescribeDisagreementBy, which compares status, names and
 * dims itself and leaves the values to a rule passed in as a function. Failures travel as a status
 * inside the returned structs, so callers look there, or for a null instance, before using a
 * result.
 */
#include "ncnn_net.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

#include "krn/core/blob.h"
#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/core/mat.h"
#include "krn/interpreter/net_structure.h"
#include "krn/utils/dims_vector_utils.h"
#include "test_values.h"

namespace nimbo_test {

// Shifting takes the lowest byte first whatever the host's own byte order: Int(0x01020304) appends
// 04 03 02 01.
WeightBytes& WeightBytes::Int(uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    return *this;
}

WeightBytes& WeightBytes::Floats(const std::vector<float>& values) {
    for (float value : values) {
        uint32_t bits;
        // Takes the bit pattern instead of converting the number: 1.0f has the bits 0x3F800000, so
        // Int appends 00 00 80 3F.
        std::memcpy(&bits, &value, 4);
        Int(bits);
    }
    return *this;
}

WeightBytes& WeightBytes::Filter(const std::vector<float>& values) {
    return Int(0).Floats(values);
}

WeightBytes& WeightBytes::Bytes(size_t count, char value) {
    bytes_.append(count, value);
    return *this;
}

NcnnInstance CreateModelInstance(krni::ModelType type, const std::string& description, const std::string& weights,
                                 krni::DeviceType device, krni::Precision precision,
                                 const krni::InputShapesMap& min_shapes, const krni::InputShapesMap& max_shapes) {
    krni::NetworkConfig config;
    config.device_type = device;
    config.precision = precision;
    // library_path is left empty here, and the overload called fills it in for the Metal device.
    return CreateModelInstance(type, description, weights, config, min_shapes, max_shapes);
}

// The model read, with no instance yet.
static NcnnInstance ReadModel(krni::ModelType type, const std::string& description, const std::string& weights) {
    NcnnInstance made;
    made.krn = std::make_shared<krni::KRN>();
    krni::ModelConfig model;
    model.model_type = type;
    model.params = {description, weights};
    // The KRN pointer is set even when Init fails, so callers can call through made.krn before
    // they have looked at the status.
    made.status = made.krn->Init(model);
    return made;
}

NcnnInstance CreateModelInstance(krni::ModelType type, const std::string& description, const std::string& weights,
                                 krni::NetworkConfig config, const krni::InputShapesMap& min_shapes,
                                 const krni::InputShapesMap& max_shapes) {
    NcnnInstance made = ReadModel(type, description, weights);
    // Stopping here keeps Init's failure as the reported one, since CreateInst is handed the same
    // status to fill.
    if (made.status != krni::KRN_OK) {
        return made;
    }
    // config was passed by value, so adding the library leaves the caller's configuration as it
    // was.
    if (config.device_type == krni::DEVICE_METAL && config.library_path.empty()) {
        config.library_path = {NIMBO_METAL_LIBRARY};
    }
    made.instance =
        made.krn->CreateInst(config, made.status, min_shapes, max_shapes.empty() ? min_shapes : max_shapes);
    return made;
}

NcnnInstance CreateEveryBlobInstance(krni::ModelType type, const std::string& description,
                                     const std::string& weights, const krni::InputShapesMap& shapes) {
    NcnnInstance made = ReadModel(type, description, weights);
    krni::NetStructure* structure = made.krn->GetNetStructure();
    if (made.status != krni::KRN_OK || !structure) return made;
    for (const auto& layer : structure->layers) {
        // The extra outputs must be in the structure before CreateInst below, or the instance
        // would offer only the model's own. Null layer entries are passed over.
        if (layer) structure->outputs.insert(layer->outputs.begin(), layer->outputs.end());
    }
    krni::NetworkConfig config;
    config.device_type = krni::DEVICE_NAIVE;
    made.instance = made.krn->CreateInst(config, made.status, shapes, shapes);
    return made;
}

std::map<std::string, int64_t> BlobCounts(krni::ModelType type, const std::string& description,
                                          const std::string& weights, const krni::InputShapesMap& shapes) {
    std::map<std::string, int64_t> counts;
    // `made` has to stay in scope until the loop below ends: the blob map holds pointers to blobs
    // of its instance.
    const NcnnInstance made = CreateEveryBlobInstance(type, description, weights, shapes);
    krni::BlobMap blobs;
    if (!made.instance || made.instance->GetAllOutputBlobs(blobs) != krni::KRN_OK) return counts;
    for (const auto& blob : blobs) {
        counts[blob.first] = krni::DimsVectorUtils::CheckedCount(blob.second->GetBlobDesc().dims);
    }
    return counts;
}

NcnnInstance CreateNcnnInstance(const std::string& param, const std::string& weights, krni::DeviceType device,
                                krni::Precision precision, const krni::InputShapesMap& min_shapes,
                                const krni::InputShapesMap& max_shapes) {
    return CreateModelInstance(krni::MODEL_TYPE_NCNN, param, weights, device, precision, min_shapes, max_shapes);
}

std::vector<float> DeterministicInput(const std::string& name, size_t count) {
    // The seed is the low 32 bits of the name's hash and does not depend on the count, so a blob's
    // values can be made again from its name and size alone.
    return RandomFloats(count, static_cast<uint32_t>(std::hash<std::string>()(name) & 0xffffffffu));
}

DeviceRun ForwardEveryOutput(krni::Instance& instance, const NamedValues& inputs) {
    DeviceRun run;
    krni::BlobMap blobs;
    run.status = instance.GetAllInputBlobs(blobs);
    // The mats wrap these values; they must live until Forward has read them.
    NamedValues values;
    // Integer mats point into this second store instead of `values`. Both are std::maps, whose
    // elements stay put when others are inserted, so the pointer given for one input survives the
    // handling of the next.
    std::map<std::string, std::vector<int32_t>> indices;
    for (const auto& blob : blobs) {
        // Tests the status of GetAllInputBlobs on the first pass and of the previous input's
        // SetInputMat on later ones, so the first failure is the one returned.
        if (run.status != krni::KRN_OK) {
            return run;
        }
        const krni::DimsVector dims = blob.second->GetBlobDesc().dims;
        // A negative count is held to 0 before the cast, which would otherwise turn it into a huge
        // size_t.
        const size_t count = static_cast<size_t>(std::max(krni::DimsVectorUtils::Count(dims), 0));
        auto given = inputs.find(blob.first);
        std::vector<float>& data = values[blob.first];
        data = given != inputs.end() ? given->second : DeterministicInput(blob.first, count);
        // Given values are cut or padded with zeros to fit the blob: 3 values for a blob of 4
        // elements leave the last at 0. The mat therefore has a value behind each element its dims
        // claim.
        data.resize(count);
        std::shared_ptr<krni::Mat> mat;
        if (blob.second->GetBlobDesc().data_type == krni::DATA_TYPE_INT32) {
            std::vector<int32_t>& ints = indices[blob.first];
            for (float value : data) {
                ints.push_back(Int32Of(value));
            }
            mat = std::make_shared<krni::Mat>(krni::DEVICE_NAIVE, krni::NC_INT32, dims, ints.data());
        } else {
            mat = std::make_shared<krni::Mat>(krni::DEVICE_NAIVE, krni::NCHW_FLOAT, dims, data.data());
        }
        run.status = instance.SetInputMat(mat, krni::MatConvertParam(), blob.first);
    }
    // The check at the top of the loop cannot see a failure on the last input, so the status is
    // tested again before Forward.
    if (run.status == krni::KRN_OK) {
        run.status = instance.Forward();
    }
    if (run.status != krni::KRN_OK) {
        return run;
    }
    run.status = instance.GetAllOutputBlobs(blobs);
    for (const auto& blob : blobs) {
        if (run.status != krni::KRN_OK) {
            break;
        }
        std::shared_ptr<krni::Mat> mat;
        run.status = instance.GetOutputMat(mat, krni::MatConvertParam(), blob.first);
        if (run.status != krni::KRN_OK || !mat) {
            break;
        }
        const krni::DimsVector dims = mat->GetDims();
        const float* data = static_cast<const float*>(mat->GetData());
        const size_t count = static_cast<size_t>(std::max(krni::DimsVectorUtils::Count(dims), 0));
        run.dims[blob.first] = dims;
        // The values are copied out, so the run stays usable after the mat and the instance are
        // gone; RunNcnn relies on this, as its instance ends with the call.
        run.outputs[blob.first] = data ? std::vector<float>(data, data + count) : std::vector<float>();
    }
    return run;
}

DeviceRun RunNcnn(const std::string& param, const std::string& weights, krni::DeviceType device,
                  const NamedValues& inputs, krni::Precision precision) {
    NcnnInstance made = CreateNcnnInstance(param, weights, device, precision);
    if (!made.instance) {
        DeviceRun run;
        // Without an instance the run must not look successful, so an OK status is replaced by an
        // error.
        run.status = made.status != krni::KRN_OK ? made.status : krni::Status(krni::KRNERR_INST_ERR, "no instance");
        return run;
    }
    return ForwardEveryOutput(*made.instance, inputs);
}

float DeviceTolerance(bool reduced_precision) {
    return reduced_precision ? 1e-2f : 1e-5f;
}

DeviceJudgement JudgementOf(krni::DeviceType device, krni::Precision precision) {
    if (device == krni::DEVICE_METAL) {
        // 65504 is the largest finite half. The precision asked for plays no part on this device.
        return {DeviceTolerance(true), 65504.0f};
    }
    if (device == krni::DEVICE_ARM && precision == krni::PRECISION_LOW) {
        // bfloat16 keeps 8 significant bits and the device narrows by
        // truncation: each narrowing loses up to 2^-7 of a value, always
        // toward zero, so the losses add. A network's input, a layer's
        // weights and its result narrowed in a row lose up to 2.3%: 3% holds
        // the small networks the tests run, with a layer or two in float
        // between bfloat16 ones.
        return {3e-2f, INFINITY};
    }
    // No finite magnitude exceeds INFINITY, so nothing is set aside here. The packed device at
    // other precisions than PRECISION_LOW also ends up on this line.
    return {DeviceTolerance(false), INFINITY};
}

int32_t Int32Of(float value) {
    // NaN has to be caught first: it fails both range comparisons below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    // 2^31 is the first float past INT_MAX; -2^31 is INT_MIN itself.
    if (value >= 2147483648.0f) {
        return INT32_MAX;
    }
    // The cast drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2.
    return value <= -2147483648.0f ? INT32_MIN : static_cast<int32_t>(value);
}

namespace {

// max(1, the largest finite |value| a device holding `largest_held` keeps).
float RangeOf(const std::vector<float>& expected, float largest_held) {
    // Starting at 1 makes the margin absolute for small outputs. At a tolerance of 1e-5, values
    // that all lie below 1 get a margin of 1e-5, while a largest value of 250 gives 2.5e-3.
    float range = 1.0f;
    for (float v : expected) {
        // An infinity let in here would make the margin infinite and any finite pair agree. Values
        // beyond largest_held stay out too, so an element that is not compared cannot loosen the
        // margin for the rest.
        if (std::isfinite(v) && std::fabs(v) <= largest_held) {
            range = std::max(range, std::fabs(v));
        }
    }
    return range;
}

// Only a finite value the device cannot hold is set aside: an infinity must
// meet the same infinity on every device.
bool SetAside(float expected, float largest_held) {
    return std::isfinite(expected) && std::fabs(expected) > largest_held;
}

bool AgreesAt(float expected, float actual, float margin, bool signed_zeros) {
    if (std::isnan(expected)) {
        return std::isnan(actual);
    }
    // Applies only when both are zeros. An expected 0 against an actual 1e-7 goes on to the margin
    // test, whatever the signs.
    if (signed_zeros && expected == 0.0f && actual == 0.0f) {
        return std::signbit(expected) == std::signbit(actual);
    }
    // The equality test is needed for infinities: inf - inf is NaN, which fails the margin test.
    // An infinity against a finite value differs by infinity and disagrees, and a NaN in `actual`
    // fails both tests.
    return expected == actual || std::fabs(expected - actual) <= margin;
}

// Index of the first element of one output where `actual` breaks the rule, or -1.
typedef std::function<int64_t(const std::string& output, const std::vector<float>& expected,
                              const std::vector<float>& actual)>
    FirstBad;

std::string DescribeDisagreementBy(const DeviceRun& reference, const DeviceRun& other, const FirstBad& first_bad) {
    std::ostringstream out;
    // When either run failed no outputs are compared. Two failures with the same code count as
    // agreement even if their descriptions differ, and the result is then empty.
    if (reference.status != krni::KRN_OK || other.status != krni::KRN_OK) {
        if (reference.status.code() != other.status.code()) {
            out << "reference " << reference.status.description() << ", other " << other.status.description();
        }
        return out.str();
    }
    for (const auto& entry : reference.outputs) {
        auto found = other.outputs.find(entry.first);
        if (found == other.outputs.end()) {
            out << "output " << entry.first << " missing; ";
            continue;
        }
        // at() throws for a name without dims, so a run built by hand needs dims beside each
        // output; ForwardEveryOutput stores the two together.
        if (reference.dims.at(entry.first) != other.dims.at(entry.first)) {
            out << "output " << entry.first << " dims differ; ";
            continue;
        }
        const int64_t bad = first_bad(entry.first, entry.second, found->second);
        if (bad >= 0) {
            out << "output " << entry.first << " element " << bad << ": " << entry.second[bad] << " vs "
                << found->second[bad] << "; ";
        }
    }
    // The loop walks the reference's names only, so an output that just the other run has shows up
    // through the counts alone.
    if (other.outputs.size() != reference.outputs.size()) {
        out << "output counts differ";
    }
    return out.str();
}

}  // namespace

int64_t FirstDisagreement(const std::vector<float>& expected, const std::vector<float>& actual, float tolerance,
                          float largest_held, bool signed_zeros) {
    if (expected.size() != actual.size()) {
        return static_cast<int64_t>(std::min(expected.size(), actual.size()));
    }
    // One margin serves the whole output. For expected {100, 0} at a tolerance of 1e-5 it is 1e-3,
    // so an actual 0.0005 in place of the 0 still agrees.
    const float margin = tolerance * RangeOf(expected, largest_held);
    for (size_t k = 0; k < expected.size(); ++k) {
        // An element set aside passes whatever `actual` holds there, NaN included.
        if (!SetAside(expected[k], largest_held) && !AgreesAt(expected[k], actual[k], margin, signed_zeros)) {
            return static_cast<int64_t>(k);
        }
    }
    return -1;
}

bool CastMayFlip(double input, double expected, double actual, double tolerance) {
    // Equal outputs are refused too: the answer is true only for a real step of one, and a caller
    // should ask only about elements that differ.
    if (std::fabs(actual - expected) != 1.0) return false;
    // Truncation goes toward zero, so the step between 2 and 3 lies at 3 and the one between -2
    // and -3 at -3. With outputs 2 and 3, an input of 2.9999999 passes at a tolerance of 1e-5, but
    // 2.5 is 0.5 away from the turn and fails.
    const double turn = std::fabs(actual) > std::fabs(expected) ? actual : expected;
    return std::fabs(input - turn) <= tolerance * std::max(1.0, std::fabs(input));
}

std::string DescribeDisagreement(const DeviceRun& reference, const DeviceRun& other, float tolerance,
                                 float largest_held, bool signed_zeros) {
    return DescribeDisagreementBy(reference, other,
                                  [&](const std::string&, const std::vector<float>& expected,
                                      const std::vector<float>& actual) {
                                      return FirstDisagreement(expected, actual, tolerance, largest_held,
                                                               signed_zeros);
                                  });
}

std::string DescribeDisagreementBeside(const DeviceRun& reference, const std::vector<DeviceRun>& moved,
                                       const DeviceRun& other, float tolerance, float largest_held) {
    const FirstBad first_bad = [&](const std::string& output, const std::vector<float>& expected,
                                   const std::vector<float>& actual) -> int64_t {
        if (expected.size() != actual.size()) {
            return static_cast<int64_t>(std::min(expected.size(), actual.size()));
        }
        // The moved runs of this output that can excuse an element.
        std::vector<const std::vector<float>*> beside;
        for (const DeviceRun& run : moved) {
            auto values = run.outputs.find(output);
            auto dims = run.dims.find(output);
            // Equal dims and an equal size make the index k below valid in each moved run that is
            // kept, and mean that the same element is compared.
            if (run.status == krni::KRN_OK && values != run.outputs.end() && dims != run.dims.end() &&
                dims->second == reference.dims.at(output) && values->second.size() == expected.size()) {
                beside.push_back(&values->second);
            }
        }
        // The margin comes from the reference's values alone, so a moved run with large values
        // does not widen it.
        const float margin = tolerance * RangeOf(expected, largest_held);
        for (size_t k = 0; k < expected.size(); ++k) {
            const float e = expected[k], a = actual[k];
            // Elements that already agree need no excuse. With no usable moved run, this is the
            // whole rule, and signs of zeros are ignored.
            if (SetAside(e, largest_held) || AgreesAt(e, a, margin, false)) {
                continue;
            }
            bool excused = false;
            for (const std::vector<float>* values : beside) {
                const float m = (*values)[k];
                // Any single moved run is enough. With e = 1 and m = 5, an actual 3 lies in the
                // span and is excused, while 5.1 is not if the margin is below 0.1. The span needs
                // both ends finite, since an infinite one would excuse everything on its side; a
                // NaN or infinite m excuses only an actual that matches it.
                excused = excused || AgreesAt(m, a, margin, false) ||
                          (std::isfinite(e) && std::isfinite(m) && a >= std::min(e, m) - margin &&
                           a <= std::max(e, m) + margin);
            }
            if (!excused) {
                return static_cast<int64_t>(k);
            }
        }
        return -1;
    };
    return DescribeDisagreementBy(reference, other, first_bad);
}

std::string DescribeDisagreement(const DeviceRun& reference, const DeviceRun& other, krni::DeviceType device,
                                 krni::Precision precision, bool signed_zeros) {
    const DeviceJudgement judgement = JudgementOf(device, precision);
    return DescribeDisagreement(reference, other, judgement.tolerance, judgement.largest_held, signed_zeros);
}

}  // namespace nimbo_test
