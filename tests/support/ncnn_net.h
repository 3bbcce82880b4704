#ifndef NIMBO_TESTS_SUPPORT_NCNN_NET_H_
#define NIMBO_TESTS_SUPPORT_NCNN_NET_H_

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/status.h"

namespace krni {
class Instance;
class KRN;
}  // namespace krni

// Free of GoogleTest, so that fuzz targets and tools can run ncnn models too.
namespace nimbo_test {

// Little-endian bytes of an ncnn weight file.
class WeightBytes {
public:
    WeightBytes& Int(uint32_t value);
    WeightBytes& Floats(const std::vector<float>& values);
    // A flagged weight block as the convolution coders read it: the float32
    // flag word (0), then the values.
    WeightBytes& Filter(const std::vector<float>& values);
    WeightBytes& Bytes(size_t count, char value);
    const std::string& str() const { return bytes_; }

private:
    std::string bytes_;
};

// Input values by blob name, in NCHW order.
typedef std::map<std::string, std::vector<float>> NamedValues;

// A model (ncnn or another format) read through the public API and one
// instance of it: `status` is the first failure of KRN::Init and
// KRN::CreateInst (the instance is null then). The KRN outlives the instance.
struct NcnnInstance {
    std::shared_ptr<krni::KRN> krn;
    std::shared_ptr<krni::Instance> instance;
    krni::Status status;
};

// Reads a model of the type from its pair (description text, weight bytes:
// an ncnn pair, or one of the engine's own format) and creates an instance
// on the device at the precision, for the model's own input shapes or the
// ones given (min and max the same when max is empty). The Metal device
// (0x1010) gets the project's shader library.
NcnnInstance CreateModelInstance(krni::ModelType type, const std::string& description, const std::string& weights,
                                 krni::DeviceType device, krni::Precision precision = krni::PRECISION_HIGH,
                                 const krni::InputShapesMap& min_shapes = {},
                                 const krni::InputShapesMap& max_shapes = {});

// The same under a whole configuration (a data format, say); the Metal
// device's library is added when the configuration names none.
NcnnInstance CreateModelInstance(krni::ModelType type, const std::string& description, const std::string& weights,
                                 krni::NetworkConfig config, const krni::InputShapesMap& min_shapes = {},
                                 const krni::InputShapesMap& max_shapes = {});

// A CPU instance of the model at `shapes` (the model's own dims when empty)
// that gives every layer's outputs as outputs, so that their dims and values
// can be read.
NcnnInstance CreateEveryBlobInstance(krni::ModelType type, const std::string& description,
                                     const std::string& weights, const krni::InputShapesMap& shapes = {});

// The element count of every blob the model makes at `shapes`, by
// CreateEveryBlobInstance; empty where no such instance is made.
std::map<std::string, int64_t> BlobCounts(krni::ModelType type, const std::string& description,
                                          const std::string& weights, const krni::InputShapesMap& shapes = {});

// CreateModelInstance of an ncnn pair.
NcnnInstance CreateNcnnInstance(const std::string& param, const std::string& weights, krni::DeviceType device,
                                krni::Precision precision = krni::PRECISION_HIGH,
                                const krni::InputShapesMap& min_shapes = {},
                                const krni::InputShapesMap& max_shapes = {});

// What one Forward of an instance gave: `status` is the first failure of
// SetInputMat, Forward and GetOutputMat; on success every output in NCHW
// order with its dims.
struct DeviceRun {
    krni::Status status;
    NamedValues outputs;
    std::map<std::string, krni::DimsVector> dims;
};

// Sets every input of the instance at its present dims (the values given for
// its name, else DeterministicInput; an int32 input gets them as an NC_INT32
// mat, by Int32Of), forwards and reads every output.
DeviceRun ForwardEveryOutput(krni::Instance& instance, const NamedValues& inputs = {});

// A float value as int32: truncated, and held to int32's range (NaN is 0).
// A float cannot hold INT_MAX: the edge value meant as INT_MAX is 2^31 there,
// which a plain conversion makes undefined.
int32_t Int32Of(float value);

// CreateNcnnInstance, then ForwardEveryOutput; a creation failure is the run's status.
DeviceRun RunNcnn(const std::string& param, const std::string& weights, krni::DeviceType device,
                  const NamedValues& inputs = {}, krni::Precision precision = krni::PRECISION_HIGH);

// `count` values in [-1, 1) fixed by the blob name, the same on every device and run.
std::vector<float> DeterministicInput(const std::string& name, size_t count);

// The cross-device tolerance of outputs computed in float (1e-5), or in half
// or bfloat16 (1e-2): relative to max(1, the reference's largest magnitude).
float DeviceTolerance(bool reduced_precision);

// What a device's outputs are held to against the CPU device's: the tolerance
// of its storage between layers (halves on the Metal device, DeviceTolerance;
// bfloat16 on the packed device at PRECISION_LOW, 3e-2 for its truncation;
// else float), and for a device storing halves
// the largest reference magnitude it can hold (a finite element beyond it is
// set aside: the device gives an infinity there by design).
struct DeviceJudgement {
    float tolerance;
    float largest_held;
};
DeviceJudgement JudgementOf(krni::DeviceType device, krni::Precision precision);

// Index of the first element where `actual` leaves `expected` by more than
// tolerance x max(1, largest finite |expected|) (a NaN must meet a NaN, an
// infinity the same infinity, and with `signed_zeros` a zero the zero of its
// sign); -1 when they agree, the shorter size when the sizes differ. Finite
// elements whose |expected| exceeds `largest_held` are set aside.
int64_t FirstDisagreement(const std::vector<float>& expected, const std::vector<float>& actual, float tolerance,
                          float largest_held = INFINITY, bool signed_zeros = false);

// Whether a Cast's whole-number output `actual` may stand where `expected`
// does: the two are one apart, and the Cast's float input `input` lies
// within tolerance x max(1, |input|) of the whole number where truncation
// turns from one to the other (of the two, the one farther from zero). A
// float input computed a rounding to the other side of it truncates to the
// neighbour; the margin is the element's own rounding, so a large value
// beside it excuses nothing.
bool CastMayFlip(double input, double expected, double actual, double tolerance);

// Empty when two runs of one model agree: both failed with the same code, or
// both succeeded with the same output names and dims and values within the
// tolerance (FirstDisagreement). Otherwise what differs, for a test message.
std::string DescribeDisagreement(const DeviceRun& reference, const DeviceRun& other, float tolerance,
                                 float largest_held = INFINITY, bool signed_zeros = false);
// The same, judging `other` as a run on the device at the precision (JudgementOf).
std::string DescribeDisagreement(const DeviceRun& reference, const DeviceRun& other, krni::DeviceType device,
                                 krni::Precision precision, bool signed_zeros = false);

// DescribeDisagreement, excusing an element where `other` departs from the
// reference but lies within the tolerance of the span between the reference's
// value and a moved run's (a run of the reference device whose inputs moved
// by the other device's rounding of them): a chain that amplifies that
// rounding excuses the elements it moves, not the whole model. Moved runs
// that failed, or that lack an output or its dims, excuse nothing there.
std::string DescribeDisagreementBeside(const DeviceRun& reference, const std::vector<DeviceRun>& moved,
                                       const DeviceRun& other, float tolerance, float largest_held = INFINITY);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_NCNN_NET_H_
