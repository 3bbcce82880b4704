// Fixed answers of the facade that carry meaning (the bundle level, zero time,
// the zero rectangle, empty strings), what the watermark element keeps, and
// the weak references that read null once their object is gone.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "template/facade/nimbo_asset_data_context.h"
#include "template/facade/nimbo_config.h"
#include "template/facade/nimbo_engine.h"
#include "template/facade/nimbo_movie_controller.h"
#include "template/facade/nimbo_reporter.h"
#include "template/facade/nimbo_surface.h"
#include "template/facade/nimbo_wm_element.h"
#include "template/facade/texture.h"

// The agent names are an empty one, a plain one, a dotted one and a single byte that is not valid
// UTF-8, so the answer can depend neither on the name being known nor on its being readable text.
TEST(NimboFacade, ResourceBundleLevelIsAlwaysHigh) {
    for (const std::string agent : {"", "face", "segment.hair", "\xff"}) {
        EXPECT_EQ(NimboConfig::getResourceBundleLevelNameByAgentName(agent), "high");
    }
}

TEST(NimboFacade, EmptyAnswersWithMeaning) {
    NimboMovieController movie;
    const CMTime duration = movie.duration();
    // Zero over a timescale of 1 is a real time of no length. An all-zero CMTime also has the
    // value 0, so the timescale and the validity check are what tell the two apart.
    EXPECT_EQ(duration.value, 0);
    EXPECT_EQ(duration.timescale, 1);
    EXPECT_TRUE(CMTimeIsValid(duration));
    EXPECT_EQ(duration.epoch, 0);

    const CGRect bounds = movie.getBoundsByKey("title");
    EXPECT_EQ(bounds.origin.x, 0.0);
    EXPECT_EQ(bounds.origin.y, 0.0);
    EXPECT_EQ(bounds.size.width, 0.0);
    EXPECT_EQ(bounds.size.height, 0.0);

    EXPECT_EQ(NimboEngine::Version(), "");
    EXPECT_EQ(NimboEngine::ComponentLevel(), 0);
    EXPECT_EQ(NimboEngine::Make(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(NimboSurface::MakeFromTexture(1, 2, 3, true), nullptr);
    EXPECT_EQ(NimboSurface().getCVPixelBuffer(), nullptr);
    EXPECT_EQ(Texture().description(), "");
    EXPECT_EQ(NimboReporter::sharedInstance(), nullptr);
}

TEST(NimboFacade, WatermarkElementStoresNothingItIsMadeWith) {
    // All three arguments are non-empty, so an empty answer below can only mean that the
    // constructor did not keep them.
    NimboWMElement element("material", "element", "text");
    EXPECT_EQ(element.materialId(), "");
    EXPECT_EQ(element.elementId(), "");
    EXPECT_EQ(element.type(), "");
    EXPECT_EQ(element.getCustomInnerValue(), "");
    EXPECT_EQ(element.doCheckIn(), 0);
    // The setter does store, which shows that the empty id above came from construction and not
    // from a getter with a fixed answer.
    element.setMaterialId("m1");
    EXPECT_EQ(element.materialId(), "m1");
}

TEST(NimboFacade, WeakReferencesReadNullOnceReleased) {
    NimboAssetDataContext context;
    auto controller = std::make_shared<NimboController>();
    context.setController(controller);
    EXPECT_EQ(context.controller(), controller);
    // Drops the reference held here. If the context kept a strong one, the object would live on
    // and the next check would fail.
    controller.reset();
    EXPECT_EQ(context.controller(), nullptr);
    EXPECT_EQ(context.rootEntity(), nullptr);
    EXPECT_TRUE(context.inputSources().is_null());

    // The sink has two bases, so its delegate part may lie at another address than the object
    // itself. The check below therefore casts to the delegate type before it compares pointers.
    struct ReportSink : NSObject, NimboReporterDelegate {};
    NimboReporter reporter;
    auto sink = std::make_shared<ReportSink>();
    reporter.setReportDelegate(sink);
    EXPECT_EQ(reporter.reportDelegate().get(), static_cast<NimboReporterDelegate*>(sink.get()));
    sink.reset();
    EXPECT_EQ(reporter.reportDelegate(), nullptr);
}
