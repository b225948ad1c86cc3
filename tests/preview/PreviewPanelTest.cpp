// The preview panel driven like a user does, with real playback of the fixture files and the
// fixture disc: the state table, the position bar, the time texts, volume and mute, snapshots.
#include "PreviewPanel.h"
#include "AppTestSupport.h"
#include "DVDPlugIn.h"
#include "EngineTestSupport.h"
#include "PositionBar.h"
#include "PreviewTestSupport.h"
#include "QtTestApplication.h"
#include "RecordingOpener.h"
#include "TestPaths.h"
#include "TimedPictures.h"
#include "VideoSurfaceWidget.h"
#include "core/DefaultSettings.h"
#include "core/DialogService.h"
#include "core/IniFile.h"
#include "core/ShellOpen.h"
#include "core/StartState.h"
#include "sources/SourceListModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QImageReader>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <atomic>
#include <filesystem>

using tessaro::test::FixtureDir;
using tessaro::test::LibAvDir;

using namespace tessaro;
using test::WaitUntil;

namespace {

namespace fs = std::filesystem;

using AppEnvironment = test::TQtTestEnvironment<QApplication>;
const bool registered = (AppEnvironment::Register(), true);

const std::string DvdFolder = FixtureDir() + "/dvd";

std::string Fixture(const std::string& name) {
    return FixtureDir() + "/" + name;
}

// The mean brightness (0 to 255) of a picture.
int MeanValue(const QImage& image) {
    long long sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            sum += image.pixelColor(x, y).value();
        }
    }
    return image.isNull() ? 0 : int(sum / (qint64(image.width()) * image.height()));
}

// The first (luminance) quantisation table of a baseline JPEG file, in the file's order;
// empty when the file has none.
std::vector<int> JpegLuminanceTable(const std::string& path) {
    const std::string bytes = test::ReadTextFile(path);
    const auto byte = [&](std::size_t i) { return int(std::uint8_t(bytes[i])); };
    std::size_t at = 2; // after the start-of-image marker
    while (at + 4 <= bytes.size() && byte(at) == 0xFF) {
        const int marker = byte(at + 1);
        const std::size_t length = std::size_t(byte(at + 2) << 8 | byte(at + 3));
        if (marker == 0xDB && byte(at + 4) == 0 && at + 4 + 65 <= bytes.size()) {
            std::vector<int> table;
            for (std::size_t i = 0; i < 64; ++i) {
                table.push_back(byte(at + 5 + i));
            }
            return table;
        }
        if (marker == 0xDA) {
            break; // the picture data begins
        }
        at += 2 + length;
    }
    return {};
}

class PreviewPanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadDVDPlugIn(LibAvDir())); }

    void SetUp() override {
        panel_.resize(252, 270); // its size in the main window at the default font
        panel_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel_));
    }
    void TearDown() override { opener_.Opened(); }

    const TPreviewWidgets& W() const { return panel_.Widgets(); }
    const TPreviewModel& Model() const { return panel_.Model(); }
    std::string Text(QLabel* label) const { return label->text().toStdString(); }

    void AddFile(const std::string& name) { sources_.AddFileRows({{Fixture(name), 0, 0, "lbox"}}); }
    // One row per title of the fixture disc, as the title browser adds them.
    void AddDiscTitles() {
        const int count = DVDEnumTitle(DvdFolder);
        ASSERT_EQ(count, 3);
        for (int index = 0; index < count; ++index) {
            TlvFilesRecord record;
            record.TitleIndex = index;
            ASSERT_TRUE(DVDGetTitle(index, record.TitleInfo));
            record.AudioID = record.TitleInfo.Audio[0].StreamID;
            record.SubtitleID = 0;
            sources_.AddDvdTitleRow({"DVD Title " + std::to_string(index + 1)}, record);
        }
        sources_.SetCurrent(-1);
    }

    // Play (the button, or as a double click on a row does while playing), then wait for the
    // first painted picture.
    void PlayUntilShown(bool doubleClick = false) {
        QSignalSpy painted(W().pan1, &TVideoSurfaceWidget::picturePainted);
        if (doubleClick) {
            panel_.imgbtnPlayClick();
        } else {
            QTest::mouseClick(W().imgbtnPlay, Qt::LeftButton);
        }
        ASSERT_EQ(Model().State(), TPreviewState::Playing) << panel_.Player().LastError();
        ASSERT_TRUE(WaitUntil([&] { return painted.count() > 0; })) << "no picture painted";
    }

    // The position text as microseconds.
    std::int64_t ShownPosition() const {
        int h = 0, m = 0, s = 0, ms = 0;
        std::sscanf(W().lblTime->text().toUtf8().constData(), "%d:%d:%d.%d", &h, &m, &s, &ms);
        return ((std::int64_t(h) * 60 + m) * 60 + s) * 1000000 + std::int64_t(ms) * 1000;
    }

    // Enabled states of Play, Pause, Stop, Snapshot and the position bar.
    std::string Buttons() const {
        std::string flags;
        for (QWidget* w : std::initializer_list<QWidget*>{
                 W().imgbtnPlay, W().imgbtnPAuse, W().imgbtnStop, W().imgbtnSnap, W().trcPreview}) {
            flags += w->isEnabled() ? '1' : '0';
        }
        return flags;
    }

    test::TTempDir temp_;
    const std::string settingsPath_ = (temp_.Path() / "tessaro.ini").string();
    test::TRecordingOpener opener_{temp_.Path()};
    test::TScopedEnv home_{"HOME", temp_.Str().c_str()};
    TScriptedDialogService dialogs_;
    TScopedDialogService dialogScope_{dialogs_};
    TSourceListModel sources_;
    TPreviewPanel panel_{sources_, {settingsPath_, LibAvDir(), [] { return DvdFolder; }}};
};

TEST_F(PreviewPanelTest, FileRowPlaysItsFileThroughTheStateTable) {
    QSignalSpy log(&panel_, &TPreviewPanel::logLine);
    EXPECT_EQ(Buttons(), "10000") << "stopped";
    AddFile("mpeg2_ac3.mpg");

    PlayUntilShown();
    EXPECT_EQ(panel_.Player().FileName(), Fixture("mpeg2_ac3.mpg"));
    EXPECT_EQ(Buttons(), "01111") << "playing";
    EXPECT_EQ(Text(W().lblPTS), "0:00:12");
    ASSERT_GE(log.count(), 2);
    EXPECT_TRUE(log.at(1).at(0).toString().startsWith("duration: 12.0"));
    EXPECT_TRUE(log.at(1).at(0).toString().endsWith(", frame size: 720x480"));
    // 4:3 inside the wider picture area: the full height, centred.
    const QRect rect = W().pan1->PictureRect();
    ASSERT_GT(W().pan1->width() * 3, W().pan1->height() * 4);
    EXPECT_EQ(rect.height(), W().pan1->height());
    EXPECT_NEAR(double(rect.width()) / rect.height(), 4.0 / 3.0, 0.02);
    EXPECT_NEAR(rect.center().x(), W().pan1->width() / 2, 2);
    EXPECT_EQ(W().pan1->Picture().size(), rect.size());

    // The bar follows playback while nobody holds it.
    ASSERT_TRUE(WaitUntil([&] { return W().trcPreview->value() > 0; }));
    EXPECT_EQ(W().trcPreview->maximum(), W().trcPreview->width()) << "a step per pixel";

    QTest::mouseClick(W().imgbtnPAuse, Qt::LeftButton);
    EXPECT_EQ(Buttons(), "10111") << "paused";
    EXPECT_TRUE(panel_.Player().Paused());
    const std::int64_t pausedAt = ShownPosition();
    panel_.imgbtnPauseClick(); // Pause on a paused preview does nothing
    EXPECT_TRUE(Model().PreviewPaused());

    QTest::mouseClick(W().imgbtnPlay, Qt::LeftButton); // resumes, no new open
    EXPECT_EQ(Buttons(), "01111");
    EXPECT_FALSE(panel_.Player().Paused());
    ASSERT_TRUE(WaitUntil([&] { return ShownPosition() > pausedAt + 200000; }));

    QTest::mouseClick(W().imgbtnStop, Qt::LeftButton);
    EXPECT_EQ(Buttons(), "10000") << "stopped";
    EXPECT_EQ(Text(W().lblTime), "0:00:00.000");
    EXPECT_EQ(Text(W().lblPTS), "0:00:00");
    EXPECT_EQ(W().trcPreview->value(), 0);
    EXPECT_TRUE(W().pan1->Picture().isNull()) << "Stop removes the last picture";
    EXPECT_EQ(panel_.Player().State(), psStop);
    panel_.imgbtnStopClick(); // Stop on a stopped preview does nothing
    EXPECT_TRUE(Model().PreviewStopped());

    PlayUntilShown(); // a new open
    EXPECT_EQ(Buttons(), "01111");
}

TEST_F(PreviewPanelTest, ReleaseOnTheBarSeeksAndTheEndStopsWithTheTitleAtItsStart) {
    AddFile("two_audio.mkv"); // 5 s
    PlayUntilShown();
    TPositionBar* bar = W().trcPreview;
    const std::int64_t duration = Model().Duration();
    ASSERT_GT(duration, 4900000);

    // The keyboard moves the thumb without seeking.
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_End);
    const int end = bar->maximum();
    EXPECT_EQ(bar->value(), end);
    EXPECT_LT(ShownPosition(), 3000000);

    // Press on the bar, drag the thumb to the middle and release over the bar.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(5, bar->height() / 2));
    const int middle = end / 2;
    bar->setSliderPosition(middle);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(100, bar->height() / 2));
    const std::int64_t target = std::int64_t(double(middle) / end * double(duration));
    EXPECT_EQ(Model().SeekTarget(middle), target);
    ASSERT_TRUE(WaitUntil([&] {
        const std::int64_t shown = ShownPosition();
        return shown >= target - 100000 && shown < target + 1500000;
    })) << Text(W().lblTime);

    // The end: stopped, both texts at zero, the title open and paused at its start.
    ASSERT_TRUE(WaitUntil([&] { return Model().PreviewStopped(); }));
    EXPECT_EQ(Buttons(), "10000");
    EXPECT_EQ(Text(W().lblTime), "0:00:00.000");
    EXPECT_EQ(Text(W().lblPTS), "0:00:00");
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(WaitUntil([&] { return panel_.Player().State() == psPause; }));
    EXPECT_EQ(panel_.Player().FileName(), Fixture("two_audio.mkv"));

    // Play again opens the title from its start.
    PlayUntilShown();
    EXPECT_EQ(Buttons(), "01111");
    EXPECT_EQ(Text(W().lblPTS), "0:00:05");
    EXPECT_LT(ShownPosition(), 2000000);
}

TEST_F(PreviewPanelTest, ReleaseAwayFromTheBarGoesBackToWhereItWas) {
    AddFile("mpeg2_ac3.mpg");
    PlayUntilShown();
    ASSERT_TRUE(WaitUntil([&] { return ShownPosition() > 500000; }));
    QTest::mouseClick(W().imgbtnPAuse, Qt::LeftButton);
    TPositionBar* bar = W().trcPreview;
    const int before = bar->value();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(5, bar->height() / 2));
    bar->setSliderPosition(bar->maximum() * 3 / 4);
    ASSERT_TRUE(WaitUntil([&] { return ShownPosition() > 8000000; })) << "the drag shows 9 s";
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(100, bar->height() + 40));
    EXPECT_EQ(bar->value(), before);
    const std::int64_t back = Model().SeekTarget(before);
    EXPECT_TRUE(WaitUntil([&] { return std::llabs(ShownPosition() - back) < 100000; }))
        << Text(W().lblTime) << " instead of about " << back;
}

// A bar position of p shows the picture at p / maximum x duration, although the only key
// picture of the clip is its first.
TEST_F(PreviewPanelTest, AClickOrADragOnTheBarShowsThePictureAtThatTime) {
    AddFile(test::TimedClip);
    PlayUntilShown();
    QTest::mouseClick(W().imgbtnPAuse, Qt::LeftButton);
    TPositionBar* bar = W().trcPreview;
    // The bar follows the picture shown afterwards: its value is taken at once.
    const auto expectShown = [&](const char* what, int value) {
        const int picture = test::TimedPictureAt(Model().SeekTarget(value));
        EXPECT_TRUE(WaitUntil([&] {
            return test::TimedPictureOf(W().pan1->Picture()) == picture &&
                   ShownPosition() == picture * test::TimedClipPictureTime;
        })) << what
            << ": picture " << test::TimedPictureOf(W().pan1->Picture()) << " at "
            << Text(W().lblTime) << " instead of " << picture;
    };
    for (int percent : {75, 30, 95}) {
        SCOPED_TRACE(percent);
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * percent / 100, 5));
        EXPECT_NEAR(double(bar->value()) / bar->maximum(), percent / 100.0, 0.05);
        expectShown("a click", bar->value());
    }
    // A drag shows pictures on the way and ends at the picture under the thumb.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 10, 5));
    for (int step = 1; step <= 20; ++step) {
        bar->setSliderPosition(bar->maximum() * (10 + 3 * step) / 100);
        QCoreApplication::processEvents();
    }
    const int dragged = bar->value();
    expectShown("while dragging", dragged);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() * 7 / 10, 5));
    expectShown("after the drag", dragged);
    EXPECT_TRUE(panel_.Player().Paused());
}

TEST_F(PreviewPanelTest, DvdRowsPlayTheirOwnTitleAndPlayWithoutSelectionTakesTheFirstRow) {
    AddDiscTitles();
    ASSERT_FALSE(sources_.HasCurrentRow());
    PlayUntilShown();
    EXPECT_EQ(sources_.Current(), 0);
    EXPECT_EQ(panel_.Player().FileName(), "opendvd:" + DvdFolder);
    EXPECT_EQ(Text(W().lblPTS), "0:00:20"); // title 1: 19.967 s
    EXPECT_NEAR(double(W().pan1->PictureRect().width()) / W().pan1->PictureRect().height(),
                4.0 / 3.0, 0.02);

    // The second row is the 16:9 title of 8 s: the picture keeps its shape, full width.
    sources_.SetCurrent(1);
    PlayUntilShown(true); // opened afresh
    EXPECT_EQ(Text(W().lblPTS), "0:00:08");
    // A paint may still show the first title's last picture: wait for the new one.
    ASSERT_LT(W().pan1->width() * 9, W().pan1->height() * 16);
    ASSERT_TRUE(WaitUntil([&] { return W().pan1->PictureRect().width() == W().pan1->width(); }))
        << "the 16:9 picture never filled the width";
    const QRect rect = W().pan1->PictureRect();
    EXPECT_NEAR(double(rect.width()) / rect.height(), 16.0 / 9.0, 0.03);
    EXPECT_NEAR(rect.center().y(), W().pan1->height() / 2, 2);
}

TEST_F(PreviewPanelTest, PlayOnAnEmptyListAsksForADisc) {
    QSignalSpy asked(&panel_, &TPreviewPanel::emptyListPlayed);
    QTest::mouseClick(W().imgbtnPlay, Qt::LeftButton);
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(Buttons(), "10000");
    EXPECT_EQ(panel_.Player().State(), psStop);
    EXPECT_EQ(panel_.Player().FileName(), "");
}

// Settings with no volume or mute stored (a new installation): the bar in the middle, the box
// clear, and the sound of the clip reaches the audio output.
TEST_F(PreviewPanelTest, WithoutStoredVolumeTheClipIsHeardAtTheMiddleVolume) {
    EXPECT_EQ(W().trcVolume->value(), DefaultPreviewVolume) << "before the settings are read";
    ASSERT_TRUE(
        InstallDefaultSettings(settingsPath_, test::DataDir() + "/" + DefaultSettingsFileName));
    const TMainWindowStartState start = ReadMainWindowStartState(TIniFile(settingsPath_));
    panel_.RestoreVolume(start.volume, start.mute);
    EXPECT_EQ(W().trcVolume->value(), 64);
    EXPECT_FALSE(W().ckMute->isChecked());
    EXPECT_EQ(panel_.Player().AudioVolume(), 64);
    EXPECT_FALSE(panel_.Player().Mute());

    std::atomic<int> loudest{0};
    panel_.Player().SetAudioTap(
        [&](const std::int16_t* samples, int frames, int channels, double, double) {
            for (int i = 0; i < frames * channels; ++i) {
                loudest = std::max<int>(loudest, std::abs(int(samples[i])));
            }
        });
    AddFile("mpeg2_ac3.mpg"); // a 440 Hz tone at an eighth of full scale
    PlayUntilShown();
    // At half volume the tone peaks near 2000; a silent output stays at 0.
    EXPECT_TRUE(WaitUntil([&] { return loudest > 1000; })) << "loudest sample " << loudest;
    panel_.imgbtnStopClick();
    panel_.Player().SetAudioTap(nullptr);
}

TEST_F(PreviewPanelTest, VolumeAndMuteReachThePlayerAndTheSettingsFile) {
    TIniFile settings(settingsPath_);
    panel_.RestoreVolume(100, true);
    EXPECT_EQ(W().trcVolume->value(), 100);
    EXPECT_TRUE(W().ckMute->isChecked());
    EXPECT_EQ(panel_.Player().AudioVolume(), 100);
    EXPECT_TRUE(panel_.Player().Mute());
    EXPECT_FALSE(fs::exists(settingsPath_)) << "restoring writes nothing";

    // Dragging the thumb: the player follows at once, the file when the button comes up.
    QSlider* volume = W().trcVolume;
    QStyleOptionSlider option;
    option.initFrom(volume);
    option.orientation = Qt::Horizontal;
    option.minimum = volume->minimum();
    option.maximum = volume->maximum();
    option.sliderPosition = option.sliderValue = volume->value();
    const QPoint handle =
        volume->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, volume)
            .center();
    QTest::mousePress(volume, Qt::LeftButton, {}, handle);
    QTest::mouseMove(volume, handle - QPoint(40, 0));
    EXPECT_LT(volume->value(), 100);
    EXPECT_EQ(panel_.Player().AudioVolume(), volume->value());
    EXPECT_EQ(settings.ReadInteger("settings", "volume", -1), -1);
    QTest::mouseRelease(volume, Qt::LeftButton, {}, handle - QPoint(40, 0));
    EXPECT_EQ(settings.ReadInteger("settings", "volume", -1), volume->value());

    // The keyboard: stored at each step.
    volume->setFocus();
    QTest::keyClick(volume, Qt::Key_End);
    EXPECT_EQ(settings.ReadInteger("settings", "volume", -1), 128);
    EXPECT_EQ(panel_.Player().AudioVolume(), 128);

    QTest::mouseClick(W().ckMute, Qt::LeftButton);
    EXPECT_FALSE(panel_.Player().Mute());
    EXPECT_EQ(settings.ReadInteger("settings", "mute", -1), 0);
    QTest::mouseClick(W().ckMute, Qt::LeftButton);
    EXPECT_TRUE(panel_.Player().Mute());
    EXPECT_EQ(settings.ReadInteger("settings", "mute", -1), 1);
}

TEST_F(PreviewPanelTest, SnapshotsFollowTheFourSwitchesAndSayWhatWasSaved) {
    const fs::path folder = temp_.Path() / "snaps";
    TIniFile settings(settingsPath_);
    settings.WriteString("settings", "SnapOutPutDir", folder.string());
    panel_.imgbtnSnapClick(); // nothing open: nothing happens
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(W().lblSnapshot->isVisible());

    AddFile("mpeg2_ac3.mpg");
    PlayUntilShown();
    // Pictures of the clip are flowing (on a busy machine the first paint may come before the
    // first decoded picture): the snapshots take the test pattern.
    ASSERT_TRUE(WaitUntil([&] { return ShownPosition() >= 200000; })) << "playback did not advance";
    QTest::mouseClick(W().imgbtnPAuse, Qt::LeftButton);

    struct TCase {
        int full, small, bmp, jpg;
        std::vector<std::string> files;
        const char* notice;
    };
    const TCase cases[] = {
        {1,
         1,
         1,
         1,
         {"Snapshot_full.bmp", "Snapshot_full.jpg", "Snapshot_small.bmp", "Snapshot_small.jpg"},
         "Saved Snapshot_full.bmp and 3 more"},
        {1, 0, 1, 0, {"Snapshot_full.bmp"}, "Saved Snapshot_full.bmp"},
        {0, 1, 0, 1, {"Snapshot_small.jpg"}, "Saved Snapshot_small.jpg"},
        {1, 1, 0, 0, {}, "No snapshot saved: choose a size and a format in Tools > Preference"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.full << c.small << c.bmp << c.jpg);
        fs::remove_all(folder);
        settings.WriteInteger("settings", "snapFullSize", c.full);
        settings.WriteInteger("settings", "snapSmallSize", c.small);
        settings.WriteInteger("settings", "snapBmp", c.bmp);
        settings.WriteInteger("settings", "snapJpg", c.jpg);
        QTest::mouseClick(W().imgbtnSnap, Qt::LeftButton);

        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
            const QImage image(QString::fromStdString(entry.path().string()));
            const bool full = names.back().starts_with("Snapshot_full");
            EXPECT_EQ(image.size(), full ? QSize(720, 480) : W().pan1->size()) << names.back();
            EXPECT_GT(MeanValue(image), 40) << "the test pattern, not a black picture";
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.files);
        EXPECT_TRUE(W().lblSnapshot->isVisible());
        EXPECT_EQ(W().lblSnapshot->text().contains("<a "), !c.files.empty());
        QTextDocument shown;
        shown.setHtml(W().lblSnapshot->text());
        EXPECT_EQ(shown.toPlainText().toStdString(), c.notice);
    }
    EXPECT_TRUE(opener_.Opened().empty()) << "a snapshot opens no folder by itself";
    EXPECT_TRUE(dialogs_.Requests().empty());
}

// A new installation's settings: each click writes one full-size JPEG of quality 90, says so
// over the picture, and the notice opens the folder when clicked.
TEST_F(PreviewPanelTest, NewInstallationSnapshotIsOneFullSizeJpegAndItsNoticeOpensTheFolder) {
    ASSERT_TRUE(
        InstallDefaultSettings(settingsPath_, test::DataDir() + "/" + DefaultSettingsFileName));
    const fs::path folder = temp_.Path() / "snaps";
    TIniFile(settingsPath_).WriteString("settings", "SnapOutPutDir", folder.string());
    AddFile("mpeg2_ac3.mpg");
    PlayUntilShown();
    ASSERT_TRUE(WaitUntil([&] { return ShownPosition() >= 200000; })) << "playback did not advance";
    QTest::mouseClick(W().imgbtnPAuse, Qt::LeftButton);

    QTest::mouseClick(W().imgbtnSnap, Qt::LeftButton);
    QTest::mouseClick(W().imgbtnSnap, Qt::LeftButton);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, (std::vector<std::string>{"Snapshot_full.jpg", "Snapshot_full_(1).jpg"}));
    const std::string first = (folder / names[0]).string();
    EXPECT_EQ(QImage(QString::fromStdString(first)).size(), QSize(720, 480));
    // The luminance table of a libjpeg file at quality q is the standard one scaled by
    // (200 - 2q) / 100: at 90 its first entry, 16, becomes 3 (at the old 30 it was 27).
    const std::vector<int> table = JpegLuminanceTable(first);
    ASSERT_EQ(table.size(), 64u);
    EXPECT_EQ(table[0], (16 * 20 + 50) / 100);
    EXPECT_EQ(*std::max_element(table.begin(), table.end()), (121 * 20 + 50) / 100);

    // The notice names the last file over the picture; a click on it opens the folder.
    QLabel* notice = W().lblSnapshot;
    ASSERT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains("Saved Snapshot_full_(1).jpg"))
        << notice->text().toStdString();
    EXPECT_TRUE(W().pan1->rect().contains(QRect(notice->pos(), notice->size())));
    EXPECT_GT(notice->y(), W().pan1->height() / 2) << "at the bottom of the picture";
    EXPECT_TRUE(opener_.Opened().empty());
    const QPoint onText(notice->margin() + 4, notice->height() / 2);
    QTest::mouseClick(notice, Qt::LeftButton, {}, onText);
    EXPECT_EQ(opener_.Opened(), std::vector<std::string>{folder.string()});
}

TEST_F(PreviewPanelTest, SnapshotBeforeTheFirstPictureIsBlackAtTheCodedSize) {
    const fs::path folder = temp_.Path() / "snaps";
    TIniFile settings(settingsPath_);
    settings.WriteString("settings", "SnapOutPutDir", folder.string());
    for (const char* key : {"snapFullSize", "snapSmallSize", "snapBmp", "snapJpg"}) {
        settings.WriteInteger("settings", key, 1);
    }
    AddFile("sync_beep.mp4"); // 320 x 240, black until 1 s
    panel_.imgbtnPlayClick();
    ASSERT_TRUE(W().imgbtnSnap->isEnabled());
    panel_.imgbtnSnapClick(); // before any event was served
    const QImage full(QString::fromStdString((folder / "Snapshot_full.bmp").string()));
    ASSERT_EQ(full.size(), QSize(320, 240));
    EXPECT_LE(MeanValue(full), 2);
    const QImage small(QString::fromStdString((folder / "Snapshot_small.jpg").string()));
    EXPECT_EQ(small.size(), W().pan1->size()) << "the picture area's size";
}

} // namespace
