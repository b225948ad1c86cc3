// The audio and subtitle tracks of a media file through the main window: the boxes of the
// selected file row list the file's tracks, the choice stays with the row, the conversion takes
// the chosen audio track and burns the chosen subtitle into the picture, and the preview plays
// the chosen audio; the outputs decoded and measured.
#include "PreviewPanel.h"
#include "TestPaths.h"
#include "TranscodeTestSupport.h"
#include "WindowTestSupport.h"
#include "run/RunController.h"

#include <QComboBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

const bool registered = (test::TAppEnvironment::Register(), true);

// Runs the event loop until done() holds; the test runner's own limit ends a test that hangs.
void WaitFor(const std::function<bool()>& done) {
    QTimer wake;
    wake.start(10);
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

QStringList Lines(const QComboBox* box) {
    QStringList lines;
    for (int i = 0; i < box->count(); ++i) {
        lines << box->itemText(i);
    }
    return lines;
}

class FileTrackChoice : public test::TMainWindowTest {
protected:
    void SetUp() override {
        TMainWindowTest::SetUp();
        fs::create_directory_symlink(test::LibAvDir(), dir_.Path() / "LibAV");
        window_ = ShowWindow();
        c_ = test::TNamedControls(*window_);
        QObject::connect(&window_->Run(), &TRunController::finished, [this] { ++finished_; });
    }

    void DropFiles(const std::vector<std::string>& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths) {
            urls << QUrl::fromLocalFile(QString::fromStdString(path));
        }
        data.setUrls(urls);
        const QPoint at = List()->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(List()->viewport(), &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(List()->viewport(), &drop);
    }

    QTreeView* List() const { return c_.Get<QTreeView>("lvFiles"); }
    QComboBox* AudioBox() const { return c_.Get<QComboBox>("cmbAudioLanguage"); }
    QComboBox* SubtitleBox() const { return c_.Get<QComboBox>("cmbSubtitle"); }

    void ClickRow(int row) {
        const QRect cell = List()->visualRect(List()->model()->index(row, fcSource));
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, cell.center() + QPoint(20, 0));
        ASSERT_EQ(window_->SourceList().Current(), row);
    }

    static void Choose(QComboBox* box, Qt::Key key) {
        box->setFocus();
        QTest::keyClick(box, key);
    }

    // Start, then the end of the batch; the file the first row wrote.
    std::string ConvertFirstRow() {
        const int before = finished_;
        QTest::mouseClick(c_.Get<QPushButton>("BtnStart"), Qt::LeftButton);
        WaitFor([&] { return finished_ > before; });
        EXPECT_EQ(window_->SourceList().Row(0).Cells[fcFileProgress], "100%");
        return window_->SourceList().Row(0).WrittenOutput;
    }

    test::TScopedEnv openCommand_{"TESSARO_OPEN_COMMAND", "true"};
    std::unique_ptr<TfrmMain> window_;
    test::TNamedControls c_;
    int finished_ = 0;
};

TEST_F(FileTrackChoice, BoxesListTheFileTracksAndKeepTheChoiceWithTheRow) {
    DropFiles({Fixture("tracks.mkv"), Fixture("h264_aac.mp4")});
    ASSERT_EQ(window_->SourceList().Count(), 2);

    // The first row is selected: its audio tracks, the first chosen; its subtitle, none burned.
    EXPECT_TRUE(AudioBox()->isEnabled());
    EXPECT_EQ(Lines(AudioBox()), QStringList({"English AAC 2.0", "Spanish AAC 2.0"}));
    EXPECT_EQ(AudioBox()->currentIndex(), 0);
    EXPECT_EQ(Lines(SubtitleBox()), QStringList({"English SRT", "Default"}));
    EXPECT_EQ(SubtitleBox()->currentText(), "Default");

    Choose(AudioBox(), Qt::Key_Down);
    Choose(SubtitleBox(), Qt::Key_Up);
    EXPECT_EQ(window_->SourceList().Record(0).AudioIndex, 1);
    EXPECT_EQ(window_->SourceList().Record(0).SubtitleIndex, 0);

    // The other file has an untagged track and no subtitle.
    ClickRow(1);
    EXPECT_EQ(Lines(AudioBox()), QStringList({"Track 1 AAC 2.0"}));
    EXPECT_EQ(Lines(SubtitleBox()), QStringList({"Default"}));

    // Back on the first row, its own choice shows again.
    ClickRow(0);
    EXPECT_EQ(AudioBox()->currentText(), "Spanish AAC 2.0");
    EXPECT_EQ(SubtitleBox()->currentText(), "English SRT");
}

TEST_F(FileTrackChoice, ConversionTakesTheChosenAudioAndBurnsTheChosenSubtitle) {
    DropFiles({Fixture("tracks.mkv")});
    ASSERT_EQ(window_->SourceList().Count(), 1);
    test::ChooseFormat(*window_, "General Video formats", "MPEG-4 Video (*.mp4)");

    // Spanish (880 Hz), no subtitle.
    Choose(AudioBox(), Qt::Key_Down);
    ASSERT_EQ(AudioBox()->currentText(), "Spanish AAC 2.0");
    const std::string spanish = ConvertFirstRow();
    test::TFileFacts facts = test::ProbeFile(spanish);
    ASSERT_TRUE(facts.opened) << spanish;
    ASSERT_EQ(facts.audio.size(), 1u);
    EXPECT_NEAR(facts.audio[0].Duration(), 6.0, 0.3);
    EXPECT_NEAR(test::PlayedTone(spanish), 880, 20);

    // English (440 Hz) with its subtitle burned in.
    Choose(AudioBox(), Qt::Key_Up);
    Choose(SubtitleBox(), Qt::Key_Up);
    ASSERT_EQ(SubtitleBox()->currentText(), "English SRT");
    const std::string subtitled = ConvertFirstRow();
    ASSERT_NE(subtitled, spanish);
    facts = test::ProbeFile(subtitled);
    ASSERT_TRUE(facts.opened) << subtitled;
    ASSERT_EQ(facts.audio.size(), 1u);
    EXPECT_NEAR(test::PlayedTone(subtitled), 440, 20);

    // At 2 s the subtitle shows in the lower part of the subtitled picture only; at 5 s, after
    // it, the pictures agree. Rows are counted in quarters of the picture's height.
    const auto differing = [&](int picture, int firstQuarter, int endQuarter) {
        int width = 0;
        const std::vector<std::uint8_t> with = test::PictureLuma(subtitled, picture, width);
        const std::vector<std::uint8_t> without = test::PictureLuma(spanish, picture, width);
        EXPECT_GT(width, 0);
        EXPECT_EQ(with.size(), without.size());
        const int height = width > 0 ? int(with.size()) / width : 0;
        int count = 0;
        for (int i = firstQuarter * height / 4 * width;
             i < endQuarter * height / 4 * width && i < int(with.size()); ++i) {
            count += std::abs(int(with[std::size_t(i)]) - int(without[std::size_t(i)])) > 40;
        }
        return count;
    };
    EXPECT_GT(differing(50, 3, 4), 200) << "the subtitle is burned in";
    EXPECT_LT(differing(50, 0, 2), 20) << "the upper half stays as it was";
    EXPECT_LT(differing(125, 0, 4), 20) << "no subtitle after its end";
}

TEST_F(FileTrackChoice, PreviewPlaysTheChosenAudio) {
    DropFiles({Fixture("tracks.mkv")});
    ASSERT_EQ(window_->SourceList().Count(), 1);
    Choose(AudioBox(), Qt::Key_Down);
    ASSERT_EQ(AudioBox()->currentText(), "Spanish AAC 2.0");

    std::mutex mutex;
    std::vector<float> played;
    int rate = 0;
    window_->Preview().Player().SetAudioTap(
        [&](const std::int16_t* samples, int frames, int channels, double pts, double) {
            if (std::isnan(pts)) {
                return;
            }
            std::lock_guard lock(mutex);
            for (int i = 0; i < frames; ++i) {
                played.push_back(float(samples[i * channels]) / 32768.0f);
            }
            rate = 48000;
        });
    window_->Preview().Player().SetMute(false);
    window_->Preview().Player().SetAudioVolume(128);
    QTest::mouseClick(c_.Get<QToolButton>("imgbtnPlay"), Qt::LeftButton);
    WaitFor([&] {
        std::lock_guard lock(mutex);
        return played.size() >= 24000;
    });
    QTest::mouseClick(c_.Get<QToolButton>("imgbtnStop"), Qt::LeftButton);
    window_->Preview().Player().SetAudioTap(nullptr);
    std::lock_guard lock(mutex);
    // The output may start with a moment of silence before the first samples of the file.
    const auto sound = std::find_if(played.begin(), played.end(),
                                    [](float sample) { return std::abs(sample) > 0.05f; });
    EXPECT_NEAR(test::SwingFrequency(std::vector<float>(sound, played.end()), rate), 880, 30)
        << "the English track has 440 Hz";
}

} // namespace
} // namespace tessaro
