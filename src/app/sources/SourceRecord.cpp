/*
 * Derives values from a row's record: the file stream behind a chosen audio or subtitle line, and
 * the watermark and effect settings for the frame renderer. Those settings also decide whether the
 * row needs frame effects.
 */
#include "sources/SourceRecord.h"

namespace tessaro {

namespace {

int ChosenStream(const std::vector<TMediaTrack>& tracks, std::int32_t line) {
    return line >= 0 && std::size_t(line) < tracks.size() ? tracks[std::size_t(line)].StreamIndex
                                                          : -1;
}

} // namespace

int ChosenAudioStream(const TlvFilesRecord& record) {
    return ChosenStream(record.Tracks.Audio, record.AudioIndex);
}

int ChosenSubtitleStream(const TlvFilesRecord& record) {
    return ChosenStream(record.Tracks.Subtitles, record.SubtitleIndex);
}

TEffectSettings EffectSettingsOf(const TlvFilesRecord& record) {
    TEffectSettings settings;
    settings.WatermarkText = record.WatermarkText;
    settings.WatermarkFont = record.WatermarkFont;
    settings.TextX = record.TextX;
    settings.TextY = record.TextY;
    settings.TextHorzPercent = record.TextHorzPercent;
    settings.TextVertPercent = record.TextVertPercent;
    settings.ImageFile = record.ImageFile;
    settings.ImageX = record.ImageX;
    settings.ImageY = record.ImageY;
    settings.ImageHorzPercent = record.ImageHorzPercent;
    settings.ImageVertPercent = record.ImageVertPercent;
    settings.ImageAlpha = record.ImageAlpha;
    settings.TransparentStyle = record.TransparentStyle;
    settings.Brightness = record.Brightness;
    settings.Contrast = record.Contrast;
    settings.Saturation = record.Saturation;
    settings.Exposure = record.Exposure;
    settings.ProcessText = record.ProcessText;
    settings.ProcessImage = record.ProcessImage;
    settings.PreviewHeight = record.PreviewHeight;
    // The four source-pixel margins go in as top, left, bottom, right. The view crop margins are
    // not copied.
    settings.Crop = {record.CropTop, record.CropLeft, record.CropBottom, record.CropRight};
    return settings;
}

// Builds the full settings and leaves the decision to the TEffectSettings overload. Fields that
// are not copied, such as the trim range, the zoom mode and the view crop margins, cannot change
// the answer.
bool HasFrameEffects(const TlvFilesRecord& record) {
    return HasFrameEffects(EffectSettingsOf(record));
}

} // namespace tessaro
