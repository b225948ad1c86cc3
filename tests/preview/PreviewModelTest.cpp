// The preview's state table and its position bar, without widgets.
#include "PreviewModel.h"

#include <gtest/gtest.h>

using namespace tessaro;

namespace {

// Play, Pause, Stop, Snapshot, bar enabled; PreviewPaused, PreviewStopped.
struct TRow {
    // The field order matches the comment above, and ExpectRow compares each one separately.
    bool play, pause, stop, snap, bar, paused, stopped;
};

TRow RowOf(const TPreviewModel& model) {
    const TPreviewControls& c = model.Controls();
    return {c.PlayEnabled, c.PauseEnabled,        c.StopEnabled,         c.SnapEnabled,
            c.BarEnabled,  model.PreviewPaused(), model.PreviewStopped()};
}

// Compares field by field, so a failure names the wrong flag along with the "when" label.
void ExpectRow(const TPreviewModel& model, TRow expected, const char* when) {
    const TRow row = RowOf(model);
    EXPECT_EQ(row.play, expected.play) << when;
    EXPECT_EQ(row.pause, expected.pause) << when;
    EXPECT_EQ(row.stop, expected.stop) << when;
    EXPECT_EQ(row.snap, expected.snap) << when;
    EXPECT_EQ(row.bar, expected.bar) << when;
    EXPECT_EQ(row.paused, expected.paused) << when;
    EXPECT_EQ(row.stopped, expected.stopped) << when;
}

// When stopped, only Play is enabled and PreviewStopped is true.
constexpr TRow Stopped{true, false, false, false, false, false, true};
// While opening, every control is disabled and the preview is neither paused nor stopped.
constexpr TRow Opening{false, false, false, false, false, false, false};
constexpr TRow Playing{false, true, true, true, true, false, false};
constexpr TRow Paused{true, false, true, true, true, true, false};

// Opens through the calls BeginOpen, FileOpened, OpenReturned, in that order. 193 becomes
// BarMaximum.
void Open(TPreviewModel& model, std::int64_t duration) {
    model.BeginOpen();
    model.FileOpened(duration, 193);
    model.OpenReturned();
}

TEST(PreviewModel, StateTable) {
    TPreviewModel model;
    ExpectRow(model, Stopped, "at start");
    EXPECT_FALSE(model.Pause()) << "nothing to pause";
    EXPECT_FALSE(model.Stop()) << "Stop on a stopped preview does nothing";
    EXPECT_FALSE(model.ResumeFromPause());

    model.BeginOpen();
    ExpectRow(model, Opening, "opening");
    // 3726000000 µs is 3726 s, which is 1 h 2 min 6 s, so "1:02:06".
    model.FileOpened(3726000000, 193);
    model.OpenReturned();
    ExpectRow(model, Playing, "playing");
    EXPECT_EQ(model.Controls().LengthText, "1:02:06");

    EXPECT_TRUE(model.Pause());
    ExpectRow(model, Paused, "paused");
    EXPECT_FALSE(model.Pause()) << "Pause on a paused preview does nothing";
    EXPECT_TRUE(model.ResumeFromPause());
    ExpectRow(model, Playing, "resumed");

    // 3723040000 µs is 1 h 2 min 3 s and 40 ms, so "1:02:03.040".
    model.PositionChanged(3723040000);
    EXPECT_EQ(model.Controls().TimeText, "1:02:03.040");
    // Ended reports true only on the first end notice, resets the texts and the bar, and returns
    // to the Stopped row.
    EXPECT_TRUE(model.Ended());
    ExpectRow(model, Stopped, "after the end");
    EXPECT_EQ(model.Controls().TimeText, "0:00:00.000");
    EXPECT_EQ(model.Controls().LengthText, "0:00:00");
    EXPECT_EQ(model.Controls().BarPosition, 0);
    EXPECT_FALSE(model.Ended()) << "a second end notice changes nothing";
    model.PositionChanged(1000000);
    EXPECT_EQ(model.Controls().TimeText, "0:00:00.000") << "late notices are dropped";

    // After the end, Play opens the title again through all three calls.
    Open(model, 5000000); // Play again opens afresh
    ExpectRow(model, Playing, "playing again");
    EXPECT_TRUE(model.Pause());
    EXPECT_TRUE(model.Stop());
    ExpectRow(model, Stopped, "stopped while paused");
}

TEST(PreviewModel, BarFollowsPlaybackUnlessHeldAndSeeksToTheTruncatedShare) {
    TPreviewModel model;
    Open(model, 20000000);
    EXPECT_EQ(model.Controls().BarMaximum, 193);
    EXPECT_TRUE(model.Controls().ThumbVisible);

    model.PositionChanged(10000000);
    // 10 of 20 s is half of 193, which is 96.5, kept as 96.
    EXPECT_EQ(model.Controls().BarPosition, 96); // 193 / 2 truncated
    model.PositionChanged(25000000);
    // 25 s is past the 20 s duration, and the bar stops at its maximum of 193.
    EXPECT_EQ(model.Controls().BarPosition, 193);

    // While the thumb is held, position notices still update the time text but leave the bar at
    // what the user set.
    model.SetBarDragging(true);
    model.SetBarPosition(40);
    model.PositionChanged(2000000);
    EXPECT_EQ(model.Controls().BarPosition, 40) << "the user holds the thumb";
    EXPECT_EQ(model.Controls().TimeText, "0:00:02.000");
    model.SetBarDragging(false);

    // 96 / 193 x 20 s = 9.948186... s
    EXPECT_EQ(model.SeekTarget(96), 9948186);
    // The maximum maps to the full duration and 0 maps to 0.
    EXPECT_EQ(model.SeekTarget(193), 20000000);
    EXPECT_EQ(model.SeekTarget(0), 0);
}

TEST(PreviewModel, TitleWithoutDurationHidesTheThumbAndNeverMovesIt) {
    TPreviewModel model;
    // With a duration of 0 the thumb is hidden, the bar stays at 0, every seek target is 0, and
    // only the time text follows playback.
    Open(model, 0);
    EXPECT_FALSE(model.Controls().ThumbVisible);
    model.PositionChanged(3000000);
    EXPECT_EQ(model.Controls().BarPosition, 0);
    EXPECT_EQ(model.Controls().TimeText, "0:00:03.000");
    EXPECT_EQ(model.SeekTarget(96), 0);

    Open(model, -1); // no value
    EXPECT_FALSE(model.Controls().ThumbVisible);
    EXPECT_EQ(model.Controls().LengthText, "0:00:00");
}

} // namespace
