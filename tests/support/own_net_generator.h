#ifndef NIMBO_TESTS_SUPPORT_OWN_NET_GENERATOR_H_
#define NIMBO_TESTS_SUPPORT_OWN_NET_GENERATOR_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "krn/core/common.h"
#include "support/ncnn_net.h"

// Free of GoogleTest: the own-format forward fuzzer and its sweep make their
// models here.
namespace nimbo_test {

// Choices drawn from the bytes given, then, once they run out, from a
// generator seeded by all of them: a few bytes make a whole model, and a
// fuzzer that changes a byte changes one choice.
class Choices {
public:
    Choices(const uint8_t* data, size_t size);
    // A value in [0, bound); 0 for a bound of 0.
    uint32_t Below(uint32_t bound);
    // A hash of every byte given, which no choice changes: decisions drawn
    // from it leave the choices, and so the model, as they were.
    uint64_t Seed() const { return seed_; }
    bool Percent(int percent) { return static_cast<int>(Below(100)) < percent; }
    template <typename T>
    T Of(std::initializer_list<T> values) {
        return values.begin()[Below(static_cast<uint32_t>(values.size()))];
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t next_ = 0;
    uint64_t state_;
    uint64_t seed_;
};

// A model of the engine's own format and what to feed it.
struct OwnNet {
    std::string description;
    std::string model;
    // Every network input at the model's own dims, and its values (int32
    // inputs hold whole numbers, fed by Int32Of: an edge value past int32's
    // range is fed as its end).
    krni::InputShapesMap shapes;
    NamedValues inputs;
    // How the first layer's input was fed (DataFeed), readable ("int8 by a
    // stored constant in input 1", say), or the pattern drawn in place of
    // the generated layers (DrawnPattern); empty when no feed reached it.
    std::string way;
    // The type text of each layer the generator chose, in order (the layers
    // that fold values from the dims, which come first, are not among them).
    std::vector<std::string> kinds;
    // The axes of the network input "data" whose extents the values a kind
    // reads into its record follow (ValuesFromDims); empty without such values.
    std::vector<int> value_axes;
    // The description's lines, the inputs and the constants, readable: what a
    // finding reports.
    std::string summary;
    // The least dims of a range of input dims the judge also makes an
    // instance for (the model's own dims are its largest; an input not named
    // keeps them), and the range in words (RangeText); empty without one.
    krni::InputShapesMap least;
    std::string range;
};

// The words of a range of input dims from `least` to the model's `shapes`:
// "a range of input dims to an axis of no element", "... to smaller dims",
// or, where the least dims are the model's own, "the model's dims as a range".
std::string RangeText(const krni::InputShapesMap& least, const krni::InputShapesMap& shapes);

// Gives the net a range of input dims from `least` (OwnNet::least and
// range), and its summary a line of it.
void SetRange(OwnNet* net, const krni::InputShapesMap& least);

// The type texts the generator makes layers of: every kind the own format
// reads into a layer the engine can make.
std::vector<std::string> OwnNetKinds();

// How often a value a kind reads into its record (BaseLayer::RecordValueInputs)
// that the generator made a model constant is folded from the dims of the
// input "data" instead: a chain of layers that gives the same values at the
// model's dims and others at other dims.
enum class ValuesFromDims { kNever, kNowAndThen, kAlways };

// Every blob a generated model makes at its own dims holds at most this many
// elements (a Tile by 100000, say, is drawn again): each model is judged on
// every device and writer under the sanitizers within a fuzzer's time for one
// input.
constexpr int64_t kMaxBlobValues = 1 << 14;

// How one data input of the first layer (the blob "data", its first, or its
// second where the kind computes on it) reaches it in a data type of the
// caller's choosing: as a network input of that type, gathered from stored
// data of that type by int32 indices fed as a network input ("fi" for the
// first), cast to that type from a float network input ("fx" for the first),
// or as a stored constant of that type the layer reads by name. With
// `all_constant` every input of the layer is a stored constant (the values
// the kind reads into its record among them, which it then always reads as
// inputs); with `empty` the stored constant holds no element. The model is
// the one drawn without it but for that blob's way and values (and, with
// `all_constant`, the inputs of values).
struct DataFeed {
    // kAsDrawn: the inputs as the generator draws them, no feed of its own.
    enum class Way { kInput, kGather, kCast, kConstant, kAsDrawn };
    krni::DataType type;
    Way way;
    int input = 0;
    bool all_constant = false;
    bool empty = false;
};

// The words of a way, as OwnNet::way gives them ("a stored constant").
std::string WayText(DataFeed::Way way);

// Dims ("[2,3]") and a float value ("%.9g") as a model's summary writes them.
std::string SummaryDimsText(const std::vector<int>& dims);
std::string SummaryValueText(float value);

// The feed that leaves every input as the generator draws it, for walks held
// to the nets each seed made before the generator drew feeds of its own.
extern const DataFeed kAsDrawn;

// A model of one or two layers, the first of `first_kind` when it is not
// empty, with ordinary and edge field values, weights as records, as model
// constants, as network inputs or folded from the dims, and inputs of 1 to 5
// dims (int32 where a kind takes indices, now and then elsewhere too); a data
// input of the first layer fed by `feed` where given. Without `feed` the
// generator draws one now and then itself (every type, way and input of
// DataFeed, all constants, a constant of no element) from Choices::Seed, so
// that a model drawn without one is the one it drew before; without
// `first_kind` and `feed` it draws a whole pattern of a few layers in place
// of them now and then, the same way (DrawnPattern, own_net_patterns.h).
// About one generated model in ten, decided the same way, comes with a
// range of input dims (OwnNet::least): one axis of "data" from 0, or from
// one less, to its own extent.
OwnNet GenerateOwnNet(Choices& choices, const std::string& first_kind = std::string(),
                      ValuesFromDims from_dims = ValuesFromDims::kNowAndThen, const DataFeed* feed = nullptr);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_OWN_NET_GENERATOR_H_
