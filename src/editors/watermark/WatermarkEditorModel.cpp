/*
 * Implements the widget-free watermark editor. Free helpers parse typed numbers, list the font
 * sizes and build the window caption. TWatermarkEditorModel keeps one TEffectSettings copy, loaded
 * from the row's record by the constructor, plus the colour box's colour, held apart so that Ok
 * stores it even with no text. Each setter clamps or filters one control's value into that copy,
 * and Store writes it back with the pixel positions the preview last placed. The font name, size
 * and colour setters only take effect after a non-empty text has been set.
 */
#include "watermark/WatermarkEditorModel.h"

#include "EffectRenderer.h"

#include <algorithm>
#include <cstddef>

namespace tessaro {

namespace {

// std::clamp needs Min <= Max, which every range in the header keeps; for example,
// SetContrast(150) stores 100 and SetExposure(-300) stores -255.
int Clamped(int value, TWatermarkRange range) {
    return std::clamp(value, range.Min, range.Max);
}

int NotNegative(int value) {
    return value > 0 ? value : 0;
}

// A pixel position placed on the preview and its percentage: a negative position stores
// both as 0.
void StorePosition(int placed, int percent, std::int32_t& pixels, std::int32_t& stored) {
    if (placed < 0) {
        pixels = 0;
        stored = 0;
    } else {
        pixels = placed;
        stored = percent;
    }
}

} // namespace

std::optional<int> TypedNumber(const std::string& text, TWatermarkRange range) {
    // Skips one leading '-' for the digit check. "" and "-" fail the size test, "--5" and "+5"
    // fail the digit test, and "-12" passes.
    const std::size_t sign = text.starts_with('-') ? 1 : 0;
    // Nine digits at most: every range is far smaller, and the number fits an int.
    if (text.size() == sign || text.size() - sign > 9 ||
        !std::all_of(text.begin() + std::ptrdiff_t(sign), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // This cannot throw: the text is only an optional sign and at most nine digits, so its
    // magnitude is at most 999,999,999, below INT_MAX.
    const int value = std::stoi(text);
    if (value < range.Min || value > range.Max) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string> FontSizeItems() {
    std::vector<std::string> items;
    // The bounds are inclusive, giving 64 items from "7" to "70".
    for (int size = FontSizeRange.Min; size <= FontSizeRange.Max; ++size) {
        items.push_back(std::to_string(size));
    }
    return items;
}

std::string WatermarkCaption(const std::string& sourceName) {
    if (sourceName.size() < 56) {
        return "Water Mark  " + sourceName;
    }
    // A dot counts as the extension only if it comes after the last '/'. For "/a.b/name" the dot
    // lies in a directory, so the caption gets no extension.
    const std::size_t dot = sourceName.find_last_of('.');
    const std::size_t slash = sourceName.find_last_of('/');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string extension = hasExtension ? sourceName.substr(dot) : std::string();
    // A 60-character "x…x.mpg" becomes its first 50 characters, then "..", ".mpg" and two blanks.
    return "Water Mark   " + sourceName.substr(0, 50) + ".." + extension + "  ";
}

TWatermarkEditorModel::TWatermarkEditorModel(const TlvFilesRecord& record) {
    const TEffectSettings stored = EffectSettingsOf(record);
    values_.TextHorzPercent = NotNegative(stored.TextHorzPercent);
    values_.TextVertPercent = NotNegative(stored.TextVertPercent);
    values_.ImageHorzPercent = NotNegative(stored.ImageHorzPercent);
    values_.ImageVertPercent = NotNegative(stored.ImageVertPercent);
    values_.ImageAlpha = NotNegative(stored.ImageAlpha);
    // Any stored style other than 1, including 0, shows as 2, matching SetTransparentStyle.
    values_.TransparentStyle = stored.TransparentStyle == 1 ? 1 : 2;
    values_.Brightness = stored.Brightness;
    values_.Contrast = stored.Contrast;
    values_.Saturation = stored.Saturation;
    values_.Exposure = stored.Exposure;
    values_.ProcessText = stored.ProcessText;
    values_.ProcessImage = stored.ProcessImage;
    values_.PreviewHeight = stored.PreviewHeight;
    values_.Crop = stored.Crop;
    // Without a text, both the font and colorBox_ keep their defaults, so a stale font in the
    // record is never shown.
    if (!stored.WatermarkText.empty()) {
        values_.WatermarkText = stored.WatermarkText;
        values_.WatermarkFont = stored.WatermarkFont;
        colorBox_ = stored.WatermarkFont.Color;
    }
    values_.ImageFile = stored.ImageFile;
}

void TWatermarkEditorModel::SetText(const std::string& text, const std::string& fontName,
                                    int fontSize, std::uint32_t color) {
    // The text is stored even when empty. An empty text leaves the font as it was, so retyping a
    // text takes the boxes' font again.
    values_.WatermarkText = text;
    if (text.empty()) {
        return;
    }
    values_.WatermarkFont.Name = fontName;
    // An empty size box arrives as 0 or less and falls back to 7.
    values_.WatermarkFont.Size = fontSize > 0 ? fontSize : FontSizeRange.Min;
    values_.WatermarkFont.Color = color;
    colorBox_ = color;
}

void TWatermarkEditorModel::SetFontName(const std::string& name) {
    if (!values_.WatermarkText.empty()) {
        values_.WatermarkFont.Name = name;
    }
}

void TWatermarkEditorModel::SetFontSize(int size) {
    if (!values_.WatermarkText.empty() && size > 0) {
        values_.WatermarkFont.Size = size;
    }
}

void TWatermarkEditorModel::SetFontColor(std::uint32_t color) {
    // The colour box is remembered even with no text, because Store writes it into the font.
    colorBox_ = color;
    if (!values_.WatermarkText.empty()) {
        values_.WatermarkFont.Color = color;
    }
}

void TWatermarkEditorModel::SetTextHorz(int percent) {
    values_.TextHorzPercent = Clamped(percent, PositionRange);
}

void TWatermarkEditorModel::SetTextVert(int percent) {
    values_.TextVertPercent = Clamped(percent, PositionRange);
}

void TWatermarkEditorModel::SetImageHorz(int percent) {
    values_.ImageHorzPercent = Clamped(percent, PositionRange);
}

void TWatermarkEditorModel::SetImageVert(int percent) {
    values_.ImageVertPercent = Clamped(percent, PositionRange);
}

void TWatermarkEditorModel::SetImageAlpha(int alpha) {
    values_.ImageAlpha = Clamped(alpha, AlphaRange);
}

void TWatermarkEditorModel::SetBrightness(int value) {
    values_.Brightness = Clamped(value, BrightnessRange);
}

void TWatermarkEditorModel::SetContrast(int value) {
    values_.Contrast = Clamped(value, ContrastRange);
}

void TWatermarkEditorModel::SetSaturation(int value) {
    values_.Saturation = Clamped(value, SaturationRange);
}

void TWatermarkEditorModel::SetExposure(int value) {
    values_.Exposure = Clamped(value, ExposureRange);
}

void TWatermarkEditorModel::SetPreviewHeight(int height) {
    // A zero or negative height keeps the previous one.
    if (height > 0) {
        values_.PreviewHeight = height;
    }
}

void TWatermarkEditorModel::ClearText() {
    values_.WatermarkText.clear();
    values_.TextHorzPercent = 0;
    values_.TextVertPercent = 0;
}

void TWatermarkEditorModel::ClearImage() {
    values_.ImageFile.clear();
    values_.ImageHorzPercent = 0;
    values_.ImageVertPercent = 0;
    // TransparentStyle is left as it was.
    values_.ImageAlpha = ClearedImageAlpha;
}

void TWatermarkEditorModel::ResetEffects() {
    // A default-constructed TEffectSettings supplies the neutral adjustments, so Reset follows
    // whatever those defaults are.
    const TEffectSettings neutral;
    values_.Brightness = neutral.Brightness;
    values_.Contrast = neutral.Contrast;
    values_.Saturation = neutral.Saturation;
    values_.Exposure = neutral.Exposure;
    values_.ProcessText = false;
    values_.ProcessImage = false;
}

void TWatermarkEditorModel::Store(TlvFilesRecord& record, const TEffectPlacement& placed) const {
    record.WatermarkText = values_.WatermarkText;
    record.WatermarkFont = values_.WatermarkFont;
    // The colour box replaces the font's colour even when there is no text.
    record.WatermarkFont.Color = colorBox_;
    StorePosition(placed.TextX, values_.TextHorzPercent, record.TextX, record.TextHorzPercent);
    StorePosition(placed.TextY, values_.TextVertPercent, record.TextY, record.TextVertPercent);
    StorePosition(placed.ImageX, values_.ImageHorzPercent, record.ImageX, record.ImageHorzPercent);
    StorePosition(placed.ImageY, values_.ImageVertPercent, record.ImageY, record.ImageVertPercent);
    record.ImageFile = values_.ImageFile;
    record.ImageAlpha = values_.ImageAlpha;
    record.TransparentStyle = values_.TransparentStyle;
    record.Brightness = values_.Brightness;
    record.Contrast = values_.Contrast;
    record.Saturation = values_.Saturation;
    record.Exposure = values_.Exposure;
    record.ProcessText = values_.ProcessText;
    record.ProcessImage = values_.ProcessImage;
    record.PreviewHeight = values_.PreviewHeight;
}

} // namespace tessaro
