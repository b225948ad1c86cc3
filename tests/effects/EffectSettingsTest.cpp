// Which effect steps run, in which order, and handing the values across threads.
#include "EffectSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tessaro::test {
namespace {

// The first flag moves Text ahead of the Color and Exposure steps, and the second flag moves Image
// ahead of them. With both flags set, Text still comes before Image. With neither set, both follow
// the adjustments, Text first.
TEST(EffectOrderTest, WhatTheAdjustmentsProcessIsPaintedBeforeThem) {
    using enum TEffectStep;
    EXPECT_EQ(EffectOrder(true, false), (TEffectOrder{Text, Color, Exposure, Image}));
    EXPECT_EQ(EffectOrder(false, true), (TEffectOrder{Image, Color, Exposure, Text}));
    EXPECT_EQ(EffectOrder(true, true), (TEffectOrder{Text, Image, Color, Exposure}));
    EXPECT_EQ(EffectOrder(false, false), (TEffectOrder{Color, Exposure, Text, Image}));
}

// A default record turns no hook on. Each case then changes one field of a fresh record and checks
// which hooks follow, so text or an image alone switches on the frame effects but neither
// adjustment.
TEST(EffectSettingsTest, NewValuesAreOffAndEachValueSwitchesTheHookOn) {
    const TEffectSettings off;
    EXPECT_FALSE(ColorAdjustmentOn(off));
    EXPECT_FALSE(ExposureAdjustmentOn(off));
    EXPECT_FALSE(HasFrameEffects(off));
    // A new text: the desktop's sans font (no family named), white, 16 points.
    EXPECT_EQ(off.WatermarkFont.Name, "");
    EXPECT_EQ(off.WatermarkFont.Size, 16);
    EXPECT_EQ(off.WatermarkFont.Color, 0xFFFFFFu);
    EXPECT_EQ(off.Crop, TCropMargins());
    EXPECT_EQ(off.ImageAlpha, 168);
    EXPECT_EQ(off.TransparentStyle, 1);

    struct TCase {
        const char* Name;
        void (*Change)(TEffectSettings&);
        // The expected results of ColorAdjustmentOn and ExposureAdjustmentOn for the case.
        bool Color, Exposure;
    };
    const TCase cases[] = {
        {"brightness 256", [](TEffectSettings& s) { s.Brightness = 256; }, true, false},
        {"contrast -1", [](TEffectSettings& s) { s.Contrast = -1; }, true, false},
        {"saturation 0", [](TEffectSettings& s) { s.Saturation = 0; }, true, false},
        {"exposure 1", [](TEffectSettings& s) { s.Exposure = 1; }, false, true},
        {"text", [](TEffectSettings& s) { s.WatermarkText = "x"; }, false, false},
        {"image", [](TEffectSettings& s) { s.ImageFile = "logo.png"; }, false, false},
    };
    for (const TCase& c : cases) {
        TEffectSettings settings;
        c.Change(settings);
        EXPECT_EQ(ColorAdjustmentOn(settings), c.Color) << c.Name;
        EXPECT_EQ(ExposureAdjustmentOn(settings), c.Exposure) << c.Name;
        EXPECT_TRUE(HasFrameEffects(settings)) << c.Name;
    }
}

// Pure red and pure green share the same largest channel and the same channel average, yet they
// get opposite outlines, so the lightness that picks the outline weighs the channels differently.
// Mid gray 0x808080 already counts as light.
TEST(EffectSettingsTest, OutlineIsDarkAroundLightTextAndWhiteAroundDarkText) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0xFFFFFF, 0x101010}, {0xFFFF00, 0x101010}, {0x00FF00, 0x101010}, {0xC0C0C0, 0x101010},
        {0x000000, 0xFFFFFF}, {0x000080, 0xFFFFFF}, {0xFF0000, 0xFFFFFF}, {0x808080, 0x101010},
    };
    for (const auto& [text, outline] : cases) {
        EXPECT_EQ(OutlineColor(text), outline) << std::hex << text;
    }
}

// Margins are cut from a 320 by 240 picture: top 10, left 20, bottom 30 and right 40 give left 20,
// top 10, width 320-20-40=260 and height 240-10-30=200. Left and right margins of 160 leave no
// width, so the whole picture comes back, while a top margin of 239 leaves one row.
TEST(EffectSettingsTest, CroppedAreaIsWhatTheMarginsLeave) {
    struct TCase {
        TCropMargins Crop; // top, left, bottom, right
        TPictureArea Area; // left, top, width, height
    };
    const TCase cases[] = {
        {{0, 0, 0, 0}, {0, 0, 320, 240}},     {{10, 20, 30, 40}, {20, 10, 260, 200}},
        {{-5, -5, 0, 0}, {0, 0, 320, 240}},   // negative margins count as 0
        {{0, 160, 0, 160}, {0, 0, 320, 240}}, // nothing left: the whole picture
        {{239, 0, 0, 0}, {0, 239, 320, 1}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(CroppedArea(320, 240, c.Crop), c.Area)
            << c.Crop.Top << " " << c.Crop.Left << " " << c.Crop.Bottom << " " << c.Crop.Right;
    }
}

// Before any Publish, the current record equals a default one. Contrast and text length are
// derived from Brightness in each written record, so a record torn between two publishes would
// fail one of the checks.
TEST(TPublishedEffectSettingsTest, ReaderSeesWholeRecordsWhileTheWriterPublishes) {
    TPublishedEffectSettings published;
    EXPECT_EQ(*published.Current(), TEffectSettings());
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= 2000; ++i) {
            TEffectSettings settings;
            settings.Brightness = i;
            settings.Contrast = -i;
            settings.WatermarkText = std::string(std::size_t(i % 50), 'x');
            published.Publish(settings);
        }
        done = true;
    });
    // Each snapshot read is one published record, never a mix of two.
    while (!done) {
        // Both checks read through this one snapshot rather than through two separate Current
        // calls.
        const auto settings = published.Current();
        if (settings->Brightness != 255) {
            ASSERT_EQ(settings->Contrast, -settings->Brightness);
            ASSERT_EQ(settings->WatermarkText.size(), std::size_t(settings->Brightness % 50));
        }
    }
    // Joining first ensures all 2000 publishes have finished, so the last one is current.
    writer.join();
    EXPECT_EQ(published.Current()->Brightness, 2000);
}

} // namespace
} // namespace tessaro::test
