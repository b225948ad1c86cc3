/*
 * Implements a two-slot ring of decoded pictures. The decoding thread counts each picture against
 * the skip factor, waits for room, fills the write slot and publishes it. The event loop's Refresh
 * then shows or drops the head. read_ and write_ wrap modulo Size, and size_ counts the queued
 * slots. The skip factor falls by 5 % when the decoder finds the queue full with no refresh
 * pending, and rises by 5 % for each late picture the refresh finds; CountDecoded uses a
 * fractional counter to turn that factor into pictures kept.
 */
#include "player/PictureQueue.h"

#include "player/PlaybackClock.h"

#include <algorithm>

namespace tessaro {
namespace {

constexpr double SkipFactorStep = 0.05;
constexpr double LateDropMargin = 0.5;

} // namespace

bool TPictureQueue::CountDecoded() {
    std::lock_guard lock(mutex_);
    // With a factor of 1.5 the counter goes 1 (skip), 2 (show, back to 0.5), 1.5 (show, back to
    // 0): two pictures out of three are shown. Subtracting at least 1 means a factor below 1 shows
    // every picture without the counter growing.
    skipCounter_ += 1;
    const bool show = skipCounter_ >= skipFactor_;
    if (show) {
        skipCounter_ -= std::max(skipFactor_, 1.0);
    }
    return show;
}

bool TPictureQueue::WaitForRoom(bool refreshPending, const std::function<bool()>& aborted) {
    std::unique_lock lock(mutex_);
    if (size_ >= Size && !refreshPending) {
        // A factor of 1.2 becomes 1.14; the floor stops it below 0.95.
        skipFactor_ = std::max(1.0 - SkipFactorStep, skipFactor_ * (1 - SkipFactorStep));
    }
    // The predicate checks aborted() again on each wake; wakes come from DropHead or WakeAll.
    changed_.wait(lock, [&] { return size_ < Size || aborted(); });
    return !aborted();
}

void TPictureQueue::Publish() {
    std::lock_guard lock(mutex_);
    // Publish wakes nobody; the event loop finds the picture on its next Refresh.
    write_ = (write_ + 1) % Size;
    ++size_;
}

void TPictureQueue::Flush(const std::function<bool()>& aborted) {
    std::unique_lock lock(mutex_);
    for (TPictureSlot& slot : slots_) {
        // A due time of 0 makes every queued picture due at once and late against the next one, so
        // the event loop empties the queue quickly.
        slot.Target = 0;
    }
    changed_.wait(lock, [&] { return size_ == 0 || aborted(); });
    skipFactor_ = 1;
    skipCounter_ = 0;
}

void TPictureQueue::DropHead() {
    // The caller must hold mutex_.
    read_ = (read_ + 1) % Size;
    --size_;
    changed_.notify_all();
}

TRefreshOutcome TPictureQueue::Refresh(TPlaybackClock& clock, const std::atomic<bool>& stale,
                                       bool capture, bool fromRefreshEvent, AVFrame* shown) {
    TRefreshOutcome outcome;
    std::lock_guard lock(mutex_);
    for (;;) {
        if (size_ == 0) {
            outcome.Empty = true;
            return outcome;
        }
        const double now = clock.Now();
        const TPictureSlot& head = slots_[read_];
        if (now < head.Target) {
            outcome.NotDue = true;
            return outcome;
        }
        clock.PictureShown(head.Pts, head.Pos, now);
        // With one picture queued, its successor's due time is predicted: head Target 10.0, Pts
        // 5.0 and a predicted time of 5.04 give 10.04.
        const double nextTarget = size_ > 1 ? slots_[(read_ + 1) % Size].Target
                                            : head.Target + clock.PredictedPictureTime() - head.Pts;
        if ((now > nextTarget && !capture) || stale) {
            skipFactor_ *= 1 + SkipFactorStep;
            // A lone late picture is still shown unless it is over half a second late: at now 10.3
            // against 10.04 it is shown.
            if (size_ > 1 || now > nextTarget + LateDropMargin || stale) {
                DropHead();
                outcome.Dropped = true;
                continue;
            }
        }
        // The caller's frame and shown_ each take their own reference to the head picture.
        ff::av_frame_unref(shown);
        ff::av_frame_ref(shown, head.Frame.get());
        if (!shown_) {
            shown_.reset(ff::av_frame_alloc());
        }
        ff::av_frame_unref(shown_.get());
        ff::av_frame_ref(shown_.get(), head.Frame.get());
        shownPts_ = head.Pts;
        outcome.Shown = true;
        outcome.ShownPts = head.Pts;
        // Without a refresh event the head stays queued, so a later Refresh can show it again.
        if (fromRefreshEvent) {
            DropHead();
        }
        return outcome;
    }
}

AVFramePtr TPictureQueue::Current(double& pts) {
    std::lock_guard lock(mutex_);
    const bool anyShown = shown_ && shown_->data[0] != nullptr;
    const AVFrame* current = anyShown ? shown_.get() : slots_[read_].Frame.get();
    pts = anyShown ? shownPts_ : slots_[read_].Pts;
    // Falls back to the head slot, but only once that slot has been allocated.
    if (!anyShown && !slots_[read_].Allocated) {
        return nullptr;
    }
    if (current == nullptr || current->data[0] == nullptr) {
        return nullptr;
    }
    AVFramePtr picture(ff::av_frame_alloc());
    ff::av_frame_ref(picture.get(), current);
    return picture;
}

void TPictureQueue::Release() {
    std::lock_guard lock(mutex_);
    for (TPictureSlot& slot : slots_) {
        // The ring indices and size_ are left as they are.
        slot.Frame.reset();
        slot.Allocated = false;
    }
    shown_.reset();
}

void TPictureQueue::WakeAll() {
    std::lock_guard lock(mutex_);
    // Notifying under the lock means a decoder cannot miss the wake between checking its predicate
    // and waiting.
    changed_.notify_all();
}

double TPictureQueue::SkipFactor() const {
    std::lock_guard lock(mutex_);
    return skipFactor_;
}

int TPictureQueue::Count() const {
    std::lock_guard lock(mutex_);
    return size_;
}

} // namespace tessaro
