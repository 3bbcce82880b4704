// Defaults of the facade's value classes that carry meaning: clip types and
// the identity matrix, full volumes, black text, the -1 replace index, zero
// time (valid) against an unset, all-zero time (invalid), and the cache root.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/scoped_env.h"
#include "template/facade/nimbo_audio_asset.h"
#include "template/facade/nimbo_audio_frame.h"
#include "template/facade/nimbo_audio_place_holder.h"
#include "template/facade/nimbo_clip_place_holder.h"
#include "template/facade/nimbo_movie_config.h"
#include "template/facade/nimbo_photo_clip.h"
#include "template/facade/nimbo_renderer_config.h"
#include "template/facade/nimbo_template_clip.h"
#include "template/facade/nimbo_text_asset.h"
#include "template/facade/nimbo_text_place_holder.h"
#include "template/facade/nimbo_video_clip.h"
#include "template/facade/nimbo_volume_effect.h"

namespace {

// Comparing the flags for equality, and not just testing the valid bit, also rules out any further
// flag on a default time.
void ExpectZeroTime(const CMTime& time) {
    EXPECT_EQ(time.value, 0);
    EXPECT_EQ(time.timescale, 1);
    EXPECT_EQ(time.flags, kCMTimeFlags_Valid);
    EXPECT_EQ(time.epoch, 0);
    EXPECT_TRUE(CMTimeIsValid(time));
}

// The value and the epoch are 0 just as in a valid zero time; the timescale of 0 and the missing
// valid flag make the difference.
void ExpectUnsetTime(const CMTime& time) {
    EXPECT_EQ(time.value, 0);
    EXPECT_EQ(time.timescale, 0);
    EXPECT_EQ(time.flags, 0u);
    EXPECT_EQ(time.epoch, 0);
    EXPECT_FALSE(CMTimeIsValid(time));
}

// With these numbers a point stays where it is: x' = a*x + c*y + tx turns (3, 4) into 1*3 + 0*4 +
// 0 = 3, and y' = b*x + d*y + ty gives 4. An all-zero matrix would send every point to the origin.
void ExpectIdentityMatrix(const CGAffineTransform& m) {
    EXPECT_EQ(m.a, 1.0);
    EXPECT_EQ(m.b, 0.0);
    EXPECT_EQ(m.c, 0.0);
    EXPECT_EQ(m.d, 1.0);
    EXPECT_EQ(m.tx, 0.0);
    EXPECT_EQ(m.ty, 0.0);
}

// Alpha has to be 1. A color with all four parts at 0 is black as well, but fully transparent.
void ExpectBlack(const UIColor& color) {
    EXPECT_EQ(color.red, 0.0);
    EXPECT_EQ(color.green, 0.0);
    EXPECT_EQ(color.blue, 0.0);
    EXPECT_EQ(color.alpha, 1.0);
}

}  // namespace

TEST(NimboValueDefaults, ClipsKeepTheirTypeAndTheIdentityMatrix) {
    NimboVideoClip video;
    EXPECT_EQ(video.type(), 0);
    EXPECT_EQ(video.speed(), 1.0f);
    EXPECT_EQ(video.volume(), 1.0f);
    ExpectZeroTime(video.duration());
    // Unset and not zero, unlike the duration above, so a start that was not given can be told
    // from a start at zero.
    ExpectUnsetTime(video.startOffset());
    ExpectIdentityMatrix(video.matrix());
    // No list at all, which is different from a list without effects.
    EXPECT_FALSE(video.volumeEffects().has_value());

    NimboPhotoClip photo;
    EXPECT_EQ(photo.type(), 1);
    ExpectIdentityMatrix(photo.matrix());

    NimboTemplateClip nested;
    EXPECT_EQ(nested.type(), 2);
    ExpectIdentityMatrix(nested.matrix());
    EXPECT_EQ(nested.nimboAsset(), nullptr);
}

TEST(NimboValueDefaults, TextIsBlackWithoutReplaceIndex) {
    NimboTextPlaceHolder holder;
    // Indices count from 0, so -1 cannot be mistaken for the first place.
    EXPECT_EQ(holder.replaceIndex(), -1);
    ExpectBlack(holder.fillColor());
    EXPECT_TRUE(holder.text().empty());
    ExpectBlack(NimboTextAsset().fillColor());
}

TEST(NimboValueDefaults, VolumesAndTimes) {
    NimboClipPlaceHolder clip_slot;
    EXPECT_EQ(clip_slot.volume(), 1.0);
    ExpectUnsetTime(clip_slot.contentDuration());

    NimboMovieConfig movie;
    // The only volume in this test that starts silent; the others start at 1.
    EXPECT_EQ(movie.originVolume(), 0.0);
    ExpectZeroTime(movie.minImageDuration());
    ExpectZeroTime(movie.preferredCoverTime());

    NimboVolumeEffect ramp;
    // Equal ends make a flat ramp, so a new effect changes nothing until one end is set.
    EXPECT_EQ(ramp.startVolume(), 1.0f);
    EXPECT_EQ(ramp.endVolume(), 1.0f);
    ExpectZeroTime(ramp.endOffset());

    NimboAudioPlaceHolder music_slot;
    NimboAudioAsset music;
    EXPECT_EQ(music_slot.volume(), 1.0f);
    EXPECT_EQ(music.volume(), 1.0f);
    ExpectZeroTime(music_slot.fadeInDuration());
    ExpectZeroTime(music.startOffset());
    // The events start as JSON null and not as an empty array, so code that walks them must expect
    // both kinds.
    EXPECT_TRUE(music.events().is_null());

    NimboAudioFrame frame;
    // A new frame has no position in time yet, while its duration is already a valid zero.
    ExpectUnsetTime(frame.pts());
    ExpectZeroTime(frame.duration());
}

TEST(NimboValueDefaults, RendererConfigStartsAtTheUserCaches) {
    nimbo_test::ScopedEnv xdg("XDG_CACHE_HOME", std::string("/tmp/c"));
    // The variable's value is taken as the whole path, with no ".cache" added to it.
    EXPECT_EQ(NimboRendererConfig::getDefaultFileCacheRootPath(), "/tmp/c");
    NimboRendererConfig config;
    EXPECT_EQ(config.nimboCacheRootPath(), "/tmp/c");
    EXPECT_FALSE(config.enablePerfReport());
    EXPECT_TRUE(config.bundlePath().empty());

    nimbo_test::ScopedEnv no_xdg("XDG_CACHE_HOME", std::nullopt);
    nimbo_test::ScopedEnv home("HOME", std::string("/home/someone"));
    // Without XDG_CACHE_HOME the path is HOME plus "/.cache". A new config is made for this check
    // because the one above was built under the other environment.
    EXPECT_EQ(NimboRendererConfig().nimboCacheRootPath(), "/home/someone/.cache");
}
