/*
 * Opens, pauses, seeks and closes one playback, and posts the player's own events to its SDL event
 * loop. Open builds the core, starts the reading thread and polls the control's OpenResult until
 * the reader settles it. On success it also starts the refresh-timer thread. Every wait made on
 * the main thread keeps processing pending main-thread calls instead of sleeping. Close raises
 * AbortRequest and joins both threads before the pictures are released.
 */
#include "player/PlaybackCore.h"

#include "base/MainThread.h"
#include "runtime/SDLBindings.h"

namespace tessaro {
namespace {

using namespace std::chrono_literals;

// Waits on the caller's thread; on the main thread the wait keeps running main-thread calls
// so that events marshalled to it cannot deadlock the wait.
void WaitRound(std::chrono::milliseconds duration) {
    if (IsMainThread()) {
        WaitAndProcessPendingMessages(duration);
    } else {
        SleepFor(duration);
    }
}

// Returns true once event is set and false once abort is seen. On the main thread the event is
// only polled (0ms), and the round is spent processing pending messages instead.
bool WaitForEvent(TManualEvent& event, std::chrono::milliseconds round,
                  const std::atomic<bool>& abort) {
    for (;;) {
        if (event.Wait(IsMainThread() ? 0ms : round)) {
            return true;
        }
        if (abort) {
            return false;
        }
        if (IsMainThread()) {
            WaitAndProcessPendingMessages(round);
        }
    }
}

} // namespace

void SleepFor(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

// The event carries only its type; the player's event loop dispatches on it.
void PostPlayerEvent(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    sdl::SDL_PushEvent(&event);
}

// Polls every 10ms. It leaves on abort, when a seek picture is due, or while OpenPaused is
// nonzero.
void IdleWhilePaused(const TPlaybackControl& control, const TPlaybackClock& clock) {
    while (clock.Paused() && !control.AbortRequest && !control.SeekPictureDue &&
           control.OpenPaused == 0) {
        SleepFor(10ms);
    }
}

void RequestQuit() {
    PostPlayerEvent(QuitPlaybackEventType);
}

void RequestRelayout() {
    PostPlayerEvent(RelayoutEventType);
}

TPlaybackCore::TPlaybackCore(TPlaybackHost& host, const std::string& fileName, TTimeSource time)
    : host_(host), clock_(std::move(time)), audio_(host, control_, audioPackets_, clock_),
      video_(host, control_, facts_, videoPackets_, pictures_, clock_,
             [this] { host_.UpdatePosition(*this); }),
      subtitles_(host, control_, subtitlePackets_, clock_),
      display_(host, control_, facts_, clock_, pictures_, video_, subtitles_, audio_,
               [this] { host_.UpdatePosition(*this); }),
      reader_(host, control_, facts_, clock_, {audioPackets_, videoPackets_, subtitlePackets_},
              audio_, video_, subtitles_) {
    facts_.FileName = fileName;
}

TPlaybackCore::~TPlaybackCore() {
    Close();
}

std::shared_ptr<TPlaybackCore> TPlaybackCore::Open(TPlaybackHost& host, const std::string& fileName,
                                                   bool paused, TTimeSource time) {
    // The constructor is private, so std::make_shared cannot reach it and the core is built with
    // new.
    std::shared_ptr<TPlaybackCore> core(new TPlaybackCore(host, fileName, std::move(time)));
    if (paused) {
        // A nonzero OpenPaused lets IdleWhilePaused return even though the clock starts paused.
        core->control_.OpenPaused = 1;
    }
    core->clock_.Start(paused);
    TPlaybackCore& opened = *core;
    // The lambda holds a reference to the core. The core owns the thread, and its destructor runs
    // Close, which joins the thread first.
    opened.readThread_ = std::thread([&opened] { opened.reader_.Run(); });
    // 0 means the reader is still opening and 1 means it succeeded. Any other value takes the
    // failure path below.
    while (opened.control_.OpenResult == 0) {
        WaitRound(10ms);
    }
    if (opened.control_.OpenResult == 1) {
        // Without a video stream, ShowMode becomes 1 unless display is disabled.
        if (opened.video_.Stream() == nullptr && !host.DisableDisplay()) {
            opened.control_.ShowMode = 1;
        }
        opened.refreshThread_ = std::thread([&opened] { opened.display_.RunRefreshTimer(); });
        return core;
    }
    // While OpenResult stays -1 this keeps waiting. Afterwards the reader is joined and null is
    // returned, and the core's destructor then finds nothing left to join.
    while (opened.control_.OpenResult == -1) {
        WaitRound(10ms);
    }
    opened.readThread_.join();
    return nullptr;
}

void TPlaybackCore::Close() {
    // The flag is raised before joining so that both threads' loops can end. The joinable checks
    // let Close run again from the destructor after an explicit call.
    control_.AbortRequest = true;
    if (readThread_.joinable()) {
        readThread_.join();
    }
    if (refreshThread_.joinable()) {
        refreshThread_.join();
    }
    pictures_.Release();
    display_.ReleasePicture();
}

void TPlaybackCore::TogglePause() {
    // Waits up to 250ms for a pending seek, then sets SeekDone itself.
    if (!control_.SeekDone.Wait(250ms)) {
        control_.SeekDone.Set();
    }
    if (control_.AbortRequest) {
        return;
    }
    if (clock_.Paused()) {
        // Resume receives false only when the read pause returned AVERROR(ENOSYS).
        clock_.Resume(control_.ReadPauseReturn != AVERROR(ENOSYS));
        return;
    }
    // With video, waits up to 250ms for a decoded frame before pausing, then sets FrameDecoded
    // itself.
    if (video_.Stream() != nullptr && !control_.FrameDecoded.Wait(250ms)) {
        control_.FrameDecoded.Set();
    }
    if (control_.AbortRequest) {
        return;
    }
    clock_.Pause();
}

void TPlaybackCore::RequestSeek(int flags, bool wait, std::int64_t target, std::int64_t relative) {
    // Resetting before asking keeps a SeekDone left over from an earlier seek from ending this
    // wait.
    control_.SeekDone.Reset();
    control_.Seek.Ask({flags & SeekFlagsMask, target, relative});
    if (wait) {
        WaitForEvent(control_.SeekDone, 100ms, control_.AbortRequest);
        if (video_.Stream() != nullptr) {
            WaitForEvent(control_.FrameDecoded, 100ms, control_.AbortRequest);
        }
    }
}

} // namespace tessaro
