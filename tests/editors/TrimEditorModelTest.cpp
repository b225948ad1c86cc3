// The trim editor's range rules: what Ok stores for each kind of range, the list text, the
// seek bar points, and the shortened source name the editors show.
#include "trim/TrimEditorModel.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

// Times are in microseconds, so this is 83.25 s; the quarter second is dropped in every list text
// below, such as "0:01:23" for the whole source.
constexpr std::int64_t Duration = 83'250'000; // 1:23.25

// A length of 0 is stored both for the whole source and for a range that cannot be converted. A
// start of 0 with an end at the duration, or less than 1000 µs before it, is the whole source. An
// end 1000 µs or more before the duration is kept. A range from a later start to the end keeps its
// length. A start at or after the end, an end past the duration, or a length under a millisecond
// stores 0.
TEST(TrimEditorModelTest, OkStoresTheRangeOrTheWholeSourceByTheRules) {
    // Each case gives the two positions set and the TrimStart, TrimLength and list text that Store
    // is expected to return.
    const struct {
        const char* what;
        std::int64_t start, end;
        std::int64_t trimStart, trimLength;
        const char* listText; // nullptr: the column is left alone
    } cases[] = {
        {"a range inside", 5'000'000, 65'500'000, 5'000'000, 60'500'000, "0:01:00"},
        {"start 0, end the duration", 0, Duration, 0, 0, "0:01:23"},
        {"end within a millisecond of the end", 0, Duration - 999, 0, 0, "0:01:23"},
        {"end a millisecond before the end", 0, Duration - 1000, 0, Duration - 1000, "0:01:23"},
        {"from a start to the end", 2'000'000, Duration, 2'000'000, Duration - 2'000'000,
         "0:01:21"},
        {"start after the end", 40'000'000, 30'000'000, 40'000'000, 0, "0:01:23"},
        {"start at the end", 30'000'000, 30'000'000, 30'000'000, 0, "0:01:23"},
        {"end beyond the duration", 1'000'000, Duration + 5, 1'000'000, 0, "0:01:23"},
        {"a range shorter than a millisecond", 1'000'000, 1'000'500, 1'000'000, 0, "0:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh model for each case, opened with the duration before any position is set, so no
        // case sees another's range.
        TTrimEditorModel model;
        model.FileOpened(Duration);
        // SetStart(0) is refused, as the next tests show, so the cases with start 0 keep the start
        // the model had on opening.
        model.SetStart(c.start);
        model.SetEnd(c.end);
        const TTrimStored stored = model.Store();
        EXPECT_EQ(stored.TrimStart, c.trimStart);
        EXPECT_EQ(stored.TrimLength, c.trimLength);
        ASSERT_TRUE(stored.ListText.has_value());
        EXPECT_EQ(*stored.ListText, c.listText);
    }
}

// A duration of 0 stands for a source that did not open; Store then gives no list text, so the
// row's column keeps what it had.
TEST(TrimEditorModelTest, NothingOpenedStoresZeroAndLeavesTheColumn) {
    TTrimEditorModel model;
    model.FileOpened(0);
    const TTrimStored stored = model.Store();
    EXPECT_EQ(stored.TrimStart, 0);
    EXPECT_EQ(stored.TrimLength, 0);
    EXPECT_FALSE(stored.ListText.has_value());
}

TEST(TrimEditorModelTest, PositionsOfZeroOrLessAreIgnoredAndResetTakesTheWholeSource) {
    TTrimEditorModel model;
    model.FileOpened(Duration);
    // ShowStored takes a start and a length: 3 s plus 4 s gives the end 7 s.
    model.ShowStored(3'000'000, 4'000'000);
    EXPECT_EQ(model.Start(), 3'000'000);
    EXPECT_EQ(model.End(), 7'000'000);
    EXPECT_FALSE(model.SetStart(0));
    EXPECT_FALSE(model.SetEnd(-5));
    EXPECT_EQ(model.Start(), 3'000'000);
    EXPECT_EQ(model.End(), 7'000'000);
    model.Reset();
    EXPECT_EQ(model.Start(), 0);
    EXPECT_EQ(model.End(), Duration);

    // A stored range without a length runs to the end; a negative start is no start.
    model.FileOpened(Duration);
    model.ShowStored(-1, 0);
    EXPECT_EQ(model.Start(), 0);
    EXPECT_EQ(model.End(), Duration);
}

// Hours take one to six digits, minutes and seconds exactly two digits below 60, and milliseconds,
// if given, exactly three digits. No spaces, sign or comma are allowed. For example,
// "00:01:02.500" is 62 s plus 500 ms, or 62'500'000 µs.
TEST(TrimEditorModelTest, ATypedTimeIsReadOnlyInTheBoxesForm) {
    const struct {
        const char* text;
        std::optional<std::int64_t> time;
    } cases[] = {
        {"00:00:00.000", 0},
        {"00:01:02.500", 62'500'000},
        {"1:02:03", 3'723'000'000},
        {"123456:00:00.001", 123456LL * 3600 * 1'000'000 + 1000},
        {"00:59:59.999", 3'599'999'000},
        {"", std::nullopt},
        {"12:xx", std::nullopt},
        {"99:99:99.999", std::nullopt},
        {"00:60:00", std::nullopt},
        {"00:00:60", std::nullopt},
        {"0:1:02", std::nullopt},
        {"00:00", std::nullopt},
        {"00:00:00:00", std::nullopt},
        {"00:01:02.5", std::nullopt},
        {"00:01:02.", std::nullopt},
        {"00:01:02.5000", std::nullopt},
        {" 00:01:02", std::nullopt},
        {"00:01:02 ", std::nullopt},
        {"-00:00:01", std::nullopt},
        {"1234567:00:00", std::nullopt},
        {"00:01:02,500", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimTimeFromText(c.text), c.time) << '"' << c.text << '"';
    }
}

// With the stored range 3 s to 7 s, the start is taken from 0 up to the end inclusive, and the end
// from the start up to the duration inclusive; a refused text changes neither.
TEST(TrimEditorModelTest, ATypedTimeIsTakenInsideTheSourceWithTheStartNotAfterTheEnd) {
    enum TBox { Start, End };
    const struct {
        TBox box;
        const char* text;
        bool taken;
    } cases[] = {
        {Start, "00:00:00.000", true},  {Start, "00:00:07", true},   // at the end
        {Start, "00:00:07.001", false}, {End, "00:01:23.250", true}, // the duration
        {End, "00:01:23.251", false},   {End, "00:00:03.000", true}, // at the start
        {End, "00:00:02.999", false},   {End, "99:59:59.999", false}, {Start, "12:xx", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TTrimEditorModel model;
        model.FileOpened(Duration);
        model.ShowStored(3'000'000, 4'000'000);
        const bool taken = c.box == Start ? model.TypeStart(c.text) : model.TypeEnd(c.text);
        EXPECT_EQ(taken, c.taken);
        // Only used when the text was taken, so the -1 for an unreadable text is never compared.
        const std::int64_t typed = TrimTimeFromText(c.text).value_or(-1);
        EXPECT_EQ(model.Start(), c.taken && c.box == Start ? typed : 3'000'000);
        EXPECT_EQ(model.End(), c.taken && c.box == End ? typed : 7'000'000);
    }
}

// BarPoint is time × points / duration, and BarTime is point × duration / points, both cut down to
// whole numbers. 3'333'333 × 372 / 10'000'000 is 123.99…, giving 123; 1 × 10'000'000 / 3 gives
// 3'333'333.
TEST(TrimEditorModelTest, SeekBarPointsAndTimesTruncate) {
    TTrimEditorModel model;
    EXPECT_EQ(model.BarPoint(5'000'000, 372), 0) << "no duration yet";
    model.FileOpened(10'000'000);
    EXPECT_EQ(model.BarPoint(0, 372), 0);
    EXPECT_EQ(model.BarPoint(3'333'333, 372), 123); // 123.99...
    EXPECT_EQ(model.BarPoint(10'000'000, 372), 372);
    EXPECT_EQ(model.BarTime(0, 372), 0);
    EXPECT_EQ(model.BarTime(186, 372), 5'000'000);
    EXPECT_EQ(model.BarTime(1, 3), 3'333'333);
}

} // namespace
} // namespace tessaro
