// The source list without widgets: adding files (probed by the engine), row kinds, the
// destination names, removing with the selection that follows, the check operations and
// the notifications a widget follows.
#include "sources/SourceListModel.h"
#include "AppTestSupport.h"
#include "EngineTestSupport.h"
#include "TestPaths.h"
#include "sources/SourceFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using tessaro::test::FixtureDir;

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Writes every notification as a line of text.
class TEventLog : public TSourceListObserver {
public:
    // Logs "kind file" for a file list and "kind dvd" for any other kind, so the tests can see
    // when a list switches its kind of row.
    void KindChanged(TRowKind kind) override {
        lines.push_back(kind == TRowKind::File ? "kind file" : "kind dvd");
    }
    // Inserted and removed log the first row and the number of rows, so "removed 0 2" means two
    // rows starting at row 0.
    void RowsInserted(int first, int count) override { Add("inserted", first, count); }
    void RowsRemoved(int first, int count) override { Add("removed", first, count); }
    // Changed logs the first and last row, not a count: "changed 0 2" covers rows 0 to 2 and
    // "changed 1 1" covers row 1 alone.
    void RowsChanged(int first, int last) override { Add("changed", first, last); }
    // An index of -1 is logged when the list is left with no selected row.
    void CurrentRowChanged(int index) override {
        lines.push_back("current " + std::to_string(index));
    }

    // Every notification in the order it arrived; the tests clear it just before the step they
    // check, so only that step's lines are compared.
    std::vector<std::string> lines;

private:
    // Formats a line as "<what> <a> <b>", for example "inserted 0 2".
    void Add(const char* what, int a, int b) {
        lines.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
    }
};

// The default length of 12 seconds is what the destination tests use; only the path and length
// vary between callers.
TNewFileRow File(const std::string& path, int seconds = 12) {
    return {path, 0, seconds, "lbox"};
}

// The caption of each row in list order: the path for a file row, the title name for a DVD row.
std::vector<std::string> Captions(const TSourceListModel& list) {
    std::vector<std::string> captions;
    for (int i = 0; i < list.Count(); ++i) {
        captions.push_back(list.Row(i).Caption());
    }
    return captions;
}

std::vector<bool> Checks(const TSourceListModel& list) {
    std::vector<bool> checks;
    for (int i = 0; i < list.Count(); ++i) {
        checks.push_back(list.Row(i).Checked);
    }
    return checks;
}

// Reads only the file name shown in the destination cell; the full path is in the row's record as
// OutputName.
std::vector<std::string> Destinations(const TSourceListModel& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) {
        names.push_back(list.Row(i).Cells[fcDestination]);
    }
    return names;
}

// Chapters 1 to 3 are fixed so a test can read ChapterTo back and see that the record was stored
// unchanged.
TlvFilesRecord DvdRecord(int title) {
    TlvFilesRecord record;
    record.TitleIndex = title;
    record.ChapterFrom = 1;
    record.ChapterTo = 3;
    return record;
}

// Captions count from 1 ("DVD Title 1") while TitleIndex counts from 0, so title 0 is shown as
// "DVD Title 1".
void AddDvdTitles(TSourceListModel& list, int count) {
    for (int title = 0; title < count; ++title) {
        list.AddDvdTitleRow({"DVD Title " + std::to_string(title + 1), "0:00:19"},
                            DvdRecord(title));
    }
}

// Both path and reason must match exactly, so ElementsAre also checks that refusals come in the
// order the paths were given.
MATCHER_P2(Refused, path, reason, "") {
    return arg.Path == path && arg.Reason == reason;
}

// Built on the converter libraries fixture because AddSourceFiles probes each file with the
// engine.
class SourceFilesTest : public test::TConverterLibrariesTest {
protected:
    static std::string Fixture(const char* name) { return FixtureDir() + "/" + name; }
    test::TTempDir temp_;
};

// The engine's probe decides which files become rows and how long they are; every other path
// is refused with its reason.
TEST_F(SourceFilesTest, ChosenFilesBecomeRowsOnceWithTheirProbedLength) {
    // The .avi extension is not enough: the probe reads the text content and refuses the file.
    const std::string notMedia = (temp_.Path() / "notes.avi").string();
    test::WriteTextFile(notMedia, "this is not a video\n");
    const std::string empty = (temp_.Path() / "empty.mp4").string();
    test::WriteTextFile(empty, "");
    const std::string missing = (temp_.Path() / "missing.mp4").string();
    const std::string clip = Fixture("h264_aac.mp4");
    const std::string song = Fixture("audio.mp3");
    TSourceListModel list;
    list.SetDestinationRule({temp_.Str(), ".mp4"});

    // Input order is clip, folder, text, song, clip again, missing, empty. The second clip in the
    // same call leaves no refusal entry, so four refusals and two rows result.
    const TAddedFiles result =
        AddSourceFiles(list, {clip, temp_.Str(), notMedia, song, clip, missing, empty}, "pan");

    EXPECT_EQ(result.Added, 2);
    EXPECT_THAT(result.Refused,
                ElementsAre(Refused(temp_.Str(), "a folder, not a media file"),
                            Refused(notMedia, "not a media file the program can read"),
                            Refused(missing, "file not found"), Refused(empty, "empty file")));
    // A header line, then one "path: reason" line per refusal, joined by newlines with none after
    // the last.
    EXPECT_EQ(RefusedFilesMessage(result.Refused),
              "These files were not added:\n" + temp_.Str() + ": a folder, not a media file\n" +
                  notMedia + ": not a media file the program can read\n" + missing +
                  ": file not found\n" + empty + ": empty file");
    EXPECT_THAT(Captions(list), ElementsAre(clip, song));
    // Caption, the probed length twice, the destination file name and an empty progress cell.
    EXPECT_THAT(list.Row(0).Cells,
                ElementsAre(clip, "0:00:12", "0:00:12", "h264_aac_(new).mp4", ""));
    EXPECT_THAT(list.Row(1).Cells, ElementsAre(song, "0:00:05", "0:00:05", "audio_(new).mp4", ""));
    EXPECT_THAT(Checks(list), ElementsAre(true, true));
    EXPECT_EQ(list.Current(), 0);

    const TlvFilesRecord& record = list.Record(1);
    // 3 is the song's place in the input list, counting the refused paths before it.
    EXPECT_EQ(record.TitleIndex, 3) << "the position in the dialog's selection";
    EXPECT_EQ(record.SourceName, song);
    // Destination folder, the source stem with "_(new)", and the extension from the destination
    // rule.
    EXPECT_EQ(record.OutputName, temp_.Str() + "/audio_(new).mp4");
    EXPECT_EQ(record.DurationSeconds, 5);
    EXPECT_EQ(record.ZoomMode, "pan");
    EXPECT_EQ(record.TrimStart, 0);
    EXPECT_EQ(record.TrimLength, 0);
    EXPECT_EQ(record.WatermarkFont, TWatermarkFont{});
    // An empty font name stands for the desktop's sans font.
    EXPECT_EQ(record.WatermarkFont.Name, "") << "the desktop's sans font";
    EXPECT_EQ(record.WatermarkFont.Size, 16);
    EXPECT_EQ(record.WatermarkFont.Color, 0xFFFFFFu);
    EXPECT_EQ(record.ImageAlpha, 168);
    EXPECT_EQ(record.TransparentStyle, 1);
    EXPECT_FALSE(HasFrameEffects(record));

    // The same path in a second action is refused without probing it again.
    const TAddedFiles again = AddSourceFiles(list, {song, clip}, "pan", [](const std::string&) {
        ADD_FAILURE() << "probed again";
        return std::optional<TProbedFile>();
    });
    EXPECT_EQ(again.Added, 0);
    EXPECT_THAT(again.Refused, ElementsAre(Refused(song, "already in the list"),
                                           Refused(clip, "already in the list")));
    EXPECT_EQ(list.Count(), 2);
    // Only a name is reserved; the file is written by a run, not by adding.
    EXPECT_FALSE(fs::exists(record.OutputName)) << "adding creates no output file";
}

// Each case changes one field of a default record; a frame effect is needed only for picture
// changes, text or an image, not for opacity or crop alone.
TEST(SourceRecord, FrameEffectsAreNeededAwayFromTheNeutralValues) {
    const struct {
        const char* what;
        void (*change)(TlvFilesRecord&);
        bool expected;
    } cases[] = {
        {"nothing", [](TlvFilesRecord&) {}, false},
        {"brightness", [](TlvFilesRecord& r) { r.Brightness = 254; }, true},
        {"contrast", [](TlvFilesRecord& r) { r.Contrast = -1; }, true},
        {"saturation", [](TlvFilesRecord& r) { r.Saturation = 0; }, true},
        {"exposure", [](TlvFilesRecord& r) { r.Exposure = 3; }, true},
        {"text", [](TlvFilesRecord& r) { r.WatermarkText = "x"; }, true},
        {"image", [](TlvFilesRecord& r) { r.ImageFile = "logo.bmp"; }, true},
        {"opacity alone", [](TlvFilesRecord& r) { r.ImageAlpha = 10; }, false},
        {"crop alone", [](TlvFilesRecord& r) { r.CropLeft = 10; }, false},
    };
    // Names the failing case in the test output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TlvFilesRecord record;
        c.change(record);
        EXPECT_EQ(HasFrameEffects(record), c.expected);
    }
}

// Gives every numeric field a different value, so swapped or dropped fields in EffectSettingsOf
// make the comparison fail.
TEST(SourceRecord, EffectSettingsCarryEveryWatermarkAndEffectValue) {
    TlvFilesRecord record;
    record.WatermarkText = "Tessaro";
    record.WatermarkFont = {"DejaVu Sans", 14, 0x123456, true, false, true, false};
    // The crop: text and image are placed on the picture it leaves.
    record.CropTop = 99;
    record.CropLeft = 98;
    record.CropBottom = 97;
    record.CropRight = 96;
    // Counts up from 1: TextX gets 1, TextY 2, and so on to Exposure with 14.
    int value = 1;
    for (std::int32_t* field :
         {&record.TextX, &record.TextY, &record.TextHorzPercent, &record.TextVertPercent,
          &record.ImageX, &record.ImageY, &record.ImageHorzPercent, &record.ImageVertPercent,
          &record.ImageAlpha, &record.TransparentStyle, &record.Brightness, &record.Contrast,
          &record.Saturation, &record.Exposure}) {
        *field = value++;
    }
    record.ImageFile = "logo.png";
    record.ProcessImage = true;

    TEffectSettings expected;
    expected.WatermarkText = "Tessaro";
    expected.WatermarkFont = record.WatermarkFont;
    // Restarted at 1 so the expected fields, listed in the same order, get the same numbers as the
    // record's.
    value = 1;
    for (int* field :
         {&expected.TextX, &expected.TextY, &expected.TextHorzPercent, &expected.TextVertPercent,
          &expected.ImageX, &expected.ImageY, &expected.ImageHorzPercent,
          &expected.ImageVertPercent, &expected.ImageAlpha, &expected.TransparentStyle,
          &expected.Brightness, &expected.Contrast, &expected.Saturation, &expected.Exposure}) {
        *field = value++;
    }
    expected.ImageFile = "logo.png";
    expected.ProcessImage = true;
    // Order top, left, bottom, right, as the record's crop fields were set.
    expected.Crop = {99, 98, 97, 96};
    EXPECT_EQ(EffectSettingsOf(record), expected);
}

class SourceListTest : public ::testing::Test {
protected:
    // The event log is attached to every list in this fixture and detached in TearDown while both
    // objects still exist.
    void SetUp() override { list_.AddObserver(&log_); }
    void TearDown() override { list_.RemoveObserver(&log_); }

    // Full path of a name in the test's temporary folder, as stored in a record's OutputName.
    std::string Out(const std::string& name) const { return (temp_.Path() / name).string(); }

    test::TTempDir temp_;
    TSourceListModel list_;
    TEventLog log_;
};

// The destination column shows what the next run writes: the current folder and extension,
// passing over existing files and the names of checked rows above.
TEST_F(SourceListTest, DestinationsFollowFormatFolderFilesAndCheckedRowsAbove) {
    list_.SetDestinationRule({temp_.Str(), ".mp4"});
    list_.AddFileRows({File("/videos/clip.avi"), File("/videos/talk.mpg")});
    // The source extension is dropped; the rule's extension takes its place.
    EXPECT_THAT(Destinations(list_), ElementsAre("clip_(new).mp4", "talk_(new).mp4"));
    EXPECT_EQ(list_.Record(0).OutputName, Out("clip_(new).mp4"));

    // Same stem "clip" as row 0, which is checked and above, so this row passes on to "_(new_1)".
    list_.AddFileRows({File("/other/clip.mpg")});
    EXPECT_THAT(Destinations(list_),
                ElementsAre("clip_(new).mp4", "talk_(new).mp4", "clip_(new_1).mp4"));

    // An unchecked row is not converted, so it takes no name from the rows below it.
    list_.SetChecked(0, false);
    EXPECT_THAT(Destinations(list_),
                ElementsAre("clip_(new).mp4", "talk_(new).mp4", "clip_(new).mp4"));
    list_.SetChecked(0, true);

    log_.lines.clear();
    list_.SetDestinationRule({temp_.Str(), ".avi"});
    EXPECT_THAT(Destinations(list_),
                ElementsAre("clip_(new).avi", "talk_(new).avi", "clip_(new_1).avi"));
    // A new rule notifies each row on its own, one "changed i i" line per row.
    EXPECT_THAT(log_.lines, ElementsAre("changed 0 0", "changed 1 1", "changed 2 2"));

    const fs::path other = temp_.Path() / "other";
    fs::create_directories(other);
    test::WriteTextFile(other / "clip_(new).avi", "earlier output");
    // clip_(new).avi already exists there, so row 0 takes "_(new_1)" and row 2 moves to
    // "_(new_2)".
    list_.SetDestinationRule({other.string(), ".avi"});
    EXPECT_THAT(Destinations(list_),
                ElementsAre("clip_(new_1).avi", "talk_(new).avi", "clip_(new_2).avi"));
    EXPECT_EQ(list_.Record(1).OutputName, (other / "talk_(new).avi").string());

    // A file written since is seen once the destinations are refreshed.
    test::WriteTextFile(other / "talk_(new).avi", "run output");
    log_.lines.clear();
    // Only row 1's name changes, so only row 1 is reported.
    list_.RefreshDestinations();
    EXPECT_THAT(Destinations(list_),
                ElementsAre("clip_(new_1).avi", "talk_(new_1).avi", "clip_(new_2).avi"));
    EXPECT_THAT(log_.lines, ElementsAre("changed 1 1"));

    // Removing a row frees its name for the rows below.
    list_.RemoveRow(0);
    EXPECT_THAT(Destinations(list_), ElementsAre("talk_(new_1).avi", "clip_(new_1).avi"));

    // The destination cell is computed from the rule and cannot be written directly.
    EXPECT_THROW(list_.SetCellText(0, fcDestination, "mine.avi"), std::logic_error);
}

TEST_F(SourceListTest, RemoveSelectsTheRowAtThePositionOrTheNewLastRow) {
    const struct {
        int rows;
        int current;
        int remove;
        std::vector<std::string> left;
        int expectedCurrent;
    } cases[] = {
        {3, 2, 2, {"a", "b"}, 1},                    // the last: the new last row
        {3, 0, 0, {"b", "c"}, 0},                    // the first: the new first row
        {3, 1, 1, {"a", "c"}, 1}, {1, 0, 0, {}, -1}, // the only row: nothing
        {3, 2, 0, {"b", "c"}, 1}, // a row above the current one: the current row stays
        {3, 0, 2, {"a", "b"}, 0},
    };
    // Removing the current row keeps its position, or the new last row; removing another row keeps
    // the same row selected, so with current 2 and row 0 removed the selection moves to index 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, remove " << c.remove);
        TSourceListModel list;
        std::vector<TNewFileRow> files;
        for (int i = 0; i < c.rows; ++i) {
            // Rows named "a", "b", "c", so the remaining captions show which row was removed.
            files.push_back(File(std::string(1, char('a' + i))));
        }
        list.AddFileRows(files);
        list.SetCurrent(c.current);
        list.RemoveRow(c.remove);
        EXPECT_THAT(Captions(list), testing::ContainerEq(c.left));
        EXPECT_EQ(list.Current(), c.expectedCurrent);
    }

    list_.AddFileRows({File("a"), File("b"), File("c")});
    list_.SetCurrent(2);
    log_.lines.clear();
    EXPECT_TRUE(list_.RemoveCurrent());
    // The removal is reported before the selection change.
    EXPECT_THAT(log_.lines, ElementsAre("removed 2 1", "current 1"));
    list_.SetCurrent(-1);
    EXPECT_FALSE(list_.RemoveCurrent()) << "nothing happens without a selection";
    EXPECT_EQ(list_.Count(), 2);
    // An index outside the list clears the selection instead of keeping an invalid one.
    list_.SetCurrent(7);
    EXPECT_EQ(list_.Current(), -1);
}

TEST_F(SourceListTest, CheckOperations) {
    list_.AddFileRows({File("a"), File("b"), File("c")});
    list_.SetChecked(1, false);
    log_.lines.clear();

    // Each check flips: (true, false, true) becomes (false, true, false), reported as one change
    // over rows 0 to 2.
    list_.ReverseCheck();
    EXPECT_THAT(Checks(list_), ElementsAre(false, true, false));
    EXPECT_THAT(log_.lines, ElementsAre("changed 0 2"));
    // Indexes of the checked rows, here only row 1.
    EXPECT_THAT(list_.CheckedRows(), ElementsAre(1));

    list_.CheckAll();
    EXPECT_EQ(list_.CheckedCount(), 3);
    list_.UncheckAll();
    EXPECT_EQ(list_.CheckedCount(), 0);

    list_.SetCurrent(2);
    // Returns true because a row is selected; row 2 becomes checked after UncheckAll cleared all.
    EXPECT_TRUE(list_.SetCurrentChecked(true));
    // Row 0 was unchecked by UncheckAll, so toggling checks it, giving (true, false, true).
    list_.ToggleChecked(0);
    EXPECT_THAT(Checks(list_), ElementsAre(true, false, true));
    list_.SetCurrent(-1);
    // Without a selection nothing is checked or unchecked and false is returned.
    EXPECT_FALSE(list_.SetCurrentChecked(false));

    // Check operations on an empty list do nothing and leave the count at 0.
    TSourceListModel empty;
    empty.ReverseCheck();
    empty.CheckAll();
    EXPECT_EQ(empty.CheckedCount(), 0);
}

// A list holds one kind of row; adding rows of the other kind replaces what it holds, and
// only once there is something to add.
TEST_F(SourceListTest, RowsOfTheOtherKindReplaceTheList) {
    AddDvdTitles(list_, 2);
    list_.SetCurrent(0);
    EXPECT_EQ(list_.Kind(), TRowKind::DvdTitle);
    // DVD rows have six cells: the title name, the length and four empty cells.
    EXPECT_THAT(list_.Row(1).Cells, ElementsAre("DVD Title 2", "0:00:19", "", "", "", ""));
    EXPECT_TRUE(list_.Record(1).OutputName.empty()) << "DVD rows have no destination column";
    EXPECT_EQ(list_.Record(1).ChapterTo, 3);

    log_.lines.clear();
    // An empty add returns 0 and sends no notification, so the list keeps its DVD kind and rows.
    EXPECT_EQ(list_.AddFileRows({}), 0);
    EXPECT_EQ(list_.Count(), 2) << "nothing to add keeps the titles";

    // A file whose name matches a DVD caption is still a file row, taken by path.
    list_.AddFileRows({File("/videos/clip.avi"), File("/videos/DVD Title 1")});
    EXPECT_EQ(list_.Kind(), TRowKind::File);
    EXPECT_THAT(Captions(list_), ElementsAre("/videos/clip.avi", "/videos/DVD Title 1"));
    // The old rows go and the selection clears before the kind changes; after the insert the first
    // file row is selected.
    EXPECT_THAT(log_.lines,
                ElementsAre("removed 0 2", "current -1", "kind file", "inserted 0 2", "current 0"));

    log_.lines.clear();
    AddDvdTitles(list_, 1);
    EXPECT_THAT(Captions(list_), ElementsAre("DVD Title 1"));
    // Unlike adding files, adding DVD titles sends no selection change, so no row is selected
    // after it.
    EXPECT_THAT(log_.lines, ElementsAre("removed 0 2", "current -1", "kind dvd", "inserted 0 1"));

    // ProgressColumn gives the progress cell index for a kind; for DVD rows it is dcDvdProgress.
    list_.SetCellText(0, ProgressColumn(TRowKind::DvdTitle), "100%");
    EXPECT_EQ(list_.Row(0).Cells[dcDvdProgress], "100%");
    // EditRecord changes the stored record in place through the callback.
    list_.EditRecord(0, [](TlvFilesRecord& r) { r.AudioID = 0x81; });
    EXPECT_EQ(list_.Record(0).AudioID, 0x81);
    EXPECT_EQ(ColumnsOf(TRowKind::DvdTitle).size(), 6u);
    EXPECT_STREQ(ColumnsOf(TRowKind::File)[fcDestination].Caption, "Destination File");
}

TEST_F(SourceListTest, RowsKeepTheirIdentityAndClearRemovesEverything) {
    list_.AddFileRows({File("a"), File("b"), File("c")});
    // Ids taken before the removal, to follow rows as their indexes move.
    const TRowId b = list_.Row(1).Id;
    const TRowId c = list_.Row(2).Id;
    list_.RemoveRow(0);
    // Each id now maps to its row's index after row 0 was removed.
    EXPECT_EQ(list_.IndexOf(b), 0);
    EXPECT_EQ(list_.IndexOf(c), 1);

    log_.lines.clear();
    // Clearing reports all rows removed at once, then the lost selection.
    list_.Clear();
    EXPECT_TRUE(list_.Empty());
    EXPECT_EQ(list_.IndexOf(b), -1);
    EXPECT_THAT(log_.lines, ElementsAre("removed 0 2", "current -1"));
    // A second clear sends no notification, so the log keeps its two lines.
    list_.Clear();
    EXPECT_EQ(log_.lines.size(), 2u) << "clearing an empty list does nothing";

    list_.AddFileRows({File("b")});
    // The new row's id is greater than any id handed out before, even after the list was cleared.
    EXPECT_GT(list_.Row(0).Id, c) << "identities are never reused";
    // Row checks its index and throws for one past the last row.
    EXPECT_THROW(list_.Row(1), std::out_of_range);
}

} // namespace
} // namespace tessaro
