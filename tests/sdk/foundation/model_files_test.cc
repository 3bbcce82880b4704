/*
 * Checks how ini text becomes a key/value map, how that map and a model config yield file paths,
 * and how model bytes are loaded, with a retry under a ".kzt" name. The parsing and loading tests
 * write real files into a scratch directory of their own, so they share no state. The path tests
 * work on plain strings and need no files. Failure shows as a status, an empty string or an empty
 * map, and the tests fix which one applies.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "sdk/foundation/config_ini.h"
#include "sdk/foundation/model_config.h"
#include "sdk/foundation/model_data.h"
#include "sdk/foundation/path_utils.h"
#include "support/scratch_dir.h"

namespace vqailib {
namespace {

using Map = std::map<std::string, std::string>;

// Rewrites the same config.ini on each call but fills a new map, so two calls in one test don't
// mix. The status check is an EXPECT, so a map comes back even when parsing failed.
Map Parse(const nimbo_test::ScratchDir& dir, const std::string& text) {
    Map map;
    EXPECT_EQ(ParseConfigFileToMap(dir.Write("config.ini", text), &map), 0);
    return map;
}

TEST(ConfigIniTest, EntriesCommentsAndFirstOccurrence) {
    nimbo_test::ScratchDir dir;
    // Blanks around "=" stay in the key and the value, so "model1 " is a different key from
    // "model1".
    EXPECT_EQ(Parse(dir, "# c\n\nproto1=a.corvproto\nproto1=b\nmodel1 = m.bin\n"),
              (Map{{"proto1", "a.corvproto"}, {"model1 ", " m.bin"}}));
    // Lines end at the line feed alone, so CRLF text leaves a carriage return in the values.
    EXPECT_EQ(Parse(dir, "a=1\r\nb=2\r\n"), (Map{{"a", "1\r"}, {"b", "2\r"}}));
    // An empty key, an empty value or a missing "=" drops the line. A doubled "=" counts as one
    // separator, while a later one, as in "k3=v=w", belongs to the value.
    EXPECT_EQ(Parse(dir, "k=\n=v\nkv\nk2==v\nk3=v=w\nlast=no line feed"),
              (Map{{"k2", "v"}, {"k3", "v=w"}, {"last", "no line feed"}}));

    // A key already in the map keeps its value.
    Map map{{"proto1", "kept"}};
    EXPECT_EQ(ParseConfigFileToMap(dir.Write("c2.ini", "proto1=new\nx=y\n"), &map), 0);
    EXPECT_EQ(map, (Map{{"proto1", "kept"}, {"x", "y"}}));
}

TEST(ConfigIniTest, LengthLimitsOfKeysValuesAndLines) {
    nimbo_test::ScratchDir dir;
    const std::string key100(100, 'k');
    const std::string key101(101, 'q');
    // A key may have 100 characters; at 101 the entry is dropped, not shortened.
    EXPECT_EQ(Parse(dir, key101 + "=v\n" + key100 + "=v\n"), (Map{{key100, "v"}}));

    // The line has 5 + 1200 = 1205 characters. Its first 1100 hold 1095 x's, cut to 1000 for the
    // value; the other 105 contain no "=" and add no entry.
    const Map cut = Parse(dir, "long=" + std::string(1200, 'x') + "\n");
    ASSERT_EQ(cut.count("long"), 1u);
    EXPECT_EQ(cut.at("long"), std::string(1000, 'x'));

    // Past 1100 characters the rest of the line is read as a line of its own.
    const Map split = Parse(dir, "a=" + std::string(1098, 'x') + "tail=end\n");
    // "a=" and 1098 x's fill the 1100 exactly, so "tail=end" starts the next piece.
    EXPECT_EQ(split.at("a"), std::string(1000, 'x'));
    EXPECT_EQ(split.at("tail"), "end");
}

TEST(ConfigIniTest, UnreadableFilesLeaveTheMapAlone) {
    nimbo_test::ScratchDir dir;
    Map map{{"x", "1"}};
    EXPECT_EQ(ParseConfigFileToMap(dir.File("missing.ini"), &map), -10);
    EXPECT_EQ(ParseConfigFileToMap(dir.Path(), &map), -10);  // a directory
    const std::string fifo = dir.File("fifo.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ParseConfigFileToMap(fifo, &map), -10);  // would wait for a writer
    EXPECT_EQ(map, (Map{{"x", "1"}}));
    EXPECT_TRUE(ParseConfigFileToMap(dir.File("missing.ini")).empty());
    EXPECT_FALSE(FileExist(dir.File("missing.ini").c_str()));
    // Existence says nothing about readability: the parser has just refused this same path.
    EXPECT_TRUE(FileExist(fifo.c_str()));
    EXPECT_FALSE(FileExist(nullptr));
}

TEST(ModelConfigTest, RootAndConfigPaths) {
    SDKModelConfig config;
    // An unset root stays empty even when a trailing slash is asked for, so it can't turn into
    // "/".
    EXPECT_EQ(config.GetRootPath(true), "");
    EXPECT_EQ(config.GetConfigIniPath("config.ini"), "");
    config.map[kRootPathKey] = "/models";
    EXPECT_EQ(config.GetRootPath(true), "/models/");
    EXPECT_EQ(config.GetRootPath(false), "/models");
    config.map[kRootPathKey] = "/models/";
    EXPECT_EQ(config.GetRootPath(true), "/models/");

    config.map[kRootPathKey] = "/m";
    EXPECT_EQ(config.GetConfigIniPath("config.ini"), "/m/config.ini");
    config.map[kConfigIniFileNameKey] = "c2.ini";
    EXPECT_EQ(config.GetConfigIniPath("config.ini"), "/m/c2.ini");
    EXPECT_EQ(config.map.size(), 2u);  // lookups never insert
}

TEST(ModelConfigTest, PathForKeyOverloads) {
    SDKModelConfig config;
    config.map["set"] = "/abs/set.bin";
    EXPECT_EQ(config.GetModelPathForKey("set"), "/abs/set.bin");
    EXPECT_EQ(config.GetModelPathForKey("none"), "");
    EXPECT_EQ(config.GetPathForKey("none", "dflt"), "dflt");
    EXPECT_EQ(config.GetPathForKey("set", "dflt"), "/abs/set.bin");
    EXPECT_EQ(config.GetPathForKey("none", "/m/", "a.bin"), "/m/a.bin");
    // Directory and file name are simply concatenated here, so the caller must supply the slash.
    EXPECT_EQ(config.GetPathForKey("none", "/m", "a.bin"), "/ma.bin");
    EXPECT_EQ(config.GetPathForKey("none", "", "a.bin"), "");
    EXPECT_EQ(config.GetPathForKey("none", "/m/", ""), "");
    // A path set in the config is returned as it stands, without the directory in front.
    EXPECT_EQ(config.GetPathForKey("set", "/m/", "a.bin"), "/abs/set.bin");
    const Map ini{{"none", "from_ini.bin"}};
    // The ini entry beats the default name, and either one is joined to the directory.
    EXPECT_EQ(config.GetPathForKey("none", "/m/", ini, "d.bin"), "/m/from_ini.bin");
    EXPECT_EQ(config.GetPathForKey("other", "/m/", ini, "d.bin"), "/m/d.bin");
    EXPECT_EQ(SafeGetStringValueFromMap(ini, "absent"), "");
    EXPECT_EQ(config.map.size(), 1u);
}

TEST(PathUtilsTest, ComponentsJoinsAndReplacement) {
    EXPECT_EQ(StringPathAddComponent("", "x"), "/x");
    // A slash is added unless the left side already ends in one; a leading slash on the right is
    // not removed.
    EXPECT_EQ(StringPathAddComponent("a/", "/b"), "a//b");
    EXPECT_EQ(StringPathAddComponent("a", ""), "a/");
    EXPECT_EQ(StringPathAddComponent("a", "b"), "a/b");

    EXPECT_EQ(GetFilePathLastCompoment("a/b/"), "b");
    EXPECT_EQ(GetFilePathLastCompoment("a/b/c"), "c");
    EXPECT_EQ(GetFilePathLastCompoment("b/"), "b");
    EXPECT_EQ(GetFilePathLastCompoment("abc"), "abc");
    EXPECT_EQ(StringByDeleteLastPathCompoment("a/b/c"), "a/b");
    EXPECT_EQ(StringByDeleteLastPathCompoment("a/b/c", true), "a/b/");
    EXPECT_EQ(StringByDeleteLastPathCompoment("a/b/c/"), "a/b");
    EXPECT_EQ(StringByDeleteLastPathCompoment("abc"), "");

    // Matching runs left to right without overlap: the first two letters become "b" and the single
    // "a" left over doesn't match.
    EXPECT_EQ(ReplaceAllStringWithString("aaa", "aa", "b"), "ba");
    // Inserted text is not searched again; otherwise this replacement would go on without end.
    EXPECT_EQ(ReplaceAllStringWithString("ab", "a", "aa"), "aab");
    EXPECT_EQ(ReplaceAllStringWithString("", "a", "b"), "");
    EXPECT_EQ(ReplaceAllStringWithString("abc", "", "b"), "abc");

    EXPECT_EQ(VQGetFullMetallibPath("/lib", "vq_"), "/lib/vq_ios.metallib");
    // A path that already names a .metallib file is kept, and the prefix is not used.
    EXPECT_EQ(VQGetFullMetallibPath("/lib/x.metallib", "vq_"), "/lib/x.metallib");
    EXPECT_EQ(VQGetFullMetallibPath("", "vq_"), "");
    EXPECT_EQ(VQGetFullMetallibPath(Map{{"gpu", "/lib/"}}, "gpu", ""), "/lib/ios.metallib");
    EXPECT_EQ(VQGetFullMetallibPath(Map{}, "gpu", ""), "");
}

TEST(ModelDataTest, PlainAndEncipheredFiles) {
    nimbo_test::ScratchDir dir;
    // The explicit length is needed because construction from a plain C string would stop at the
    // first NUL.
    const std::string bytes("w\0e\0i", 5);  // NUL bytes kept
    dir.Write("only_kzt.bin.kzt", bytes);
    bool flag = false;
    EXPECT_EQ(GetModelData(dir.File("only_kzt.bin"), true, &flag), bytes);
    EXPECT_TRUE(flag);

    dir.Write("plain.bin", "plain");
    flag = true;
    EXPECT_EQ(GetModelData(dir.File("plain.bin"), true, &flag), "plain");
    EXPECT_FALSE(flag);

    flag = false;
    // Naming the ".kzt" file directly also sets the flag, although no retry is needed.
    EXPECT_EQ(GetModelData(dir.File("only_kzt.bin.kzt"), true, &flag), bytes);
    EXPECT_TRUE(flag);

    // No retry when not allowed; a missing ".kzt" still reports enciphered.
    flag = false;
    EXPECT_EQ(GetModelData(dir.File("only_kzt.bin"), false, &flag), "");
    EXPECT_FALSE(flag);
    EXPECT_EQ(GetModelData(dir.File("none.bin"), true, &flag), "");
    EXPECT_TRUE(flag);
    EXPECT_EQ(GetModelData(dir.File("only_kzt.bin"), true, nullptr), bytes);
    EXPECT_EQ(GetModelData("", true, nullptr), "");
}

TEST(ModelDataTest, EmptyFilesAndNonRegularFilesGiveNothing) {
    nimbo_test::ScratchDir dir;
    dir.Write("empty.bin", "");
    // This neighbour would be returned if an empty result were mistaken for a failed read.
    dir.Write("empty.bin.kzt", "never read");
    bool flag = false;
    EXPECT_EQ(GetModelData(dir.File("empty.bin"), true, &flag), "");
    EXPECT_FALSE(flag);  // the read worked: no retry, flag untouched

    // A directory or a FIFO under a model key returns at once.
    ASSERT_EQ(mkdir(dir.File("model_dir").c_str(), 0700), 0);
    EXPECT_EQ(GetModelData(dir.File("model_dir"), true, &flag), "");
    ASSERT_EQ(mkfifo(dir.File("pipe.bin").c_str(), 0600), 0);
    EXPECT_EQ(GetModelData(dir.File("pipe.bin"), true, nullptr), "");
    // The device has no end of file, so reading until the end would not return.
    EXPECT_EQ(GetModelData("/dev/zero", false, nullptr), "");
}

}  // namespace
}  // namespace vqailib
