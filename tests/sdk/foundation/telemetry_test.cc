#include <gtest/gtest.h>

#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/foundation/class_registry.h"
#include "sdk/foundation/report_keys.h"
#include "sdk/foundation/reporter.h"
#include "sdk/foundation/reporter_base.h"
#include "sdk/foundation/vqcv_reporter.h"

namespace vqailib {
namespace {

using Params = std::map<std::string, std::string>;

struct SentEvent {
    std::string app_key;
    std::string code;
    Params params;
};

// The host's analytics classes: an event records its initialiser's arguments,
// the report object collects the events it is given.
struct FakeEvent : NimboHostObject {
    SentEvent sent;
    // Type and success start with values the report object rejects, so an event whose initialiser
    // did not run is noticed.
    int type = -1;
    bool success = false;
};

struct Sink {
    std::mutex mutex;
    std::vector<SentEvent> events;
};

// Built on first use and kept for the whole process, so the registered callbacks can reach it from
// any test.
Sink& Events() {
    static Sink sink;
    return sink;
}

// Registering a name again replaces its class, which lets tests remove or swap a class and then
// call this to restore it.
void RegisterHostClasses() {
    NimboClassRegistry::Register(std::make_shared<NimboHostClass>(
        "TalloEvent", [] { return std::make_shared<FakeEvent>(); },
        std::map<std::string, NimboHostMethod>{
            {"initWithAppKey:code:type:success:params:",
             [](NimboHostObject& self, const std::vector<std::any>& args) {
                 // any_cast needs the exact stored type, so the sender has to pass two strings, an
                 // int, a bool and a JSON object in this order; anything else throws.
                 auto& event = static_cast<FakeEvent&>(self);
                 event.sent.app_key = std::any_cast<std::string>(args.at(0));
                 event.sent.code = std::any_cast<std::string>(args.at(1));
                 event.type = std::any_cast<int>(args.at(2));
                 event.success = std::any_cast<bool>(args.at(3));
                 // The conversion demands string values, so numbers have to be turned into text
                 // before they are sent.
                 event.sent.params = std::any_cast<nlohmann::json>(args.at(4)).get<Params>();
             }}}));
    NimboClassRegistry::Register(std::make_shared<NimboHostClass>(
        "TalloReport", [] { return std::make_shared<NimboHostObject>(); },
        std::map<std::string, NimboHostMethod>{
            {"reportEvent:", [](NimboHostObject&, const std::vector<std::any>& args) {
                 const auto& event = static_cast<const FakeEvent&>(*std::any_cast<std::shared_ptr<NimboHostObject>>(args.at(0)));
                 // A failed ASSERT returns from this callback, so a wrong event is not recorded
                 // and the test misses it in the list as well.
                 ASSERT_EQ(event.type, 0);
                 ASSERT_TRUE(event.success);
                 std::lock_guard<std::mutex> lock(Events().mutex);
                 Events().events.push_back(event.sent);
             }}}));
}

// Empties the list while reading it, so a second call shows what was sent since the first.
std::vector<SentEvent> TakeEvents() {
    std::lock_guard<std::mutex> lock(Events().mutex);
    std::vector<SentEvent> taken;
    taken.swap(Events().events);
    return taken;
}

// A reporting object with a clock the test moves.
class Reporting : public VQReporterBase {
public:
    // Mode 0 sends the latest value and mode 1 the average after a number of values; 2 and 3 do
    // the same by elapsed time. The clock is read through the pointer, so changing the test's time
    // takes effect at once.
    Reporting(int mode, int frames, std::time_t* now)
        : VQReporterBase([now] { return *now; }) {
        event_name_ = kEventFace;
        mode_ = mode;
        frame_interval_ = frames;
    }
};

class TelemetryTest : public ::testing::Test {
protected:
    // Algorithm objects tested earlier in this process may have reported
    // before these host classes existed: the shared reporter starts over.
    void SetUp() override {
        RegisterHostClasses();
        VQCVReporter::shareInstance()->resetReporting();
        TakeEvents();
    }
    // Common parameters live in the shared reporter and would otherwise appear in the events of
    // later tests.
    void TearDown() override { VQReporter::getInstance()->ClearCommonParam(); }
    std::time_t now_ = 1000;
};

TEST_F(TelemetryTest, FrameCadenceSendsLatestValues) {
    Reporting reporting(0, 150, &now_);
    // One value short of the interval: nothing may go out yet.
    for (int i = 1; i <= 149; ++i) {
        reporting.AppendPerformance(kForwardKey, static_cast<float>(i));
    }
    EXPECT_TRUE(TakeEvents().empty());
    reporting.AppendPerformance(kForwardKey, 2.5f);
    auto events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, "face");
    EXPECT_EQ(events[0].app_key, NIMBO_REPORT_APP_KEY);
    // The 150th value is sent, not an average, and as text with six decimals.
    EXPECT_EQ(events[0].params, (Params{{"forward", "2.500000"}}));
    // Counting starts over after a report, so the next one comes with value 300.
    for (int i = 151; i <= 300; ++i) {
        reporting.AppendPerformance(kForwardKey, static_cast<float>(i));
    }
    events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].params, (Params{{"forward", "300.000000"}}));
    reporting.AppendPerformance("", 1.0f);  // ignored, not counted
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(TelemetryTest, AveragesCoverEveryValueSinceConstruction) {
    Reporting reporting(1, 2, &now_);
    reporting.AppendPerformance(kFaceDetectKey, 10.0f);
    reporting.AppendPerformance(kFaceDetectKey, 20.0f);
    reporting.AppendPerformance(kFaceDetectKey, 30.0f);
    reporting.AppendPerformance(kFaceDetectKey, 40.0f);
    const auto events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].params, (Params{{"face_detect", "15.000000"}}));
    // The average is (10 + 20 + 30 + 40) / 4 = 25. Starting over after the first report would give
    // 35.
    EXPECT_EQ(events[1].params, (Params{{"face_detect", "25.000000"}}));

    // An interval below 1 reports every value instead of dividing by zero.
    Reporting every(0, 0, &now_);
    every.AppendPerformance(kFace3DKey, 1.0f);
    every.AppendPerformance(kFace3DKey, 2.0f);
    EXPECT_EQ(TakeEvents().size(), 2u);
}

TEST_F(TelemetryTest, TimeCadenceFollowsTheClock) {
    // The frame interval of 150 plays no part in the timed modes, which report here after a few
    // values.
    Reporting latest(2, 150, &now_);
    Reporting average(3, 150, &now_);
    latest.AppendPerformance(kFaceTrackKey, 1.0f);
    // Four seconds after construction is still too early; the fifth second below triggers the
    // report.
    now_ += 4;
    latest.AppendPerformance(kFaceTrackKey, 2.0f);
    EXPECT_TRUE(TakeEvents().empty());
    now_ += 1;
    latest.AppendPerformance(kFaceTrackKey, 3.0f);
    // Its first value is reported at once, because the five seconds run from construction and not
    // from the first value.
    average.AppendPerformance(kFaceTrackKey, 3.0f);
    latest.AppendPerformance(kFaceTrackKey, 4.0f);  // the last report was just now
    const auto events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].params, (Params{{"face_track", "3.000000"}}));
    EXPECT_EQ(events[1].params, (Params{{"face_track", "3.000000"}}));

    // An unknown mode sends nothing, although both the frame count and the elapsed time would be
    // enough.
    Reporting never(9, 1, &now_);
    now_ += 100;
    never.AppendPerformance(kFaceTrackKey, 1.0f);
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(TelemetryTest, SetupCostErrorsAndCommonParameters) {
    Reporting reporting(0, 150, &now_);
    // Setup costs skip the cadence and go out at once. Without a key the value is filed under
    // "setup_model".
    reporting.ReportSetupModelCost(123.5f);
    reporting.ReportSetupModelCost(kSetupFace3DModelKey, 2.0f);
    auto events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].params, (Params{{"setup_model", "123.500000"}}));
    EXPECT_EQ(events[1].params, (Params{{"setup_model_face_3d", "2.000000"}}));

    auto reporter = VQReporter::getInstance();
    EXPECT_EQ(reporter, VQReporter::getInstance());
    reporter->SetCommonParam({{kAppIdKey, "x"}, {"os", "linux"}});
    // Setting one key replaces that entry and leaves the others, so app_id stays.
    reporter->SetCommonParam("os", "debian");
    reporter->Report("e", {{"app_id", "caller"}, {"k", "v"}});
    reporter->ReportError("err", "load", "missing file");
    events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    // On a clash the common parameter wins: the caller's app_id is replaced by "x".
    EXPECT_EQ(events[0].params, (Params{{"app_id", "x"}, {"os", "debian"}, {"k", "v"}}));
    EXPECT_EQ(events[1].code, "err");
    EXPECT_EQ(events[1].params, (Params{{"app_id", "x"}, {"os", "debian"}, {"error_type", "load"}, {"error_msg", "missing file"}}));

    reporter->ClearCommonParam();
    reporter->ReportError("err", "t", "m");
    events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].params, (Params{{"error_type", "t"}, {"error_msg", "m"}}));
    EXPECT_FLOAT_EQ(VQReporter::CreateCommonParam().max_load_factor(), 1.0f);
}

TEST_F(TelemetryTest, MissingHostClassesSwitchReportingOffForGood) {
    NimboClassRegistry::Unregister("TalloEvent");
    // A separate reporter is used so that switching it off does not affect the shared one.
    VQCVReporter reporter;
    reporter.reportData("face", nlohmann::json::object());
    EXPECT_TRUE(reporter.reportingOff());
    RegisterHostClasses();
    // The classes are back, but the reporter remembers the failure and does not look again.
    reporter.reportData("face", nlohmann::json::object());
    EXPECT_TRUE(TakeEvents().empty());
    reporter.resetReporting();  // until the host asks to start over
    reporter.reportData("face", nlohmann::json::object());
    // One event, not two: what was reported while switched off is lost, not sent later.
    EXPECT_EQ(TakeEvents().size(), 1u);

    // A report class without reportEvent: does the same.
    NimboClassRegistry::Register(std::make_shared<NimboHostClass>(
        "TalloReport", [] { return std::make_shared<NimboHostObject>(); }, std::map<std::string, NimboHostMethod>{}));
    VQCVReporter second;
    // Both the class and its object are found, so the missing method alone is what switches
    // reporting off.
    EXPECT_NE(second.reportClass(), nullptr);
    EXPECT_NE(second.talloReport(), nullptr);
    second.reportData("face", nlohmann::json::object());
    EXPECT_TRUE(second.reportingOff());
    EXPECT_TRUE(TakeEvents().empty());
    // The registry serves the whole process, so the complete class is put back for tests that
    // don't use this fixture.
    RegisterHostClasses();
}

}  // namespace
}  // namespace vqailib
