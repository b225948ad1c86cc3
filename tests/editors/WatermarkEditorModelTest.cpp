// The watermark editor's values without widgets: what a showing starts from, the buttons'
// rules, the ranges, the caption, and what Ok writes into the row's record.
#include "watermark/WatermarkEditorModel.h"
#include "EffectRenderer.h"

#include <gtest/gtest.h>

#include <optional>

namespace tessaro::test {
namespace {

// A record left at its defaults must come up with no text, no image and the four adjustments at
// their neutral values. The four positions are checked through their sum, which can be zero only
// when each is zero, because the model raises any negative position to 0.
TEST(WatermarkEditorModelTest, ANewRowShowsNoWatermarkAndNeutralEffects) {
    const TWatermarkEditorModel model{TlvFilesRecord{}};
    const TEffectSettings& v = model.Values();
    EXPECT_EQ(v.WatermarkText, "");
    EXPECT_EQ(v.ImageFile, "");
    EXPECT_EQ(v.TextHorzPercent + v.TextVertPercent + v.ImageHorzPercent + v.ImageVertPercent, 0);
    // 168 is the transparence of a new row. ClearImage sets 125 instead, as ClearAndResetButtons
    // checks, so the two values must not be merged.
    EXPECT_EQ(v.ImageAlpha, 168);
    EXPECT_EQ(v.TransparentStyle, 1);
    EXPECT_EQ(v.Brightness, 255);
    EXPECT_EQ(v.Contrast, 0);
    EXPECT_EQ(v.Saturation, 255);
    EXPECT_EQ(v.Exposure, 0);
    EXPECT_FALSE(v.ProcessText);
    EXPECT_FALSE(v.ProcessImage);
    // The position controls are enabled only while there is a text or an image to place, so an
    // empty record leaves both groups off.
    EXPECT_FALSE(model.TextPositionEnabled());
    EXPECT_FALSE(model.ImagePositionEnabled());
    // A new text is white (in the desktop's sans font at 16 points).
    EXPECT_EQ(model.ColorBoxColor(), 0xFFFFFFu);
    // The model's font must equal a default-constructed TWatermarkFont even though the colour box
    // shows white. The boxes reach the text's font only once a text is typed, as
    // TheFontBoxesActOnTheTextsFontOnlyWhileThereIsAText shows.
    EXPECT_EQ(v.WatermarkFont, TWatermarkFont());
}

// Stored values are brought into the controls' ranges when the model is built: -5 and -1 become 0,
// alpha -3 becomes 0, and a TransparentStyle of 7 becomes 2. In-range values pass through
// unchanged.
TEST(WatermarkEditorModelTest, StoredValuesShowWithNegativePercentagesAndAlphaAsZero) {
    TlvFilesRecord record;
    record.WatermarkText = "Hello";
    record.WatermarkFont = {"DejaVu Serif", 20, 0xFF0000, true, false, true, false};
    record.TextHorzPercent = -5;
    record.TextVertPercent = 40;
    record.ImageFile = "/tmp/logo.png";
    record.ImageHorzPercent = 70;
    record.ImageVertPercent = -1;
    record.ImageAlpha = -3;
    record.TransparentStyle = 7; // anything but 1 is style 2
    record.CropTop = 4;
    record.CropLeft = 8;
    record.CropBottom = 12;
    record.CropRight = 16;
    const TWatermarkEditorModel model{record};
    const TEffectSettings& v = model.Values();
    EXPECT_EQ(v.WatermarkFont, record.WatermarkFont);
    // TCropMargins is filled as top, left, bottom, right, matching CropTop 4, CropLeft 8,
    // CropBottom 12 and CropRight 16 above.
    EXPECT_EQ(v.Crop, (TCropMargins{4, 8, 12, 16})) << "the preview places on the cropped picture";
    EXPECT_EQ(model.ColorBoxColor(), 0xFF0000u);
    EXPECT_EQ(v.TextHorzPercent, 0);
    EXPECT_EQ(v.TextVertPercent, 40);
    EXPECT_EQ(v.ImageHorzPercent, 70);
    EXPECT_EQ(v.ImageVertPercent, 0);
    EXPECT_EQ(v.ImageAlpha, 0);
    EXPECT_EQ(v.TransparentStyle, 2);
    EXPECT_TRUE(model.TextPositionEnabled());
    EXPECT_TRUE(model.ImagePositionEnabled());
}

// Each setter must clamp at both ends and keep a value inside its range. One below Low gives Low,
// and High + 1000 gives High (Brightness 1512 gives 512). High - 1 is kept, so a setter that only
// floors, only caps or pins to an end is caught.
TEST(WatermarkEditorModelTest, ValuesStayInTheirControlsRanges) {
    using TSetter = void (TWatermarkEditorModel::*)(int);
    // Each case pairs a setter with the settings field it writes, through member pointers, so one
    // loop covers all nine controls.
    struct TCase {
        TSetter Set;
        int TEffectSettings::*Field;
        int Low;
        int High;
    };
    const TCase cases[] = {
        {&TWatermarkEditorModel::SetTextHorz, &TEffectSettings::TextHorzPercent, 0, 100},
        {&TWatermarkEditorModel::SetTextVert, &TEffectSettings::TextVertPercent, 0, 100},
        {&TWatermarkEditorModel::SetImageHorz, &TEffectSettings::ImageHorzPercent, 0, 100},
        {&TWatermarkEditorModel::SetImageVert, &TEffectSettings::ImageVertPercent, 0, 100},
        {&TWatermarkEditorModel::SetImageAlpha, &TEffectSettings::ImageAlpha, 0, 255},
        {&TWatermarkEditorModel::SetBrightness, &TEffectSettings::Brightness, 0, 512},
        {&TWatermarkEditorModel::SetContrast, &TEffectSettings::Contrast, -100, 100},
        {&TWatermarkEditorModel::SetSaturation, &TEffectSettings::Saturation, 0, 512},
        {&TWatermarkEditorModel::SetExposure, &TEffectSettings::Exposure, -255, 512},
    };
    for (const TCase& c : cases) {
        // Each case starts from a new row, so a value left by an earlier setter cannot affect the
        // checks.
        TWatermarkEditorModel model{TlvFilesRecord{}};
        (model.*c.Set)(c.Low - 1);
        EXPECT_EQ(model.Values().*c.Field, c.Low);
        (model.*c.Set)(c.High + 1000);
        EXPECT_EQ(model.Values().*c.Field, c.High);
        (model.*c.Set)(c.High - 1);
        EXPECT_EQ(model.Values().*c.Field, c.High - 1);
    }
}

// TypedNumber accepts an optional minus sign followed by decimal digits, with nothing else: no
// plus sign, space, exponent or fraction. The number must also lie in the range; anything else
// gives nullopt. Leading zeros are allowed ("007" is 7, "-0" is 0). "9999999999" does not fit an
// int and must be rejected rather than wrap.
TEST(WatermarkEditorModelTest, ATypedNumberIsTakenOnlyWhenItIsAWholeNumberInItsRange) {
    const struct {
        const char* text;
        TWatermarkRange range;
        std::optional<int> value;
    } cases[] = {
        {"0", PositionRange, 0},
        {"100", PositionRange, 100},
        {"007", PositionRange, 7},
        {"-255", ExposureRange, -255},
        {"-0", PositionRange, 0},
        {"101", PositionRange, std::nullopt},
        {"-1", PositionRange, std::nullopt},
        {"-256", ExposureRange, std::nullopt},
        {"9999999999", AlphaRange, std::nullopt},
        {"", PositionRange, std::nullopt},
        {"-", ContrastRange, std::nullopt},
        {"+5", PositionRange, std::nullopt},
        {" 5", PositionRange, std::nullopt},
        {"5 ", PositionRange, std::nullopt},
        {"1e2", AlphaRange, std::nullopt},
        {"12x", AlphaRange, std::nullopt},
        {"5.0", PositionRange, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TypedNumber(c.text, c.range), c.value) << '"' << c.text << '"';
    }
}

// While there is no text, the font boxes change only what the colour box shows. SetText then
// copies the boxes into the text's font, and later box changes go straight into it.
TEST(WatermarkEditorModelTest, TheFontBoxesActOnTheTextsFontOnlyWhileThereIsAText) {
    TWatermarkEditorModel model{TlvFilesRecord{}};
    const TWatermarkFont before = model.Values().WatermarkFont;
    model.SetFontName("DejaVu Sans");
    model.SetFontSize(30);
    model.SetFontColor(0x00FF00);
    EXPECT_EQ(model.Values().WatermarkFont, before);
    EXPECT_EQ(model.ColorBoxColor(), 0x00FF00u);

    // Typing a text takes the boxes' font; an empty size box gives 7.
    model.SetText("A", "DejaVu Sans", 0, 0x00FF00);
    EXPECT_EQ(model.Values().WatermarkFont.Name, "DejaVu Sans");
    EXPECT_EQ(model.Values().WatermarkFont.Size, 7);
    EXPECT_EQ(model.Values().WatermarkFont.Color, 0x00FF00u);
    model.SetFontSize(30);
    model.SetFontColor(0x0000FF);
    EXPECT_EQ(model.Values().WatermarkFont.Size, 30);
    EXPECT_EQ(model.Values().WatermarkFont.Color, 0x0000FFu);
    EXPECT_TRUE(model.TextPositionEnabled());
}

// Each clear or reset touches only its own group. ClearImage also sets alpha to 125, and
// ResetEffects also unchecks both process boxes, which the record had set to true.
TEST(WatermarkEditorModelTest, ClearAndResetButtons) {
    TlvFilesRecord record;
    record.WatermarkText = "T";
    record.TextHorzPercent = 10;
    record.TextVertPercent = 20;
    record.ImageFile = "/tmp/a.bmp";
    record.ImageHorzPercent = 30;
    record.ImageVertPercent = 40;
    record.ImageAlpha = 200;
    record.Brightness = 10;
    record.Contrast = -20;
    record.Saturation = 400;
    record.Exposure = -100;
    record.ProcessText = record.ProcessImage = true;
    TWatermarkEditorModel model{record};

    model.ClearImage();
    EXPECT_EQ(model.Values().ImageFile, "");
    EXPECT_EQ(model.Values().ImageHorzPercent + model.Values().ImageVertPercent, 0);
    EXPECT_EQ(model.Values().ImageAlpha, 125); // not a new row's 168
    model.ClearText();
    EXPECT_EQ(model.Values().WatermarkText, "");
    EXPECT_EQ(model.Values().TextHorzPercent + model.Values().TextVertPercent, 0);
    model.ResetEffects();
    const TEffectSettings& v = model.Values();
    EXPECT_EQ(std::tuple(v.Brightness, v.Contrast, v.Saturation, v.Exposure, v.ProcessText,
                         v.ProcessImage),
              std::tuple(255, 0, 255, 0, false, false));
}

// Store writes only the watermark and effect fields; SourceName is left as it was. Positions come
// from the placement in pixels and the percentages come from the model.
TEST(WatermarkEditorModelTest, OkStoresTheValuesWithThePreviewsPixelPositions) {
    TWatermarkEditorModel model{TlvFilesRecord{}};
    model.SetText("Mark", "DejaVu Sans", 24, 0xFFFFFF);
    // The colour box's colour replaces the white passed to SetText, so 0x123456 is what gets
    // stored.
    model.SetFontColor(0x123456); // the colour box's colour is stored
    model.SetBold(true);
    model.SetTextHorz(25);
    model.SetTextVert(50);
    model.SetImageFile("/tmp/logo.png");
    model.SetImageHorz(75);
    model.SetImageVert(60);
    model.SetImageAlpha(90);
    model.SetTransparentStyle(2);
    model.SetBrightness(300);
    model.SetContrast(40);
    model.SetSaturation(100);
    model.SetExposure(-50);
    model.SetProcessImage(true);
    model.SetPreviewHeight(216);

    TEffectPlacement placed;
    placed.TextPlaced = true;
    placed.TextX = 80;
    // A negative TextY stores both TextY and TextVertPercent as 0, even though the slider was set
    // to 50.
    placed.TextY = -4; // a text above the picture: its vertical position stores as 0
    placed.ImageX = 240;
    placed.ImageY = 130;
    TlvFilesRecord record;
    record.SourceName = "/media/in.mp4";
    model.Store(record, placed);

    EXPECT_EQ(record.SourceName, "/media/in.mp4");
    EXPECT_EQ(record.WatermarkText, "Mark");
    EXPECT_EQ(record.WatermarkFont,
              (TWatermarkFont{"DejaVu Sans", 24, 0x123456, true, false, false, false}));
    EXPECT_EQ(
        std::tuple(record.TextX, record.TextHorzPercent, record.TextY, record.TextVertPercent),
        std::tuple(80, 25, 0, 0));
    EXPECT_EQ(
        std::tuple(record.ImageX, record.ImageHorzPercent, record.ImageY, record.ImageVertPercent),
        std::tuple(240, 75, 130, 60));
    EXPECT_EQ(record.ImageFile, "/tmp/logo.png");
    EXPECT_EQ(record.ImageAlpha, 90);
    EXPECT_EQ(record.TransparentStyle, 2);
    EXPECT_EQ(std::tuple(record.Brightness, record.Contrast, record.Saturation, record.Exposure),
              std::tuple(300, 40, 100, -50));
    // ProcessText stays false because only SetProcessImage was called.
    EXPECT_FALSE(record.ProcessText);
    EXPECT_TRUE(record.ProcessImage);
    EXPECT_EQ(record.PreviewHeight, 216);
    // The conversion paints what was stored.
    EXPECT_EQ(EffectSettingsOf(record).PreviewHeight, 216);
    // A model built from the stored record gives the same alpha back, so Store and the constructor
    // agree on the field.
    EXPECT_EQ(TWatermarkEditorModel{record}.Values().ImageAlpha, 90);
}

// Names of up to 55 characters follow "Water Mark" after two spaces. A 56-character name follows
// three spaces and is cut to its first 50 characters, then "...", then the extension without its
// dot, then two spaces. For example, 52 'b' + ".mpg" gives 50 'b' + "...mpg  ".
TEST(WatermarkEditorModelTest, CaptionKeepsShortNamesAndShortensLongOnes) {
    // name55 holds 51 characters; adding ".mpg" makes the 55-character name.
    const std::string name55(51, 'a');
    const std::string shortName = name55 + ".mpg";              // 55 characters
    const std::string longName = std::string(52, 'b') + ".mpg"; // 56 characters
    EXPECT_EQ(WatermarkCaption(shortName), "Water Mark  " + shortName);
    EXPECT_EQ(WatermarkCaption(longName), "Water Mark   " + std::string(50, 'b') + "...mpg  ");
    // The size box lists 64 entries, running from "7" to "70".
    EXPECT_EQ(FontSizeItems().front(), "7");
    EXPECT_EQ(FontSizeItems().back(), "70");
    EXPECT_EQ(FontSizeItems().size(), 64u);
}

} // namespace
} // namespace tessaro::test
