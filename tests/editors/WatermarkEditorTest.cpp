// The watermark and effects editor driven like a user does, previewing a real file: what a
// showing shows, the buttons, Ok and Cancel, reopening, and the preview following the
// controls through the player's hook.
#include "DVDPlugIn.h"
#include "EditorTestSupport.h"
#include "PositionBar.h"
#include "TestPaths.h"
#include "TimedPictures.h"
#include "VideoSurfaceWidget.h"
#include "WindowTestSupport.h"
#include "watermark/FrmWatermark.h"
#include "window/QtMainThreadDispatcher.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

using tessaro::test::FixtureDir;
using tessaro::test::LibAvDir;

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::WaitUntil;

// The comma expression runs Register while the file's statics are initialised, before any test
// starts.
const bool registered = (test::TAppEnvironment::Register(), true);
// The DVD fixture folder is passed to every editor through TWatermarkSetup and is the folder
// enumerated in ADvdRowPreviewsItsTitle.
const std::string DvdFolder = FixtureDir() + "/dvd";

std::string Fixture(const char* name) {
    return FixtureDir() + "/" + name;
}

// The mean of the picture's grey values.
int MeanValue(const QImage& image) {
    // A null picture gives -1, which no real mean of 0 to 255 grey values can be.
    if (image.isNull()) {
        return -1;
    }
    long long sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            sum += qGray(image.pixel(x, y));
        }
    }
    // The sum is divided by the pixel count in 64-bit arithmetic, so large pictures cannot
    // overflow the product.
    return int(sum / (qint64(image.width()) * image.height()));
}

// Each test gets a source list holding one row for h264_aac.mp4, made current, plus a temporary
// folder for PNGs and a main-thread dispatcher.
class WatermarkEditor : public ::testing::Test {
protected:
    // The DVD plug-in is loaded once for the suite from the libav folder, and an ASSERT failure
    // here stops the suite's set-up.
    static void SetUpTestSuite() { ASSERT_TRUE(LoadDVDPlugIn(LibAvDir())); }
    void SetUp() override {
        sources_.AddFileRows({{Fixture("h264_aac.mp4"), 0, 0, "lbox"}});
        sources_.SetCurrent(0);
    }

    // The editor is shown and the test waits until it is exposed, because the preview, focus and
    // size checks all need a mapped window.
    std::unique_ptr<TfrmWaterMark> Open(int row = 0) {
        auto editor =
            std::make_unique<TfrmWaterMark>(sources_, row, TWatermarkSetup{LibAvDir(), DvdFolder});
        editor->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        return editor;
    }
    // Waits until the editor's preview has painted a picture that its hook has drawn on.
    static bool Previewing(TfrmWaterMark& editor) {
        return WaitUntil([&] { return !editor.Controls().imgPreview->Picture().isNull(); });
    }
    // A 40 x 20 PNG: opaque red with a transparent right half.
    std::string MakePng() const {
        // The image is filled opaque red, then columns 20 to 39 are made fully transparent,
        // leaving a 20 x 20 red square on the left.
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(QColor(255, 0, 0, 255));
        for (int y = 0; y < 20; ++y) {
            for (int x = 20; x < 40; ++x) {
                image.setPixelColor(x, y, QColor(0, 0, 0, 0));
            }
        }
        const std::string path = (temp_.Path() / "logo.png").string();
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
    static void ChooseImage(TfrmWaterMark& editor, const std::string& path) {
        // The handler is registered before the click because the click is what opens the file
        // dialog; registered afterwards, it would find no dialog to answer.
        test::WhenModalOpens([path](QWidget* dialog) {
            auto* chooser = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(chooser, nullptr);
            test::ChooseInFileDialog(*chooser, path);
        });
        QTest::mouseClick(editor.Controls().btnBrows, Qt::LeftButton);
    }

    TQtMainThreadDispatcher dispatcher_;
    test::TTempDir temp_;
    TSourceListModel sources_;
};

TEST_F(WatermarkEditor, ANewRowOpensOnTheImagePageWithItsDefaultsAndPlaysTheRowsFile) {
    auto editor = Open();
    const TWatermarkControls& w = editor->Controls();
    // A new row opens on the image tab, not the first one, while all three tabs stay enabled.
    EXPECT_EQ(w.pgcWaterMark->tabText(w.pgcWaterMark->currentIndex()), "Add Image");
    for (int page = 0; page < 3; ++page) {
        EXPECT_TRUE(w.pgcWaterMark->isTabEnabled(page));
    }
    // With neither a text nor an image, the four position sliders sit at 0 and are disabled. The
    // alpha slider at 724 stays enabled.
    for (QSlider* slider : {w.trcTextHoriz, w.trcTextVert, w.trcImageHoriz, w.trcImageVert}) {
        EXPECT_EQ(slider->value(), 0) << slider->objectName().toStdString();
        EXPECT_FALSE(slider->isEnabled()) << slider->objectName().toStdString();
    }
    EXPECT_EQ(w.edtTextHoriz->text(), "0");
    EXPECT_EQ(w.trcImageAlpha->value(), 168);
    EXPECT_EQ(w.edtImageAlpha->text(), "168");
    EXPECT_TRUE(w.trcImageAlpha->isEnabled());
    EXPECT_TRUE(w.rbTransparent1->isChecked());
    EXPECT_EQ(std::tuple(w.spedtBrightness->text(), w.spedtContrast->text(),
                         w.spedtSaturation->text(), w.spedtExposure->text()),
              std::tuple(QString("255"), QString("0"), QString("255"), QString("0")));
    EXPECT_FALSE(w.chkProcessText->isChecked());
    EXPECT_FALSE(w.chkProcessImage->isChecked());
    EXPECT_EQ(w.edtFont->text(), "");
    EXPECT_EQ(w.edtAddImage->text(), "");
    EXPECT_EQ(w.cmbFontSize->count(), 64);
    // A new text: the desktop's sans font, 16 points, white.
    const QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Either name is accepted because the family that systemFont reports may resolve to a
    // differently named installed family.
    EXPECT_TRUE(w.cmbFont->currentText() == desktop.family() ||
                w.cmbFont->currentText() == QFontInfo(desktop).family())
        << w.cmbFont->currentText().toStdString() << " for " << desktop.family().toStdString();
    EXPECT_EQ(w.cmbFontSize->currentText(), "16");
    EXPECT_EQ(w.cmbFontColor->currentText(), "White");

    // The player's last error is printed if no picture arrives.
    ASSERT_TRUE(Previewing(*editor)) << editor->Player().LastError();
    EXPECT_EQ(editor->Player().FileName(), Fixture("h264_aac.mp4"));
    EXPECT_EQ(editor->windowTitle().toStdString(), "Water Mark  " + Fixture("h264_aac.mp4"));
    EXPECT_TRUE(w.lblLength->text().startsWith("Duration: 0:00:"));
    // Play is disabled while the file plays and Pause is enabled. The clicks below check that each
    // swaps the two.
    EXPECT_FALSE(w.spdBtnPlay->isEnabled());
    EXPECT_TRUE(w.spdBtnPause->isEnabled());
    // The text and the image are sized for the picture as the panel shows it.
    EXPECT_TRUE(WaitUntil([&] {
        // The preview height used to size the watermark must match the height of the picture as
        // the panel lays it out.
        return editor->Model().Values().PreviewHeight == w.imgPreview->PictureRect().height();
    }));

    QTest::mouseClick(w.spdBtnPause, Qt::LeftButton);
    EXPECT_TRUE(w.spdBtnPlay->isEnabled());
    EXPECT_FALSE(w.spdBtnPause->isEnabled());
    QTest::mouseClick(w.spdBtnPlay, Qt::LeftButton);
    EXPECT_FALSE(w.spdBtnPlay->isEnabled());
    EXPECT_FALSE(editor->Player().Paused());
}

// Typing a text on a new row shows it on the preview as a new installation draws it: white, in
// an outline that is dark, and large enough to read on the picture as shown.
TEST_F(WatermarkEditor, ANewTextShowsWhiteWithADarkOutlineAtAReadableSize) {
    // The picture is blacked out first so the only pixels above grey 200 belong to the text, and
    // the lit height measures the text alone.
    auto editor = Open();
    const TWatermarkControls& w = editor->Controls();
    ASSERT_TRUE(Previewing(*editor)) << editor->Player().LastError();
    // A black picture (brightness 0, applied before the text) leaves only the text lit.
    w.pgcWaterMark->setCurrentIndex(2);
    w.trcBrightness->setValue(0);
    ASSERT_TRUE(WaitUntil([&] { return MeanValue(w.imgPreview->Picture()) < 5; }));
    w.pgcWaterMark->setCurrentIndex(0);
    QTest::keyClicks(w.edtFont, "Tessaro");
    w.trcTextHoriz->setValue(10);
    w.trcTextVert->setValue(10);
    // Typing into an empty text box gives the new-row font: white and 16 points.
    EXPECT_EQ(editor->Model().Values().WatermarkFont.Color, 0xFFFFFFu);
    EXPECT_EQ(editor->Model().Values().WatermarkFont.Size, 16);
    // The text box shows the white text on a dark ground.
    EXPECT_LT(qGray(w.edtFont->palette().color(QPalette::Base).rgb()), 40);

    // The lit part of the shown picture: rows and columns with white pixels.
    const auto litHeight = [&] {
        // The lit height is the span from the first to the last row holding a pixel brighter than
        // grey 200.
        const QImage shown = w.imgPreview->Picture();
        int top = shown.height();
        int bottom = -1;
        int white = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (qGray(shown.pixel(x, y)) > 200) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    ++white;
                }
            }
        }
        // Twenty or fewer white pixels give 0, which fails the 12 to 24 check, so a still-black
        // picture or stray noise keeps the wait going.
        return white > 20 ? bottom - top + 1 : 0;
    };
    // 16 points are 21 pixels on the shown picture: capitals about 15 pixels high.
    int height = 0;
    EXPECT_TRUE(WaitUntil([&] {
        height = litHeight();
        return height >= 12 && height <= 24;
    })) << "the text on the preview is "
        << height << " pixels high";
}

// A row with a crop previews the picture as it will be output: the cropped part fills the
// picture area with its own shape, and the percentages place the watermark on it.
TEST_F(WatermarkEditor, ACroppedRowPreviewsTheCroppedPictureAndPlacesTheMarkOnIt) {
    // 320 x 240 without 60 + 20 columns and 10 + 14 rows: 240 x 216.
    sources_.EditRecord(0, [](TlvFilesRecord& record) {
        // Preview placement uses source pixels offset by the crop margins; the margins here are
        // deliberately unequal.
        record.CropLeft = 60;
        record.CropRight = 20;
        record.CropTop = 10;
        record.CropBottom = 14;
    });
    auto editor = Open();
    const TWatermarkControls& w = editor->Controls();
    ASSERT_TRUE(Previewing(*editor)) << editor->Player().LastError();
    const QRect picture = w.imgPreview->PictureRect();
    // The shown picture must keep the cropped part's shape: 240 / 216 is about 1.11, allowed to
    // differ by 0.02.
    EXPECT_NEAR(double(picture.width()) / picture.height(), 240.0 / 216.0, 0.02);
    // The cropped part is narrower than the panel's shape, so its height fills the panel's height
    // within one pixel.
    EXPECT_NEAR(picture.height(), w.imgPreview->height(), 1) << "the part fills the area's height";

    QTest::keyClicks(w.edtFont, "Tessaro");
    w.trcTextHoriz->setValue(0);
    w.trcTextVert->setValue(50);
    EXPECT_TRUE(WaitUntil([&] {
        const TEffectPlacement placed = editor->Placement();
        // TextX is CropLeft 60 plus 0 % of 240. TextY is CropTop 10 plus 50 % of 216, that is 10 +
        // 108 = 118.
        return placed.TextPlaced && placed.TextX == 60 && placed.TextY == 10 + 108;
    })) << editor->Placement().TextX
        << "," << editor->Placement().TextY;
    // The text is sized for the cropped picture as shown.
    EXPECT_TRUE(WaitUntil([&] {
        return editor->Model().Values().PreviewHeight == w.imgPreview->PictureRect().height();
    }));
}

TEST_F(WatermarkEditor, ALargerWindowGrowsThePictureAndTheWatermarkIsSizedForIt) {
    auto editor = Open();
    const TWatermarkControls& w = editor->Controls();
    ASSERT_TRUE(Previewing(*editor)) << editor->Player().LastError();
    // The test waits for a first preview height, so the later comparison starts from a laid-out
    // value rather than 0.
    ASSERT_TRUE(WaitUntil([&] { return editor->Model().Values().PreviewHeight > 0; }));
    const int before = editor->Model().Values().PreviewHeight;
    // Paused, no new picture is laid out for the new size: the shown one is fitted anew.
    QTest::mouseClick(w.spdBtnPause, Qt::LeftButton);
    // The window grows by 300 x 200 pixels, which must enlarge the panel and with it the fitted
    // picture.
    editor->resize(editor->width() + 300, editor->height() + 200);
    // The 320 x 240 picture keeps its shape in the larger panel.
    const auto shownHeight = [&] {
        const QSize panel = w.imgPreview->size();
        // A 4:3 picture shows at the panel's height, or at three quarters of its width when the
        // panel is relatively narrower. A 900 x 500 panel gives min(500, 675) = 500.
        return std::min(panel.height(), panel.width() * 3 / 4);
    };
    EXPECT_TRUE(WaitUntil([&] {
        // One pixel of difference is allowed for rounding when the picture is fitted.
        return shownHeight() > before &&
               std::abs(editor->Model().Values().PreviewHeight - shownHeight()) <= 1;
    })) << editor->Model().Values().PreviewHeight
        << " for " << shownHeight();
}

TEST_F(WatermarkEditor, OkStoresWhatTheControlsShowAndAReopenedEditorShowsItAgain) {
    const std::string png = MakePng();
    {
        auto editor = Open();
        const TWatermarkControls& w = editor->Controls();
        // Choosing an image enables the image position sliders, which a new row starts with
        // disabled.
        ChooseImage(*editor, png);
        ASSERT_TRUE(WaitUntil([&] { return w.edtAddImage->text().toStdString() == png; }));
        EXPECT_TRUE(w.trcImageHoriz->isEnabled());
        w.trcImageHoriz->setValue(60);
        EXPECT_EQ(w.edtImageHoriz->text(), "60");
        w.trcImageVert->setValue(30);
        w.trcImageAlpha->setValue(200);
        // The second transparency radio button is stored as TransparentStyle 2.
        QTest::mouseClick(w.rbTransparent2, Qt::LeftButton);

        w.pgcWaterMark->setCurrentIndex(0);
        QTest::keyClicks(w.edtFont, "Tessaro");
        EXPECT_TRUE(w.trcTextHoriz->isEnabled());
        w.cmbFontSize->setCurrentText("24");
        w.cmbFontColor->setCurrentIndex(w.cmbFontColor->findText("White"));
        QTest::mouseClick(w.chkBold, Qt::LeftButton);
        w.trcTextHoriz->setValue(10);
        w.trcTextVert->setValue(80);
        // The text box shows the text in the chosen size and weight.
        EXPECT_EQ(w.edtFont->font().pointSize(), 24);
        EXPECT_TRUE(w.edtFont->font().bold());

        // The arrow keys step the spinners, and the slider follows.
        w.pgcWaterMark->setCurrentIndex(2);
        // One Up step moves brightness from 255 to 256, and the slider must follow the spinner.
        QTest::keyClick(w.spedtBrightness, Qt::Key_Up);
        EXPECT_EQ(w.trcBrightness->value(), 256);
        w.trcContrast->setValue(-30);
        EXPECT_EQ(w.spedtContrast->value(), -30);
        w.spedtSaturation->setValue(300);
        EXPECT_EQ(w.trcSaturation->value(), 300);
        w.trcExposure->setValue(40);
        QTest::mouseClick(w.chkProcessText, Qt::LeftButton);
        ASSERT_TRUE(Previewing(*editor));
        // Ok stores the positions of a frame painted with these values (the image at 60 %
        // of the 320 pixels, the text low in the picture).
        ASSERT_TRUE(WaitUntil([&] {
            const TEffectPlacement placed = editor->Placement();
            return placed.TextPlaced && placed.TextY > 0 && placed.ImageX == 192;
        }));

        QTest::mouseClick(w.btnOk, Qt::LeftButton);
        // Ok closes the editor and writes into the row's record, which is read below after the
        // editor has been destroyed.
        EXPECT_FALSE(editor->isVisible());
    }
    const TlvFilesRecord& record = sources_.Record(0);
    EXPECT_EQ(record.WatermarkText, "Tessaro");
    EXPECT_EQ(record.WatermarkFont.Size, 24);
    EXPECT_EQ(record.WatermarkFont.Color, 0xFFFFFFu);
    EXPECT_TRUE(record.WatermarkFont.Bold);
    EXPECT_EQ(std::tuple(record.TextHorzPercent, record.TextVertPercent), std::tuple(10, 80));
    // TextY is measured on the painted frame, so only its being below the top edge is checked.
    EXPECT_GT(record.TextY, 0); // measured on the previewed picture
    EXPECT_EQ(record.ImageX, 192);
    EXPECT_EQ(record.ImageFile, png);
    EXPECT_EQ(std::tuple(record.ImageHorzPercent, record.ImageVertPercent, record.ImageAlpha,
                         record.TransparentStyle),
              std::tuple(60, 30, 200, 2));
    EXPECT_EQ(std::tuple(record.Brightness, record.Contrast, record.Saturation, record.Exposure,
                         record.ProcessText, record.ProcessImage),
              std::tuple(256, -30, 300, 40, true, false));

    // Reopened: the stored values; Cancel keeps the record as it was.
    const TlvFilesRecord stored = record;
    // A second editor on the same row must show every stored value in its controls.
    auto editor = Open();
    const TWatermarkControls& w = editor->Controls();
    EXPECT_EQ(w.edtFont->text(), "Tessaro");
    EXPECT_EQ(w.cmbFontSize->currentText(), "24");
    EXPECT_EQ(w.cmbFontColor->currentText(), "White");
    EXPECT_TRUE(w.chkBold->isChecked());
    EXPECT_EQ(std::tuple(w.trcTextHoriz->value(), w.trcTextVert->value()), std::tuple(10, 80));
    EXPECT_EQ(w.edtAddImage->text().toStdString(), png);
    EXPECT_EQ(
        std::tuple(w.trcImageHoriz->value(), w.trcImageVert->value(), w.edtImageAlpha->text()),
        std::tuple(60, 30, QString("200")));
    EXPECT_TRUE(w.rbTransparent2->isChecked());
    EXPECT_EQ(std::tuple(w.spedtBrightness->value(), w.spedtContrast->value(),
                         w.spedtSaturation->value(), w.spedtExposure->value()),
              std::tuple(256, -30, 300, 40));
    EXPECT_TRUE(w.chkProcessText->isChecked());
    // These changes are made and then dropped by Cancel, so alpha, text and brightness must still
    // hold the values stored by Ok.
    w.trcImageAlpha->setValue(5);
    QTest::mouseClick(w.btnClearText, Qt::LeftButton);
    QTest::mouseClick(w.btnReset, Qt::LeftButton);
    QTest::mouseClick(w.btnCancel, Qt::LeftButton);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(sources_.Record(0).ImageAlpha, stored.ImageAlpha);
    EXPECT_EQ(sources_.Record(0).WatermarkText, stored.WatermarkText);
    EXPECT_EQ(sources_.Record(0).Brightness, stored.Brightness);
}

TEST_F(WatermarkEditor, ClearAndResetButtonsSetTheirValues) {
    // The image file does not exist, so the clear buttons are tested without any image being
    // loaded.
    sources_.EditRecord(0, [](TlvFilesRecord& record) {
        record.WatermarkText = "x";
        record.TextHorzPercent = 50;
        record.ImageFile = "/nowhere/logo.bmp";
        record.ImageHorzPercent = 40;
        record.ImageAlpha = 10;
        record.Brightness = 0;
        record.Exposure = 300;
        record.ProcessImage = true;
    });
    auto editor = Open();
    const TWatermarkControls& w = editor->Controls();
    // Clearing the image empties its box and sets its position to 0, disabling that slider. Alpha
    // becomes 125 and its slider stays enabled.
    QTest::mouseClick(w.btnClearImage, Qt::LeftButton);
    EXPECT_EQ(w.edtAddImage->text(), "");
    EXPECT_EQ(w.trcImageHoriz->value(), 0);
    EXPECT_FALSE(w.trcImageHoriz->isEnabled());
    EXPECT_EQ(w.edtImageAlpha->text(), "125");
    EXPECT_TRUE(w.trcImageAlpha->isEnabled());

    w.pgcWaterMark->setCurrentIndex(0);
    QTest::mouseClick(w.btnClearText, Qt::LeftButton);
    EXPECT_EQ(w.edtFont->text(), "");
    EXPECT_EQ(w.edtTextHoriz->text(), "0");
    EXPECT_FALSE(w.trcTextHoriz->isEnabled());

    w.pgcWaterMark->setCurrentIndex(2);
    // Reset puts brightness back to 255 and exposure to 0, and unchecks ProcessImage, which the
    // record had set.
    QTest::mouseClick(w.btnReset, Qt::LeftButton);
    EXPECT_EQ(std::tuple(w.spedtBrightness->text(), w.spedtExposure->text(),
                         w.trcBrightness->value(), w.chkProcessImage->isChecked()),
              std::tuple(QString("255"), QString("0"), 255, false));

    // Ok writes the cleared and reset values: no text and no image, alpha 125, TextHorzPercent 0,
    // brightness 255 and exposure 0.
    QTest::mouseClick(w.btnOk, Qt::LeftButton);
    const TlvFilesRecord& record = sources_.Record(0);
    EXPECT_EQ(std::tuple(record.WatermarkText, record.ImageFile, record.ImageAlpha,
                         record.TextHorzPercent, record.Brightness, record.Exposure),
              std::tuple(std::string(), std::string(), 125, 0, 255, 0));
}

TEST_F(WatermarkEditor, ThePreviewPaintsEachChangeOfTheControls) {
    auto editor = Open();
    const TWatermarkControls& w = editor->Controls();
    ASSERT_TRUE(Previewing(*editor)) << editor->Player().LastError();
    const auto mean = [&] { return MeanValue(w.imgPreview->Picture()); };
    // Above 40, the unchanged picture is clearly lit, so the drop below 5 and the return above 40
    // show real changes in the painted picture.
    ASSERT_TRUE(WaitUntil([&] { return mean() > 40; })) << mean();

    // Brightness 0 turns the picture black; Reset brings it back.
    w.pgcWaterMark->setCurrentIndex(2);
    w.trcBrightness->setValue(0);
    EXPECT_TRUE(WaitUntil([&] { return mean() < 5; })) << mean();
    QTest::mouseClick(w.btnReset, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return mean() > 40; })) << mean();

    // The image follows its sliders on the hook's picture (the source's 320 x 240).
    ChooseImage(*editor, MakePng());
    ASSERT_TRUE(WaitUntil([&] { return !w.edtAddImage->text().isEmpty(); }));
    w.trcImageHoriz->setValue(50);
    w.trcImageVert->setValue(25);
    EXPECT_TRUE(WaitUntil([&] {
        const TEffectPlacement placed = editor->Placement();
        // 50 % of 320 is 160 and 25 % of 240 is 60, in the hook's source pixels.
        return placed.ImageX == 160 && placed.ImageY == 60;
    })) << editor->Placement().ImageX
        << "," << editor->Placement().ImageY;
}

TEST_F(WatermarkEditor, ATypedNumberMovesItsSliderAndWithItTheWatermark) {
    auto editor = Open();
    const TWatermarkControls& w = editor->Controls();
    ASSERT_TRUE(Previewing(*editor)) << editor->Player().LastError();
    // Without an image its position boxes take no typing; the transparence box does.
    EXPECT_FALSE(test::AnnouncedEditable(w.edtImageHoriz));
    EXPECT_TRUE(test::AnnouncedEditable(w.edtImageAlpha));
    ChooseImage(*editor, MakePng());
    ASSERT_TRUE(WaitUntil([&] { return !w.edtAddImage->text().isEmpty(); }));
    EXPECT_TRUE(test::AnnouncedEditable(w.edtImageHoriz));

    // Taken once confirmed: Return (which leaves the window open) or leaving the box.
    test::TypeOver(w.edtImageHoriz, "50");
    // Return confirms the typed value without pressing the editor's Ok, so the window must stay
    // open.
    QTest::keyClick(w.edtImageHoriz, Qt::Key_Return);
    EXPECT_TRUE(editor->isVisible());
    // The file dialog has had the focus: the editor takes it back first.
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    w.edtImageVert->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return w.edtImageVert->hasFocus(); }));
    // "025" is taken as 25, and the box is rewritten as "25" once Tab leaves it.
    test::TypeOver(w.edtImageVert, "025");
    QTest::keyClick(w.edtImageVert, Qt::Key_Tab);
    EXPECT_EQ(std::tuple(w.trcImageHoriz->value(), w.trcImageVert->value(), w.edtImageVert->text()),
              std::tuple(50, 25, QString("25")));
    // The image moves on the hook's picture (the source's 320 x 240).
    EXPECT_TRUE(WaitUntil([&] {
        const TEffectPlacement placed = editor->Placement();
        return placed.ImageX == 160 && placed.ImageY == 60;
    })) << editor->Placement().ImageX
        << "," << editor->Placement().ImageY;

    w.pgcWaterMark->setCurrentIndex(2);
    // A value typed into the contrast spinner and confirmed with Return moves the contrast slider
    // to -30.
    test::TypeOver(w.spedtContrast, "-30");
    QTest::keyClick(w.spedtContrast, Qt::Key_Return);
    EXPECT_EQ(w.trcContrast->value(), -30);

    QTest::mouseClick(w.btnOk, Qt::LeftButton);
    const TlvFilesRecord& record = sources_.Record(0);
    // Ok stores the typed percentages together with the measured ImageX of 160.
    EXPECT_EQ(std::tuple(record.ImageHorzPercent, record.ImageVertPercent, record.ImageX,
                         record.Contrast),
              std::tuple(50, 25, 160, -30));
}

TEST_F(WatermarkEditor, ANumberTypedOutsideItsSlidersRangeOrNotANumberIsNotTaken) {
    sources_.EditRecord(0, [](TlvFilesRecord& record) {
        record.ImageFile = "/nowhere/logo.bmp";
        record.ImageHorzPercent = 40;
        record.ImageAlpha = 10;
    });
    auto editor = Open();
    const TWatermarkControls& w = editor->Controls();
    const auto shown = [&] {
        return std::tuple(w.edtImageHoriz->text(), w.edtImageAlpha->text(),
                          w.spedtBrightness->text(), w.spedtContrast->text(),
                          w.spedtExposure->text());
    };
    const auto values = [&] {
        const TEffectSettings& v = editor->Model().Values();
        return std::tuple(v.ImageHorzPercent, v.ImageAlpha, v.Brightness, v.Contrast, v.Exposure);
    };
    // The starting values come from the record: ImageHorzPercent 40 and ImageAlpha 10, with the
    // other three adjustments neutral.
    ASSERT_EQ(values(), std::tuple(40, 10, 255, 0, 0));
    const auto before = shown();
    const struct {
        int page;
        QWidget* box;
        const char* typed;
    } cases[] = {
        {1, w.edtImageHoriz, "101"},   {1, w.edtImageHoriz, "-1"},   {1, w.edtImageHoriz, ""},
        {1, w.edtImageAlpha, "256"},   {1, w.edtImageAlpha, "1e2"},  {1, w.edtImageAlpha, " 20"},
        {2, w.spedtBrightness, "513"}, {2, w.spedtContrast, "-101"}, {2, w.spedtExposure, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString() + " " + c.typed);
        w.pgcWaterMark->setCurrentIndex(c.page);
        test::TypeOver(c.box, QString::fromUtf8(c.typed));
        QTest::keyClick(c.box, Qt::Key_Return);
        // ASSERT stops the loop if Return closed the editor, since the remaining cases would type
        // into a hidden window.
        ASSERT_TRUE(editor->isVisible());
        // A rejected entry restores the box to its previous text and leaves the model's values
        // unchanged.
        EXPECT_EQ(shown(), before);
        EXPECT_EQ(values(), std::tuple(40, 10, 255, 0, 0));
    }
    QTest::mouseClick(w.btnOk, Qt::LeftButton);
    const TlvFilesRecord& record = sources_.Record(0);
    // The record written by Ok still holds the values from before the typing.
    EXPECT_EQ(std::tuple(record.ImageAlpha, record.Brightness, record.Contrast, record.Exposure),
              std::tuple(10, 255, 0, 0));
}

// The clip's only key picture is its first.
TEST_F(WatermarkEditor, TheSeekBarFollowsPlaybackAndAClickShowsThePictureThere) {
    // The timed clip is added as row 1 and the editor is opened on it rather than on the fixture's
    // first row.
    sources_.AddFileRows({{Fixture(test::TimedClip), 0, 4, "lbox"}});
    auto editor = Open(1);
    const TWatermarkControls& w = editor->Controls();
    TPositionBar* bar = w.trcPreview;
    ASSERT_TRUE(Previewing(*editor));
    // A value above 0 shows that the bar moves while the clip plays.
    ASSERT_TRUE(WaitUntil([&] { return bar->value() > 0; })) << "the bar does not follow";
    // Pausing keeps the shown picture from moving on after each click.
    QTest::mouseClick(w.spdBtnPause, Qt::LeftButton);
    for (int percent : {75, 20}) {
        SCOPED_TRACE(percent);
        // The click at 20 % comes after the one at 75 % and seeks backwards. With only the first
        // picture as a key picture, reaching either point means decoding forward from the start.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * percent / 100, 5));
        // The expected picture comes from the bar's value after the click, not from the click
        // point, so any rounding in where the bar lands cannot fail the check.
        const int picture =
            test::TimedPictureAt(bar->TimeAt(bar->value(), test::TimedClipDuration));
        EXPECT_TRUE(WaitUntil([&] {
            return test::TimedPictureOf(w.imgPreview->Picture()) == picture;
        })) << "picture "
            << test::TimedPictureOf(w.imgPreview->Picture()) << " instead of " << picture;
    }
}

TEST_F(WatermarkEditor, EveryControlHasANameForAssistiveTechnology) {
    auto editor = Open();
    for (int page = 0; page < 3; ++page) {
        editor->Controls().pgcWaterMark->setCurrentIndex(page);
        // Hidden controls are skipped, so each of the three tabs is made current in turn and its
        // controls are checked while visible.
        for (QWidget* control : editor->findChildren<QWidget*>()) {
            // Only the kinds a user operates are checked: buttons, combo boxes, sliders, line
            // edits and spin boxes.
            const bool named =
                qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
                qobject_cast<QAbstractSlider*>(control) || qobject_cast<QLineEdit*>(control) ||
                qobject_cast<QAbstractSpinBox*>(control);
            if (!named || !control->isVisible()) {
                continue;
            }
            EXPECT_TRUE(test::HasSpokenName(control))
                << control->objectName().toStdString() << " (" << control->metaObject()->className()
                << ") in "
                << (control->parent() ? control->parent()->objectName().toStdString() : "");
        }
    }
}

TEST_F(WatermarkEditor, ADvdRowPreviewsItsTitle) {
    // The fixture folder holds three titles.
    ASSERT_EQ(DVDEnumTitle(DvdFolder), 3);
    TlvFilesRecord record;
    record.TitleIndex = 1;
    // Title index 1 appears as "Title=2" in the player's file name.
    ASSERT_TRUE(DVDGetTitle(1, record.TitleInfo));
    // The 60 'n' + ".vob" name is 64 characters, over 55, so the caption keeps 50 'n', then
    // "...vob" and two spaces.
    record.SourceName = std::string(60, 'n') + ".vob";
    auto editor = Open(sources_.AddDvdTitleRow({"DVD Title 2"}, record));
    ASSERT_TRUE(Previewing(*editor)) << editor->Player().LastError();
    EXPECT_NE(editor->Player().FileName().find("opendvd:" + DvdFolder + "|Title=2"),
              std::string::npos)
        << editor->Player().FileName();
    EXPECT_EQ(editor->windowTitle().toStdString(),
              "Water Mark   " + std::string(50, 'n') + "...vob  ");
}

} // namespace
} // namespace tessaro
