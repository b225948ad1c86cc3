// The DVD side of the source list without widgets: the chapter arrows' rules, new title
// records, the group a row shows, reading the fixture discs into the list with every message
// and the replace question, the audio and subtitle choices, and the optical drives.
#include "dvd/DvdSource.h"
#include "EngineTestSupport.h"
#include "MessageLines.h"
#include "TestPaths.h"
#include "dvd/DvdDrives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tessaro::test {
namespace {

namespace fs = std::filesystem;

// The fixture folder is read once, when the file's statics are set up; every disc path below is
// built by appending to it.
const std::string Fixtures = FixtureDir();

// StepChapter keeps From and To between 1 and the title's chapter count and keeps From no greater
// than To. An arrow that would push past the other end drags that end along. A title with no
// chapters, or a range already outside the title, comes back unchanged.
TEST(DvdChapterArrows, StayWithinTheTitleAndKeepFromBeforeTo) {
    using A = TChapterArrow;
    struct TCase {
        TChapterChoice before;
        int chapters;
        A arrow;
        TChapterChoice after;
    };
    const TCase cases[] = {
        {{1, 12}, 12, A::FromUp, {2, 12}},   {{12, 12}, 12, A::FromUp, {12, 12}},
        {{5, 5}, 12, A::FromUp, {6, 6}}, // From passes To: To comes along
        {{1, 12}, 12, A::FromDown, {1, 12}}, {{7, 9}, 12, A::FromDown, {6, 9}},
        {{3, 12}, 12, A::ToUp, {3, 12}},     {{3, 8}, 12, A::ToUp, {3, 9}},
        {{4, 4}, 12, A::ToDown, {3, 3}}, // To below From: From comes along
        {{1, 1}, 12, A::ToDown, {1, 1}},     {{0, 0}, 0, A::FromUp, {0, 0}},      // no title
        {{0, 0}, 0, A::ToDown, {0, 0}},      {{15, 15}, 12, A::ToDown, {15, 15}}, // outside
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(StepChapter(c.before, c.chapters, c.arrow), c.after)
            << c.before.From << "-" << c.before.To << " arrow " << int(c.arrow);
    }
    // Twenty presses of From up on twelve chapters end at 12 with To pulled to it; To down
    // from there takes From along.
    TChapterChoice range{1, 3};
    // Starting at {1,3}, the third press makes From 4, which pulls To up with it. The eleventh
    // press reaches {12,12}, and the remaining nine presses change nothing.
    for (int i = 0; i < 20; ++i) {
        range = StepChapter(range, 12, A::FromUp);
    }
    EXPECT_EQ(range, (TChapterChoice{12, 12}));
    for (int i = 0; i < 4; ++i) {
        range = StepChapter(range, 12, A::ToDown);
    }
    EXPECT_EQ(range, (TChapterChoice{8, 8}));
}

// Builds a valid title numbered 4 and lasting 83.9 s. Its audio streams are numbered from 0x80 and
// its subtitle streams from 0x20, with subtitle names "Language 0", "Language 1", and so on.
// snprintf bounds each name by DVD_NAME_SIZE.
TDvdTitle MadeUpTitle(int audio, int subtitles, int chapters) {
    TDvdTitle title;
    title.Index = 4;
    title.Valid = true;
    title.Info.Duration = 83.9;
    title.Info.ChapterCount = chapters;
    title.Info.AudioCount = audio;
    for (int i = 0; i < audio; ++i) {
        title.Info.Audio[i].StreamID = 0x80 + i;
    }
    title.Info.SubtitleCount = subtitles;
    for (int i = 0; i < subtitles; ++i) {
        title.Info.Subtitle[i].StreamID = 0x20 + i;
        std::snprintf(title.Info.Subtitle[i].Name, DVD_NAME_SIZE, "Language %d", i);
    }
    return title;
}

// The duration 83.9 is truncated to 83. SubtitleIndex 3 is one past the three subtitles, which is
// the "Default" line, and SubtitleID 0 goes with it. The chapter range spans the whole title, 1 to
// 12.
TEST(DvdTitleRecord, StartsWithTheFirstTrackNoSubtitleAndEveryChapter) {
    const TlvFilesRecord record = NewDvdTitleRecord(MadeUpTitle(2, 3, 12));
    EXPECT_EQ(record.TitleIndex, 4);
    EXPECT_EQ(record.DurationSeconds, 83);
    EXPECT_EQ(record.AudioIndex, 0);
    EXPECT_EQ(record.AudioID, 0x80);
    EXPECT_EQ(record.SubtitleIndex, 3) << "the \"Default\" line";
    EXPECT_EQ(record.SubtitleID, 0);
    EXPECT_EQ(record.ChapterFrom, 1);
    EXPECT_EQ(record.ChapterTo, 12);
    EXPECT_EQ(record.TitleInfo.SubtitleCount, 3);
    EXPECT_TRUE(record.SourceName.empty() && record.OutputName.empty() && record.ZoomMode.empty());
    EXPECT_FALSE(HasFrameEffects(record));

    // With no audio the AudioID stays 0. With no subtitles the "Default" line is the only one, so
    // its index is 0.
    const TlvFilesRecord silent = NewDvdTitleRecord(MadeUpTitle(0, 0, 1));
    EXPECT_EQ(silent.AudioID, 0);
    EXPECT_EQ(silent.SubtitleIndex, 0);
}

TEST(DvdGroup, ShowsTheRowsChoicesForEitherKind) {
    TSourceRow dvd;
    dvd.Kind = TRowKind::DvdTitle;
    dvd.Cells = {"DVD Title 5"};
    dvd.Record = NewDvdTitleRecord(MadeUpTitle(2, 3, 12));
    dvd.Record.AudioIndex = 1;
    dvd.Record.ChapterFrom = 4;
    // Subtitle lines are each name followed by " subtitles" and a count from 1, with "Default"
    // last. The view's From and To are the record's chapter numbers as text.
    TDvdGroupView view = DvdGroupOf(dvd);
    EXPECT_EQ(view.Caption, "DVD Title 5");
    EXPECT_TRUE(view.AudioEnabled);
    EXPECT_EQ(view.AudioLines, (std::vector<std::string>{"Track 1 AC-3", "Track 2 AC-3"}));
    EXPECT_EQ(view.AudioLine, 1);
    EXPECT_EQ(view.SubtitleLines.back(), "Default");
    EXPECT_EQ(view.SubtitleLines.front(), "Language 0 subtitles 1");
    EXPECT_EQ(view.SubtitleLine, 3);
    EXPECT_EQ(view.From, "4");
    EXPECT_EQ(view.To, "12");

    // Negative choices show the first line.
    dvd.Record.AudioIndex = -1;
    dvd.Record.SubtitleIndex = -1;
    view = DvdGroupOf(dvd);
    EXPECT_EQ(view.AudioLine, 0);
    EXPECT_EQ(view.SubtitleLine, 0);

    // A row left at its default kind, with no tracks, gets a disabled audio box, only the
    // "Default" subtitle line and chapter "0".
    TSourceRow file;
    file.Cells = {"/films/clip.avi"};
    view = DvdGroupOf(file);
    EXPECT_FALSE(view.AudioEnabled);
    EXPECT_TRUE(view.AudioLines.empty());
    EXPECT_EQ(view.SubtitleLines, (std::vector<std::string>{"Default"}));
    EXPECT_EQ(view.From, "0");

    // A file's own tracks, its choices, and the streams they name.
    file.Record.Tracks = {{{1, "eng", "aac", 2, false, "English AAC 2.0"},
                           {2, "spa", "ac3", 6, false, "Spanish AC-3 5.1"}},
                          {{4, "eng", "subrip", 0, true, "English SRT"}}};
    file.Record.AudioIndex = 1;
    file.Record.SubtitleIndex = 1;
    view = DvdGroupOf(file);
    EXPECT_TRUE(view.AudioEnabled);
    EXPECT_EQ(view.AudioLines, (std::vector<std::string>{"English AAC 2.0", "Spanish AC-3 5.1"}));
    EXPECT_EQ(view.AudioLine, 1);
    EXPECT_EQ(view.SubtitleLines, (std::vector<std::string>{"English SRT", "Default"}));
    EXPECT_EQ(view.SubtitleLine, 1);
    EXPECT_EQ(ChosenAudioStream(file.Record), 2);
    EXPECT_EQ(ChosenSubtitleStream(file.Record), -1) << "the Default line burns none";
    file.Record.SubtitleIndex = 0;
    EXPECT_EQ(ChosenSubtitleStream(file.Record), 4);
}

// A list, a source reading into it and a message service that records every message.
class DvdSourceRead : public ::testing::Test {
protected:
    // The host hands the source two callbacks. One shows messages through the scripted dialog
    // service, so answers can be queued and requests inspected. The other counts clears and
    // empties the list, so a test can tell whether a read replaced the rows.
    TDvdSource::THost Host() {
        return {[this](const TMessageRequest& request) {
                    return dialogs_.ShowMessage(nullptr, request);
                },
                [this] {
                    ++clears_;
                    list_.Clear();
                }};
    }
    // The result is the number of titles added to the list; the failing and refused reads below
    // return 0.
    int Read(const std::string& path) { return source_.Read(path, Host()); }
    std::vector<std::string> Captions() const {
        std::vector<std::string> captions;
        for (int i = 0; i < list_.Count(); ++i) {
            captions.push_back(list_.Row(i).Caption());
        }
        return captions;
    }
    std::vector<std::string> Messages() const { return test::MessageLines(dialogs_); }

    TSourceListModel list_;
    // source_ is given list_, so list_ has to be declared above it in order to be constructed
    // first.
    TDvdSource source_{list_, LibAvDir()};
    TScriptedDialogService dialogs_;
    int clears_ = 0;
};

// A read of the VIDEO_TS subfolder records the disc folder above it. Only the first title is
// checked, bold and hinted as the main feature, and title 3 is hinted as a short title. Here each
// TitleIndex matches its row.
TEST_F(DvdSourceRead, TitlesBecomeRowsWithTheMainFeatureChecked) {
    ASSERT_EQ(Read(Fixtures + "/dvd/VIDEO_TS"), 3);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(source_.Folder(), Fixtures + "/dvd");
    EXPECT_EQ(list_.Kind(), TRowKind::DvdTitle);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"DVD Title 1", "DVD Title 2", "DVD Title 3"}));
    EXPECT_EQ(list_.Row(1).Cells[dcFrameSize], "720 x 480");
    EXPECT_EQ(list_.Current(), 0);
    EXPECT_EQ(list_.CheckedRows(), std::vector<int>{0});
    EXPECT_TRUE(list_.Row(0).Bold);
    EXPECT_NE(list_.Row(0).Hint.find("main feature"), std::string::npos);
    EXPECT_FALSE(list_.Row(2).Bold);
    EXPECT_NE(list_.Row(2).Hint.find("Short title"), std::string::npos);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list_.Record(row).TitleIndex, row);
    }
    EXPECT_EQ(list_.Record(0).AudioID, 128);
    EXPECT_EQ(list_.Record(0).ChapterTo, 3);
}

// Title #2 gives one warning and no row. The second row still converts title index 2, its own
// title, rather than taking the damaged one's place.
TEST_F(DvdSourceRead, ADamagedTitleIsReportedAndTheOthersKeepTheirOwnTitle) {
    ASSERT_EQ(Read(Fixtures + "/dvd_damaged"), 2);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Warning: Title #2 is invalid"});
    EXPECT_EQ(dialogs_.Requests()[0].icon, TMessageIcon::Warning);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"DVD Title 1", "DVD Title 3"}));
    EXPECT_EQ(list_.Record(1).TitleIndex, 2);
    EXPECT_EQ(list_.Row(1).Cells[dcDuration], "0:00:05");
}

// The ISO read fills three rows, and the TrimStart edit on row 1 marks the list. Each failing read
// must then return 0 and show exactly one message. It must also leave the rows, the edit and
// Folder() as they were.
TEST_F(DvdSourceRead, FailuresLeaveTheListAndTheLocationAlone) {
    ASSERT_EQ(Read(Fixtures + "/dvd.iso"), 3);
    list_.EditRecord(1, [](TlvFilesRecord& record) { record.TrimStart = 30000000; });
    TTempDir notADvd;
    const struct {
        std::string path;
        const char* message;
        TMessageIcon icon;
    } cases[] = {
        {"/dev/sr9", "Warning: Can't find a DVD Disk!", TMessageIcon::Warning},
        {notADvd.Str(), "Message: No DVD title(s) found. Maybe not a valid DVD.",
         TMessageIcon::Information},
        {Fixtures + "/dvd_scrambled",
         "Warning: This DVD is encrypted and cannot be read without libdvdcss. On Debian, "
         "install the package libdvd-pkg.",
         TMessageIcon::Warning},
    };
    for (const auto& c : cases) {
        dialogs_.Clear();
        EXPECT_EQ(Read(c.path), 0);
        ASSERT_EQ(Messages(), std::vector<std::string>{c.message}) << c.path;
        EXPECT_EQ(dialogs_.Requests()[0].icon, c.icon);
        EXPECT_EQ(list_.Count(), 3);
        EXPECT_EQ(list_.Record(1).TrimStart, 30000000);
        EXPECT_EQ(source_.Folder(), Fixtures + "/dvd.iso");
    }
    // clears_ counts the host's clear callback, so a failing read that emptied the list would
    // raise it above 1.
    EXPECT_EQ(clears_, 1) << "only the first read cleared the list";
}

// A read onto a filled list asks the Yes/No replace question first. No keeps the old row with its
// edit and the old folder. Yes reads the new disc, and the edit is gone with the old row.
TEST_F(DvdSourceRead, RowsAreReplacedOnlyWhenTheUserAgrees) {
    ASSERT_EQ(Read(Fixtures + "/dvd_chapters"), 1);
    list_.EditRecord(0, [](TlvFilesRecord& record) { record.WatermarkText = "mine"; });

    dialogs_.QueueAnswer(TMessageResult::No);
    EXPECT_EQ(Read(Fixtures + "/dvd"), 0);
    ASSERT_EQ(dialogs_.Requests().size(), 1u);
    EXPECT_EQ(dialogs_.Requests()[0].buttons, TMessageButtons::YesNo);
    EXPECT_EQ(dialogs_.Requests()[0].text, ReplaceRowsText);
    EXPECT_EQ(Captions(), std::vector<std::string>{"DVD Title 1"});
    EXPECT_EQ(list_.Record(0).WatermarkText, "mine");
    EXPECT_EQ(source_.Folder(), Fixtures + "/dvd_chapters");

    dialogs_.QueueAnswer(TMessageResult::Yes);
    EXPECT_EQ(Read(Fixtures + "/dvd"), 3);
    EXPECT_EQ(list_.Record(0).WatermarkText, "");
    EXPECT_EQ(source_.Folder(), Fixtures + "/dvd");
}

TEST_F(DvdSourceRead, ChoicesGoIntoTheSelectedRow) {
    ASSERT_EQ(Read(Fixtures + "/dvd"), 3);
    source_.ChooseAudio(1);
    source_.ChooseSubtitle(0);
    EXPECT_EQ(list_.Record(0).AudioID, 129);
    EXPECT_EQ(list_.Record(0).SubtitleID, 32);
    source_.ChooseSubtitle(1); // "Default"
    EXPECT_EQ(list_.Record(0).SubtitleID, 0);
    EXPECT_EQ(list_.Record(0).SubtitleIndex, 1);
    for (const int line : {2, -1}) {
        source_.ChooseAudio(line);
        source_.ChooseSubtitle(line);
    }
    EXPECT_EQ(list_.Record(0).AudioIndex, 1);
    EXPECT_EQ(list_.Record(0).SubtitleIndex, 1);
    source_.Step(TChapterArrow::FromUp);
    EXPECT_EQ(source_.Group().From, "2");

    // Title 2 has no subtitles: its "Default" line changes nothing.
    list_.SetCurrent(1);
    source_.ChooseSubtitle(0);
    EXPECT_EQ(list_.Record(1).SubtitleIndex, 0);
    EXPECT_EQ(list_.Record(1).SubtitleID, 0);
    EXPECT_EQ(source_.Group().Caption, "DVD Title 2");

    // With no current row, choices and arrows change nothing and the group view is empty.
    list_.SetCurrent(-1);
    source_.ChooseAudio(0);
    source_.Step(TChapterArrow::ToDown);
    EXPECT_EQ(source_.Group(), TDvdGroupView{});
}

// FindOpticalDrives reads the kernel's drive table, a device folder and a sysfs folder. A caption
// carries the device path, the trimmed model when sysfs has one, and the volume label when the
// device reads as a disc.
TEST(OpticalDrives, FromTheKernelTableAndTheDevices) {
    TTempDir root;
    fs::create_directories(root.Path() / "dev");
    fs::create_directories(root.Path() / "sys/sr0/device");
    // The "drive name" line of the table lists sr1 and sr0, tab-separated. sr1 has no device file,
    // yet it is still expected in the captions.
    std::ofstream(root.Path() / "info") << "CD-ROM information, Id: cdrom.c 3.20\n\n"
                                        << "drive name:\t\tsr1\tsr0\ndrive speed:\t\t24\t24\n";
    std::ofstream(root.Path() / "sys/sr0/device/model") << "DVD-RW DRU-870S \n";
    fs::create_symlink(Fixtures + "/dvd.iso", root.Path() / "dev/sr0");
    // sr10 is not in the table but is expected from its device file alone. sda and srx are not
    // expected at all.
    std::ofstream(root.Path() / "dev/sr10") << "no file system";
    std::ofstream(root.Path() / "dev/sda") << "";
    std::ofstream(root.Path() / "dev/srx") << "";

    const std::string dev = root.Str() + "/dev";
    const std::vector<TOpticalDrive> drives =
        FindOpticalDrives({root.Str() + "/info", dev, root.Str() + "/sys"});
    std::vector<std::string> captions;
    for (const TOpticalDrive& drive : drives) {
        captions.push_back(drive.Caption());
    }
    EXPECT_EQ(captions, (std::vector<std::string>{dev + "/sr0 DVD-RW DRU-870S - TESSARO_TEST_DVD",
                                                  dev + "/sr1", dev + "/sr10"}));
    // Paths that do not exist give an empty list rather than an error.
    EXPECT_TRUE(FindOpticalDrives({"/no/info", "/no/dev", "/no/sys"}).empty());
    // A file that is not a disc image yields an empty volume label.
    EXPECT_EQ(ReadVolumeLabel(Fixtures + "/mpeg2_ac3.mpg"), "");
}

} // namespace
} // namespace tessaro::test
