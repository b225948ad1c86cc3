/*
 * The preview's state machine without widgets. Each button handler checks the current state, moves
 * to the next one and sets which buttons are enabled; a handler returns false, and changes
 * nothing, when the move does not apply. Player events update the texts and the bar through
 * FileOpened and PositionChanged. A play runs BeginOpen, then OpenReturned, with FileOpened
 * usually in between. Ended reuses Stop, so the end of a title and the Stop button leave the same
 * controls.
 */
#include "PreviewModel.h"

#include "base/TimeTexts.h"

#include <algorithm>
#include <cmath>

namespace tessaro {

void TPreviewModel::EnableButtons(bool play, bool pause, bool stop, bool snap) {
    controls_.PlayEnabled = play;
    controls_.PauseEnabled = pause;
    controls_.StopEnabled = stop;
    controls_.SnapEnabled = snap;
}

// The stopped look: thumb at the start, bar off, both texts at zero.
void TPreviewModel::ResetTimes() {
    controls_.BarPosition = 0;
    controls_.BarEnabled = false;
    controls_.TimeText = PositionText(0);
    controls_.LengthText = RoundedLengthText(0);
}

bool TPreviewModel::ResumeFromPause() {
    if (state_ != TPreviewState::Paused) {
        return false;
    }
    state_ = TPreviewState::Playing;
    // Keeps Stop's flag as it was; Pause always turns it on, so it stays on after resuming.
    EnableButtons(false, true, controls_.StopEnabled, true);
    return true;
}

void TPreviewModel::BeginOpen() {
    state_ = TPreviewState::Opening;
    EnableButtons(false, false, false, false);
}

void TPreviewModel::OpenReturned() {
    state_ = TPreviewState::Playing;
    EnableButtons(false, true, true, true);
    controls_.BarEnabled = true;
}

void TPreviewModel::FileOpened(std::int64_t duration, int barWidth) {
    duration_ = duration;
    controls_.LengthText = RoundedLengthText(duration);
    // A negative width becomes 0, and a maximum of 0 makes SeekTarget return 0 and PositionChanged
    // leave the thumb where it is.
    controls_.BarMaximum = std::max(barWidth, 0);
    // A title with no known length (duration of 0 or less) hides the thumb.
    controls_.ThumbVisible = duration > 0;
    controls_.BarPosition = 0;
}

void TPreviewModel::PositionChanged(std::int64_t position) {
    if (state_ != TPreviewState::Playing && state_ != TPreviewState::Paused) {
        // Only Playing and Paused show positions.
        return; // a late notice of a title that was stopped or ended
    }
    controls_.TimeText = PositionText(position);
    if (!dragging_ && duration_ > 0 && controls_.BarMaximum > 0) {
        // Clamped so a position past the reported duration keeps the thumb at the end. For
        // example, 30,000,000 of 120,000,000 microseconds on a bar with maximum 400 gives a share
        // of 0.25 and a thumb at 100.
        const double share = std::clamp(double(position) / double(duration_), 0.0, 1.0);
        controls_.BarPosition = int(share * controls_.BarMaximum);
    }
}

// The end looks like a stop; the player is not closed but paused at the start by the panel.
bool TPreviewModel::Ended() {
    return Stop();
}

bool TPreviewModel::Pause() {
    if (state_ != TPreviewState::Playing) {
        return false;
    }
    state_ = TPreviewState::Paused;
    EnableButtons(true, false, true, true);
    return true;
}

bool TPreviewModel::Stop() {
    // An Opening preview stops too; only Stopped refuses.
    if (state_ == TPreviewState::Stopped) {
        return false;
    }
    state_ = TPreviewState::Stopped;
    EnableButtons(true, false, false, false);
    ResetTimes();
    return true;
}

std::int64_t TPreviewModel::SeekTarget(int position) const {
    if (controls_.BarMaximum <= 0) {
        return 0;
    }
    // The inverse of the thumb mapping. For example, 100 on a maximum of 400 with a duration of
    // 120,000,000 gives 30,000,000; a 401-pixel bar at 1 with a duration of 1,000,000 truncates
    // 2493.7 to 2493.
    return std::int64_t(double(position) / double(controls_.BarMaximum) * double(duration_));
}

} // namespace tessaro
