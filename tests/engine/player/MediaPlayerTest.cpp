/*
 * Exercises the media player end to end on fixture files: opening and its failures, play, pause,
 * resume, seek, the picture hook, the current frame, picture shape, thread clean-up and
 * audio/video sync. TRecordingSurface acts as the drawing area and keeps each picture's wall time,
 * PTS, luma and display rectangle under a mutex, because pictures arrive from the player's
 * threads. The fixture sends log, position and state callbacks into vectors that the tests then
 * inspect. Position and state events arrive as main-thread messages, so a test must pump with
 * PumpFor or PumpUntil before it reads them.
 */
#include "player/MediaPlayer.h"
#include "TestPaths.h"
#include "base/EngineLogger.h"
#include "base/MainThread.h"
#include "runtime/Bindings.h"
#include "runtime/LibraryLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <dirent.h>
#include <iostream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using tessaro::test::FixtureDir;

using namespace tessaro;
using namespace std::chrono_literals;

namespace {

std::string Fixture(const std::string& name) {
    return FixtureDir() + "/" + name;
}

double Now() {
    // av_gettime_relative gives microseconds on a monotonic clock, so dividing by 1e6 gives
    // seconds; every recorded wall time uses this clock.
    return double(ff::av_gettime_relative()) / 1e6;
}

// Runs main-thread calls (the player's events) for a while.
void PumpFor(double seconds) {
    const double end = Now() + seconds;
    while (Now() < end) {
        // The short 5 ms slices keep the overrun past the deadline small.
        WaitAndProcessPendingMessages(5ms);
    }
}

// Runs main-thread calls until done() holds or the given time has passed.
template <typename Done> bool PumpUntil(Done done, double seconds) {
    const double end = Now() + seconds;
    // done() is checked before the deadline, so a condition that already holds returns true
    // without pumping; false comes only once the time has run out with done() still false.
    while (!done()) {
        if (Now() > end) {
            return false;
        }
        WaitAndProcessPendingMessages(5ms);
    }
    return true;
}

// Each thread of the process has one entry under /proc/self/task; the result is 0 if the directory
// cannot be opened.
int ThreadCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            // Skips "." and "..", so only thread entries are counted.
            count += entry->d_name[0] != '.';
        }
        closedir(dir);
    }
    return count;
}

// A drawing area that records every picture it is given.
class TRecordingSurface : public TVideoSurface {
public:
    // One entry per ShowPicture call; the luma values are averages of plane 0.
    struct TShown {
        double Time;       // wall clock when shown
        std::int64_t PTS;  // picture time from the file start
        double MeanLuma;   // whole picture
        double CornerLuma; // the top-left 16 x 16 pixels
        int Width;
        int Height;
        TDisplayRect Rect;
    };

    // Reports the size last given to SetClientSize, 400 x 300 by default; the fields are atomic
    // because player threads read them while the test may write them.
    void GetClientSize(int& Width, int& Height) override {
        Width = width_;
        Height = height_;
    }
    void SetClientSize(int width, int height) {
        width_ = width;
        height_ = height;
    }
    bool SetVideoMode(int, int) override { return true; }
    // Sums plane 0 row by row using Pitches[0] as the row stride, and takes the mean over Width *
    // Height. The corner sum always divides by 256, so a picture smaller than 16 x 16 gives a
    // lower corner value. Only the append is done under the lock.
    void ShowPicture(const TVideoPicture& Picture, const TDisplayRect& Rect) override {
        double sum = 0;
        for (int y = 0; y < Picture.Height; ++y) {
            for (int x = 0; x < Picture.Width; ++x) {
                sum += Picture.Planes[0][y * Picture.Pitches[0] + x];
            }
        }
        double corner = 0;
        for (int y = 0; y < 16 && y < Picture.Height; ++y) {
            for (int x = 0; x < 16 && x < Picture.Width; ++x) {
                corner += Picture.Planes[0][y * Picture.Pitches[0] + x];
            }
        }
        std::lock_guard lock(mutex_);
        shown_.push_back({Now(), Picture.PTS, sum / (Picture.Width * Picture.Height), corner / 256,
                          Picture.Width, Picture.Height, Rect});
    }
    // Returns a copy under the lock, so callers can iterate while new pictures keep arriving.
    std::vector<TShown> Shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    std::size_t Count() {
        std::lock_guard lock(mutex_);
        return shown_.size();
    }

private:
    std::atomic<int> width_{400};
    std::atomic<int> height_{300};
    std::mutex mutex_;
    std::vector<TShown> shown_;
};

// Time is wall clock in seconds; Position is in microseconds, which PositionSpeed divides by 1e6.
struct TPositionRecord {
    double Time;
    std::int64_t Position;
};

class MediaPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A failed assert here fails every test in the suite, because none can play without the
        // libraries.
        ASSERT_TRUE(TLibraryLoader::Instance().LoadLibSet(PlayerLibraries))
            << TLibraryLoader::Instance().LastErrorText();
    }
    void SetUp() override {
        // Log callbacks then run on whatever thread logs, which is why the log is guarded by
        // logMutex.
        TEngineLogger::GetLogger().SetTriggerEventInMainThread(false);
        TEngineLogger::GetLogger().SetOnLog(
            [this](const void*, std::uint32_t, TLogLevel level, const std::string& message) {
                std::lock_guard lock(logMutex);
                log.emplace_back(level, message);
            });
        // These vectors have no lock because their events are delivered through the pumped
        // main-thread messages.
        player.SetOnPosition([this](TCustomPlayer*, std::int64_t pts) {
            positions.push_back({Now(), pts});
        });
        player.SetOnState([this](TCustomPlayer*, TPlayState state) { states.push_back(state); });
    }
    void TearDown() override {
        // Stops the player before the members its callbacks write to are destroyed, then detaches
        // the log callback that captures this.
        player.Stop(true);
        TEngineLogger::GetLogger().SetOnLog(nullptr);
    }
    bool Logged(TLogLevel level, const std::string& text) {
        std::lock_guard lock(logMutex);
        for (const auto& entry : log) {
            // Needs an exact level match and only a substring of the text.
            if (entry.first == level && entry.second.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    int StateCount(TPlayState state) const {
        return int(std::count(states.begin(), states.end(), state));
    }

    TMediaPlayer player;
    TRecordingSurface surface;
    std::vector<TPositionRecord> positions;
    std::vector<TPlayState> states;
    std::mutex logMutex;
    std::vector<std::pair<TLogLevel, std::string>> log;
};

// Least-squares slope of position (seconds) over wall time in [from, to].
double PositionSpeed(const std::vector<TPositionRecord>& records, double from, double to) {
    // Least-squares slope with x measured from `from`. For example, the points (0, 10), (1, 11),
    // (2, 12) give n=3, sx=3, sy=33, sxx=5, sxy=35, so (105-99)/(15-9) = 1, which is real-time
    // speed. Fewer than two points give 0.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const TPositionRecord& r : records) {
        if (r.Time < from || r.Time > to) {
            continue;
        }
        const double x = r.Time - from;
        const double y = double(r.Position) / 1e6;
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    return n < 2 ? 0 : (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

TEST_F(MediaPlayerTest, OpenRaisesFileOpenBeforeItReturns) {
    bool raised = false;
    // The handler runs inside Open, before it returns. Duration is in microseconds, and the screen
    // size is passed by reference so the handler can set it.
    player.SetOnFileOpen([&](TCustomPlayer* sender, std::int64_t duration, int width, int height,
                             int& screenWidth, int& screenHeight) {
        EXPECT_EQ(sender, &player);
        EXPECT_NEAR(double(duration), 12e6, 0.1e6);
        EXPECT_EQ(width, 720);
        EXPECT_EQ(height, 480);
        // The screen size starts at 0 until the handler writes it.
        EXPECT_EQ(screenWidth, 0);
        screenWidth = 360;
        screenHeight = 240;
        raised = true;
    });
    ASSERT_TRUE(player.Open(Fixture("mpeg2_ac3.mpg"), &surface)) << player.LastError();
    EXPECT_TRUE(raised);
    // ScreenWidth reflects the value the handler wrote.
    EXPECT_EQ(player.ScreenWidth(), 360);
    EXPECT_EQ(player.Probe().VideoStreamCount(), 1);
    EXPECT_EQ(player.Probe().AudioStreamCount(), 1);

    // Audio only: no frame size.
    player.SetOnFileOpen(
        [&](TCustomPlayer*, std::int64_t duration, int width, int height, int&, int&) {
            EXPECT_GT(duration, 4900000);
            // An audio-only file reports -1 for both frame dimensions.
            EXPECT_EQ(width, -1);
            EXPECT_EQ(height, -1);
            raised = true;
        });
    raised = false;
    ASSERT_TRUE(player.Open(Fixture("audio.mp3"), &surface)) << player.LastError();
    EXPECT_TRUE(raised);
    // Even without video, pictures still reach the surface.
    EXPECT_TRUE(PumpUntil([&] { return surface.Count() > 3; }, 5)) << "no waveform drawn";
    EXPECT_TRUE(PumpUntil([&] { return positions.size() > 3; }, 5)) << "no position from audio";
    player.Stop(true);
    // psStop is expected as soon as Stop(true) returns, with no pumping.
    EXPECT_EQ(states.back(), psStop);

    // No display at all: the sound plays and reports its position, nothing is drawn.
    player.SetDisableDisplay(true);
    // Baselines are taken before opening, so the checks below count only this file.
    const std::size_t drawn = surface.Count();
    const std::size_t reported = positions.size();
    ASSERT_TRUE(player.Open(Fixture("h264_aac.mp4"), &surface)) << player.LastError();
    EXPECT_TRUE(player.DisableVideo());
    EXPECT_TRUE(PumpUntil([&] { return positions.size() > reported + 3; }, 5));
    // With the display disabled the picture count must not grow at all.
    EXPECT_EQ(surface.Count(), drawn);
    EXPECT_FALSE(Logged(llError, "could not set video mode"));
}

TEST_F(MediaPlayerTest, OpenFailuresKeepTheirText) {
    player.Stop(true); // nothing open: returns at once
    // Stopping with nothing open raises no state change.
    EXPECT_TRUE(states.empty());
    const std::string missing = Fixture("missing.mp4");
    EXPECT_FALSE(player.Open(missing, &surface));
    // rfind with position 0 is a starts-with test: the text must begin with "<path>: ".
    EXPECT_EQ(player.LastError().rfind(missing + ": ", 0), 0u) << player.LastError();
    EXPECT_TRUE(player.Paused());

    TLibraryLoader::Instance().UnloadLib(TLibraryKind::libSDL);
    // With SDL unloaded, Open refuses before touching the file.
    EXPECT_FALSE(player.Open(Fixture("h264_aac.mp4"), &surface));
    EXPECT_EQ(player.LastError(), "libav or libsdl not loaded.");
    EXPECT_TRUE(Logged(llError, "libav or libsdl not loaded."));
    // Reloads the libraries so later tests in the suite have them again; the EXPECTs above do not
    // abort, so this line always runs.
    ASSERT_TRUE(TLibraryLoader::Instance().LoadLibSet(PlayerLibraries));
}

TEST_F(MediaPlayerTest, PlaysPausesResumesSeeksAndEnds) {
    ASSERT_TRUE(player.Open(Fixture("h264_aac.mp4"), &surface)) << player.LastError();
    // The first 0.5 s is left out so start-up buffering does not skew the speed and frame rate.
    PumpFor(0.5);
    const double from = Now();
    const std::size_t shownBefore = surface.Count();
    PumpFor(2.0);
    const double to = Now();
    const double speed = PositionSpeed(positions, from, to);
    EXPECT_NEAR(speed, 1.0, 0.1) << "positions do not advance at real speed";
    const auto shown = surface.Shown();
    // Pictures shown during the measured window divided by its length in seconds.
    const double rate = double(shown.size() - shownBefore) / (to - from);
    EXPECT_NEAR(rate, 25.0, 2.5) << "pictures do not arrive at the clip's frame rate";
    EXPECT_EQ(shown.back().Width, 320);

    player.Pause();
    PumpFor(0.3); // pictures already due may still be shown
    const std::size_t pausedCount = surface.Count();
    const std::size_t pausedPositions = positions.size();
    PumpFor(1.0);
    EXPECT_EQ(surface.Count(), pausedCount) << "pictures while paused";
    // Every position reported during the 1 s pause must lie within 10 ms (1e4 µs) of the last one
    // reported before it.
    for (std::size_t i = pausedPositions; i < positions.size(); ++i) {
        EXPECT_NEAR(double(positions[i].Position), double(positions[pausedPositions - 1].Position),
                    1e4);
    }
    EXPECT_TRUE(player.Paused());

    player.Resume();
    const double resumed = Now();
    PumpFor(1.0);
    // The first 0.2 s after Resume is skipped, and the tolerance is 15%.
    EXPECT_NEAR(PositionSpeed(positions, resumed + 0.2, Now()), 1.0, 0.15);
    EXPECT_GT(surface.Count(), pausedCount + 15);

    const std::int64_t beforeSeek = positions.back().Position;
    // The target is given in microseconds: 10 s.
    player.Seek(0, true, 10000000);
    const std::size_t afterSeek = positions.size();
    // Position events already queued before the seek was applied may still arrive;
    // the first report past them must be at the seek target.
    std::size_t firstJumped = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (std::size_t i = afterSeek; i < positions.size(); ++i) {
                // A report more than 2 s past the pre-seek position counts as the jump, which
                // skips stale reports queued before the seek.
                if (positions[i].Position > beforeSeek + 2000000) {
                    firstJumped = i;
                    return true;
                }
            }
            return false;
        },
        5));
    EXPECT_NEAR(double(positions[firstJumped].Position), 10e6, 0.5e6);

    // The extra 0.5 s of pumping catches a duplicate end event.
    ASSERT_TRUE(PumpUntil([&] { return StateCount(psEnd) > 0; }, 10)) << "no end reported";
    PumpFor(0.5);
    EXPECT_EQ(StateCount(psEnd), 1);
    // The last report is exactly 12,000,000 µs.
    EXPECT_EQ(positions.back().Position, 12000000);
    EXPECT_EQ(StateCount(psPause), 1);
    EXPECT_EQ(StateCount(psResume), 1);
    EXPECT_EQ(states.front(), psPlay);
}

TEST_F(MediaPlayerTest, HookSeesAndEditsEveryShownPicture) {
    std::mutex hookedMutex;
    std::set<std::int64_t> hooked;
    // The hook paints the top-left 16 x 16 pixels white, three bytes per pixel. It records PTS
    // under a mutex because it is called from the player's side.
    player.SetHook(true);
    player.SetOnHook([&](TCustomPlayer*, TBitmap& bitmap, std::int64_t pts) {
        for (int y = 0; y < 16; ++y) {
            std::fill_n(bitmap.ScanLine(y), 16 * 3, std::uint8_t(255));
        }
        std::lock_guard lock(hookedMutex);
        hooked.insert(pts);
    });
    ASSERT_TRUE(player.Open(Fixture("h264_aac.mp4"), &surface)) << player.LastError();
    PumpFor(1.5);
    // Stopping first means no hook call can add to the set while it is checked.
    player.Stop(true);
    const auto shown = surface.Shown();
    ASSERT_GT(shown.size(), 10u);
    std::lock_guard lock(hookedMutex);
    for (const auto& picture : shown) {
        EXPECT_EQ(hooked.count(picture.PTS), 1u) << "picture at " << picture.PTS << " not hooked";
        // A bright corner in the shown picture proves that the edited bitmap is what reaches the
        // surface.
        EXPECT_GT(picture.CornerLuma, 230) << "square missing at " << picture.PTS;
    }
}

TEST_F(MediaPlayerTest, HookThatThrowsIsLoggedAndPlaybackGoesOn) {
    player.SetHook(true);
    player.SetOnHook([](TCustomPlayer*, TBitmap&, std::int64_t) -> void {
        throw std::runtime_error("paint failed");
    });
    ASSERT_TRUE(player.Open(Fixture("h264_aac.mp4"), &surface)) << player.LastError();
    PumpFor(1.0);
    // The hook's exception text appears in the error log after the "Error occurs OnHook: " prefix.
    EXPECT_TRUE(Logged(llError, "Error occurs OnHook: paint failed"));
    // Playback goes on: more than 15 pictures and over 0.5 s of position in 1 s.
    EXPECT_GT(surface.Count(), 15u);
    EXPECT_GT(positions.back().Position, 500000);
}

TEST_F(MediaPlayerTest, CurrentFrameIsBlackBeforeTheFirstPictureThenThePicture) {
    std::int64_t pts = 0;
    // Before any Open the frame is empty and the PTS is -1.
    EXPECT_EQ(player.GetCurrentFrame(pts).Width(), 0);
    EXPECT_EQ(pts, -1);

    // With the third argument true, the player settles into psPause by itself, as the wait below
    // shows.
    ASSERT_TRUE(player.Open(Fixture("h264_aac.mp4"), &surface, true)) << player.LastError();
    TBitmap& early = player.GetCurrentFrame(pts);
    // The frame already has the video's size as soon as Open returns.
    EXPECT_EQ(early.Width(), 320);
    EXPECT_EQ(early.Height(), 240);
    ASSERT_TRUE(PumpUntil([&] { return StateCount(psPause) > 0; }, 5));
    EXPECT_TRUE(player.Paused());
    PumpFor(0.3);
    // psPlay may be replaced by psPause in the notice ring, but never come after it.
    EXPECT_EQ(states.back(), psPause);
    EXPECT_EQ(player.State(), psPause);
    TBitmap& frame = player.GetCurrentFrame(pts);
    ASSERT_EQ(frame.Width(), 320);
    long sum = 0;
    for (int y = 0; y < frame.Height(); ++y) {
        for (int x = 0; x < frame.Width() * 3; ++x) {
            sum += frame.ScanLine(y)[x];
        }
    }
    // A mean channel value above 20 over the whole 320 x 240 RGB frame.
    EXPECT_GT(sum, 320L * 240 * 3 * 20) << "the test picture is not dark";
    EXPECT_GE(pts, 0);
    // The paused frame is from the first 0.2 s of the file.
    EXPECT_LT(pts, 200000);
}

TEST_F(MediaPlayerTest, SeekWhilePausedShowsThePictureThereAndStaysPaused) {
    ASSERT_TRUE(player.Open(Fixture("mpeg2_ac3.mpg"), &surface, true)) << player.LastError();
    ASSERT_TRUE(PumpUntil([&] { return StateCount(psPause) > 0; }, 5));
    PumpFor(0.3);
    const std::size_t before = surface.Count();
    // Seeks to 5 s while paused.
    player.Seek(0, true, 5000000);
    ASSERT_TRUE(PumpUntil([&] { return surface.Count() > before; }, 5)) << "nothing shown";
    PumpFor(0.5);
    const auto shown = surface.Shown();
    // The picture on screen at 5 s: an input without an index lands before it, too.
    EXPECT_LE(shown.back().PTS, 5000000);
    // The lower bound allows the shown picture to start at most that far before the target.
    EXPECT_GT(shown.back().PTS, 5000000 - 1001000 / 30);
    std::string times;
    for (std::size_t i = before; i < shown.size(); ++i) {
        times += " " + std::to_string(shown[i].PTS);
    }
    // Pictures from before the seek must not be shown as the new position.
    EXPECT_LE(shown.size(), before + 2) << "shown after the seek:" << times;
    EXPECT_TRUE(player.Paused());
}

// one_key.mp4: 40 grey pictures at 10 per second, picture n with luma 20 + 5 n, only the
// first a key picture; every seek lands on it.
int PictureOfLuma(double luma) {
    // Inverts luma = 20 + 5 n with rounding; for example, luma 84.6 gives 64.6 / 5 = 12.92, which
    // is picture 13.
    return int(std::lround((luma - 20) / 5));
}

// The number of the picture the surface shows last, or -1 before it shows any.
template <typename Surface> int LastPicture(Surface& surface) {
    const auto shown = surface.Shown();
    // Uses the whole-picture mean of the last shown picture.
    return shown.empty() ? -1 : PictureOfLuma(shown.back().MeanLuma);
}

TEST_F(MediaPlayerTest, SeekShowsThePictureAtItsTargetNotTheKeyPictureBeforeIt) {
    ASSERT_TRUE(player.Open(Fixture("one_key.mp4"), &surface, true)) << player.LastError();
    ASSERT_TRUE(PumpUntil([&] { return StateCount(psPause) > 0; }, 5));
    struct TCase {
        std::int64_t target;
        int picture;
    };
    const TCase cases[] = {
        {3000000, 30}, // exactly at a picture
        {2999999, 29}, // just before it: the picture before is still on screen
        {1234567, 12}, // between two pictures
        {4000000, 39}, // the end: the last picture
        {50000, 0},    // within the key picture itself
        {3950000, 39}, // within the last picture
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.target);
        player.Seek(0, true, c.target);
        ASSERT_TRUE(PumpUntil([&] { return LastPicture(surface) == c.picture; }, 5))
            << "shown: picture " << LastPicture(surface);
        // At 10 pictures per second, picture n has PTS n * 100000 µs.
        EXPECT_EQ(surface.Shown().back().PTS, c.picture * 100000);
        // The result is ignored here; the EXPECT on the next line reports a timeout.
        PumpUntil([&] { return player.CurrentPosition() == c.picture * 100000; }, 2);
        EXPECT_EQ(player.CurrentPosition(), c.picture * 100000) << "the shown picture's time";
        TBitmap& frame = player.CurrentFrame();
        ASSERT_GT(frame.Width(), 0);
        // The first byte of the middle pixel on the middle row: for width 320 that is byte 480,
        // pixel 160.
        const double grey = frame.ScanLine(frame.Height() / 2)[3 * frame.Width() / 2];
        // Maps the full-range RGB byte back onto video luma 16–235. For example, picture 12 has
        // luma 80 and appears as about 74.5, which maps back to 80.
        EXPECT_EQ(PictureOfLuma(16 + grey * 219 / 255), c.picture) << "the current frame";
    }
    EXPECT_TRUE(player.Paused());
}

TEST_F(MediaPlayerTest, SeeksAskedForWhileOneIsUnderWayEndAtTheLastOne) {
    ASSERT_TRUE(player.Open(Fixture("one_key.mp4"), &surface, true)) << player.LastError();
    ASSERT_TRUE(PumpUntil([&] { return StateCount(psPause) > 0; }, 5));
    // A drag across the bar: many seeks, each asked for before the one before is done.
    for (int step = 1; step <= 30; ++step) {
        // The last of the 30 seeks is at 30 * 120000 = 3,600,000 µs.
        player.Seek(0, false, step * 120000);
    }
    const int last = 36; // 3.6 s
    ASSERT_TRUE(PumpUntil([&] { return LastPicture(surface) == last; }, 10))
        << "shown: picture " << LastPicture(surface);
    PumpFor(0.3);
    // After more pumping the last target must still be on screen, not an earlier seek that
    // finished late.
    EXPECT_EQ(LastPicture(surface), last) << "it stays";
    EXPECT_TRUE(player.Paused());
}

TEST_F(MediaPlayerTest, PlayingGoesOnFromTheSeekTargetWithItsSound) {
    std::atomic<double> firstSound{-1};
    // The tap may run off the main thread, so the first sound PTS (in seconds) is stored in an
    // atomic; NaN or negative PTS values are ignored.
    player.SetAudioTap([&](const std::int16_t*, int, int, double pts, double) {
        if (firstSound < 0 && !std::isnan(pts) && pts >= 0) {
            firstSound = pts;
        }
    });
    ASSERT_TRUE(player.Open(Fixture("one_key.mp4"), &surface, true)) << player.LastError();
    ASSERT_TRUE(PumpUntil([&] { return StateCount(psPause) > 0; }, 5));
    player.Seek(0, true, 2500000);
    // Reset after the seek so only sound played after Resume is recorded.
    firstSound = -1;
    const std::size_t before = surface.Count();
    player.Resume();
    ASSERT_TRUE(PumpUntil([&] { return surface.Count() > before + 5; }, 5));
    const auto shown = surface.Shown();
    for (std::size_t i = before; i < shown.size(); ++i) {
        // Picture 25 is 2.5 s at 10 pictures per second.
        EXPECT_GE(PictureOfLuma(shown[i].MeanLuma), 25) << "a picture from before the target";
    }
    ASSERT_GE(firstSound.load(), 0) << "no sound played";
    // The first sound must come within 30 ms of the 2.5 s target.
    EXPECT_NEAR(firstSound.load(), 2.5, 0.03) << "the sound starts at the target too";
}

TEST_F(MediaPlayerTest, PicturesKeepTheirShapeUnlessTheWindowIsToBeFilled) {
    surface.SetClientSize(400, 200);
    ASSERT_TRUE(player.Open(Fixture("h264_aac.mp4"), &surface)) << player.LastError();
    PumpFor(0.5);
    const TDisplayRect kept = surface.Shown().back().Rect;
    // The 320 x 240 video is 4:3, so at height 200 the width is 266.67, rounded down to 266; Left
    // is (400 - 266) / 2 = 67.
    EXPECT_EQ(kept.Width, 266); // 4:3 at the area's height, rounded down to even
    EXPECT_EQ(kept.Height, 200);
    EXPECT_EQ(kept.Left, 67);
    // -1 makes the picture fill the whole area.
    player.SetAspectRatio(-1);
    PumpFor(0.5);
    const TDisplayRect filled = surface.Shown().back().Rect;
    EXPECT_EQ(filled.Width, 400);
    EXPECT_EQ(filled.Height, 200);
    EXPECT_EQ(filled.Left, 0);
}

TEST_F(MediaPlayerTest, OpenPlayStopFiftyTimesLeavesNoThreads) {
    // One warm-up run before the baseline, so threads that stay once created are not counted as
    // leaks.
    ASSERT_TRUE(player.Open(Fixture("h264_aac.mp4"), &surface));
    PumpFor(0.2);
    player.Stop(true);
    const int baseline = ThreadCount();
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(
            player.Open(Fixture(round % 3 == 0 ? "mpeg2_ac3.mpg" : "h264_aac.mp4"), &surface))
            << player.LastError();
        // Rounds vary the file, the play time (0.05 to 0.09 s) and the Stop argument.
        PumpFor(0.05 + 0.01 * (round % 5));
        player.Stop(round % 2 == 0);
    }
    player.Stop(true);
    EXPECT_EQ(ThreadCount(), baseline);
    // The warm-up plus 50 rounds give 51 stops; the final Stop with nothing open adds none.
    EXPECT_EQ(StateCount(psStop), 51);
}

TEST_F(MediaPlayerTest, AudioAndVideoStayInSync) {
    struct TOnset {
        double Time;
        double Pts;
    };
    std::mutex audioMutex;
    std::vector<TOnset> beeps;
    // -1 means no quiet stretch is being timed, so a loud start before any quiet is not counted as
    // a beep.
    double quietSince = -1;
    bool inBeep = false;
    player.SetAudioTap(
        [&](const std::int16_t* samples, int frames, int channels, double pts, double playTime) {
            if (std::isnan(pts)) {
                return;
            }
            std::lock_guard lock(audioMutex);
            for (int i = 0; i < frames; ++i) {
                // Only the first channel of each interleaved frame is checked, against an
                // amplitude of 8000.
                const bool loud = std::abs(samples[i * channels]) > 8000;
                // Sample times assume 48000 frames per second, offset from the block's play time
                // on the same clock as the picture times.
                const double time = playTime + double(i) / 48000;
                // An onset is a loud sample after more than 0.5 s of quiet.
                if (loud && !inBeep && quietSince >= 0 && time - quietSince > 0.5) {
                    beeps.push_back({time, pts + double(i) / 48000});
                }
                if (loud) {
                    inBeep = true;
                    quietSince = -1;
                } else if (quietSince < 0) {
                    quietSince = time;
                    inBeep = false;
                }
            }
        });
    ASSERT_TRUE(player.Open(Fixture("sync_beep.mp4"), &surface)) << player.LastError();
    PumpFor(15.5);
    player.Stop(true);

    std::vector<double> flashes;
    bool bright = false;
    for (const auto& picture : surface.Shown()) {
        // A flash is a rise of mean luma above 128.
        if (picture.MeanLuma > 128 && !bright) {
            flashes.push_back(picture.Time);
        }
        bright = picture.MeanLuma > 128;
    }
    std::lock_guard lock(audioMutex);
    ASSERT_GE(beeps.size(), 13u);
    // A flash is a single picture, which a starved machine may drop as late; every beep
    // whose flash was shown is compared with it.
    std::vector<double> offsets;
    for (const TOnset& beep : beeps) {
        double nearest = 1e9;
        for (double flash : flashes) {
            // Keeps the signed offset to the nearest flash; positive means the picture came after
            // the sound.
            if (std::fabs(flash - beep.Time) < std::fabs(nearest)) {
                nearest = flash - beep.Time;
            }
        }
        // Offsets of 0.5 s or more mean the flash was dropped, so the beep is skipped; matched
        // ones must agree within 45 ms.
        if (std::fabs(nearest) < 0.5) {
            offsets.push_back(nearest);
            EXPECT_LT(std::fabs(nearest), 0.045) << "flash and beep at " << beep.Pts << " s";
        }
    }
    // At least 10 matched pairs must remain out of the 13 or more beeps.
    EXPECT_GE(offsets.size(), 10u);
    double largest = 0;
    for (double offset : offsets) {
        largest = std::max(largest, std::fabs(offset));
    }
    std::cout << offsets.size() << " flashes with their beeps, largest offset " << largest * 1000
              << " ms\n";
}

} // namespace
