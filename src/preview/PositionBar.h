// The preview's position bar: a horizontal slider whose thumb jumps to where the left button
// presses, that reports the press and the release of that button (with whether the release
// happened over the bar), whose thumb can be hidden, and that can mark a range of its values
// (a band under the groove). While the mouse moves the thumb it asks for the picture under the
// thumb, so that a click or a drag shows the pictures on the way; a release away from the bar
// takes the thumb back to where it was before the press.
#pragma once

#include <QSlider>

#include <cstdint>

namespace tessaro {

class TPositionBar : public QSlider {
    Q_OBJECT
public:
    explicit TPositionBar(QWidget* parent = nullptr);

    void SetThumbVisible(bool visible);
    bool ThumbVisible() const { return thumbVisible_; }
    // Marks the values from start to end; an empty range (end <= start) marks nothing.
    void SetSelection(int start, int end);
    int SelectionStart() const { return selectionStart_; }
    int SelectionEnd() const { return selectionEnd_; }

    // The time (microseconds) of value on a bar spanning duration: value / maximum x duration,
    // truncated toward zero; 0 without a maximum.
    std::int64_t TimeAt(int value, std::int64_t duration) const;
    // Moves the thumb to position on a bar spanning duration, without signals, unless the user
    // holds the thumb.
    void FollowPosition(std::int64_t position, std::int64_t duration);

signals:
    // The left button went down on the bar (the thumb is at the pressed place).
    void grabbed();
    // The left button came up after the thumb took its final place; overBar tells whether the
    // cursor was over the bar then.
    void released(int value, bool overBar);
    // The mouse has put the thumb at value: at the press, at every move while held and at the
    // release (back at the value before the press when released away from the bar). The
    // picture at value is to be shown. The keyboard moves the thumb without this signal.
    void scrubbed(int value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int ValueAt(const QPoint& point) const;
    void PaintSelection();

    void Scrub(int value);

    bool thumbVisible_ = true;
    int valueBeforePress_ = 0;
    int lastScrubbed_ = -1;
    int selectionStart_ = 0;
    int selectionEnd_ = 0;
};

// An editor's seek bar: named "trcPreview", spoken as "Preview position", reached by Tab.
TPositionBar* MakePreviewPositionBar(QWidget* parent);

} // namespace tessaro
