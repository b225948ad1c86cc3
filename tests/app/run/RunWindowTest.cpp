// The conversion run through its windows: real conversions of short fixtures under the
// progress window, driven by clicks, checked on the rows, the figures and the decoded outputs;
// the shut-down countdown with a replaced power-off command; the desktop notice on a private
// session bus.
#include "AppTestSupport.h"
#include "DVDPlugIn.h"
#include "EngineTestSupport.h"
#include "QtTestApplication.h"
#include "RecordingOpener.h"
#include "TestPaths.h"
#include "TranscodeTestSupport.h"
#include "WindowTestSupport.h"
#include "converter/Converter.h"
#include "converter/TranscoderTask.h"
#include "core/DefaultSettings.h"
#include "core/DialogService.h"
#include "core/IniFile.h"
#include "core/ShellOpen.h"
#include "run/DesktopNotice.h"
#include "run/FrmProgress.h"
#include "run/FrmShutDown.h"
#include "run/RunController.h"
#include "sources/SourceListPanel.h"
#include "window/Application.h"
#include "window/FrmMain.h"
#include "window/QtMainThreadDispatcher.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

using namespace tessaro;
using tessaro::test::DataDir;
using tessaro::test::LibAvDir;
using tessaro::test::TTempDir;

namespace {

namespace fs = std::filesystem;

using AppEnvironment = tessaro::test::TAppEnvironment;
// Drives the conversion run end to end with real conversions of short fixtures. A fixture builds a
// TRunController over a source list, a bare window and host callbacks that count opened folders
// and collect notices. It then spins the Qt event loop until finished_ counts the controller's
// finished signal. HoldTask parks a task inside the converter's custom hook so a click can land
// mid-task, and the atomic held_ tells the loop when that point is reached. Other tests use the
// real main window, the progress window alone, the countdown, or a private D-Bus.
const bool registered = (AppEnvironment::Register(), true);

// Runs the event loop until done() holds. No time limit: the test runner's own limit ends a
// test that hangs.
void WaitUntil(const std::function<bool()>& done) {
    // The 10 ms timer keeps posting events, so processEvents returns and done() is checked again.
    // This holds even when the condition is changed by another thread and nothing else wakes the
    // loop.
    QTimer wake;
    wake.start(10);
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// The colour the tests expect wherever the progress picture shows no frame.
const QColor Background(166, 203, 240);

// Runs a TRunController against a bare window and a source list of its own, outside the main
// window, with settings and outputs in a temporary directory.
class ConversionRunWindow : public ::testing::Test {
protected:
    // The converter libraries are loaded once for the suite and unloaded after its last test.
    static void SetUpTestSuite() { test::LoadConverterLibraries(); }
    static void TearDownTestSuite() { test::UnloadConverterLibraries(); }

    void SetUp() override {
        AppEnvironment::App();
        // The default settings are installed first, and then their output directory is pointed
        // into the temporary directory, so every output lands there.
        InstallDefaultSettings(SettingsPath(), DataDir() + "/" + DefaultSettingsFileName);
        TIniFile(SettingsPath()).WriteString("settings", "OutPutDir", OutDir());
        fs::create_directories(OutDir());
        // With this rule the tests expect outputs named name_(new).mp4 inside OutDir.
        list_.SetDestinationRule({OutDir(), ".mp4"});
        window_.resize(300, 200);
        window_.show();

        TRunHost host;
        host.Window = &window_;
        host.List = &list_;
        // The lambda reads dvdFolder_ when the controller calls it, so a test that sets the folder
        // before starting reaches the run's setup.
        host.Setup = [this] {
            return TRunSetup{SettingsPath(), DataDir() + "/plovupspformat.ini", LibAvDir(),
                             dvdFolder_};
        };
        host.PreviewFrame = [this] { return &frame_; };
        host.OpenOutputFolder = [this] { ++foldersOpened_; };
        // Notices are collected instead of shown, so tests can count them and compare their texts.
        host.Notify = [this](const TBatchNotice& notice) { notices_.push_back(notice); };
        controller_ = std::make_unique<TRunController>(std::move(host));
        // The connection has no context object. It ends with the controller, which TearDown
        // destroys first.
        QObject::connect(controller_.get(), &TRunController::finished, [this] { ++finished_; });
    }

    // The host callbacks write to notices_ and foldersOpened_. Those are declared after
    // controller_ and would be destroyed before it, so resetting here ends the controller while
    // they still exist.
    void TearDown() override { controller_.reset(); }

    std::string SettingsPath() const { return dir_.Str() + "/tessaro.ini"; }
    std::string OutDir() const { return dir_.Str() + "/out"; }
    std::string Output(const std::string& name) const { return OutDir() + "/" + name; }

    // A source of its own name: a link to a fixture.
    std::string Source(const std::string& name, const std::string& fixture = "two_audio.mkv") {
        const std::string path = dir_.Str() + "/" + name;
        fs::create_symlink(test::Fixture(fixture), path);
        return path;
    }

    void AddRows(const std::vector<std::string>& paths) {
        std::vector<TNewFileRow> rows;
        for (const std::string& path : paths) {
            // The second field is the row's position within this call; the other values are the
            // same for every row.
            rows.push_back(TNewFileRow{path, int(rows.size()), 5, "lbox"});
        }
        list_.AddFileRows(rows);
    }

    std::string ProgressOf(int row) const {
        const TSourceRow& r = list_.Row(row);
        // The index of the progress column depends on the row's kind.
        return r.Cells[std::size_t(ProgressColumn(r.Kind))];
    }

    // Starts the run and waits for the end of the batch.
    void RunToTheEnd() {
        controller_->Start();
        WaitUntil([this] { return finished_ > 0; });
    }

    TfrmProgress& Progress() const { return *controller_->ProgressWindow(); }
    const TfrmProgressControls& Controls() const { return Progress().Controls(); }
    TConverter& Converter() const { return controller_->Converter(); }

    // Holds one task at the custom hook once, at its tenth frame, until release(task) holds.
    void HoldTask(int taskIndex, std::function<bool(TTranscoder&)> release) {
        // The hook's thread waits here, polling each millisecond, until release(task) holds, which
        // usually follows a click handled on the main thread. held_ is atomic because the event
        // loop reads it meanwhile, and setting it makes the hold happen only once. Waiting for
        // frame 10 means the task has already encoded frames when it stops.
        Converter().SetOnCustomHook([this, taskIndex, release](TConverter& sender, PHookInfo info) {
            if (info->TaskIndex != taskIndex || info->FrameNumber < 10 || held_) {
                return;
            }
            TTranscoder& task = *sender.Task(taskIndex);
            held_ = true;
            while (!release(task)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }

    static void WithEffects(TSourceListModel& list, int row) {
        // Gives a row an effect. The tests that hold a task give the held row one first.
        list.EditRecord(row, [](TlvFilesRecord& record) { record.Brightness = 200; });
    }

    // Declared first, so it is built before and destroyed after every other member.
    TQtMainThreadDispatcher dispatcher_;
    // Never the real power-off, whatever a test does with the countdown.
    test::TScopedEnv powerOff_{"TESSARO_POWEROFF_COMMAND", "true"};
    TTempDir dir_;
    QWidget window_;
    TSourceListModel list_;
    TBitmap frame_;
    // Empty unless a DVD test sets it before starting the run.
    std::string dvdFolder_;
    std::unique_ptr<TRunController> controller_;
    int foldersOpened_ = 0;
    int finished_ = 0;
    std::vector<TBatchNotice> notices_;
    // Written by the hook's thread and read by the event loop's wait condition.
    std::atomic<bool> held_{false};
};

// Five rows with rows 0 and 2 unchecked make three tasks, run in row order.
TEST_F(ConversionRunWindow, ThreeCheckedRowsOfFiveConvertOneAfterAnother) {
    AddRows({Source("a.mkv"), Source("b.mkv"), Source("c.mkv"), Source("d.mkv"), Source("e.mkv")});
    list_.SetChecked(0, false);
    list_.SetChecked(2, false);

    // What the window shows at each report, and whether the main window repaints meanwhile.
    std::vector<std::string> counters;
    int paintsWhileRunning = 0;
    // Counts paint events without consuming them (returning false lets the paint go on). Only
    // those arriving while the run is going are counted.
    struct TPaintCounter : QObject {
        std::function<void()> painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                painted();
            }
            return false;
        }
    } paintCounter;
    paintCounter.painted = [&] { paintsWhileRunning += controller_->Running() ? 1 : 0; };
    window_.installEventFilter(&paintCounter);

    controller_->Start();
    ASSERT_NE(controller_->ProgressWindow(), nullptr);
    EXPECT_TRUE(Progress().isVisible());
    EXPECT_TRUE(Progress().isModal());
    // Checked so that the end of the last task starts the countdown tested at the end.
    Controls().ckShutDown->setChecked(true);
    // Connected after Start, once the progress window exists. Each shown figure records the
    // counter when it changes and asks the main window to repaint, so any counted paint shows the
    // main window's events are handled during the run.
    QObject::connect(&Progress(), &TfrmProgress::figuresShown, [&] {
        const std::string counter = Controls().lblProgress->text().toStdString();
        if (counters.empty() || counters.back() != counter) {
            counters.push_back(counter);
        }
        window_.update();
    });
    WaitUntil([&] { return finished_ > 0; });

    // Rows are identified by id, not by position.
    EXPECT_EQ(controller_->Run()->TaskRows(),
              (std::vector<TRowId>{list_.Row(1).Id, list_.Row(3).Id, list_.Row(4).Id}));
    EXPECT_EQ(counters, (std::vector<std::string>{"[1/3]", "[2/3]", "[3/3]"}));
    for (const int row : {1, 3, 4}) {
        EXPECT_EQ(ProgressOf(row), "100%") << row;
    }
    EXPECT_EQ(ProgressOf(0), "");
    EXPECT_EQ(ProgressOf(2), "");
    EXPECT_GT(paintsWhileRunning, 0) << "the main window repaints during the run";
    // The window is hidden at the end but keeps the last figures: 100 %, [3/3] and the last row's
    // caption.
    EXPECT_FALSE(Progress().isVisible());
    EXPECT_EQ(Controls().progbarFile->value(), 100);
    EXPECT_EQ(Controls().lblProgress->text(), QStringLiteral("[3/3]"));
    EXPECT_EQ(Controls().lblOutput->text().toStdString(), list_.Row(4).Caption());
    EXPECT_FALSE(Controls().lblElapsed->text().isEmpty());

    // Every output is 320 wide, about 5 s long and holds exactly one audio stream.
    for (const char* name : {"b_(new).mp4", "d_(new).mp4", "e_(new).mp4"}) {
        SCOPED_TRACE(name);
        const test::TFileFacts facts = test::ProbeFile(Output(name));
        ASSERT_TRUE(facts.opened);
        ASSERT_EQ(facts.video.size(), 1u);
        EXPECT_EQ(facts.video[0].width, 320);
        EXPECT_NEAR(facts.video[0].Duration(), 5.0, 0.2);
        ASSERT_EQ(facts.audio.size(), 1u);
    }
    // An unchecked row leaves no output.
    EXPECT_FALSE(fs::exists(Output("a_(new).mp4")));
    // A finished row shows the file it wrote, not the name a next run would take.
    EXPECT_EQ(list_.Row(1).Cells[fcDestination], "b_(new).mp4");
    EXPECT_EQ(list_.Row(1).Record.OutputName, Output("b_(new).mp4"));

    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].Summary, "Conversion finished");
    EXPECT_EQ(notices_[0].Body, "3 files written.");
    // One notice and one opened folder for the whole batch, not one per task.
    EXPECT_EQ(foldersOpened_, 1);

    // The last task finished with "Shut down computer after conversion" checked: the
    // countdown runs; cancelling it keeps the computer on.
    ASSERT_NE(controller_->ShutDownWindow(), nullptr);
    EXPECT_TRUE(controller_->ShutDownWindow()->isVisible());
    QTest::mouseClick(controller_->ShutDownWindow()->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(controller_->ShutDownWindow()->Counting());
}

// Row 1 is held in the hook until a stop is requested. The wait also requires row 0 to be
// complete, so Cancel lands in the second task.
TEST_F(ConversionRunWindow, CancelDuringTheSecondTaskStopsTheBatch) {
    AddRows({Source("a.mkv"), Source("b.mkv"), Source("c.mkv")});
    WithEffects(list_, 1);
    controller_->Start();
    HoldTask(1, [](TTranscoder& task) { return task.StopRequested(); });
    Controls().ckShutDown->setChecked(true);
    WaitUntil([&] { return held_ && ProgressOf(0) == "100%"; });

    // The progress window closes as soon as Cancel is clicked, before the batch has wound down.
    QTest::mouseClick(Controls().btnCancel, Qt::LeftButton);
    EXPECT_FALSE(Progress().isVisible());
    WaitUntil([&] { return finished_ > 0; });

    EXPECT_NE(ProgressOf(1), "100%");
    EXPECT_EQ(ProgressOf(2), "") << "the third task never starts";
    // A stopped batch opens no folder and starts no countdown, even with the shut-down box
    // checked, and its notice says stopped.
    EXPECT_TRUE(controller_->Run()->Outcome().Stopped);
    EXPECT_EQ(controller_->Run()->Outcome().Written, 1);
    EXPECT_EQ(foldersOpened_, 0);
    EXPECT_EQ(controller_->ShutDownWindow(), nullptr);
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].Summary, "Conversion stopped");
    EXPECT_EQ(Converter().TaskCount(), 0) << "the final notice empties the task list";
}

TEST_F(ConversionRunWindow, PauseThenResumeFinishesTheSameTask) {
    AddRows({Source("a.mkv")});
    WithEffects(list_, 0);
    controller_->Start();
    // Released by Pause or by a stop request, so Pause finds the task mid-way and a cancel could
    // still end it.
    HoldTask(0, [](TTranscoder& task) { return task.PauseRequested() || task.StopRequested(); });
    WaitUntil([&] { return held_.load(); });

    EXPECT_EQ(Progress().windowTitle(), QStringLiteral("Progress"));
    QTest::mouseClick(Controls().btnPause, Qt::LeftButton);
    // Pause has parked the task by the time the click returns.
    ASSERT_TRUE(Converter().Task(0)->Parked());
    EXPECT_TRUE(controller_->Run()->Paused());
    EXPECT_EQ(Progress().windowTitle(), QStringLiteral("Progress - Paused"));
    EXPECT_EQ(Controls().progbarFile->text(), QStringLiteral("Paused"));
    EXPECT_FALSE(Controls().btnPause->isEnabled()) << "Pause cannot be pressed twice";
    EXPECT_TRUE(Controls().btnResume->isEnabled());
    // While paused the picture keeps the last frame, fitted with margins left and right.
    const QImage& picture = Progress().Picture();
    EXPECT_EQ(picture.size(), Controls().imgPreview->size()) << "as large as on screen";
    // The 320x240 frame fitted into the picture. A left margin of more than one pixel makes Left /
    // 2 fall inside the margin.
    const TFitRect fit = FitFrame(320, 240, picture.width(), picture.height());
    ASSERT_GT(fit.Left, 1);
    const QPoint middle(picture.width() / 2, picture.height() / 2);
    // The frame may be drawn after the click. Waiting for the centre to leave the background makes
    // sure it is there before the margin is checked.
    WaitUntil([&] { return picture.pixelColor(middle) != Background; });
    EXPECT_EQ(picture.pixelColor(fit.Left / 2, middle.y()), Background);

    // Snapshots of the paused frame: JPEG only, and a second one takes fresh names.
    const std::string snaps = dir_.Str() + "/snaps";
    // Written while paused and in effect for the clicks below: snapBmp 0 gives JPEG only, and
    // snapSmallSize 1 adds a small snapshot to the full one.
    TIniFile settings(SettingsPath());
    settings.WriteString("settings", "SnapOutPutDir", snaps);
    settings.WriteInteger("settings", "snapBmp", 0);
    settings.WriteInteger("settings", "snapSmallSize", 1);
    QTest::mouseClick(Controls().imgbtnSnap, Qt::LeftButton);
    QTest::mouseClick(Controls().imgbtnSnap, Qt::LeftButton);
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(snaps)) {
        written.insert(entry.path().filename().string());
    }
    // Each click writes a full and a small snapshot, and the second pair takes _(1) so nothing is
    // overwritten. The full one has the frame's 320x240 size, the small one the picture's size.
    EXPECT_EQ(written, (std::set<std::string>{"Snapshot_full.jpg", "Snapshot_small.jpg",
                                              "Snapshot_full_(1).jpg", "Snapshot_small_(1).jpg"}));
    EXPECT_EQ(QImage(QString::fromStdString(snaps + "/Snapshot_full.jpg")).size(), QSize(320, 240));
    const QImage small(QString::fromStdString(snaps + "/Snapshot_small_(1).jpg"));
    EXPECT_EQ(small.size(), picture.size()) << "the picture as the window shows it";

    // Resume swaps the enabled buttons back, restores the title and drops the Paused text.
    QTest::mouseClick(Controls().btnResume, Qt::LeftButton);
    EXPECT_TRUE(Controls().btnPause->isEnabled());
    EXPECT_FALSE(Controls().btnResume->isEnabled());
    EXPECT_EQ(Progress().windowTitle(), QStringLiteral("Progress"));
    EXPECT_NE(Controls().progbarFile->text(), QStringLiteral("Paused"));
    WaitUntil([&] { return finished_ > 0; });

    EXPECT_EQ(ProgressOf(0), "100%");
    const test::TFileFacts facts = test::ProbeFile(Output("a_(new).mp4"));
    ASSERT_TRUE(facts.opened);
    ASSERT_EQ(facts.video.size(), 1u);
    EXPECT_NEAR(facts.video[0].Duration(), 5.0, 0.2);
    // 150 frames is 5 s at 30 frames a second. Within the tolerance of 3, the count shows the
    // pause neither lost nor repeated any part of the source.
    const int frames =
        test::DecodeFrames(Output("a_(new).mp4"), AVMEDIA_TYPE_VIDEO, [](const AVFrame*) {});
    EXPECT_NEAR(frames, 150, 3) << "no frame lost or repeated across the pause";
}

// Row 0 names a file that does not exist and is skipped before any task starts. Row 1 fails while
// converting, and row 2 converts.
TEST_F(ConversionRunWindow, FailedRowsShowTheirReasonAndTheBatchGoesOn) {
    const std::string missing = dir_.Str() + "/missing.mkv";
    AddRows({missing, Source("b.mkv"), Source("c.mkv")});
    // A crop wider than the picture: the conversion fails when its filters are built.
    list_.EditRecord(1, [](TlvFilesRecord& record) {
        record.CropLeft = 300;
        record.CropRight = 300;
    });
    RunToTheEnd();

    // The column starts with Failed: and names the missing file; the tooltip carries the reason.
    EXPECT_TRUE(ProgressOf(0).starts_with("Failed: ")) << ProgressOf(0);
    EXPECT_NE(list_.Row(0).ProgressTip.find("missing.mkv"), std::string::npos)
        << list_.Row(0).ProgressTip;
    EXPECT_NE(ProgressOf(0).find("missing.mkv"), std::string::npos) << ProgressOf(0);
    EXPECT_TRUE(ProgressOf(1).starts_with("Failed: ")) << ProgressOf(1);
    EXPECT_FALSE(list_.Row(1).ProgressTip.empty());
    // substr(8) drops the 8 characters of Failed: plus its space, so the tooltip must begin with
    // the rest of the column's text.
    EXPECT_EQ(list_.Row(1).ProgressTip.find(ProgressOf(1).substr(8)), 0u)
        << "the column shows the start of the reason, the tooltip all of it";
    EXPECT_EQ(ProgressOf(2), "100%");
    // The outcome counts skipped and failed rows apart, but the notice adds them: 1 + 1 = 2
    // failed.
    const TRunOutcome& outcome = controller_->Run()->Outcome();
    EXPECT_EQ(outcome.Skipped, 1);
    EXPECT_EQ(outcome.Failed, 1);
    EXPECT_EQ(outcome.Written, 1);
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].Body, "1 file written, 2 failed.");
    EXPECT_EQ(foldersOpened_, 1) << "skipped and failed rows do not hold the end back";
    // The window's log tells the story in the run's own lines.
    const std::string a = list_.Row(0).Caption();
    const std::string b = list_.Row(1).Caption();
    const std::string c = list_.Row(2).Caption();
    // The skip is logged first, then every task's source is detected before the first task starts.
    // After that, each task logs started and then how it ended.
    const std::vector<std::string> expected = {
        a + ": skipped: " + list_.Row(0).ProgressTip,
        b + ": detected matroska,webm, 0:00:05, video h264 320x240, audio aac 2 channels",
        c + ": detected matroska,webm, 0:00:05, video h264 320x240, audio aac 2 channels",
        b + ": started",
        b + ": failed: " + list_.Row(1).ProgressTip,
        c + ": started",
        c + ": written to " + Output("c_(new).mp4"),
    };
    EXPECT_EQ(controller_->Run()->Log(), expected);
    std::vector<std::string> shown;
    // The window's log, split into lines, must equal the run's log exactly, so encoder output
    // reaches only the file.
    std::istringstream log(Controls().mmoLog->toPlainText().toStdString());
    for (std::string line; std::getline(log, line);) {
        shown.push_back(line);
    }
    EXPECT_EQ(shown, expected) << "no encoder line in the window";

    // The log file beside the settings file holds the same lines and the encoders' own.
    const std::string file = test::ReadTextFile(dir_.Path() / "tessaro.log");
    for (const std::string& line : expected) {
        EXPECT_NE(file.find(line + "\n"), std::string::npos) << line;
    }
    // The filter's complaint and the encoder's summary of the written file.
    for (const char* encoderLine : {"[Parsed_crop_0 @ ", "\nStream mapping:\n", "\nframe=  150 "}) {
        EXPECT_NE(file.find(encoderLine), std::string::npos) << encoderLine << "\n" << file;
    }
}

// Row 0 converts 2 s starting at 1 s. Row 1 converts from 3 s to the end of its 5 s source, which
// is also 2 s. Trim values are in microseconds.
TEST_F(ConversionRunWindow, TrimmedRowsConvertTheirRangeOnly) {
    AddRows({Source("a.mkv"), Source("b.mkv")});
    list_.EditRecord(0, [](TlvFilesRecord& record) {
        record.TrimStart = 1'000'000;
        record.TrimLength = 2'000'000;
    });
    // From 3 s to the end of the 5 s source: the task's length is what is left.
    list_.EditRecord(1, [](TlvFilesRecord& record) { record.TrimStart = 3'000'000; });
    controller_->Start();
    // Keyed by the counter text, so each task keeps the last length shown for it.
    std::map<std::string, std::string> lengths; // by task counter
    QObject::connect(&Progress(), &TfrmProgress::figuresShown, [&] {
        lengths[Controls().lblProgress->text().toStdString()] =
            Controls().lblLength->text().toStdString();
    });
    WaitUntil([&] { return finished_ > 0; });

    EXPECT_EQ(ProgressOf(0), "100%");
    EXPECT_EQ(lengths["[1/2]"], "0:00:02");
    EXPECT_EQ(lengths["[2/2]"], "0:00:02");
    for (const char* name : {"a_(new).mp4", "b_(new).mp4"}) {
        SCOPED_TRACE(name);
        const test::TFileFacts facts = test::ProbeFile(Output(name));
        ASSERT_TRUE(facts.opened);
        ASSERT_EQ(facts.video.size(), 1u);
        EXPECT_NEAR(facts.video[0].Duration(), 2.0, 0.1);
        ASSERT_EQ(facts.audio.size(), 1u);
        EXPECT_NEAR(facts.audio[0].Duration(), 2.0, 0.1);
        const int frames =
            test::DecodeFrames(Output(name), AVMEDIA_TYPE_VIDEO, [](const AVFrame*) {});
        // 2 s at 30 frames a second gives 60 frames.
        EXPECT_NEAR(frames, 60, 2);
    }
}

// A stored frame size that is no WIDTHxHEIGHT: the run asks whether to take 320x240, once for
// the row, and converts at that size on Yes.
TEST_F(ConversionRunWindow, UnreadableStoredFrameSizeIsAskedAbout) {
    // The scripted service answers with the queued Yes and records every request it gets.
    TScriptedDialogService dialogs;
    TScopedDialogService scope(dialogs);
    dialogs.QueueAnswer(TMessageResult::Yes);
    TIniFile(SettingsPath()).WriteString("formatInfo1", "paraVideoSize", "abc");
    AddRows({Source("a.mkv")});
    RunToTheEnd();

    // One question for the one row, and on Yes the output is 320x240.
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    const TMessageRequest& question = dialogs.Requests()[0];
    EXPECT_EQ(question.caption, "Warning");
    EXPECT_EQ(question.text, "Error output Video Size.Use the default size 320x240?");
    EXPECT_EQ(question.icon, TMessageIcon::Question);
    EXPECT_EQ(question.buttons, TMessageButtons::YesNo);
    EXPECT_EQ(ProgressOf(0), "100%");
    TMediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(Output("a_(new).mp4"))) << probe.LastError();
    TVideoStreamInfo video;
    probe.GetVideoStreamInfo(-1, video);
    EXPECT_EQ(video.Width, 320);
    EXPECT_EQ(video.Height, 240);
}

TEST_F(ConversionRunWindow, DvdTitleRowConvertsItsOwnTitle) {
    // The DVD plug-in is loaded from the libav directory before the disc's titles can be listed.
    ASSERT_TRUE(LoadDVDPlugIn(LibAvDir()));
    dvdFolder_ = test::Fixture("dvd");
    ASSERT_EQ(DVDEnumTitle(dvdFolder_), 3);
    // The only row of the list holds the disc's third title (5 seconds; the first has 20).
    TlvFilesRecord record;
    // Title indices start at 0, so index 2 is the third title. The record covers all its chapters
    // and takes the title's first audio stream.
    record.TitleIndex = 2;
    ASSERT_TRUE(DVDGetTitle(record.TitleIndex, record.TitleInfo));
    record.DurationSeconds = 5;
    record.ChapterFrom = 1;
    record.ChapterTo = record.TitleInfo.ChapterCount;
    record.AudioID = record.TitleInfo.Audio[0].StreamID;
    // The output name comes from the row's caption: DVD Title 3_(new).mp4.
    list_.AddDvdTitleRow({"DVD Title 3"}, record);
    RunToTheEnd();

    EXPECT_EQ(ProgressOf(0), "100%");
    EXPECT_EQ(list_.Row(0).Record.ZoomMode, "lbox") << "the run fills in the format's zoom";
    const test::TFileFacts facts = test::ProbeFile(Output("DVD Title 3_(new).mp4"));
    ASSERT_TRUE(facts.opened);
    ASSERT_EQ(facts.video.size(), 1u);
    EXPECT_NEAR(facts.video[0].Duration(), 5.0, 0.25);
    EXPECT_EQ(foldersOpened_, 1);
}

// Brightness 0 goes on row 0 only; row 1 keeps its defaults.
TEST_F(ConversionRunWindow, RowEffectsReachTheConversionHook) {
    AddRows({Source("dark.mkv"), Source("plain.mkv")});
    list_.EditRecord(0, [](TlvFilesRecord& record) { record.Brightness = 0; });
    RunToTheEnd();

    // Mean luma of the first decoded frame only; -1 stands until a frame arrives.
    const auto meanLuma = [this](const char* name) {
        double luma = -1;
        test::DecodeFrames(Output(name), AVMEDIA_TYPE_VIDEO, [&](const AVFrame* frame) {
            if (luma < 0) {
                luma = test::MeanLuma(frame, 0, 0, frame->width, frame->height);
            }
        });
        return luma;
    };
    EXPECT_LT(meanLuma("dark_(new).mp4"), 20) << "the effects painted the frames";
    EXPECT_GT(meanLuma("plain_(new).mp4"), 50) << "a row without effects is left alone";
}

// Start is tried twice, once on an empty list and once with its only row unchecked. Each refusal
// shows one dialog and opens no progress window.
TEST_F(ConversionRunWindow, NothingToConvertSaysWhatToDoFirst) {
    TScriptedDialogService dialogs;
    TScopedDialogService scope(dialogs);
    controller_->Start();
    AddRows({Source("a.mkv")});
    list_.SetChecked(0, false);
    controller_->Start();

    EXPECT_EQ(controller_->ProgressWindow(), nullptr);
    EXPECT_FALSE(controller_->Running());
    ASSERT_EQ(dialogs.Requests().size(), 2u);
    EXPECT_EQ(dialogs.Requests()[0].text, "Add the files to convert first.");
    EXPECT_EQ(dialogs.Requests()[1].text, "Check the rows to convert first.");
    EXPECT_EQ(dialogs.Requests()[1].icon, TMessageIcon::Information);
}

// "Open the full log" opens the batch's log file, which already holds the encoder's lines
// while the task runs.
TEST_F(ConversionRunWindow, FullLogOpensTheBatchLogFile) {
    test::TRecordingOpener opener(dir_.Path());
    // A line from an earlier batch, which the new run must discard.
    test::WriteTextFile(dir_.Path() / "tessaro.log", "a line of the batch before\n");
    AddRows({Source("a.mkv")});
    WithEffects(list_, 0);
    controller_->Start();
    // Held until a stop is requested, so the task is running while the log file is checked.
    HoldTask(0, [](TTranscoder& task) { return task.StopRequested(); });
    WaitUntil([&] { return held_.load(); });

    QTest::mouseClick(Controls().btnFullLog, Qt::LeftButton);
    EXPECT_EQ(opener.Opened(), std::vector<std::string>{dir_.Str() + "/tessaro.log"});
    const std::string file = test::ReadTextFile(dir_.Path() / "tessaro.log");
    EXPECT_EQ(file.find("a line of the batch before"), std::string::npos) << "started afresh";
    EXPECT_NE(file.find(list_.Row(0).Caption() + ": started\n"), std::string::npos) << file;
    // Cancel releases the held task, and the wait lets the batch end before the fixture is torn
    // down.
    QTest::mouseClick(Controls().btnCancel, Qt::LeftButton);
    WaitUntil([&] { return finished_ > 0; });
}

// Runs through the real main window from TMainWindowTest, including its run controller, settings
// path and scripted dialogs_.
class MainWindowRun : public test::TMainWindowTest {
protected:
    void SetUp() override {
        TMainWindowTest::SetUp();
        window_ = ShowWindow();
        QObject::connect(&window_->Run(), &TRunController::finished, [this] { ++finished_; });
    }

    std::string Source(const std::string& name) {
        const std::string path = dir_.Str() + "/" + name;
        std::filesystem::create_symlink(Fixture("two_audio.mkv"), path);
        return path;
    }

    // Both commands are replaced by true, which exits at once, so no folder is opened and nothing
    // powers off.
    test::TScopedEnv openCommand_{"TESSARO_OPEN_COMMAND", "true"};
    test::TScopedEnv powerOff_{"TESSARO_POWEROFF_COMMAND", "true"};
    std::unique_ptr<TfrmMain> window_;
    int finished_ = 0;
};

TEST_F(MainWindowRun, EveryStartControlRunsTheCheckedRows) {
    window_->SourceList().AddFileRows({TNewFileRow{Source("a.mkv"), 0, 5, "lbox"}});
    const test::TNamedControls c(*window_);
    // The four controls that start a run: the File menu item, the list's context menu item, the
    // toolbar button and the button below the panel.
    const std::vector<std::pair<const char*, std::function<void()>>> starts = {
        {"File menu", [&] { c.Get<QAction>("Start1")->trigger(); }},
        {"list menu", [&] { window_->Sources().ContextItem("Start2")->trigger(); }},
        {"toolbar Start",
         [&] { QTest::mouseClick(c.Get<QPushButton>("BtnStart"), Qt::LeftButton); }},
        {"Start below the panel",
         [&] { QTest::mouseClick(c.Get<QPushButton>("btnStartBelow"), Qt::LeftButton); }},
    };
    for (const auto& [name, start] : starts) {
        SCOPED_TRACE(name);
        const int before = finished_;
        // Clearing the row's progress before each start makes 100% come from this run, and
        // finished_ is compared with its count from before the start.
        window_->SourceList().SetProgressText(0, "");
        start();
        EXPECT_TRUE(window_->Run().Running());
        WaitUntil([&] { return finished_ > before; });
        EXPECT_EQ(window_->SourceList().Row(0).Cells[fcFileProgress], "100%");
        // Clear is enabled again once the run has ended.
        EXPECT_TRUE(c.Get<QPushButton>("BtnClear")->isEnabled());
    }
    // Four runs leave four entries in the videoconverter folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path() / "videoconverter"),
                            std::filesystem::directory_iterator()),
              4);
}

// The only row's source is missing, so preparation leaves no task and no run starts, yet the
// reason still reaches the row.
TEST_F(MainWindowRun, FailedRowShowsItsReasonAsTheProgressTooltip) {
    const std::string missing = dir_.Str() + "/gone.mkv";
    window_->SourceList().AddFileRows({TNewFileRow{missing, 0, 5, "lbox"}});
    test::Child<QAction>(*window_, "Start1")->trigger();
    EXPECT_FALSE(window_->Run().Running()) << "no task, no run";

    const QAbstractItemModel& rows = *test::Child<QTreeView>(*window_, "lvFiles")->model();
    const QModelIndex progress = rows.index(0, fcFileProgress);
    EXPECT_TRUE(rows.data(progress, Qt::DisplayRole).toString().startsWith("Failed: "));
    // The model gives the reason as the progress cell's tooltip and the full source path as the
    // source cell's tooltip.
    const QString reason = rows.data(progress, Qt::ToolTipRole).toString();
    EXPECT_TRUE(reason.contains(QStringLiteral("gone.mkv"))) << reason.toStdString();
    EXPECT_EQ(rows.data(rows.index(0, fcSource), Qt::ToolTipRole).toString(),
              QString::fromStdString(missing));
}

// The first click finds an empty list and the second only unchecked rows; both messages carry the
// application's caption.
TEST_F(MainWindowRun, StartWithNothingToConvertSaysWhatToDoFirst) {
    QPushButton* start = test::Child<QPushButton>(*window_, "BtnStart");
    QTest::mouseClick(start, Qt::LeftButton);
    window_->SourceList().AddFileRows({TNewFileRow{Source("a.mkv"), 0, 5, "lbox"}});
    window_->SourceList().SetChecked(0, false);
    QTest::mouseClick(start, Qt::LeftButton);

    ASSERT_EQ(dialogs_.Requests().size(), 2u);
    EXPECT_EQ(dialogs_.Requests()[0].text, "Add the files to convert first.");
    EXPECT_EQ(dialogs_.Requests()[1].text, "Check the rows to convert first.");
    EXPECT_EQ(dialogs_.Requests()[1].caption, "Tessaro");
    EXPECT_FALSE(window_->Run().Running());
    EXPECT_EQ(window_->Run().ProgressWindow(), nullptr);
}

TEST_F(MainWindowRun, FormatValueThatIsNoNumberIsReportedAndNothingRuns) {
    window_->SourceList().AddFileRows({TNewFileRow{Source("a.mkv"), 0, 5, "lbox"}});
    // A format value that is not an integer stops the start with this message, before any progress
    // window opens or any row changes.
    TIniFile(SettingsPath()).WriteString("formatInfo1", "paraVolume", "loud");
    QTest::mouseClick(test::Child<QPushButton>(*window_, "BtnStart"), Qt::LeftButton);

    ASSERT_EQ(dialogs_.Requests().size(), 1u);
    EXPECT_EQ(dialogs_.Requests()[0].text, "'loud' is not a valid integer value.");
    EXPECT_FALSE(window_->Run().Running());
    EXPECT_EQ(window_->Run().ProgressWindow(), nullptr);
    EXPECT_EQ(window_->SourceList().Row(0).Cells[fcFileProgress], "");
}

TEST_F(MainWindowRun, ExitStopsTheRunningConversion) {
    window_->SourceList().AddFileRows({TNewFileRow{Source("a.mkv"), 0, 5, "lbox"}});
    window_->SourceList().EditRecord(0, [](TlvFilesRecord& record) { record.Exposure = 10; });
    std::atomic<bool> held{false};
    test::Child<QAction>(*window_, "Start1")->trigger();
    TConverter& converter = window_->Run().Converter();
    // Set after the start. Each call waits until its task is asked to stop, so the task is mid-way
    // when the window closes.
    converter.SetOnCustomHook([&held](TConverter& sender, PHookInfo info) {
        held = true;
        while (!sender.Task(info->TaskIndex)->StopRequested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    WaitUntil([&] { return held.load(); });

    dialogs_.QueueAnswer(TMessageResult::Yes);
    // Closing succeeds and leaves the task stopped, the progress window hidden and the row short
    // of 100%.
    EXPECT_TRUE(window_->close());
    EXPECT_EQ(window_->Global(), nullptr);
    EXPECT_FALSE(converter.Task(0)->Running());
    EXPECT_FALSE(window_->Run().ProgressWindow()->isVisible());
    EXPECT_NE(window_->SourceList().Row(0).Cells[fcFileProgress], "100%");
}

// Every button needs text and every other control a spoken name, as accessibility tools read them.
TEST(ProgressWindow, ControlsAreNamedAndFollowTheTabOrder) {
    AppEnvironment::App();
    TfrmProgress window(nullptr);
    const TfrmProgressControls& c = window.Controls();
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             c.btnPause, c.btnResume, c.btnCancel, c.btnFullLog, c.ckShutDown, c.ckOpen}) {
        EXPECT_FALSE(button->text().isEmpty()) << button->objectName().toStdString();
    }
    for (QWidget* control : std::initializer_list<QWidget*>{
             c.imgbtnSnap, c.mmoLog, c.imgPreview, c.progbarFile, c.lblTime, c.lblLength, c.lblSize,
             c.lblProgress, c.lblOutput, c.lblElapsed, c.lblTaskLeft, c.lblBatchLeft}) {
        EXPECT_TRUE(test::HasSpokenName(control)) << control->objectName().toStdString();
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(c.lblTime)->text(QAccessible::Name),
              QStringLiteral("Current Time"));

    // Tab goes from one control that takes the focus to the next.
    const auto next = [](QWidget* from) {
        QWidget* w = from->nextInFocusChain();
        while ((w->focusPolicy() & Qt::TabFocus) == 0) {
            w = w->nextInFocusChain();
        }
        return w;
    };
    // Nine steps from Pause must come back to Pause, so these eight controls make up the whole Tab
    // cycle in this order.
    std::vector<QWidget*> order = {c.btnPause};
    while (order.size() < 9) {
        order.push_back(next(order.back()));
    }
    EXPECT_EQ(order,
              (std::vector<QWidget*>{c.btnPause, c.btnResume, c.btnCancel, c.imgbtnSnap,
                                     c.ckShutDown, c.ckOpen, c.mmoLog, c.btnFullLog, c.btnPause}));
}

// A larger window gives the room to the live picture and shows a long name whole; a
// narrow one elides the name, which stays whole in the tooltip.
TEST(ProgressWindow, PictureAndFileNameFollowTheWindowsSize) {
    // The window is shown and exposed first, so that resizing it lays it out.
    AppEnvironment::App();
    TfrmProgress window(nullptr);
    const TfrmProgressControls& c = window.Controls();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString name(60, QLatin1Char('W'));
    TProgressFigures figures;
    figures.File = name.toStdString();
    window.ShowProgress(figures, TRunTimes{});
    // The smallest size the layout allows, and a large one.
    for (const QSize size : {window.minimumSizeHint(), QSize(1600, 900)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        // The picture follows the preview control's size after layout, so the test waits until the
        // two match.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return c.imgPreview->size() == window.Picture().size(); }));
        EXPECT_EQ(c.lblOutput->toolTip(), name);
        const bool whole = c.lblOutput->text() == name;
        // Only the wide window shows the 60-character name whole. In both sizes the text fits the
        // label and the tooltip holds the whole name.
        EXPECT_EQ(whole, size.width() > 1000) << c.lblOutput->text().toStdString();
        EXPECT_LE(c.lblOutput->fontMetrics().horizontalAdvance(c.lblOutput->text()),
                  c.lblOutput->contentsRect().width());
    }
    EXPECT_GT(window.Picture().width(), 1500);
}

// A 720x405 frame filled with pure red is fitted into the progress picture.
TEST(ProgressPicture, WideFrameFillsTheFullHeightWithMarginsLeftAndRight) {
    AppEnvironment::App();
    TBitmap frame(720, 405);
    for (int y = 0; y < frame.Height(); ++y) {
        std::uint8_t* line = frame.ScanLine(y);
        for (int x = 0; x < frame.Width(); ++x) {
            // Byte 2 of each three-byte pixel is its red byte.
            line[3 * x + 2] = 255; // red in blue-green-red order
        }
    }
    QImage picture(TfrmProgress::PictureWidth, TfrmProgress::PictureHeight, QImage::Format_RGB32);
    // The QImage is not filled when constructed, so the background seen in the margins is painted
    // by DrawFrameFitted.
    DrawFrameFitted(picture, frame);
    // As in the FitFrame case of 720x405 in 388 by 199, red runs from column 17 through 17 + 354 -
    // 1 = 370 on every row, with background in columns 16 and 371.
    for (const int y : {0, 100, 198}) {
        EXPECT_EQ(picture.pixelColor(16, y), Background) << y;
        EXPECT_EQ(picture.pixelColor(17, y), QColor(Qt::red)) << y;
        EXPECT_EQ(picture.pixelColor(370, y), QColor(Qt::red)) << y;
        EXPECT_EQ(picture.pixelColor(371, y), Background) << y;
    }
}

// Points the power-off command at touch, so running out leaves a marker file in the temporary
// directory instead of powering off.
class ShutDownCountdown : public ::testing::Test {
protected:
    void SetUp() override { AppEnvironment::App(); }
    std::string Marker() const { return dir_.Str() + "/powered-off"; }

    TTempDir dir_;
    // Initialised after dir_, in declaration order, so Marker() already has a directory to name.
    test::TScopedEnv command_{"TESSARO_POWEROFF_COMMAND", ("touch " + Marker()).c_str()};
};

TEST_F(ShutDownCountdown, RunningOutPowersOff) {
    // A 1 ms tick lets the 60-second countdown run out in about 60 ms, while the label still
    // starts at 60 seconds.
    TfrmShutDown countdown(nullptr, ShutDownCountdownSeconds, std::chrono::milliseconds(1));
    QSignalSpy poweringOff(&countdown, &TfrmShutDown::poweringOff);
    countdown.Start();
    EXPECT_EQ(countdown.CountdownLabel()->text(),
              QStringLiteral("The computer will shut down in 60 seconds."));
    WaitUntil([&] { return poweringOff.count() == 1; });
    // Running out emits poweringOff once, with true as its argument.
    EXPECT_TRUE(poweringOff.at(0).at(0).toBool());
    // Waits for the spawned command before its marker is checked.
    WaitForSpawnedPrograms();
    EXPECT_TRUE(fs::exists(Marker()));
    EXPECT_FALSE(countdown.isVisible());
}

TEST_F(ShutDownCountdown, CancelKeepsTheComputerOn) {
    // Default tick. Cancelling at once stops the count, hides the window and runs no command.
    TfrmShutDown countdown(nullptr);
    QSignalSpy poweringOff(&countdown, &TfrmShutDown::poweringOff);
    countdown.Start();
    EXPECT_TRUE(countdown.Counting());
    QTest::mouseClick(countdown.CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(countdown.Counting());
    EXPECT_FALSE(countdown.isVisible());
    EXPECT_EQ(poweringOff.count(), 0);
    EXPECT_FALSE(fs::exists(Marker()));
}

// A notification service on a private bus that records what it is told.
class TNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Application name, summary and body of each call, in the order received.
    QStringList received;

public slots:
    // Takes the arguments of the freedesktop Notify method: application name, replaced id, icon,
    // summary, body, actions, hints and timeout. It records three of them and returns 1 as the new
    // notice's id.
    uint Notify(const QString& appName, uint, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int) {
        received << appName << summary << body;
        return 1;
    }
};

TEST(DesktopNotice, ReachesTheServiceOrIsSkippedWithoutOne) {
    AppEnvironment::App();
    QProcess daemon;
    // A private session bus run in the foreground, which prints its address as the first line on
    // standard output.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted()) << "dbus-daemon is needed (scripts/install-deps)";
    // The address line may arrive after the start, so the loop waits until a whole line can be
    // read.
    WaitUntil([&] { return daemon.canReadLine(); });
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        // Named connections, dropped by name with disconnectFromBus at the end, after the
        // QDBusConnection objects in this block are gone.
        const QDBusConnection client = QDBusConnection::connectToBus(address, "notice-client");
        ASSERT_TRUE(client.isConnected());
        const TBatchNotice notice{"Conversion finished", "2 files written, 1 failed."};
        // With no owner of the notification name on the bus, the send fails and returns false.
        EXPECT_FALSE(SendDesktopNotice(notice, client)) << "no service on the bus";

        TNotificationService service;
        QDBusConnection server = QDBusConnection::connectToBus(address, "notice-server");
        // The server takes the well-known name and exports the service's slots at the standard
        // object path.
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                          &service, QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(SendDesktopNotice(notice, client));
        // The call reaches the service through the event loop, so the test waits for it.
        WaitUntil([&] { return !service.received.isEmpty(); });
        EXPECT_EQ(service.received,
                  (QStringList{QStringLiteral("Tessaro"), QStringLiteral("Conversion finished"),
                               QStringLiteral("2 files written, 1 failed.")}));
    }
    QDBusConnection::disconnectFromBus("notice-client");
    QDBusConnection::disconnectFromBus("notice-server");
    // The daemon runs with --nofork, so killing this process ends the bus.
    daemon.kill();
    daemon.waitForFinished();
}

} // namespace

#include "RunWindowTest.moc"
