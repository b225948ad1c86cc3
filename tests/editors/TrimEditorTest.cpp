// The trim editor driven like a user does, playing a real file and a DVD title: what a
// showing shows, the range taken from the playback position, Ok, Default, reopening, seeking
// by the bar, and a source that cannot be opened.
#include "DVDPlugIn.h"
#include "EditorSource.h"
#include "EditorTestSupport.h"
#include "PositionBar.h"
#include "TestPaths.h"
#include "TimedPictures.h"
#include "VideoSurfaceWidget.h"
#include "WindowTestSupport.h"
#include "base/TimeTexts.h"
#include "trim/FrmTrim.h"
#include "window/QtMainThreadDispatcher.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <utility>

using tessaro::test::FixtureDir;
using tessaro::test::LibAvDir;

namespace tessaro {
namespace {

using test::WaitUntil;

// The comma expression runs Register while the file's statics are initialized, before the tests
// start.
const bool registered = (test::TAppEnvironment::Register(), true);
const std::string DvdFolder = FixtureDir() + "/dvd";
const std::string FixtureFile = FixtureDir() + "/h264_aac.mp4";
// The fixture's length in microseconds; the expected bar selections below are worked out from it.
constexpr std::int64_t FixtureDuration = 12'000'000;

// The box's text as a std::string, so it compares directly with literals and PositionText.
std::string Shown(const QLineEdit* box) {
    return box->text().toStdString();
}

class TrimEditor : public ::testing::Test {
protected:
    // Loads the DVD plug-in once for the suite, which the DVD title row below needs.
    static void SetUpTestSuite() { ASSERT_TRUE(LoadDVDPlugIn(LibAvDir())); }
    void SetUp() override {
        // Every test starts with the fixture file as row 0 and as the current row.
        sources_.AddFileRows({{FixtureFile, 0, 12, "lbox"}});
        sources_.SetCurrent(0);
    }

    // Shows the editor on row and waits until the showing has opened the row's source (or
    // found it cannot); returns whether it opened.
    bool Show(int row = 0) {
        editor_.SetRow(row, DvdFolder);
        // The spy is made before show, because the showing itself may emit previewOpened; if it
        // already has, there is no wait.
        QSignalSpy opened(&editor_, &TfrmTrim::previewOpened);
        editor_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor_));
        EXPECT_TRUE(!opened.isEmpty() || opened.wait(20000));
        // The first argument of the first emission tells whether the source opened.
        return !opened.isEmpty() && opened.first().first().toBool();
    }
    // Lets the file play until the player's position has passed `time`.
    bool PlayPast(std::int64_t time) {
        // Compares with > so a position exactly at time does not count as past it.
        return WaitUntil([&] { return editor_.Player().CurrentPosition() > time; }, 20000);
    }
    const TTrimControls& c() const { return editor_.Controls(); }

    // Declared before editor_, so it is built before the editor and destroyed after it. sources_
    // likewise outlives the editor that holds it.
    TQtMainThreadDispatcher dispatcher_; // delivers the player's events
    TSourceListModel sources_;
    TfrmTrim editor_{sources_, TTrimSetup{LibAvDir(), DvdFolder}};
};

TEST_F(TrimEditor, AShowingPlaysTheRowsFileAndTheSeekBarFollowsPlayback) {
    ASSERT_TRUE(Show()) << editor_.Player().LastError();
    EXPECT_EQ(editor_.windowTitle(), "Trim");
    EXPECT_EQ(editor_.size(), QSize(615, 435));
    EXPECT_EQ(c().lblSourceName->text().toStdString(), FixtureFile);
    EXPECT_EQ(c().lblSourceName->toolTip().toStdString(), FixtureFile);
    EXPECT_EQ(c().lblLength->text(), "Duration: 0:00:12");
    EXPECT_EQ(Shown(c().edtStart), "0:00:00.000");
    EXPECT_EQ(Shown(c().edtEnd), "0:00:12.000");
    EXPECT_EQ(Shown(c().edtTrimLength), "0:00:12.000");
    // The bar has one point per pixel of its width, and a fresh range selects all of it.
    EXPECT_EQ(c().trcPreview->maximum(), c().trcPreview->width());
    EXPECT_EQ(c().trcPreview->SelectionStart(), 0);
    EXPECT_EQ(c().trcPreview->SelectionEnd(), c().trcPreview->maximum());
    EXPECT_FALSE(c().imgbtnPlay->isEnabled());
    EXPECT_TRUE(c().imgbtnpause->isEnabled());
    // Playback must move the bar off 0 and show a time under ten seconds in the PTS label.
    EXPECT_TRUE(WaitUntil([&] {
        return c().trcPreview->value() > 0 && c().lblPTS->text().startsWith("Time: 0:00:0");
    }));

    // Pause holds the position; Play goes on.
    QTest::mouseClick(c().imgbtnpause, Qt::LeftButton);
    EXPECT_TRUE(c().imgbtnPlay->isEnabled());
    EXPECT_FALSE(c().imgbtnpause->isEnabled());
    QTest::mouseClick(c().imgbtnPlay, Qt::LeftButton);
    EXPECT_FALSE(c().imgbtnPlay->isEnabled());
    QTest::mouseClick(c().btnCancel, Qt::LeftButton);
    EXPECT_FALSE(editor_.isVisible());
}

TEST_F(TrimEditor, TheRangeTakenWhilePlayingIsStoredAndShownAgainOnReopening) {
    ASSERT_TRUE(Show()) << editor_.Player().LastError();
    ASSERT_TRUE(PlayPast(1'000'000));
    QTest::mouseClick(c().btnOk1, Qt::LeftButton);
    const std::int64_t start = editor_.Model().Start();
    EXPECT_GT(start, 1'000'000);
    EXPECT_EQ(Shown(c().edtStart), PositionText(start));
    // The start taken at over 1 s must move the selection's start off 0.
    EXPECT_GT(c().trcPreview->SelectionStart(), 0);

    ASSERT_TRUE(PlayPast(start + 1'500'000));
    QTest::mouseClick(c().btnOk2, Qt::LeftButton);
    const std::int64_t end = editor_.Model().End();
    EXPECT_GT(end, start + 1'500'000);
    EXPECT_EQ(Shown(c().edtEnd), PositionText(end));
    EXPECT_EQ(Shown(c().edtTrimLength), PositionText(end - start));
    EXPECT_GT(c().trcPreview->SelectionEnd(), c().trcPreview->SelectionStart());

    QTest::mouseClick(c().btnOk, Qt::LeftButton);
    EXPECT_FALSE(editor_.isVisible());
    EXPECT_EQ(sources_.Record(0).TrimStart, start);
    EXPECT_EQ(sources_.Record(0).TrimLength, end - start);
    // The list's trimmed-length column gets the rounded text of the stored length.
    EXPECT_EQ(sources_.Row(0).Cells[fcTrimmedLength], RoundedLengthText(end - start));

    // The same window shown again: the stored range in the boxes and on the bar.
    ASSERT_TRUE(Show());
    EXPECT_EQ(Shown(c().edtStart), PositionText(start));
    EXPECT_EQ(Shown(c().edtEnd), PositionText(end));
    EXPECT_EQ(Shown(c().edtTrimLength), PositionText(end - start));
    const int maximum = c().trcPreview->maximum();
    // The expected point multiplies before dividing, in 64 bits. For example, with a bar of 600
    // points and a start of 1.2 s, 600 × 1'200'000 / 12'000'000 = 60.
    EXPECT_EQ(c().trcPreview->SelectionStart(), int(maximum * start / FixtureDuration));
    EXPECT_EQ(c().trcPreview->SelectionEnd(), int(maximum * end / FixtureDuration));
    QTest::mouseClick(c().btnCancel, Qt::LeftButton);
    EXPECT_EQ(sources_.Record(0).TrimStart, start) << "Cancel keeps the stored range";
}

TEST_F(TrimEditor, DefaultTakesTheWholeSourceWhichIsStoredAsNoTrim) {
    // A stored range of 2 s plus 3 s, which the showing must present as an end of 0:00:05.
    sources_.EditRecord(0, [](TlvFilesRecord& record) {
        record.TrimStart = 2'000'000;
        record.TrimLength = 3'000'000;
    });
    ASSERT_TRUE(Show());
    EXPECT_EQ(Shown(c().edtEnd), "0:00:05.000");
    QTest::mouseClick(c().btnDefault, Qt::LeftButton);
    EXPECT_EQ(Shown(c().edtStart), "0:00:00.000");
    EXPECT_EQ(Shown(c().edtEnd), "0:00:12.000");
    EXPECT_EQ(Shown(c().edtTrimLength), "0:00:12.000");
    EXPECT_EQ(c().trcPreview->SelectionStart(), 0);
    EXPECT_EQ(c().trcPreview->SelectionEnd(), c().trcPreview->maximum());
    QTest::mouseClick(c().btnOk, Qt::LeftButton);
    // The whole source is stored as start 0 and length 0, while the column shows the full 0:00:12.
    EXPECT_EQ(sources_.Record(0).TrimStart, 0);
    EXPECT_EQ(sources_.Record(0).TrimLength, 0);
    EXPECT_EQ(sources_.Row(0).Cells[fcTrimmedLength], "0:00:12");
}

TEST_F(TrimEditor, TypedTimesSetTheRangeAndTheSeekBarSelectionFollows) {
    // Before any showing there is no source, so the start box is not announced as taking typing;
    // the length box never is.
    EXPECT_FALSE(test::AnnouncedEditable(c().edtStart)) << "nothing open to trim yet";
    ASSERT_TRUE(Show());
    EXPECT_TRUE(test::AnnouncedEditable(c().edtStart));
    EXPECT_TRUE(test::AnnouncedEditable(c().edtEnd));
    EXPECT_FALSE(test::AnnouncedEditable(c().edtTrimLength));
    // Taken once confirmed: Return (which leaves the window open) or leaving the box.
    test::TypeOver(c().edtStart, "00:00:02.500");
    // Return must confirm the box without triggering Ok, which would close the window.
    QTest::keyClick(c().edtStart, Qt::Key_Return);
    EXPECT_TRUE(editor_.isVisible());
    c().edtEnd->setFocus();
    // Tab confirms only when it leaves a box that has focus, so the focus change is awaited first.
    ASSERT_TRUE(WaitUntil([&] { return c().edtEnd->hasFocus(); }));
    test::TypeOver(c().edtEnd, "00:00:08");
    QTest::keyClick(c().edtEnd, Qt::Key_Tab);
    EXPECT_EQ(editor_.Model().Start(), 2'500'000);
    EXPECT_EQ(editor_.Model().End(), 8'000'000);
    // The short form typed is shown again in the full form with milliseconds.
    EXPECT_EQ(Shown(c().edtEnd), "0:00:08.000");
    EXPECT_EQ(Shown(c().edtTrimLength), "0:00:05.500");
    const int maximum = c().trcPreview->maximum();
    // The LL keeps the product in 64 bits; a 1000-point bar times 2'500'000 would already pass the
    // int range.
    EXPECT_EQ(c().trcPreview->SelectionStart(), int(maximum * 2'500'000LL / FixtureDuration));
    EXPECT_EQ(c().trcPreview->SelectionEnd(), int(maximum * 8'000'000LL / FixtureDuration));

    QTest::mouseClick(c().btnOk, Qt::LeftButton);
    EXPECT_EQ(sources_.Record(0).TrimStart, 2'500'000);
    EXPECT_EQ(sources_.Record(0).TrimLength, 5'500'000);
}

TEST_F(TrimEditor, TypedTimesOutsideTheSourceOrOutOfOrderOrNotTimesLeaveTheRange) {
    // A stored range of 2 s to 5 s that every refused entry below must leave in place.
    sources_.EditRecord(0, [](TlvFilesRecord& record) {
        record.TrimStart = 2'000'000;
        record.TrimLength = 3'000'000;
    });
    ASSERT_TRUE(Show());
    const std::pair<int, int> selection(c().trcPreview->SelectionStart(),
                                        c().trcPreview->SelectionEnd());
    const struct {
        QLineEdit* box;
        const char* typed;
    } cases[] = {
        {c().edtStart, "12:xx"},      {c().edtStart, "00:00:05.001"}, // after the end
        {c().edtEnd, "00:00:01.999"},                                 // before the start
        {c().edtEnd, "00:00:12.001"},                                 // beyond the source
        {c().edtEnd, "99:99:99.999"}, {c().edtStart, ""},
    };
    // The cases run one after another on the same editor, so each must also restore the boxes'
    // texts for the next one to start from the stored range.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.box->objectName().toStdString() + " " + entry.typed);
        test::TypeOver(entry.box, QString::fromUtf8(entry.typed));
        QTest::keyClick(entry.box, Qt::Key_Return);
        ASSERT_TRUE(editor_.isVisible());
        EXPECT_EQ(editor_.Model().Start(), 2'000'000);
        EXPECT_EQ(editor_.Model().End(), 5'000'000);
        EXPECT_EQ(Shown(c().edtStart), "0:00:02.000");
        EXPECT_EQ(Shown(c().edtEnd), "0:00:05.000");
        EXPECT_EQ(c().trcPreview->SelectionStart(), selection.first);
        EXPECT_EQ(c().trcPreview->SelectionEnd(), selection.second);
    }
    QTest::mouseClick(c().btnOk, Qt::LeftButton);
    EXPECT_EQ(sources_.Record(0).TrimStart, 2'000'000);
    EXPECT_EQ(sources_.Record(0).TrimLength, 3'000'000);
}

TEST_F(TrimEditor, AClickOnTheSeekBarSeeksThere) {
    ASSERT_TRUE(Show());
    ASSERT_TRUE(PlayPast(200'000));
    // 95 % of the bar is 11.4 s, long before playing would get there.
    TPositionBar* bar = c().trcPreview;
    // A click at 95 % of the width is 0.95 × 12 s = 11.4 s. Reaching 11 s within 5 s, after
    // playing only 0.2 s, shows that the player sought there rather than played there.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * 95 / 100, bar->height() / 2));
    EXPECT_TRUE(WaitUntil([&] { return editor_.Player().CurrentPosition() >= 11'000'000; }, 5000))
        << editor_.Player().CurrentPosition();
}

// The clip's only key picture is its first: a click on the bar still shows the picture at
// the bar's time, and Ok beside a time box takes that picture's own time.
TEST_F(TrimEditor, ClickedPicturesAreExactlyTheStartAndTheEndOfTheRange) {
    // A second row with the timed clip, opened by Show(1).
    sources_.AddFileRows({{FixtureDir() + "/" + test::TimedClip, 0, 4, "lbox"}});
    ASSERT_TRUE(Show(1));
    // Paused, so that only the clicks move the position.
    QTest::mouseClick(c().imgbtnpause, Qt::LeftButton);
    TPositionBar* bar = c().trcPreview;
    // Clicks at 30 % and 75 % of the bar: the picture there, and its time.
    const auto showAt = [&](int percent) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * percent / 100, 5));
        // The expected picture comes from the bar's value after the click, through the model's
        // BarTime.
        const int picture =
            test::TimedPictureAt(editor_.Model().BarTime(bar->value(), bar->maximum()));
        EXPECT_TRUE(WaitUntil([&] {
            // Both the picture drawn and the player's position must match that picture, not a
            // nearby one decoded on the way from the key picture.
            return test::TimedPictureOf(c().imgPreview->Picture()) == picture &&
                   editor_.Player().CurrentPosition() == picture * test::TimedClipPictureTime;
        })) << percent
            << "%: picture " << test::TimedPictureOf(c().imgPreview->Picture()) << " instead of "
            << picture;
        return picture * test::TimedClipPictureTime;
    };
    const std::int64_t start = showAt(30);
    QTest::mouseClick(c().btnOk1, Qt::LeftButton);
    EXPECT_EQ(editor_.Model().Start(), start);
    const std::int64_t end = showAt(75);
    QTest::mouseClick(c().btnOk2, Qt::LeftButton);
    EXPECT_EQ(editor_.Model().End(), end);
    EXPECT_EQ(Shown(c().edtStart), PositionText(start));
    EXPECT_EQ(Shown(c().edtEnd), PositionText(end));
    QTest::mouseClick(c().btnOk, Qt::LeftButton);
    EXPECT_EQ(sources_.Record(1).TrimStart, start);
    EXPECT_EQ(sources_.Record(1).TrimLength, end - start);
}

// Nothing of another source may land on a row whose own source did not open.
TEST_F(TrimEditor, ASourceThatCannotBeOpenedShowsNothingAndOkLeavesTheRowAlone) {
    test::TTempDir dir;
    // The path lies in an empty temporary folder, so the row's file does not exist; AddFileRows
    // still adds the row.
    ASSERT_EQ(sources_.AddFileRows({{dir.Str() + "/gone.mp4", 1, 12, "lbox"}}), 1);
    const int row = sources_.Count() - 1;
    sources_.EditRecord(row, [](TlvFilesRecord& record) {
        record.TrimStart = 4'000'000;
        record.TrimLength = 2'000'000;
    });
    // Show returns false and the name and duration labels stay empty, so nothing of row 0's file
    // shows on this row.
    EXPECT_FALSE(Show(row));
    EXPECT_TRUE(c().lblSourceName->text().isEmpty());
    EXPECT_TRUE(c().lblLength->text().isEmpty());
    QTest::mouseClick(c().btnOk, Qt::LeftButton);
    EXPECT_EQ(sources_.Record(row).TrimStart, 4'000'000);
    EXPECT_EQ(sources_.Record(row).TrimLength, 2'000'000);
}

TEST_F(TrimEditor, ADvdRowPlaysItsOwnTitleUnderItsShortenedName) {
    ASSERT_EQ(DVDEnumTitle(DvdFolder), 3);
    TlvFilesRecord record;
    record.TitleIndex = 1;
    // Index 1 is the second title, which the player names "Title=2".
    ASSERT_TRUE(DVDGetTitle(1, record.TitleInfo));
    // A 150-character name is wider than the label, so it must be shortened in the middle.
    record.SourceName = std::string(150, 'n') + ".vob";
    const int row = sources_.AddDvdTitleRow({"DVD Title 2"}, record);
    ASSERT_TRUE(Show(row)) << editor_.Player().LastError();
    EXPECT_NE(editor_.Player().FileName().find("opendvd:" + DvdFolder + "|Title=2"),
              std::string::npos)
        << editor_.Player().FileName();
    test::ExpectElidedName(*c().lblSourceName, record.SourceName);
    // The title is about 8 s long, within 0.2 s either way.
    EXPECT_NEAR(double(editor_.Model().Duration()), 8.0e6, 0.2e6);
    QTest::mouseClick(c().btnDefault, Qt::LeftButton);
    QTest::mouseClick(c().btnOk, Qt::LeftButton);
    // DVD rows show the length in their own column, dcTrimLength; after Default it shows the whole
    // title.
    EXPECT_EQ(sources_.Row(row).Cells[dcTrimLength], "0:00:08");
}

TEST_F(TrimEditor, EveryControlHasANameForAssistiveTechnology) {
    ASSERT_TRUE(Show());
    for (QWidget* control : editor_.findChildren<QWidget*>()) {
        // Hidden controls and those that never take focus are skipped; every other control must
        // have a spoken name.
        if (!control->isVisible() || control->focusPolicy() == Qt::NoFocus) {
            continue;
        }
        EXPECT_TRUE(test::HasSpokenName(control)) << control->objectName().toStdString();
    }
    // The two "&Ok" buttons of the range say what they take.
    EXPECT_NE(c().btnOk1->accessibleName(), c().btnOk2->accessibleName());
}

} // namespace
} // namespace tessaro
