/*
 * Provides a horizontal slider for the preview position. It turns mouse drags into scrubbed
 * signals, maps slider values to media times and back, and paints a selection band. The player
 * feeds positions in through FollowPosition, which emits nothing and stands aside while the user
 * holds the thumb. A left press emits grabbed, each new drag value emits scrubbed, and the release
 * emits released along with whether it ended over the bar. A release off the bar restores the
 * value from before the press.
 */
#include "PositionBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace tessaro {

TPositionBar::TPositionBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    // Ticks are turned off; the bottom strip is left to the selection band.
    setTickPosition(QSlider::NoTicks);
    // Moves of the thumb by the mouse while the button holds it (never by keys).
    connect(this, &QSlider::sliderMoved, this, [this](int value) { Scrub(value); });
}

std::int64_t TPositionBar::TimeAt(int value, std::int64_t duration) const {
    if (maximum() <= 0) {
        return 0;
    }
    // Scales linearly: value 250 with maximum 1000 and duration 8000 gives 2000, truncated toward
    // zero.
    return std::int64_t(double(value) / double(maximum()) * double(duration));
}

void TPositionBar::FollowPosition(std::int64_t position, std::int64_t duration) {
    // While the user holds the thumb, player updates are ignored so the thumb does not jump out
    // from under the mouse.
    if (isSliderDown() || duration <= 0) {
        return;
    }
    // Blocks signals so a position pushed in by the player is not mistaken for user input.
    const QSignalBlocker quiet(this);
    // Position 3000 of 12000 with maximum 1000 gives value 250; positions outside 0 to duration
    // are clamped first.
    setValue(int(double(std::clamp<std::int64_t>(position, 0, duration)) / double(duration) *
                 double(maximum())));
}

void TPositionBar::Scrub(int value) {
    // Only changed values are emitted, so repeated moves within one value send one scrubbed.
    if (value != lastScrubbed_) {
        lastScrubbed_ = value;
        emit scrubbed(value);
    }
}

void TPositionBar::SetThumbVisible(bool visible) {
    if (visible != thumbVisible_) {
        thumbVisible_ = visible;
        update();
    }
}

void TPositionBar::SetSelection(int start, int end) {
    if (start != selectionStart_ || end != selectionEnd_) {
        selectionStart_ = start;
        selectionEnd_ = end;
        update();
    }
}

// Maps a pixel to a value so that the thumb's centre lands under the point.
int TPositionBar::ValueAt(const QPoint& point) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int span = groove.width() - handle.width();
    // With the groove at 0 and 210 wide and a 10-pixel handle, the span is 200 and a point at x
    // 105 gives 100, half the span.
    const int x = point.x() - groove.x() - handle.width() / 2;
    return QStyle::sliderValueFromPosition(minimum(), maximum(), x, span, option.upsideDown);
}

void TPositionBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isEnabled()) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QStyle::SubControl hit = style()->hitTestComplexControl(
            QStyle::CC_Slider, &option, event->position().toPoint(), this);
        // The value before the press is saved before any move, so a release off the bar can
        // restore it.
        valueBeforePress_ = value();
        // Resetting to -1 lets the first value after this press be emitted even if it equals the
        // last one sent.
        lastScrubbed_ = -1;
        // A press beside the thumb moves it there at once; the press then drags it.
        const bool beside = hit != QStyle::SC_SliderHandle;
        if (beside) {
            setSliderPosition(ValueAt(event->position().toPoint()));
        }
        // grabbed is emitted before the base class starts the drag, and before the first scrubbed
        // of this press.
        emit grabbed();
        QSlider::mousePressEvent(event);
        if (beside) {
            // A jump beside the thumb counts as a scrub at once, before any drag movement.
            Scrub(value());
        }
        return;
    }
    // Other buttons, and presses while disabled, get only the slider's default handling.
    QSlider::mousePressEvent(event);
}

void TPositionBar::mouseReleaseEvent(QMouseEvent* event) {
    // The base class runs first, so isSliderDown is already false when FollowPosition next runs.
    QSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && isEnabled()) {
        const bool overBar = rect().contains(event->position().toPoint());
        if (!overBar) {
            setValue(valueBeforePress_);
        }
        // Scrub skips the call when the final value matches the last emitted one; after a restore
        // it usually differs.
        Scrub(value());
        emit released(value(), overBar);
    }
}

void TPositionBar::paintEvent(QPaintEvent* event) {
    if (thumbVisible_) {
        QSlider::paintEvent(event);
    } else {
        QPainter painter(this);
        QStyleOptionSlider option;
        initStyleOption(&option);
        // With the thumb hidden, only the groove is drawn, by limiting the style option to that
        // sub-control.
        option.subControls = QStyle::SC_SliderGroove;
        style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    }
    // The band is drawn whether or not the thumb is shown.
    PaintSelection();
}

// The marked range as a band along the bottom edge, from the thumb's centre at its start
// value to the thumb's centre at its end value.
void TPositionBar::PaintSelection() {
    // An empty or inverted range draws nothing.
    if (selectionEnd_ <= selectionStart_) {
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int span = groove.width() - handle.width();
    const auto x = [&](int value) {
        // Uses the same groove, handle and span sums as ValueAt, so the band lines up with where
        // the thumb would sit.
        return groove.x() + handle.width() / 2 +
               QStyle::sliderPositionFromValue(minimum(), maximum(), value, span);
    };
    QPainter painter(this);
    const QColor band =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight);
    painter.fillRect(
        QRect(QPoint(x(selectionStart_), height() - 4), QPoint(x(selectionEnd_), height() - 1)),
        band);
}

TPositionBar* MakePreviewPositionBar(QWidget* parent) {
    auto* bar = new TPositionBar(parent);
    bar->setObjectName(QStringLiteral("trcPreview"));
    bar->setAccessibleName(QStringLiteral("Preview position"));
    // StrongFocus lets the bar take focus by both Tab and click; key moves change the value but
    // never emit sliderMoved, so they send no scrubbed.
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

} // namespace tessaro
