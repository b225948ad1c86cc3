/*
 * Paints watermark text, watermark image and picture adjustments straight into a BGR24 frame's
 * memory, in the step order the settings choose, and reports the placements. The font, the blended
 * image and the adjustment tables are each cached under a key of the values they came from. Each
 * is rebuilt only when that key changes.
 */
#include "EffectRenderer.h"

#include <QColor>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaro {

namespace {

// The frame's own memory as a QImage: whatever is painted on it lands in the frame.
QImage CanvasOf(TBitmap& frame) {
    // QImage wraps the frame's buffer without copying, so the canvas must not outlive the frame;
    // Format_BGR888 matches the frame's byte order.
    return QImage(frame.Data(), frame.Width(), frame.Height(), frame.Stride(),
                  QImage::Format_BGR888);
}

QColor ColorOf(std::uint32_t rgb) {
    return QColor(QRgb(rgb & 0xFFFFFF));
}

} // namespace

double PreviewScale(int frameHeight, int previewHeight) {
    // A frame 478 pixels high previewed at 239 gives 2.0; a preview height of 0 or less leaves
    // sizes unscaled at 1.0.
    return previewHeight > 0 ? double(frameHeight) / previewHeight : 1.0;
}

int PercentPosition(int extent, int percent) {
    // Multiplied in 64 bits so large extents do not overflow; division truncates toward zero: 704
    // x 33 / 100 = 232.32 gives 232, and -10 percent of 704 gives -70.
    const std::int64_t position = std::int64_t(extent) * percent / 100;
    return int(std::clamp<std::int64_t>(position, std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max()));
}

int PreviewPixelSize(int points) {
    // 16 points gives 21.33, rounded to 21 pixels.
    return int(std::lround(points * 96.0 / 72.0));
}

// A 21-pixel text gets a 2.625 pen; anything under 16 pixels gets the 2.0 minimum.
double OutlinePenWidth(int pixelSize) {
    // The pen is centred on the letters' edges: half of it lies outside.
    return std::max(2.0, pixelSize / 8.0);
}

const QFont& TEffectRenderer::TextFont(const TWatermarkFont& font, double scale) {
    const double pixels = std::round(PreviewPixelSize(font.Size) * scale);
    // The pixel size is clamped to 1..MaxScaledExtent before it joins the key, so equal clamped
    // sizes reuse the cached font.
    const TFontKey key{font, int(std::clamp(pixels, 1.0, double(MaxScaledExtent)))};
    if (fontKey_ == key) {
        return font_;
    }
    const QString family = QString::fromStdString(font.Name);
    if (!family.isEmpty() && QFontDatabase::hasFamily(family)) {
        font_ = QFont(family);
    } else {
        font_ = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    }
    font_.setStyleHint(QFont::SansSerif);
    font_.setPixelSize(key.PixelSize);
    font_.setBold(font.Bold);
    font_.setItalic(font.Italic);
    font_.setUnderline(font.Underline);
    font_.setStrikeOut(font.StrikeOut);
    fontKey_ = key;
    return font_;
}

TEffectPlacement TEffectRenderer::Render(TBitmap& frame, const TEffectSettings& settings) {
    TEffectPlacement placement;
    const TPictureArea area = CroppedArea(frame.Width(), frame.Height(), settings.Crop);
    // Image placement is computed before the empty-frame check, so even a frame with no pixels
    // reports where the image would go.
    placement.ImageX = area.Left + PercentPosition(area.Width, settings.ImageHorzPercent);
    placement.ImageY = area.Top + PercentPosition(area.Height, settings.ImageVertPercent);
    if (frame.Width() <= 0 || frame.Height() <= 0) {
        return placement;
    }
    const double scale = PreviewScale(area.Height, settings.PreviewHeight);
    // Colour and exposure are neighbours in every order, so both run in one pass at the
    // first of the two.
    bool adjusted = false;
    for (const TEffectStep step : EffectOrder(settings.ProcessText, settings.ProcessImage)) {
        switch (step) {
        case TEffectStep::Text:
            if (!settings.WatermarkText.empty()) {
                DrawText(frame, settings, area, scale, placement);
            }
            break;
        case TEffectStep::Image:
            if (!settings.ImageFile.empty()) {
                DrawImage(frame, settings, scale, placement);
            }
            break;
        case TEffectStep::Color:
        case TEffectStep::Exposure:
            if (!adjusted) {
                AdjustPicture(frame, settings);
                adjusted = true;
            }
            break;
        }
    }
    return placement;
}

// The text in its colour over an outline of OutlineColor, both drawn from one outline of the
// glyphs (underline and strikeout included).
void TEffectRenderer::DrawText(TBitmap& frame, const TEffectSettings& settings,
                               const TPictureArea& area, double scale,
                               TEffectPlacement& placement) {
    placement.TextPlaced = true;
    placement.TextX = area.Left + PercentPosition(area.Width, settings.TextHorzPercent);
    placement.TextY = area.Top + PercentPosition(area.Height, settings.TextVertPercent);
    const QFont& font = TextFont(settings.WatermarkFont, scale);
    QImage canvas = CanvasOf(frame);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(QRect(area.Left, area.Top, area.Width, area.Height));
    painter.setFont(font);
    // The position is the top-left corner of the text, as ordinary text output places it.
    QPainterPath glyphs;
    // addText takes the baseline, so the ascent is added to put the text's top edge at TextY.
    glyphs.addText(QPointF(placement.TextX, placement.TextY + painter.fontMetrics().ascent()), font,
                   QString::fromStdString(settings.WatermarkText));
    const std::uint32_t color = settings.WatermarkFont.Color;
    // The outline is stroked first and the fill painted over it, so the fill hides the pen's inner
    // half and only the outer half shows.
    painter.strokePath(glyphs, QPen(ColorOf(OutlineColor(color)), OutlinePenWidth(font.pixelSize()),
                                    Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(glyphs, ColorOf(color));
}

void TEffectRenderer::DrawImage(TBitmap& frame, const TEffectSettings& settings, double scale,
                                TEffectPlacement& placement) {
    const TImagePixels& pixels = imageFile_.Pixels(settings.ImageFile, scale);
    const TBlendKey key{imageFile_.Generation(), pixels.Width, pixels.Height, settings.ImageAlpha,
                        settings.TransparentStyle};
    // The blend is rebuilt only when the image data's generation, its scaled size, the alpha or
    // the style change; otherwise the cached one is reused each frame.
    if (blendKey_ != key) {
        blend_ = TBlendImage(pixels, settings.ImageAlpha, settings.TransparentStyle);
        blendKey_ = key;
    }
    blend_.BlendOnto(frame, placement.ImageX, placement.ImageY);
}

void TEffectRenderer::AdjustPicture(TBitmap& frame, const TEffectSettings& settings) {
    // The key holds the raw values, so a change to any of them rebuilds the tables, even a value
    // of an adjustment that is off.
    const TAdjustmentKey key{ColorAdjustmentOn(settings), settings.Brightness, settings.Contrast,
                             settings.Saturation, settings.Exposure};
    if (adjustmentKey_ != key) {
        adjustment_.Reset();
        if (key.Color) {
            adjustment_.SetColor(settings.Brightness, settings.Contrast, settings.Saturation);
        }
        if (ExposureAdjustmentOn(settings)) {
            adjustment_.SetExposure(float(settings.Exposure));
        }
        adjustmentKey_ = key;
    }
    adjustment_.Apply(frame);
}

} // namespace tessaro
