/*
 * Drives the JSON model mapper with small probe models: writing to JSON, lenient reading, copying,
 * comparing, and a keyed archive. Most tests start from a probe's default values, change some
 * properties, pass the model through one path and look at the result. Reading a value that does
 * not fit is not an error, while unparsable text, excessive nesting, a refusing hook or a wrong
 * archive class makes the whole call fail. Class descriptors are compared by address, which relies
 * on classInfo() returning the same object each time.
 */
#include "platform/jsonmodel/json_model_mapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/foundation/json_serialization.h"
#include "platform/foundation/keyed_archiver.h"
#include "probe_models.h"

namespace {

using nlohmann::json;

// Builds only brackets, so nested(3) is "[[[]]]" and the depth equals the argument.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonModelMapper, WritesEveryKindAndReadsItBack) {
    ProbeAll all;
    all.setFlag(true);
    all.setRatio(0.6f);
    all.setLabel("caf\xc3\xa9");
    all.setNumbers(json::array({1, 2.5}));
    all.setLevel(0);
    all.setRenamed(-3);
    // The null element is there to show that writing drops it.
    all.setPoints({std::make_shared<ProbePoint>(), nullptr});
    all.setPoint(nullptr);

    const json written = jsonmodel::toJSONObject(all);
    EXPECT_EQ(written["flag"], true);
    // No setter touched count, so this is its default value.
    EXPECT_EQ(written["count"], 7);
    EXPECT_TRUE(written["count"].is_number_integer());
    EXPECT_EQ(written["ratio"].get<double>(), 0.6);  // shortest text of 0.6f, not 0.60000002384
    EXPECT_EQ(written["level"], "low");
    EXPECT_EQ(written["renamed_key"], -3);
    EXPECT_FALSE(written.contains("renamed"));
    EXPECT_FALSE(written.contains("point"));  // a null object is left out
    EXPECT_EQ(written["points"].size(), 1u);  // so is a null element
    EXPECT_EQ(all.changed.size(), 8u);        // each setter reported once, by JSON key
    // Index 5 is the sixth setter called above, setRenamed, and it is reported under its JSON key.
    EXPECT_EQ(all.changed[5], "renamed_key");

    auto back = jsonmodel::modelWithJSON<ProbeAll>(jsonmodel::toJSONString(all));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->changed.empty());  // reading assigns fields, no setter runs
    EXPECT_NE(back->point(), nullptr);  // the absent key kept the default
    // The JSON carried neither the null point nor the null element, so both models are brought to
    // the same state before they are compared.
    back->setPoint(nullptr);
    all.setPoints({std::make_shared<ProbePoint>()});
    EXPECT_TRUE(jsonmodel::isEqualModel(all, *back));
}

TEST(JsonModelMapper, NonFiniteFloatsAreWrittenAsNull) {
    ProbePoint point;
    point.setX(INFINITY);
    point.setY(NAN);
    // JSON has no form for infinity or NaN, and null keeps the text parsable.
    EXPECT_EQ(jsonmodel::toJSONString(point), R"({"x":null,"y":null})");
}

TEST(JsonModelMapper, WholeFloatsBeyondInt32AreWrittenAsTheirValue) {
    ProbePoint point;
    point.setX(1e29f);
    point.setY(-3e9f);
    const nlohmann::json written = jsonmodel::toJSONObject(point);
    // 1e29f widened to double is not exactly 1e29, so this equality needs the value to come from
    // the shortest decimal text of the float. A detour through a 32-bit integer would lose it
    // altogether.
    EXPECT_EQ(written["x"].get<double>(), 1e29);
    EXPECT_EQ(written["y"].get<double>(), -3e9);
}

TEST(JsonModelMapper, InvalidUtf8IsReplacedOnWriting) {
    ProbeAll all;
    // The literal is split because "\xffb" would be read as one longer hex escape. The byte 0xff
    // never occurs in valid UTF-8.
    all.setLabel(std::string("a\xff") + "b");
    std::string text;
    EXPECT_NO_THROW(text = jsonmodel::toJSONString(all));
    // The three bytes are U+FFFD, the replacement character, standing where the bad byte was; its
    // neighbours survive.
    EXPECT_NE(text.find("a\xef\xbf\xbd" "b"), std::string::npos);
}

// A value that does not fit its property leaves the property as it was.
TEST(JsonModelMapper, ReadsLenientlyAndKeepsWhatDoesNotFit) {
    struct Case {
        const char* document;
        const char* expected;  // the properties written back, compared where named
    };
    // Numbers convert when they can: -2.9 is cut to -2, while 2^64 - 1 and 1e30 leave count at 7
    // and 1e300 leaves the float ratio at 0.5. Lists and maps drop single misfits, so [1, "a", {},
    // 2.5, null] becomes [1, 2.5]. An unknown level name gives "low", and the integer 5 is kept as
    // "5". The number 0.0 is not taken as level 0, which would have written "low".
    const Case cases[] = {
        {R"({"flag": 1, "count": -2.9, "ratio": 3})", R"({"flag": true, "count": -2, "ratio": 3.0})"},
        {R"({"flag": 0, "count": 18446744073709551615, "ratio": 1e300})", R"({"flag": false, "count": 7, "ratio": 0.5})"},
        {R"({"flag": "yes", "count": "5", "ratio": "2", "label": 4})", R"({"flag": false, "count": 7, "ratio": 0.5, "label": "init"})"},
        {R"({"flag": null, "count": null, "ratio": null, "label": null, "point": null})", R"({"count": 7, "label": "init", "point": {"x": 0.0, "y": 0.0}})"},
        {R"({"count": {}, "ratio": [], "label": {"a": 1}, "points": {}})", R"({"count": 7, "ratio": 0.5, "label": "init", "points": []})"},
        {R"({"count": 1e30, "numbers": [1, "a", {}, 2.5, null], "names": ["a", 1, "b"]})", R"({"count": 7, "numbers": [1, 2.5], "names": ["a", "b"]})"},
        {R"({"numbers": {"a": 1}, "names": "x", "settings": [1], "anything": {"deep": [1]}})", R"({"numbers": [], "names": [], "settings": {}, "anything": {"deep": [1]}})"},
        {R"({"scores": {"a": 1, "b": "2", "c": 0.5, "d": {}}, "aliases": {"a": "b", "n": 1, "m": null}})", R"({"scores": {"a": 1, "c": 0.5}, "aliases": {"a": "b"}})"},
        {R"({"scores": [1], "aliases": "a"})", R"({"scores": {}, "aliases": {}})"},
        {R"({"points": [1, {"x": 2}, "p", null, [], {"y": 3}]})", R"({"points": [{"x": 2.0, "y": 0.0}, {"x": 0.0, "y": 3.0}]})"},
        {R"({"point": {"x": "a", "y": 4}, "unknown": 1, "renamed": 9})", R"({"point": {"x": 0.0, "y": 4.0}, "renamed_key": 0})"},
        {R"({"level": "high"})", R"({"level": "high"})"},
        {R"({"level": "nope"})", R"({"level": "low"})"},
        {R"({"level": 5})", R"({"level": "5"})"},
        {R"({"level": 0.0})", R"({"level": "high"})"},
        {R"({"level": true})", R"({"level": "high"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        ProbeAll all;
        // Succeeds even when values inside were skipped; only the document as a whole can fail.
        ASSERT_TRUE(jsonmodel::setFromJSONString(all, c.document));
        const json written = jsonmodel::toJSONObject(all);
        const json expected = json::parse(c.expected);
        // Goes through the expected keys alone, so properties a case does not name are not
        // checked.
        for (const auto& [key, value] : expected.items()) EXPECT_EQ(written[key], value) << key;
    }
}

TEST(JsonModelMapper, RefusesTextThatDoesNotParseOrNestsTooDeep) {
    const std::string deep = R"({"anything": )" + nested(200) + "}";
    const std::string limit = R"({"anything": )" + nested(127) + "}";  // 128 levels with the outer object
    const std::string past = R"({"anything": )" + nested(128) + "}";
    // Besides broken text and deep nesting, this includes a valid array and a valid string,
    // because a model can be read only from an object at the top level.
    for (const std::string& bad : {std::string(R"({"count": 1)"), std::string("nul"), std::string(""), deep, past,
                                   std::string("[1]"), std::string("\"text\"")}) {
        SCOPED_TRACE(bad.substr(0, 40));
        ProbeAll all;
        EXPECT_FALSE(jsonmodel::objectFromJSONString(ProbeAll::classInfo(), bad));
        EXPECT_FALSE(jsonmodel::setFromJSONString(all, bad));
        // The first text names count before it breaks off, so the unchanged 7 shows that nothing
        // is assigned from a refused document.
        EXPECT_EQ(all.count(), 7);
    }
    EXPECT_TRUE(jsonmodel::objectFromJSONString(ProbeAll::classInfo(), limit));
    // A host-built dictionary is held to the same bound.
    ProbeAll all;
    // This entry takes a parsed value and never sees text, so the depth limit has to hold here
    // too. The outer object and 128 arrays make 129 levels, one too many.
    EXPECT_FALSE(jsonmodel::setFromJSON(all, json::parse(past)));
    EXPECT_FALSE(jsonmodel::objectFromJSON(ProbeAll::classInfo(), json::parse(past)));
}

TEST(JsonModelMapper, ChoosesOnlyClassesDerivingFromTheDeclaredOne) {
    struct Case {
        const char* document;
        const jsonmodel::ClassInfo& expected;
    };
    // The kind key is read by the probe's own chooser, which may return an unrelated class or
    // null. In both cases the mapper is expected to fall back to the class that was asked for.
    const Case cases[] = {
        {R"({"kind": "ProbeCircle", "radius": 2})", ProbeCircle::classInfo()},
        {R"({"kind": "ProbeShape"})", ProbeShape::classInfo()},
        {R"({"kind": "ProbePoint"})", ProbeShape::classInfo()},  // outside the family
        {R"({"kind": "Nope"})", ProbeShape::classInfo()},
        {R"({"kind": 3})", ProbeShape::classInfo()},
        {R"({})", ProbeShape::classInfo()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        auto shape = jsonmodel::objectFromJSONString(ProbeShape::classInfo(), c.document);
        ASSERT_TRUE(shape);
        EXPECT_EQ(&shape->modelClass(), &c.expected);
    }
    // Asked on the subclass, the base is no answer.
    auto circle = jsonmodel::objectFromJSONString(ProbeCircle::classInfo(), R"({"kind": "ProbeShape"})");
    // ProbeShape is the parent of ProbeCircle, not a descendant, so the requested class is kept.
    EXPECT_EQ(&circle->modelClass(), &ProbeCircle::classInfo());
}

TEST(JsonModelMapper, TransformHooksCanRefuse) {
    EXPECT_FALSE(jsonmodel::objectFromJSONString(ProbeShape::classInfo(), R"({"refuse": 1})"));
    ProbeShape shape;
    // A refusal does not roll back: properties read before the hook ran keep their new values, so
    // a caller must not treat the model as untouched after false.
    EXPECT_FALSE(jsonmodel::setFromJSONString(shape, R"({"sides": 4, "refuse": 1})"));
    EXPECT_EQ(shape.sides(), 4);  // assigned before the hook refused
    shape.setSides(-1);
    // A refusal while writing yields JSON null and not an exception, and the string form follows
    // it.
    EXPECT_TRUE(jsonmodel::toJSONObject(shape).is_null());
    EXPECT_EQ(jsonmodel::toJSONString(shape), "null");
}

TEST(JsonModelMapper, CopiesDeeplyAndComparesByContent) {
    ProbeAll all;
    all.setPoints({std::make_shared<ProbePoint3>()});
    all.setSettings({{"a", {1, 2}}});
    // The cast is valid because a copy has the class of its source.
    auto copy = std::static_pointer_cast<ProbeAll>(jsonmodel::copyModel(all));
    EXPECT_TRUE(jsonmodel::isEqualModel(all, *copy));
    // Different addresses show that nested objects are duplicated and not shared; changing the
    // copy below must leave the original alone.
    EXPECT_NE(copy->point(), all.point());
    EXPECT_NE(copy->points()[0], all.points()[0]);
    EXPECT_EQ(&copy->points()[0]->modelClass(), &ProbePoint3::classInfo());  // elements keep their class

    copy->point()->setX(1.0f);
    EXPECT_EQ(all.point()->x(), 0.0f);
    EXPECT_FALSE(jsonmodel::isEqualModel(all, *copy));

    ProbePoint point;
    ProbePoint3 point3;
    EXPECT_FALSE(jsonmodel::isEqualModel(point, point3));  // same fields, other class
    point3.setX(NAN);
    // NaN is unequal to itself, so a model holding one does not even equal its own copy.
    EXPECT_FALSE(jsonmodel::isEqualModel(point3, *jsonmodel::copyModel(point3)));  // floats compare exactly
}

TEST(JsonModelMapper, KeyedArchiveRoundTripsAndStartsFromZero) {
    ProbeAll all;
    all.setRatio(0.1f);
    all.setLevel(42);
    all.setAnything({{"k", "v"}});
    // An element of a derived class is used on purpose: isEqualModel rejects objects of different
    // classes, so the comparison below also proves that the archive stores the class of each
    // element.
    all.setPoints({std::make_shared<ProbePoint3>()});
    const std::vector<std::uint8_t> data = jsonmodel::archivedData(all);
    auto back = jsonmodel::unarchiveObject(ProbeAll::classInfo(), data.data(), data.size());
    ASSERT_TRUE(back);
    EXPECT_TRUE(jsonmodel::isEqualModel(all, *back));

    // Properties absent from the archive start at zero, not at their defaults.
    foundation::KeyedArchiver coder("ProbeAll");
    // Writes a single property. The others would read 0.5, "init" and a non-null point if defaults
    // were applied, which tells the two behaviours apart.
    coder.encodeObject(3, "count");
    const auto partial = coder.encodedData();
    auto sparse = std::static_pointer_cast<ProbeAll>(
        jsonmodel::unarchiveObject(ProbeAll::classInfo(), partial.data(), partial.size()));
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->count(), 3);
    EXPECT_EQ(sparse->ratio(), 0.0f);
    EXPECT_EQ(sparse->label(), "");
    EXPECT_EQ(sparse->point(), nullptr);
    EXPECT_EQ(sparse->numbers(), json::array());
    EXPECT_EQ(sparse->settings(), json::object());
}

TEST(JsonModelMapper, RefusesForeignOrBrokenArchives) {
    const auto archive = [](const json& value) { return json::to_cbor(value); };
    json nestedArchive = {{"$class", "ProbeAll"}};
    json* inner = &nestedArchive;
    // Each turn stores an array holding one empty object and moves the pointer into that object,
    // so 200 turns add 400 levels. Later turns change only what lies inside it, which keeps the
    // pointer valid.
    for (int i = 0; i < 200; ++i) inner = &((*inner)["anything"] = json::array({json::object()}))[0];
    const std::vector<std::vector<std::uint8_t>> refused = {
        {},
        {0xff, 0x00, 0x13},
        archive({{"$class", "Nope"}}),
        archive({{"$class", 3}}),
        archive({{"$class", "ProbePoint"}}),  // registered, but not a ProbeAll
        archive(json::array({1})),
        archive(nestedArchive),
        {0x9b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xf0},  // array claiming 2^64 - 16 items
        {0xa1, 0x46, '$', 'c', 'l', 'a', 's', 's', 0x48, 'P', 'r', 'o', 'b', 'e', 'A', 'l', 'l', 0x40},  // truncated
    };
    // Every entry must end in a null result and not an exception. For the empty one the size is 0
    // and the data pointer may be null.
    for (const auto& data : refused) {
        EXPECT_FALSE(jsonmodel::unarchiveObject(ProbeAll::classInfo(), data.data(), data.size()));
    }
    // A nested archive of the wrong class leaves the property null.
    const auto wrongNested = archive({{"$class", "ProbeAll"}, {"point", {{"$class", "ProbeShape"}}}});
    auto all = std::static_pointer_cast<ProbeAll>(
        jsonmodel::unarchiveObject(ProbeAll::classInfo(), wrongNested.data(), wrongNested.size()));
    // The mismatch stays local: the outer object is still returned.
    ASSERT_TRUE(all);
    EXPECT_EQ(all->point(), nullptr);
}

TEST(JsonModelMapper, RegistryKnowsDefinedClasses) {
    EXPECT_EQ(jsonmodel::ClassRegistry::find("ProbeCircle"), &ProbeCircle::classInfo());
    // Names are matched with case.
    EXPECT_EQ(jsonmodel::ClassRegistry::find("probecircle"), nullptr);
    EXPECT_TRUE(ProbeCircle::classInfo().isSubclassOf(ProbeShape::classInfo()));
    EXPECT_FALSE(ProbeShape::classInfo().isSubclassOf(ProbeCircle::classInfo()));
}

}  // namespace
