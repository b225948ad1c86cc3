// The frame effects renderer on real frames: the order of its steps, where text and image
// land at any frame size, the image files it reads, and the conversion and preview hooks.
#include "EffectRenderer.h"
#include "EffectHooks.h"
#include "EngineTestSupport.h"
#include "QtTestApplication.h"
#include "base/EngineException.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace tessaro::test {
namespace {

using GuiEnvironment = TQtTestEnvironment<QGuiApplication>;
// The comma operator lets Register() run as the initializer of a namespace-scope constant, so the
// Qt GUI environment is registered during static initialization, before any test body creates
// fonts or paints.
const bool registered = (GuiEnvironment::Register(), true);

using TPixel = std::array<int, 3>; // blue, green, red

// Resizes the frame and sets all three bytes of every pixel to level, so a fill of 100 reads back
// as (100, 100, 100). Only width * 3 bytes per row are written, which assumes three bytes per
// pixel.
void FillFrame(TBitmap& frame, int width, int height, int level) {
    frame.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        std::fill_n(frame.ScanLine(y), width * 3, std::uint8_t(level));
    }
}

// Reads the three bytes at x * 3 in row y in blue, green, red order. There is no bounds check, so
// callers keep x and y inside the frame.
TPixel PixelAt(const TBitmap& frame, int x, int y) {
    const std::uint8_t* p = frame.ScanLine(y) + x * 3;
    return {p[0], p[1], p[2]};
}

// The smallest rectangle holding every pixel brighter than level, and the brightest byte.
struct TLitArea {
    QRect Box;
    int Brightest = 0;
};
// Visits every pixel of within, whose right() and bottom() are inclusive. Each pixel whose largest
// channel exceeds level is united into Box. Box starts as a null rect, so the first union yields
// exactly that pixel. If nothing is brighter, Box stays null with width 0 and Brightest stays 0,
// which is why callers test Box.width() > 0.
TLitArea LitArea(const TBitmap& frame, int level, QRect within) {
    TLitArea area;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            const TPixel p = PixelAt(frame, x, y);
            // Taking the largest channel lets a coloured pixel count as lit even if one of its
            // channels is dark.
            const int brightest = std::max({p[0], p[1], p[2]});
            if (brightest > level) {
                area.Box |= QRect(x, y, 1, 1);
                area.Brightest = std::max(area.Brightest, brightest);
            }
        }
    }
    return area;
}

// An image file of one colour (ARGB), saved in the format its name says.
std::string SaveImage(const TTempDir& dir, const std::string& name, int width, int height,
                      QRgb color) {
    QImage image(width, height,
                 qAlpha(color) == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    image.fill(color);
    const std::string path = (dir.Path() / name).string();
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    return path;
}

// gtest builds a new fixture for each test, so every test gets an empty temporary directory and a
// renderer with no cached image.
class EffectRendererTest : public ::testing::Test {
protected:
    TTempDir dir_;
    TEffectRenderer renderer_;
};

TEST_F(EffectRendererTest, OrderDecidesWhetherTheAdjustmentsReachTextAndImage) {
    // Brightness 128 halves the levels: 100 -> 50, 254 -> 127, 255 -> 128. A white image at
    // opacity 255 turns 100 or 50 into 254.
    const std::string white = SaveImage(dir_, "white.bmp", 20, 20, qRgb(255, 255, 255));
    struct TCase {
        bool ProcessText, ProcessImage;
        int TextBrightest, ImageLevel;
    };
    // Each row is {ProcessText, ProcessImage, text's brightest level, level inside the image}.
    // With a flag on, that element passes through the brightness step: the text's 255 becomes 128
    // and the image's 254 becomes 127. With the flag off, the element keeps its drawn level.
    const TCase cases[] = {{true, false, 128, 254},
                           {false, true, 255, 127},
                           {true, true, 128, 127},
                           {false, false, 255, 254}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ProcessText << c.ProcessImage);
        TEffectSettings settings;
        settings.Brightness = 128;
        settings.WatermarkText = "HH";
        settings.WatermarkFont.Color = 0xFFFFFF;
        settings.WatermarkFont.Size = 30;
        settings.TextHorzPercent = 5;
        settings.TextVertPercent = 5;
        settings.ImageFile = white;
        settings.ImageAlpha = 255;
        settings.ImageHorzPercent = 60;
        settings.ImageVertPercent = 60;
        settings.ProcessText = c.ProcessText;
        settings.ProcessImage = c.ProcessImage;
        settings.PreviewHeight = 150;
        TBitmap frame;
        // The frame's height equals PreviewHeight, so the scale is 1. The 20 x 20 image lands at
        // 60% of 200 and of 150, that is (120, 90), and covers up to (139, 109).
        FillFrame(frame, 200, 150, 100);
        renderer_.Render(frame, settings);
        // The box (0, 0, 110, 80) holds the text at (10, 7) but stops before the image at x 120.
        // The threshold 60 lies above the halved background level of 50.
        EXPECT_EQ(LitArea(frame, 60, QRect(0, 0, 110, 80)).Brightest, c.TextBrightest);
        // (125, 95) lies inside the image's 20 x 20 square.
        EXPECT_EQ(PixelAt(frame, 125, 95), (TPixel{c.ImageLevel, c.ImageLevel, c.ImageLevel}));
        // (190, 10) lies outside both the text and the image, so it shows that the frame's own
        // pixels are halved in every case.
        EXPECT_EQ(PixelAt(frame, 190, 10), (TPixel{50, 50, 50}));
    }
}

TEST_F(EffectRendererTest, AdjustmentsAtTheirOffValuesLeaveTheFrameAlone) {
    // The colour kernel would turn 200 into 199 at 255/0/255; the renderer skips it.
    TBitmap frame;
    FillFrame(frame, 16, 8, 200);
    renderer_.Render(frame, TEffectSettings());
    EXPECT_EQ(PixelAt(frame, 7, 3), (TPixel{200, 200, 200}));
    // The same frame is reused, so each later check also relies on the earlier renders having left
    // every pixel at 200.
    TEffectSettings neutral;
    neutral.Brightness = 256;
    neutral.Saturation = 256;
    renderer_.Render(frame, neutral);
    EXPECT_EQ(PixelAt(frame, 7, 3), (TPixel{200, 200, 200}));
    // The frame still holds 200 here, so the expected 252 is the effect of the changed settings on
    // 200 alone.
    neutral.Brightness = 255;
    neutral.Exposure = 255;
    renderer_.Render(frame, neutral);
    EXPECT_EQ(PixelAt(frame, 7, 3), (TPixel{252, 252, 252})); // exposure alone runs
}

TEST_F(EffectRendererTest, TextLandsAtItsPercentagesAndScalesWithTheFrameHeight) {
    TEffectSettings settings;
    settings.WatermarkText = "HHHH";
    settings.WatermarkFont.Color = 0xFFFFFF;
    settings.WatermarkFont.Size = 12;
    settings.TextHorzPercent = 25;
    settings.TextVertPercent = 40;
    double previewTextHeight = 0;
    // Positions are integer percentages. At 384 x 239, 25% gives 96 and 239 * 40 / 100 = 95.6
    // truncates to 95. At 1920 x 1080 the text lands at (480, 432).
    for (const auto& [width, height] : {std::pair{384, 239}, {720, 480}, {1920, 1080}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        TBitmap frame;
        FillFrame(frame, width, height, 0);
        const TEffectPlacement placed = renderer_.Render(frame, settings);
        EXPECT_TRUE(placed.TextPlaced);
        EXPECT_EQ(placed.TextX, width / 4);
        EXPECT_EQ(placed.TextY, height * 40 / 100);

        // The frame height divided by WatermarkPreviewHeight is the factor the font is scaled by.
        // PreviewHeight is left at its default here.
        const double scale = double(height) / WatermarkPreviewHeight;
        const QFont font = renderer_.TextFont(settings.WatermarkFont, scale);
        EXPECT_EQ(font.pixelSize(), std::lround(16 * scale)); // 12 points are 16 pixels
        const QFontMetrics metrics(font);
        // tightBoundingRect is measured from the baseline. Shifting it down by the ascent places
        // the letters under the top-left point (TextX, TextY). The 2-pixel tolerance allows for
        // anti-aliased and outlined edges.
        const QRect glyphs =
            metrics.tightBoundingRect(QString::fromStdString(settings.WatermarkText))
                .translated(placed.TextX, placed.TextY + metrics.ascent());
        const TLitArea lit = LitArea(frame, 127, QRect(0, 0, width, height));
        EXPECT_NEAR(lit.Box.left(), glyphs.left(), 2);
        EXPECT_NEAR(lit.Box.top(), glyphs.top(), 2);
        EXPECT_NEAR(lit.Box.right(), glyphs.right(), 2);
        EXPECT_NEAR(lit.Box.bottom(), glyphs.bottom(), 2);
        // The first frame's text height becomes the reference, so the ratio of the first frame is
        // 1. That passes only while the first scale lies within about 10% of 1, meaning 239 is
        // close to WatermarkPreviewHeight.
        if (previewTextHeight == 0) {
            previewTextHeight = lit.Box.height();
        }
        // The same share of the picture's height as on the preview.
        EXPECT_NEAR(lit.Box.height() / previewTextHeight, scale, 0.1 * scale);
    }
}

TEST_F(EffectRendererTest, MissingFontFamilyFallsBackToTheSystemSansFont) {
    TWatermarkFont font;
    font.Name = "MS Sans Serif";
    font.Size = 8;
    // If the family exists on this machine, no fallback would happen, so the test is skipped
    // rather than failed.
    if (QFontDatabase::hasFamily(QString::fromStdString(font.Name))) {
        GTEST_SKIP() << font.Name << " is installed here";
    }
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    EXPECT_EQ(renderer_.TextFont(font, 1.0).family(), system);
    font.Bold = true;
    font.Italic = true;
    const QFont styled = renderer_.TextFont(font, 2.0);
    EXPECT_EQ(styled.family(), system);
    EXPECT_TRUE(styled.bold());
    EXPECT_TRUE(styled.italic());
    // The expected 22 equals 8 points at 96 pixels per inch rounded to 11 and then doubled.
    // Doubling the unrounded 10.67 first would round to 21.
    EXPECT_EQ(styled.pixelSize(), 22);

    font.Name.clear(); // a new text's font: the desktop's sans font
    EXPECT_EQ(renderer_.TextFont(font, 1.0).family(), system);

    const QStringList installed = QFontDatabase::families();
    ASSERT_FALSE(installed.isEmpty());
    font.Name = installed.front().toStdString();
    // QFontInfo reports the family that was actually resolved, so this checks that an installed
    // family is kept as named.
    EXPECT_EQ(QFontInfo(renderer_.TextFont(font, 1.0)).family(), installed.front());
}

TEST_F(EffectRendererTest, ImageFilesOfEachFormatBlendAtTheirScaledSize) {
    // Alpha 128 mixes half and half: (100 + 200) / 2 = 150 where the image is opaque.
    struct TCase {
        const char* Name;
        QRgb Color;
        int Level;     // of the covered pixels
        int Tolerance; // JPEG's colours are not exact
    };
    // The image is 10 x 5 and the frame is 60 x 100 with PreviewHeight 50, so the scale is 2. The
    // image lands at (30, 10), 50% and 10% of the frame, and covers x 30..49 and y 10..19. The
    // fully transparent PNG leaves 100. The half-transparent one gives 100 + 100 * 64 / 255 ≈ 125.
    const TCase cases[] = {
        {"image.bmp", qRgb(200, 200, 200), 150, 0},
        {"image.png", qRgb(200, 200, 200), 150, 0},
        {"transparent.png", qRgba(200, 200, 200, 0), 100, 0},
        {"half.png", qRgba(200, 200, 200, 128), 125, 0}, // opacity 128 x 128 / 255 = 64
        {"image.jpg", qRgb(200, 200, 200), 150, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEffectSettings settings;
        settings.ImageFile = SaveImage(dir_, c.Name, 10, 5, c.Color);
        settings.ImageAlpha = 128;
        settings.ImageHorzPercent = 50;
        settings.ImageVertPercent = 10;
        settings.PreviewHeight = 50; // the frame is twice as high: the image is 20 x 10
        TBitmap frame;
        FillFrame(frame, 60, 100, 100);
        const TEffectPlacement placed = renderer_.Render(frame, settings);
        EXPECT_EQ(placed.ImageX, 30);
        EXPECT_EQ(placed.ImageY, 10);
        // Two opposite corners and the middle of the covered 20 x 10 area.
        for (const auto& [x, y] : {std::pair{30, 10}, {49, 19}, {40, 15}}) {
            for (int level : PixelAt(frame, x, y)) {
                EXPECT_NEAR(level, c.Level, c.Tolerance) << x << "," << y;
            }
        }
        // One pixel just past each edge of the image must keep the background, so the image is
        // neither bigger nor shifted.
        for (const auto& [x, y] : {std::pair{29, 10}, {50, 10}, {30, 9}, {30, 20}}) {
            EXPECT_EQ(PixelAt(frame, x, y), (TPixel{100, 100, 100})) << x << "," << y;
        }
    }
}

TEST_F(EffectRendererTest, ImageIsDecodedAgainOnlyWhenItsFileChanges) {
    const std::string path = SaveImage(dir_, "logo.bmp", 4, 4, qRgb(10, 20, 30));
    TWatermarkImageFile file;
    // Bgr is in blue-first order, so qRgb(10, 20, 30) shows 30 in its first byte.
    EXPECT_EQ(file.Pixels(path, 1.0).Bgr[0], 30);
    // The generation must stay the same across calls with different scales. It has to rise only
    // when the file is decoded again.
    const std::uint64_t first = file.Generation();
    EXPECT_EQ(file.Pixels(path, 2.0).Width, 8); // another size: scaled, not decoded again
    EXPECT_EQ(file.Pixels(path, 1.0).Width, 4);
    EXPECT_EQ(file.Generation(), first);

    SaveImage(dir_, "logo.bmp", 4, 4, qRgb(40, 50, 60));
    // A rewrite within the file system's time resolution still shows in the time stamp set here.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) +
                                               std::chrono::seconds(1));
    EXPECT_EQ(file.Pixels(path, 1.0).Bgr[0], 60);
    EXPECT_GT(file.Generation(), first);

    // The renderer follows the change on its next frame.
    TEffectSettings settings;
    settings.ImageFile = path;
    settings.ImageAlpha = 256;
    settings.PreviewHeight = 8;
    TBitmap frame;
    FillFrame(frame, 8, 8, 0);
    renderer_.Render(frame, settings);
    EXPECT_EQ(PixelAt(frame, 0, 0), (TPixel{60, 50, 40}));
    SaveImage(dir_, "logo.bmp", 4, 4, qRgb(70, 80, 90));
    // The stamp was already pushed one second ahead. A rewrite in the same second plus only one
    // more second could reproduce that stamp, so two seconds are added to make it differ.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) +
                                               std::chrono::seconds(2));
    // The renderer holds its own image state, separate from file. The earlier render read the
    // 40/50/60 image, so this frame proves the renderer also notices the second rewrite.
    renderer_.Render(frame, settings);
    EXPECT_EQ(PixelAt(frame, 0, 0), (TPixel{90, 80, 70}));
}

TEST_F(EffectRendererTest, UnreadableImageRaisesAnErrorNamingTheFile) {
    const std::string garbage = (dir_.Path() / "garbage.png").string();
    std::ofstream(garbage) << "not an image";
    // Covers both a file that exists but does not decode and a path with no file.
    for (const std::string& path : {garbage, (dir_.Path() / "missing.bmp").string()}) {
        TEffectSettings settings;
        settings.ImageFile = path;
        settings.Exposure = 100;
        TBitmap frame;
        FillFrame(frame, 8, 8, 100);
        // Rendering twice requires the second attempt to throw too, so a failed load must not
        // leave behind an image that later frames use silently.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                renderer_.Render(frame, settings);
                ADD_FAILURE() << "no error for " << path;
            } catch (const EngineException& e) {
                // The message must contain the path in double quotes, as given in the settings.
                EXPECT_NE(std::string(e.what()).find("Cannot load the image \"" + path + "\""),
                          std::string::npos)
                    << e.what();
            }
        }
    }
}

TEST_F(EffectRendererTest, ConversionHookPaintsTheFramesOfTasksWithEffects) {
    TConversionEffects effects;
    TEffectSettings darker;
    darker.Brightness = 128;
    // Only task 2 has effects, so the hook must look up the settings by info.TaskIndex.
    effects.SetTask(2, darker);
    TBitmap frame;
    FillFrame(frame, 8, 8, 100);
    THookInfo info;
    info.Bitmap = &frame;
    info.TaskIndex = 1;
    effects.Hook(info);
    // Task 1 has no settings, so its frame is left untouched.
    EXPECT_EQ(PixelAt(frame, 3, 3), (TPixel{100, 100, 100}));
    info.TaskIndex = 2;
    effects.Hook(info);
    EXPECT_EQ(PixelAt(frame, 3, 3), (TPixel{50, 50, 50}));
    // The hook reports that the frame changed and lets later hooks run.
    EXPECT_TRUE(info.Update);
    EXPECT_FALSE(info.StopHook);
    effects.Clear();
    // After Clear() task 2 has no settings. The frame stays at 50 rather than being halved again
    // to 25.
    effects.Hook(info);
    EXPECT_EQ(PixelAt(frame, 3, 3), (TPixel{50, 50, 50}));
}

TEST_F(EffectRendererTest, PreviewHookPaintsThePublishedValuesAndRemembersThePlaces) {
    TPreviewEffects preview;
    TEffectSettings settings;
    settings.WatermarkText = "T";
    settings.TextHorzPercent = 50;
    settings.TextVertPercent = 20;
    settings.ImageHorzPercent = 10;
    settings.ImageVertPercent = 30;
    settings.PreviewHeight = 120;
    preview.Publish(settings);
    TBitmap frame;
    FillFrame(frame, 200, 120, 0);
    preview.Hook(frame);
    const TEffectPlacement placed = preview.Placement();
    // The text lands at 50% of 200 and 20% of 120, that is (100, 24). The image lands at 10% and
    // 30%, that is (20, 36). The image's place is computed even though no ImageFile is set.
    EXPECT_EQ(placed.TextX, 100);
    EXPECT_EQ(placed.TextY, 24);
    EXPECT_EQ(placed.ImageX, 20);
    EXPECT_EQ(placed.ImageY, 36);
    EXPECT_GT(LitArea(frame, 127, QRect(0, 0, 200, 120)).Box.width(), 0) << "the text is painted";

    // Without a text its last position is kept; the image's follows every frame.
    settings.WatermarkText.clear();
    settings.ImageHorzPercent = 50;
    preview.Publish(settings);
    preview.Hook(frame);
    EXPECT_EQ(preview.Placement().TextX, 100);
    EXPECT_EQ(preview.Placement().ImageX, 100);
    // Each Forget call resets one remembered position to 0, and the two are independent of each
    // other.
    preview.ForgetTextPosition();
    preview.ForgetImagePosition();
    EXPECT_EQ(preview.Placement().TextX, 0);
    EXPECT_EQ(preview.Placement().ImageX, 0);
}

// Text of any colour reads on any picture: a light text has a dark edge, a dark text a light
// one, just outside its letters.
TEST_F(EffectRendererTest, TextIsDrawnWithAnOutlineOfTheContrastingColour) {
    struct TCase {
        std::uint32_t Color;
        int Background;
        int Outline; // the level of the outline's pixels
    };
    // White text on a white frame must get an outline near 16, and black text on a black frame an
    // outline near 255. The text's own colour alone would not show against either background.
    for (const TCase& c : {TCase{0xFFFFFF, 255, 16}, TCase{0x000000, 0, 255}}) {
        SCOPED_TRACE(c.Background);
        TEffectSettings settings;
        settings.WatermarkText = "H";
        settings.WatermarkFont.Color = c.Color;
        settings.WatermarkFont.Size = 36; // 48 pixels
        settings.TextHorzPercent = 10;
        settings.TextVertPercent = 10;
        settings.PreviewHeight = 100;
        TBitmap frame;
        FillFrame(frame, 100, 100, c.Background);
        renderer_.Render(frame, settings);
        // Across the middle of the H's left stem: background, outline, text, outline.
        const int y = 10 + 48 / 2;
        int outlinePixels = 0;
        int textPixels = 0;
        for (int x = 0; x < 50; ++x) {
            // The frames are grey, so the green byte stands for all three channels.
            const int level = PixelAt(frame, x, y)[1];
            outlinePixels += std::abs(level - c.Outline) <= 8 ? 1 : 0;
            // Any pixel differing from the background counts, whether it belongs to the outline or
            // the letter.
            textPixels += level == c.Background ? 0 : 1;
        }
        EXPECT_GE(outlinePixels, 2) << "an outline at each edge of the stem";
        EXPECT_GE(textPixels, 4);
        // The letter itself keeps its colour inside the outline.
        const TLitArea lit = LitArea(frame, c.Background == 0 ? 0 : 254, QRect(0, 0, 100, 100));
        EXPECT_GT(lit.Box.width(), 0);
    }
}

TEST_F(EffectRendererTest, UnderlineAndStrikeoutArePaintedWithTheText) {
    TEffectSettings settings;
    settings.WatermarkText = "HH";
    settings.WatermarkFont.Size = 36; // 48 pixels
    settings.PreviewHeight = 100;
    settings.TextHorzPercent = 10;
    settings.TextVertPercent = 10;
    // The lambda captures settings by reference and changes its underline and strikeout flags
    // before each render. Each bitmap is refilled with black, so the three renders do not affect
    // one another.
    const auto render = [&](TBitmap& frame, bool underline, bool strikeOut) {
        settings.WatermarkFont.Underline = underline;
        settings.WatermarkFont.StrikeOut = strikeOut;
        FillFrame(frame, 100, 100, 0);
        renderer_.Render(frame, settings);
    };
    TBitmap plain;
    TBitmap underlined;
    TBitmap struck;
    render(plain, false, false);
    render(underlined, true, false);
    render(struck, false, true);
    // The box of the plain render is the reference: its bottom for the underline, and its rows for
    // the column counts.
    const QRect letters = LitArea(plain, 127, QRect(0, 0, 100, 100)).Box;
    ASSERT_GT(letters.width(), 0);
    EXPECT_GT(LitArea(underlined, 127, QRect(0, 0, 100, 100)).Box.bottom(), letters.bottom())
        << "the underline lies below the letters";
    // The strikeout line crosses the dark gap between the two letters.
    const auto litInColumn = [&](const TBitmap& frame, int x) {
        int count = 0;
        for (int y = letters.top(); y <= letters.bottom(); ++y) {
            count += PixelAt(frame, x, y)[1] > 127 ? 1 : 0;
        }
        return count;
    };
    int gap = -1;
    // Only the middle half of the text's width is searched. There the first column with no lit
    // pixel in the plain render is the space between the two H's, not a margin outside them.
    for (int x = letters.left() + letters.width() / 4; x < letters.right() - letters.width() / 4;
         ++x) {
        if (litInColumn(plain, x) == 0) {
            gap = x;
            break;
        }
    }
    ASSERT_GE(gap, 0) << "no gap between the letters";
    // The letters leave that column dark, so any lit pixel there in the struck render comes from
    // the strikeout line.
    EXPECT_GT(litInColumn(struck, gap), 0) << "at column " << gap;
}

// The crop's part of the frame is the picture as it will be output: the percentages and the
// size refer to it, so a text at the bottom right of the cropped picture stays inside it.
TEST_F(EffectRendererTest, TextAndImageArePlacedOnTheCroppedPicture) {
    const std::string white = SaveImage(dir_, "white.bmp", 10, 10, qRgb(255, 255, 255));
    TEffectSettings settings;
    // The crop starts at (40, 30) and ends before x 280 and y 210.
    settings.Crop = {30, 40, 30, 40}; // top, left, bottom, right: 240 x 180 of 320 x 240
    settings.PreviewHeight = 180;     // shown at its own size: no scaling
    settings.WatermarkText = "Mark";
    settings.WatermarkFont.Size = 12; // 16 pixels
    settings.TextHorzPercent = 75;
    settings.TextVertPercent = 85;
    settings.ImageFile = white;
    settings.ImageAlpha = 256;
    settings.ImageHorzPercent = 50;
    settings.ImageVertPercent = 0;
    TBitmap frame;
    FillFrame(frame, 320, 240, 100);
    const TEffectPlacement placed = renderer_.Render(frame, settings);
    // The percentages are taken of the crop's 240 x 180 and then offset by its corner. 75% of 240
    // is 180 and 85% of 180 is 153.
    EXPECT_EQ(std::pair(placed.TextX, placed.TextY), std::pair(40 + 180, 30 + 153));
    EXPECT_EQ(std::pair(placed.ImageX, placed.ImageY), std::pair(40 + 120, 30));
    // The 10 x 10 white image covers x 160..169 and y 30..39 at scale 1, so (165, 35) is white and
    // (165, 25) lies above it, outside the crop.
    EXPECT_EQ(PixelAt(frame, 165, 35), (TPixel{255, 255, 255}));
    EXPECT_EQ(PixelAt(frame, 165, 25), (TPixel{100, 100, 100})) << "nothing above the crop";

    // The text lies inside the cropped picture, as high as 16 pixels make it (on the whole
    // frame the same percentages would put it across the crop's bottom edge).
    const TLitArea text = LitArea(frame, 150, QRect(150, 150, 170, 90));
    ASSERT_GT(text.Box.width(), 0);
    EXPECT_LT(text.Box.right(), 280);
    EXPECT_LT(text.Box.bottom(), 210);
    const QRect glyphs =
        QFontMetrics(renderer_.TextFont(settings.WatermarkFont, 1.0)).tightBoundingRect("Mark");
    EXPECT_NEAR(text.Box.height(), glyphs.height(), 2);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (x < 40 || x >= 280 || y < 30 || y >= 210) {
                // ASSERT stops the test at the first painted pixel outside the crop instead of
                // reporting every pixel of the border.
                ASSERT_EQ(PixelAt(frame, x, y), (TPixel{100, 100, 100}))
                    << "painted outside the cropped picture at " << x << "," << y;
            }
        }
    }
}

} // namespace
} // namespace tessaro::test
