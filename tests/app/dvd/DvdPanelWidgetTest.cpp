// The DVD side of the main window driven offscreen: the "&Add DVD" menu with its drive items,
// the folder and image dialogs, dropped discs, the title rows with their columns and texts,
// the DVD group's boxes and repeating chapter arrows, and every message of reading a disc.
#include "TestPaths.h"
#include "WindowTestSupport.h"
#include "dvd/DvdPanel.h"
#include "dvd/MessageLines.h"
#include "sources/SourceListPanel.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <fstream>
#include <gmock/gmock.h>

using tessaro::test::LibAvDir;

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::WaitUntil;
using test::WhenModalOpens;
using ::testing::ElementsAre;

// Main window shown over the temporary folder, with its controls looked up by object name for each
// test.
class DvdPanelWidget : public test::TMainWindowTest {
protected:
    void SetUp() override {
        // The base set-up copies the format and defaults files into the folder the window is built
        // over.
        TMainWindowTest::SetUp();
        // The DVD plug-in lies in the LibAV folder beside the executable.
        fs::create_directory_symlink(LibAvDir(), dir_.Path() / "LibAV");
        // ShowWindow returns only after the window is exposed, so clicks sent afterwards reach
        // laid-out controls.
        window_ = ShowWindow();
        c_ = test::TNamedControls(*window_);
    }
    // Display text of one column for every row, in the model's row order.
    std::vector<std::string> Column(int column) const {
        std::vector<std::string> cells;
        QAbstractItemModel* model = c_.Get<QTreeView>("lvFiles")->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            cells.push_back(model->index(row, column).data().toString().toStdString());
        }
        return cells;
    }
    // Header text of every column, left to right.
    std::vector<std::string> Headers() const {
        std::vector<std::string> headers;
        QAbstractItemModel* model = c_.Get<QTreeView>("lvFiles")->model();
        for (int column = 0; column < model->columnCount(); ++column) {
            headers.push_back(model->headerData(column, Qt::Horizontal).toString().toStdString());
        }
        return headers;
    }
    // Texts of a combo box's items, in their order.
    static QStringList Lines(const QComboBox* box) {
        QStringList lines;
        for (int i = 0; i < box->count(); ++i) {
            lines << box->itemText(i);
        }
        return lines;
    }
    // The scripted service's messages, each read as its caption, a colon and its text.
    std::vector<std::string> Messages() const { return test::MessageLines(dialogs_); }
    // Picks path in the folder or image dialog that the menu item opens.
    void OpenThroughDialog(QAction* item, const std::string& path) {
        bool answered = false;
        // The answer is registered before the click because the dialog runs its own loop inside
        // that click and would otherwise block the test.
        WhenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            test::ChooseInFileDialog(*dialog, path);
            answered = true;
        });
        QTest::mouseClick(c_.Get<QPushButton>("BtnAddDVD"), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return c_.Get<QMenu>("PopupMenuAddDVD")->isVisible(); }));
        // Making the item active and pressing Return triggers it as from the keyboard; the modal
        // dialog opens and is answered before keyClick returns.
        c_.Get<QMenu>("PopupMenuAddDVD")->setActiveAction(item);
        QTest::keyClick(c_.Get<QMenu>("PopupMenuAddDVD"), Qt::Key_Return);
        // Without this check, a dialog that never opened would let the test go on with an empty
        // list.
        ASSERT_TRUE(answered);
    }
    // Drops a folder or file onto the list.
    void Drop(const std::string& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        const QPoint at = c_.Get<QTreeView>("lvFiles")->viewport()->rect().center();
        // The view takes the drop only if it accepted the drag entering first.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c_.Get<QTreeView>("lvFiles")->viewport(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c_.Get<QTreeView>("lvFiles")->viewport(), &drop);
    }
    static void Click(QToolButton* arrow, int count) {
        for (int i = 0; i < count; ++i) {
            QTest::mouseClick(arrow, Qt::LeftButton);
        }
    }
    // Record of the row the source list holds as current.
    const TlvFilesRecord& Current() const {
        return window_->SourceList().Record(window_->SourceList().Current());
    }

    std::unique_ptr<TfrmMain> window_;
    test::TNamedControls c_;
};

// Run once per fixture name, given as the parameter.
class DvdPanelDisc : public DvdPanelWidget, public ::testing::WithParamInterface<const char*> {};

TEST_P(DvdPanelDisc, TitlesBecomeRowsWithTheirColumnsAndBoxes) {
    // A name ending in ".iso" is opened through the image item, any other through the folder item.
    const bool image = std::string(GetParam()).ends_with(".iso");
    OpenThroughDialog(image ? c_.Get<QAction>("OpenDVDImage1") : c_.Get<QAction>("OpenDVDFolder1"),
                      Fixture(GetParam()));

    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(window_->DvdFolder(), Fixture(GetParam()));
    EXPECT_THAT(Headers(), ElementsAre("Source", "Duration", "Trim Length", "Frame Size",
                                       "Video Format", "Progress"));
    EXPECT_THAT(Column(dcSource), ElementsAre("DVD Title 1", "DVD Title 2", "DVD Title 3"));
    // Trim length equals duration because nothing has been trimmed yet.
    EXPECT_THAT(Column(dcDuration), ElementsAre("0:00:20", "0:00:08", "0:00:05"));
    EXPECT_THAT(Column(dcTrimLength), ElementsAre("0:00:20", "0:00:08", "0:00:05"));
    EXPECT_THAT(Column(dcFrameSize), ElementsAre("720 x 480", "720 x 480", "720 x 480"));
    EXPECT_THAT(Column(dcVideoFormat), ElementsAre("MPEG-2", "MPEG-2", "MPEG-2"));
    // Progress stays empty until a conversion runs.
    EXPECT_THAT(Column(dcDvdProgress), ElementsAre("", "", ""));

    // The longest title is the one offered: checked, in bold, with the reason as its tip.
    QAbstractItemModel* model = c_.Get<QTreeView>("lvFiles")->model();
    // Row 0 holds the 0:00:20 title, the longest of the three.
    EXPECT_EQ(model->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(model->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(model->index(1, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_TRUE(model->index(0, 0)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .startsWith("Likely the main feature: the longest title (0:00:20)"));

    // The first row is selected and the group shows it.
    EXPECT_EQ(window_->focusWidget(), c_.Get<QTreeView>("lvFiles"));
    EXPECT_EQ(c_.Get<QGroupBox>("GroupBox3")->title(), "DVD Title 1");
    EXPECT_TRUE(c_.Get<QComboBox>("cmbAudioLanguage")->isEnabled());
    EXPECT_EQ(Lines(c_.Get<QComboBox>("cmbAudioLanguage")),
              QStringList({"English AC-3 2.0", "French AC-3 2.0"}));
    EXPECT_EQ(c_.Get<QComboBox>("cmbAudioLanguage")->currentIndex(), 0);
    EXPECT_EQ(Lines(c_.Get<QComboBox>("cmbSubtitle")),
              QStringList({"English subtitles 1", "Default"}));
    EXPECT_EQ(c_.Get<QComboBox>("cmbSubtitle")->currentText(), "Default");
    EXPECT_EQ(c_.Get<QLineEdit>("edtFrom")->text(), "1");
    // The chapter range starts out covering every chapter of the title.
    EXPECT_EQ(c_.Get<QLineEdit>("edtTo")->text(), "3");
    EXPECT_FALSE(c_.Get<QLineEdit>("edtFrom")->isEnabled());

    // Choosing from the keyboard goes into the row's record and stays with the row.
    c_.Get<QComboBox>("cmbAudioLanguage")->setFocus();
    // Down moves the audio box from its first line to the second.
    QTest::keyClick(c_.Get<QComboBox>("cmbAudioLanguage"), Qt::Key_Down);
    c_.Get<QComboBox>("cmbSubtitle")->setFocus();
    // Up moves the subtitle box from "Default" to the line above it; the record takes the stream
    // id and the index of each chosen line.
    QTest::keyClick(c_.Get<QComboBox>("cmbSubtitle"), Qt::Key_Up);
    EXPECT_EQ(Current().AudioID, 129);
    EXPECT_EQ(Current().AudioIndex, 1);
    EXPECT_EQ(Current().SubtitleID, 32);
    QTest::keyClick(c_.Get<QComboBox>("cmbSubtitle"), Qt::Key_Down);
    EXPECT_EQ(Current().SubtitleID, 0) << "\"Default\" burns no subtitle";
    EXPECT_EQ(Current().SubtitleIndex, 1);
    // Back to the subtitle line, so the return to this row below finds a choice that is not the
    // default.
    QTest::keyClick(c_.Get<QComboBox>("cmbSubtitle"), Qt::Key_Up);

    // Title 2 has a single audio line and only "Default" for subtitles, so the boxes are refilled
    // from that row.
    QTest::keyClick(c_.Get<QTreeView>("lvFiles"), Qt::Key_Down);
    EXPECT_EQ(c_.Get<QGroupBox>("GroupBox3")->title(), "DVD Title 2");
    EXPECT_THAT(Lines(c_.Get<QComboBox>("cmbAudioLanguage")), QStringList({"English AC-3 2.0"}));
    EXPECT_THAT(Lines(c_.Get<QComboBox>("cmbSubtitle")), QStringList({"Default"}));
    // Returning to title 1 refills the boxes from its own record, keeping the choices made above.
    QTest::keyClick(c_.Get<QTreeView>("lvFiles"), Qt::Key_Up);
    EXPECT_EQ(c_.Get<QComboBox>("cmbAudioLanguage")->currentText(), "French AC-3 2.0");
    EXPECT_EQ(c_.Get<QComboBox>("cmbSubtitle")->currentText(), "English subtitles 1");
}

// The same disc as a folder and as an image file must give the same rows.
INSTANTIATE_TEST_SUITE_P(FolderAndImage, DvdPanelDisc, ::testing::Values("dvd", "dvd.iso"));

TEST_F(DvdPanelWidget, ChapterArrowsStepRepeatAndPullEachOther) {
    // Dropping the VIDEO_TS folder opens the disc folder holding it, as the DvdFolder check shows.
    Drop(Fixture("dvd_chapters") + "/VIDEO_TS");
    ASSERT_EQ(window_->SourceList().Count(), 1);
    EXPECT_EQ(window_->DvdFolder(), Fixture("dvd_chapters"));
    // A title without audio: the audio box is off.
    EXPECT_FALSE(c_.Get<QComboBox>("cmbAudioLanguage")->isEnabled());
    EXPECT_EQ(c_.Get<QComboBox>("cmbAudioLanguage")->count(), 0);
    EXPECT_EQ(Current().AudioID, 0);
    // The chapter range's upper end is the title's 12 chapters.
    EXPECT_EQ(c_.Get<QLineEdit>("edtTo")->text(), "12");

    // Twenty steps up stop From at the last chapter, 12.
    Click(c_.Get<QToolButton>("btnUp"), 20);
    EXPECT_EQ(c_.Get<QLineEdit>("edtFrom")->text(), "12");
    EXPECT_EQ(c_.Get<QLineEdit>("edtTo")->text(), "12");
    // Three steps down take To from 12 to 9.
    Click(c_.Get<QToolButton>("btnDown1"), 3);
    EXPECT_EQ(c_.Get<QLineEdit>("edtTo")->text(), "9");
    EXPECT_EQ(c_.Get<QLineEdit>("edtFrom")->text(), "9") << "To below From pulls From down";
    // Twenty steps down stop From at the first chapter.
    Click(c_.Get<QToolButton>("btnDown"), 20);
    EXPECT_EQ(c_.Get<QLineEdit>("edtFrom")->text(), "1");
    EXPECT_EQ(Current().ChapterFrom, 1);
    EXPECT_EQ(Current().ChapterTo, 9);

    // Held down, an arrow repeats until the mouse button is let go.
    QTest::mousePress(c_.Get<QToolButton>("btnUp1"), Qt::LeftButton);
    // Waiting keeps the event loop running, so the held arrow repeats and raises To from 9 to its
    // limit of 12.
    EXPECT_TRUE(WaitUntil([&] { return c_.Get<QLineEdit>("edtTo")->text() == "12"; }));
    QTest::mouseRelease(c_.Get<QToolButton>("btnUp1"), Qt::LeftButton);
    EXPECT_EQ(Current().ChapterTo, 12);
    EXPECT_EQ(Current().ChapterFrom, 1);
}

TEST_F(DvdPanelWidget, DrivesAreListedWhenTheMenuOpensAndAnEmptyDriveSaysSo) {
    test::TTempDir root;
    fs::create_directories(root.Path() / "dev");
    // Drive information, device folder and system folder all come from the temporary root; only
    // the device folder exists yet.
    window_->Dvd().SetDriveSources(
        {root.Str() + "/info", root.Str() + "/dev", root.Str() + "/sys"});
    QTest::mouseClick(c_.Get<QPushButton>("BtnAddDVD"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return c_.Get<QMenu>("PopupMenuAddDVD")->isVisible(); }));
    // With no drive information file, the drive submenu has no items.
    EXPECT_TRUE(c_.Get<QMenu>("AddDVDDriver1")->actions().isEmpty());
    QStringList items;
    for (QAction* item : c_.Get<QMenu>("PopupMenuAddDVD")->actions()) {
        items << item->text();
    }
    EXPECT_EQ(items, QStringList({"Add DVD Drive", "Open DVD Folder...", "Open DVD Image..."}));
    c_.Get<QMenu>("PopupMenuAddDVD")->close();

    // A drive with a disc and one without, plugged in since.
    fs::create_symlink(Fixture("dvd.iso"), root.Path() / "dev/sr0");
    std::ofstream(root.Path() / "info") << "drive name:\t\tsr1\tsr0\n";
    QTest::mouseClick(c_.Get<QPushButton>("BtnAddDVD"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return c_.Get<QMenu>("PopupMenuAddDVD")->isVisible(); }));
    const QList<QAction*> drives = c_.Get<QMenu>("AddDVDDriver1")->actions();
    ASSERT_EQ(drives.size(), 2);
    // sr0 comes first although the information line names sr1 first; a drive with a disc shows its
    // volume name after the path.
    EXPECT_EQ(drives[0]->text().toStdString(), root.Str() + "/dev/sr0 - TESSARO_TEST_DVD");
    EXPECT_EQ(drives[1]->text().toStdString(), root.Str() + "/dev/sr1");
    c_.Get<QMenu>("PopupMenuAddDVD")->close();

    // Choosing the drive without a disc warns and leaves the list and DVD folder empty.
    drives[1]->trigger();
    EXPECT_THAT(Messages(), ElementsAre("Warning: Can't find a DVD Disk!"));
    EXPECT_EQ(window_->SourceList().Count(), 0);
    EXPECT_EQ(window_->DvdFolder(), "");

    drives[0]->trigger();
    EXPECT_EQ(window_->SourceList().Count(), 3);
    // For a drive, the DVD folder is its device path.
    EXPECT_EQ(window_->DvdFolder(), root.Str() + "/dev/sr0");
}

TEST_F(DvdPanelWidget, ADamagedTitleIsSkippedWithItsWarning) {
    window_->Dvd().OpenDvd(QString::fromStdString(Fixture("dvd_damaged")));
    EXPECT_THAT(Messages(), ElementsAre("Warning: Title #2 is invalid"));
    EXPECT_THAT(Column(dcSource), ElementsAre("DVD Title 1", "DVD Title 3"));
    // The remaining second row keeps TitleIndex 2, so the index follows the disc's titles rather
    // than the row.
    EXPECT_EQ(window_->SourceList().Record(1).TitleIndex, 2);
}

TEST_F(DvdPanelWidget, AnEncryptedDiscIsExplained) {
    window_->Dvd().OpenDvd(QString::fromStdString(Fixture("dvd_scrambled")));
    ASSERT_EQ(dialogs_.Requests().size(), 1u);
    EXPECT_EQ(dialogs_.Requests()[0].caption, "Warning");
    EXPECT_EQ(dialogs_.Requests()[0].text,
              "This DVD is encrypted and cannot be read without libdvdcss. On Debian, install "
              "the package libdvd-pkg.");
    // No rows are added for a disc that cannot be read.
    EXPECT_EQ(window_->SourceList().Count(), 0);
}

TEST_F(DvdPanelWidget, ReadingADiscIntoAListWithRowsAsksFirst) {
    window_->Dvd().OpenDvd(QString::fromStdString(Fixture("dvd")));
    ASSERT_EQ(window_->SourceList().Count(), 3);
    // Row 0 is already checked as the longest title; row 2 is checked as well.
    window_->SourceList().SetChecked(2, true);
    // Lowers To of the current row from 3 to 2, a change the answer No must keep.
    c_.Get<QToolButton>("btnDown1")->click();

    // No keeps every row as it was.
    dialogs_.QueueAnswer(TMessageResult::No);
    window_->Dvd().OpenDvd(QString::fromStdString(Fixture("dvd_chapters")));
    EXPECT_THAT(Messages(), ElementsAre(std::string("Confirm: ") + ReplaceRowsText));
    EXPECT_EQ(window_->SourceList().Count(), 3);
    EXPECT_EQ(window_->SourceList().CheckedRows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(window_->SourceList().Record(0).ChapterTo, 2);
    EXPECT_EQ(c_.Get<QLineEdit>("edtTo")->text(), "2");
    // Answering No also keeps the disc the list came from.
    EXPECT_EQ(window_->DvdFolder(), Fixture("dvd"));

    dialogs_.QueueAnswer(TMessageResult::Yes);
    window_->Dvd().OpenDvd(QString::fromStdString(Fixture("dvd_chapters")));
    // Yes replaces the three rows with the one title of the new disc.
    EXPECT_EQ(window_->SourceList().Count(), 1);
    EXPECT_EQ(c_.Get<QLineEdit>("edtTo")->text(), "12");

    // Clearing the list empties the group.
    c_.Get<QPushButton>("BtnClear")->click();
    // With the list cleared, no row remains to fill the group, so its boxes are off and its texts
    // empty.
    EXPECT_FALSE(c_.Get<QComboBox>("cmbSubtitle")->isEnabled());
    EXPECT_EQ(c_.Get<QLineEdit>("edtTo")->text(), "");
    EXPECT_EQ(c_.Get<QGroupBox>("GroupBox3")->title(), "");
}

} // namespace
} // namespace tessaro
