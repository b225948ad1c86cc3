/*
 * Derives what the renderer needs from the effect settings: the outline colour, the kept crop
 * area, which adjustments are on and the step order. Also holds a mutex-guarded shared pointer
 * that passes settings snapshots between threads.
 */
#include "EffectSettings.h"

#include <algorithm>

namespace tessaro {

std::uint32_t OutlineColor(std::uint32_t textColor) {
    const int red = int((textColor >> 16) & 0xFF);
    const int green = int((textColor >> 8) & 0xFF);
    const int blue = int(textColor & 0xFF);
    // Perceived brightness, 0 to 255 (ITU-R BT.601 weights).
    const int brightness = (299 * red + 587 * green + 114 * blue) / 1000;
    // White text (brightness 255) gets 0x101010; pure blue 0x0000FF scores 114 x 255 / 1000 = 29
    // and gets white.
    return brightness >= 128 ? 0x101010 : 0xFFFFFF;
}

TPictureArea CroppedArea(int width, int height, const TCropMargins& crop) {
    const int left = std::max(crop.Left, 0);
    const int top = std::max(crop.Top, 0);
    // Kept sizes are computed in 64 bits so large margins cannot overflow: width 720 with left and
    // right 8 keeps 704.
    const std::int64_t keptWidth = std::int64_t(width) - left - std::max(crop.Right, 0);
    const std::int64_t keptHeight = std::int64_t(height) - top - std::max(crop.Bottom, 0);
    if (keptWidth <= 0 || keptHeight <= 0) {
        // Margins that leave nothing fall back to the full picture at (0, 0), not to an empty
        // area.
        return {0, 0, width, height};
    }
    return {left, top, int(keptWidth), int(keptHeight)};
}

bool ColorAdjustmentOn(const TEffectSettings& settings) {
    return settings.Brightness != 255 || settings.Contrast != 0 || settings.Saturation != 255;
}

bool ExposureAdjustmentOn(const TEffectSettings& settings) {
    return settings.Exposure != 0;
}

bool HasFrameEffects(const TEffectSettings& settings) {
    return ColorAdjustmentOn(settings) || ExposureAdjustmentOn(settings) ||
           !settings.WatermarkText.empty() || !settings.ImageFile.empty();
}

TEffectOrder EffectOrder(bool processText, bool processImage) {
    using enum TEffectStep;
    if (processText && processImage) {
        return {Text, Image, Color, Exposure};
    }
    if (processText) {
        return {Text, Color, Exposure, Image};
    }
    if (processImage) {
        return {Image, Color, Exposure, Text};
    }
    return {Color, Exposure, Text, Image};
}

TPublishedEffectSettings::TPublishedEffectSettings()
    : current_(std::make_shared<const TEffectSettings>()) {}

void TPublishedEffectSettings::Publish(const TEffectSettings& settings) {
    // The copy is made before locking, so the lock covers only the pointer swap; a reader still
    // painting with the old snapshot keeps it alive.
    auto next = std::make_shared<const TEffectSettings>(settings);
    std::lock_guard guard(lock_);
    current_ = std::move(next);
}

std::shared_ptr<const TEffectSettings> TPublishedEffectSettings::Current() const {
    std::lock_guard guard(lock_);
    return current_;
}

} // namespace tessaro
