/*
 * Checks the key point log, the diagnostic macro, the string formatter and the memory figures that
 * report through the log. RecordingAgent stands in for the application's logger and FakeStats for
 * the system figures; both are installed globally, and the fixture removes them after each test. A
 * message is formatted, the agent is asked whether it wants the line and whether the console
 * should get it, and the line goes where the answers say. Without an agent, the level alone
 * selects stdout, stderr or nothing. The memory tests read the agent's recorded lines to see what
 * was reported and at which level.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/mach/mach_stats.h"
#include "sdk/foundation/key_point_log.h"
#include "sdk/foundation/memory_stats.h"
#include "sdk/foundation/sdk_log.h"

namespace vqailib {
namespace {

// An agent that wants a fixed answer per question and records what it gets.
class RecordingAgent : public NimboAILogger {
public:
    RecordingAgent(bool need, bool console) : need_(need), console_(console) {}
    bool NeedLog(NimboAILoggerLevel) override {
        // Counting the calls lets a test check that each question is asked once per message.
        ++questions;
        return need_;
    }
    bool NeedLogConsole(NimboAILoggerLevel) override {
        ++questions;
        return console_;
    }
    void PrintLog(NimboAILoggerLevel level, const std::string& line) override {
        lines.emplace_back(level, line);
        // Logging from inside PrintLog is dropped instead of deadlocking.
        PrintKeyPointLog(level, "nested");
    }

    int questions = 0;
    std::vector<std::pair<int, std::string>> lines;

private:
    bool need_;
    bool console_;
};

// Console output of fn: {stdout, stderr}.
template <typename Fn>
std::pair<std::string, std::string> Console(Fn fn) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Each capture must be ended by its matching Get call before a new one starts, so `fn` has to
    // return normally.
    fn();
    std::string out = ::testing::internal::GetCapturedStdout();
    return {out, ::testing::internal::GetCapturedStderr()};
}

// The agent and the provider outlive a single test. Without this cleanup a later test would log
// into an old agent or read old figures.
class KeyPointLogTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetKeyPointCheckLogAgent(nullptr);
        SetMachStatsProvider(nullptr);
    }
};

TEST_F(KeyPointLogTest, WithoutAgentTheConsoleGetsLevelsZeroToMinusThree) {
    EXPECT_FALSE(NeedKeyPointLog(0));
    EXPECT_TRUE(NeedKeyPointLogConsole(0));
    // Levels 0 and -1 go to stdout, -2 and -3 to stderr; 1 and -4 lie just outside the range and
    // print nothing. The console line gets a prefix and a newline.
    const struct {
        int level;
        std::string out;
        std::string err;
    } cases[] = {
        {0, "[NimboAI] n=7\n", ""}, {-1, "[NimboAI] n=7\n", ""}, {-2, "", "[NimboAI] n=7\n"},
        {-3, "", "[NimboAI] n=7\n"}, {1, "", ""},                {-4, "", ""},
    };
    for (const auto& c : cases) {
        const auto printed = Console([&] { LogKeyPoint(c.level, "n=%d", 7); });
        EXPECT_EQ(printed.first, c.out) << c.level;
        EXPECT_EQ(printed.second, c.err) << c.level;
    }
}

TEST_F(KeyPointLogTest, AgentDecidesWhereLinesGo) {
    auto agent = std::make_shared<RecordingAgent>(true, false);
    SetKeyPointCheckLogAgent(agent);
    // Level -2 would go to stderr without an agent, but this one declines the console, so the line
    // reaches only PrintLog. There it arrives with the prefix and without an added newline.
    const auto printed = Console([] { LogKeyPoint(-2, "%s:%d", "model", 3); });
    EXPECT_EQ(printed, (std::pair<std::string, std::string>{"", ""}));
    ASSERT_EQ(agent->lines.size(), 1u);  // the nested line was dropped
    EXPECT_EQ(agent->lines[0], (std::pair<int, std::string>{-2, "[NimboAI] model:3"}));
    EXPECT_EQ(agent->questions, 2);  // each question once per message

    auto silent = std::make_shared<RecordingAgent>(false, false);
    SetKeyPointCheckLogAgent(silent);
    EXPECT_EQ(agent.use_count(), 1);  // the library let go of the old agent
    const auto nothing = Console([] { LogKeyPoint(0, "%d", 1); });
    EXPECT_EQ(nothing, (std::pair<std::string, std::string>{"", ""}));
    EXPECT_TRUE(silent->lines.empty());

    SetKeyPointCheckLogAgent(nullptr);
    EXPECT_FALSE(NeedKeyPointLog(0));
    EXPECT_TRUE(NeedKeyPointLogConsole(0));
    // Printing directly skips the questions, so it has to cope with a missing agent itself.
    PrintKeyPointLog(0, "no agent: nothing");
}

TEST_F(KeyPointLogTest, DiagnosticLinesCarryFunctionEmptyTagAndLine) {
    // The macro reports the line it stands on, so the call must stay directly below this one;
    // anything inserted between them makes the expected number wrong.
    const int line = __LINE__ + 1;
    const auto printed = Console([] { VQ_LOGE("Error : %s %d\n", "x%n", 2); });
    EXPECT_EQ(printed.first, "");
    // The function name is "operator()" because the macro expands inside a lambda. The tag between
    // "[" and " -" is empty. The "x%n" argument must come out unchanged, which shows that the
    // finished text is not used as a format again.
    const std::string prefix = std::string("operator() [ - ") + std::to_string(line) + "] ";
    EXPECT_EQ(printed.second, prefix + "Error : x%n 2\n");
}

TEST_F(KeyPointLogTest, FormatStringAppendsAndMeasures) {
    std::string out = "x";
    // The return value is the length of the added text, 8, not of the whole string, which is now
    // 9. A null target only measures.
    EXPECT_EQ(FormatString(&out, "%d items", 12), 8);
    EXPECT_EQ(out, "x12 items");
    EXPECT_EQ(FormatString(nullptr, "%d items", 12), 8);
    EXPECT_EQ(FormatString(&out, "%s", ""), 0);
    EXPECT_EQ(out, "x12 items");
}

// Figures a test sets, or errors.
class FakeStats : public MachStatsProvider {
public:
    int AvailableBytes(uint64_t* bytes, MachAvailableSource* source) override {
        *source = source_;
        return Give(available, bytes);
    }
    int FootprintBytes(uint64_t* bytes) override { return Give(footprint, bytes); }
    int InternalBytes(uint64_t* bytes) override { return Give(internal, bytes); }
    int SystemFreeBytes(uint64_t* bytes) override { return Give(free, bytes); }
    int DirtyBytes(uint64_t* bytes) override { return Give(dirty, bytes); }
    int CpuPercent(double* percent) override {
        *percent = cpu;
        return error;
    }

    uint64_t available = 0, footprint = 0, internal = 0, free = 0, dirty = 0;
    double cpu = 0.0;
    int error = 0;
    MachAvailableSource source_ = MachAvailableSource::kProcess;

private:
    // The figure is written even when an error is returned. A reader that ignored the error would
    // hand that figure on, so the failure test can tell the difference.
    int Give(uint64_t value, uint64_t* bytes) {
        *bytes = value;
        return error;
    }
};

constexpr uint64_t kMiB = 1u << 20;

TEST_F(KeyPointLogTest, FreeMegabytesAgainstAThreshold) {
    auto stats = std::make_shared<FakeStats>();
    SetMachStatsProvider(stats);
    auto agent = std::make_shared<RecordingAgent>(true, false);
    SetKeyPointCheckLogAgent(agent);

    stats->free = 40 * kMiB + 5;
    // Bytes are cut down to whole MiB, which drops the extra 5. An available figure of 0 does not
    // count as the smaller value, or the answer would be 0.
    EXPECT_EQ(memory::GetFreeMBytes(50), 40u);  // available 0: free alone
    ASSERT_EQ(agent->lines.size(), 3u);
    EXPECT_EQ(agent->lines[0].second, "[NimboAI] [mem] free memory : 40 MB\n");
    EXPECT_EQ(agent->lines[1].second, "[NimboAI] [mem] aviable proc memory : 0 MB\n");
    // The third line is the verdict: 40 is below 50, so it is logged at level -2. When the
    // threshold is met, as in the second half, the level is 0.
    EXPECT_EQ(agent->lines[2], (std::pair<int, std::string>{-2, "[NimboAI] [mem] memory is low then thresold : 40 (< 50)\n"}));

    agent->lines.clear();
    stats->free = 80 * kMiB;
    stats->available = 50 * kMiB;
    stats->source_ = MachAvailableSource::kLimit;
    // The smaller of 80 and 50 wins, and 50 against a threshold of 50 counts as enough. The source
    // also changes the wording of the second line from "proc" to "limit".
    EXPECT_EQ(memory::GetFreeMBytes(50), 50u);
    ASSERT_EQ(agent->lines.size(), 3u);
    EXPECT_EQ(agent->lines[1].second, "[NimboAI] [mem] aviable limit memory : 50 MB\n");
    EXPECT_EQ(agent->lines[2], (std::pair<int, std::string>{0, "[NimboAI] [mem] memory free : 50 (>= thresold:50)\n"}));
}

TEST_F(KeyPointLogTest, FiguresAndFailures) {
    auto stats = std::make_shared<FakeStats>();
    SetMachStatsProvider(stats);
    auto agent = std::make_shared<RecordingAgent>(true, false);
    SetKeyPointCheckLogAgent(agent);
    stats->footprint = 11;
    stats->internal = 12;
    stats->dirty = 4096 * 3;
    stats->cpu = 150.0;
    EXPECT_EQ(memory::GetUsedBytes(), 11u);
    EXPECT_EQ(memory::GetInternalVMBytes(), 12u);
    EXPECT_EQ(memory::GetDirtyVMBytes(), 4096u * 3);
    EXPECT_DOUBLE_EQ(memory::GetCpuUsage(), 150.0);
    // Successful reads log nothing, so the lines compared at the end come from the failures alone.
    EXPECT_TRUE(agent->lines.empty());

    // The figures set above stay in place, so the zeros below come from the error and not from
    // empty data.
    stats->error = EACCES;
    EXPECT_EQ(memory::GetUsedBytes(), 0u);
    EXPECT_EQ(memory::GetProcessAviableBytes(), 0u);
    EXPECT_EQ(memory::GetFreeBytes(), 0u);
    EXPECT_EQ(memory::GetDirtyVMBytes(), 0u);
    // 0 is a valid load, so a failed CPU reading is marked with -1. It adds no line: five calls
    // fail, but only four messages are expected.
    EXPECT_DOUBLE_EQ(memory::GetCpuUsage(), -1.0);
    const std::string code = std::to_string(EACCES) + "\n";
    const std::vector<std::pair<int, std::string>> expected = {
        {-2, "[NimboAI] [mem] Calling task_info failed : " + code},
        {-2, "[NimboAI] [mem] Calling task_info failed : " + code},
        {-2, "[NimboAI] [mem] Calling host_statistics failed : " + code},
        {-2, "[NimboAI] [mem] Calling vm_region failed : " + code},
    };
    EXPECT_EQ(agent->lines, expected);
}

}  // namespace
}  // namespace vqailib
