// The main window's preview group, preferences and new-version notice in place: the list's
// double click and the play-after-add flag, the stop when the list empties and at exit, the
// preferences dialog made once with the folder chooser, and an accepted upgrade that closes
// the window without the exit question.
#include "FrmPreference.h"
#include "NoticeServer.h"
#include "PreviewPanel.h"
#include "VersionNotice.h"
#include "VideoSurfaceWidget.h"
#include "WindowTestSupport.h"
#include "crop/FrmCrop.h"
#include "run/RunController.h"
#include "sources/SourceListPanel.h"
#include "watermark/FrmWatermark.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTreeView>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::WaitUntil;
using test::WhenModalOpens;

class MainWindowPreview : public test::TMainWindowTest {
protected:
    // A fatal failure here returns only from this helper, so the calling test keeps running after
    // a failed add; AddPaths must report exactly one row taken.
    void AddFixture(TfrmMain& window, const char* name) {
        ASSERT_EQ(window.Sources().AddPaths({QString::fromStdString(Fixture(name))}), 1);
    }
    // Waits for both the Playing state and a non-null picture on pan1, so a frame has actually
    // been drawn and not just the state switched; callers assert on the returned result.
    bool Playing(TfrmMain& window) {
        return WaitUntil([&] {
            return window.Preview().Model().State() == TPreviewState::Playing &&
                   !window.Preview().Widgets().pan1->Picture().isNull();
        });
    }

    // Sets TESSARO_OPEN_COMMAND to "true" through a scoped member for every test of this fixture.
    test::TScopedEnv openCommand_{"TESSARO_OPEN_COMMAND", "true"};
};

TEST_F(MainWindowPreview, DoubleClickPlaysTheRowAndARunOrAnEmptiedListStopsThePreview) {
    auto window = ShowWindow();
    const test::TNamedControls c(*window);
    AddFixture(*window, "h264_aac.mp4");
    // Adding a file alone does not start the preview; only a double click or the play-after-add
    // flag does.
    EXPECT_TRUE(window->PreviewStopped());

    const QRect row =
        c.Get<QTreeView>("lvFiles")->visualRect(c.Get<QTreeView>("lvFiles")->model()->index(0, 0));
    // A double click as the desktop delivers it: a click, then the second press.
    QTest::mouseClick(c.Get<QTreeView>("lvFiles")->viewport(), Qt::LeftButton, {}, row.center());
    // The double click goes to the viewport, not the tree view, because the view's mouse events
    // arrive through its viewport.
    QTest::mouseDClick(c.Get<QTreeView>("lvFiles")->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(Playing(*window)) << window->Preview().Player().LastError();
    EXPECT_FALSE(window->PreviewStopped());
    EXPECT_EQ(window->Preview().Player().FileName(), Fixture("h264_aac.mp4"));
    // The log line comes from the opened fixture, whose frames are 320x240.
    EXPECT_TRUE(c.Get<QPlainTextEdit>("mmoLog")->toPlainText().contains("frame size: 320x240"));

    // A conversion run about to start stops the preview.
    emit window->Run().starting();
    // The signal is emitted directly, so no conversion really runs; both the window's stopped flag
    // and the player's own state must show the stop.
    EXPECT_TRUE(window->PreviewStopped());
    EXPECT_EQ(window->Preview().Player().State(), psStop);
    // Play restarts the same row after the run's stop, which gives the Clear step below something
    // to stop.
    QTest::mouseClick(c.Get<QToolButton>("imgbtnPlay"), Qt::LeftButton);
    ASSERT_TRUE(Playing(*window));

    c.Get<QAction>("Clear1")->trigger();
    EXPECT_TRUE(window->PreviewStopped());
    EXPECT_EQ(window->Preview().Player().State(), psStop);
    // With the list empty and nothing playing, the Stop button is disabled.
    EXPECT_FALSE(c.Get<QToolButton>("imgbtnStop")->isEnabled());
}

TEST_F(MainWindowPreview, PlayOnAnEmptyListOffersDrivesAndPlaysTheNextAddedFile) {
    auto window = ShowWindow();
    const test::TNamedControls c(*window);
    // On an empty list Play has nothing to play, so it sets the play-after-add flag and opens the
    // add-DVD menu instead.
    QTest::mouseClick(c.Get<QToolButton>("imgbtnPlay"), Qt::LeftButton);
    EXPECT_TRUE(window->PlayAfterAdd());
    EXPECT_TRUE(WaitUntil([&] { return c.Get<QMenu>("PopupMenuAddDVD")->isVisible(); }));
    // Hiding the menu dismisses it without choosing a drive, and the preview stays stopped.
    c.Get<QMenu>("PopupMenuAddDVD")->hide();
    EXPECT_TRUE(window->PreviewStopped());

    AddFixture(*window, "mpeg2_ac3.mpg");
    EXPECT_FALSE(window->PlayAfterAdd()) << "the file Add takes the flag";
    ASSERT_TRUE(Playing(*window));

    // At exit the player is told to stop without the window waiting for it.
    dialogs_.QueueAnswer(TMessageResult::Yes);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->PreviewStopped());
    // The player's stop is awaited with WaitUntil, since close returns before the player has
    // finished stopping.
    EXPECT_TRUE(WaitUntil([&] { return window->Preview().Player().State() == psStop; }));
}

TEST_F(MainWindowPreview, PreferenceIsMadeOnceAndBrowsesWithTheFolderDialog) {
    auto window = ShowWindow();
    const fs::path pictures = dir_.Path() / "pictures";
    fs::create_directories(pictures);
    // The output folder under the temp dir is where the folder dialog first opens, as the
    // FolderStarts check below expects.
    fs::create_directories(dir_.Path() / "videoconverter");
    // A folder that cannot take the pictures is refused and the dialog opens again at it.
    dialogs_.QueueFolder("/proc");
    // Trace: the first browse returns /proc, which is refused with a message naming it; the dialog
    // reopens starting at /proc and returns pictures, which is taken.
    dialogs_.QueueFolder(pictures.string());
    // Registered before the trigger below, because the preferences dialog is modal and the handler
    // runs while trigger is still inside it.
    WhenModalOpens([&](QWidget* modal) {
        auto* preference = qobject_cast<TfrmPreference*>(modal);
        ASSERT_NE(preference, nullptr);
        EXPECT_EQ(preference->parentWidget(), window.get());
        test::Child<QPushButton>(*preference, "btnBrows")->click();
        EXPECT_EQ(dialogs_.FolderStarts(),
                  (std::vector<std::string>{dir_.Str() + "/videoconverter", "/proc"}));
        EXPECT_TRUE(!dialogs_.Requests().empty() &&
                    dialogs_.Requests().back().text.find("/proc") != std::string::npos);
        EXPECT_EQ(preference->Controls().edtSnapDirectory->text().toStdString(), pictures.string());
        // Cancel is pressed, yet the folder is checked as stored below, because Browse writes the
        // setting as soon as it is chosen.
        preference->Controls().btnCancel->click();
    });
    test::Child<QAction>(*window, "Options1")->trigger();
    TfrmPreference* first = window->Preference();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Stored("settings", "SnapOutPutDir"), pictures.string()) << "Browse stores at once";

    // The second opening is rejected at once; only the identity of the dialog object matters here.
    WhenModalOpens([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    test::Child<QAction>(*window, "Options1")->trigger();
    EXPECT_EQ(window->Preference(), first) << "kept for later openings";
}

TEST_F(MainWindowPreview, AcceptedUpgradeClosesWithoutTheExitQuestion) {
    test::TNoticeServer server;
    // The served notice names 3.4, and the upgrade question asks about that version.
    server.Body = test::Notice("3.4");
    // UpdateUrl points the window's version check at the local notice server.
    test::WriteTextFile(SettingsPath(), "[settings]\nUpdateUrl=" + server.Url() + "\n");

    // Answering No leaves the window running.
    auto kept = ShowWindow();
    ASSERT_NE(kept->VersionNotice(), nullptr);
    // The question is asked only after the check finishes, so the test waits for that before
    // counting requests.
    ASSERT_TRUE(WaitUntil([&] { return !kept->VersionNotice()->Running(); }));
    // Nothing is queued yet, so the scripted service answers No to the upgrade question.
    ASSERT_EQ(dialogs_.Requests().size(), 1u);
    EXPECT_EQ(dialogs_.Requests()[0].text, "Do you want to upgrade to Tessaro 3.4 now?");
    EXPECT_TRUE(kept->isVisible());
    EXPECT_FALSE(kept->ClosingForUpgrade());
    EXPECT_TRUE(fs::exists(dir_.Path() / "plovunet.xml")) << "beside the settings file";
    dialogs_.QueueAnswer(TMessageResult::Yes); // the exit question
    kept->close();
    // The first window is destroyed before the second is shown, so the two version checks never
    // overlap.
    kept.reset();

    // Clearing the dialogs means only the second window's requests are counted.
    dialogs_.Clear();
    dialogs_.QueueAnswer(TMessageResult::Yes);
    auto window = ShowWindow();
    // The Yes queued above accepts the upgrade, and the window then hides itself with no action
    // from the test.
    ASSERT_TRUE(WaitUntil([&] { return !window->isVisible(); }));
    EXPECT_TRUE(window->ClosingForUpgrade());
    EXPECT_EQ(window->Global(), nullptr) << "closed";
    ASSERT_EQ(dialogs_.Requests().size(), 1u) << "no exit question";
    EXPECT_EQ(dialogs_.Requests()[0].caption, "Warning - New Version Available for Download.");
}

TEST_F(MainWindowPreview, TheEffectsItemsStopThePreviewAndEditTheSelectedRowInANewEditor) {
    auto window = ShowWindow();
    const test::TNamedControls c(*window);
    AddFixture(*window, "h264_aac.mp4");
    QAction* contextItem = window->Sources().ContextItem("VideoEffect2");
    // In Qt "&&" shows a literal ampersand, and both the main menu item and the list's context
    // item carry the same text.
    EXPECT_EQ(contextItem->text(), "&Video Effect && Water Mark");
    EXPECT_EQ(c.Get<QAction>("VideoEffect1")->text(), "&Video Effect && Water Mark");
    // Row 0 is made current so the preview plays it and the editor edits it.
    window->SourceList().SetCurrent(0);
    window->Preview().imgbtnPlayClick();
    ASSERT_TRUE(Playing(*window)) << window->Preview().Player().LastError();

    for (QAction* item : {c.Get<QAction>("VideoEffect1"), contextItem}) {
        TfrmWaterMark* shown = nullptr;
        bool previewStopped = false;
        WhenModalOpens([&](QWidget* dialog) {
            shown = qobject_cast<TfrmWaterMark*>(dialog);
            // Captured while the editor is open, which shows the preview was stopped before the
            // modal editor appeared.
            previewStopped = window->PreviewStopped();
            ASSERT_NE(shown, nullptr);
            // Ok stores the editor's values in the selected row.
            shown->Controls().trcImageAlpha->setValue(77);
            QTest::mouseClick(shown->Controls().btnOk, Qt::LeftButton);
        });
        // A guarded pointer to the editor left by the earlier pass; after the trigger it must be
        // null, so that editor was deleted and a fresh one made.
        const QPointer<TfrmWaterMark> before = window->WaterMark();
        item->trigger();
        EXPECT_TRUE(previewStopped);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown, window->WaterMark());
        EXPECT_TRUE(before.isNull()); // a new window for every use
        EXPECT_EQ(shown->parent(), window.get());
        // The alpha of 77 chosen in the editor lands in the selected row once Ok is pressed.
        EXPECT_EQ(window->SourceList().Record(0).ImageAlpha, 77);
    }
}

TEST_F(MainWindowPreview, TheCropItemsStopThePreviewAndEditTheSelectedRowInANewEditor) {
    auto window = ShowWindow();
    const test::TNamedControls c(*window);
    AddFixture(*window, "h264_aac.mp4");
    QAction* contextItem = window->Sources().ContextItem("Crop2");
    EXPECT_EQ(contextItem->text(), "&Crop");
    EXPECT_EQ(c.Get<QAction>("Crop1")->text(), "&Crop");
    window->SourceList().SetCurrent(0);
    window->Preview().imgbtnPlayClick();
    ASSERT_TRUE(Playing(*window)) << window->Preview().Player().LastError();

    // Each pass writes a different value (1 through Crop1, 2 through the context item), so the
    // second check cannot pass on the first pass's stored value.
    int up = 1;
    for (QAction* item : {c.Get<QAction>("Crop1"), contextItem}) {
        TfrmCrop* shown = nullptr;
        bool previewStopped = false;
        WhenModalOpens([&](QWidget* dialog) {
            shown = qobject_cast<TfrmCrop*>(dialog);
            previewStopped = window->PreviewStopped();
            ASSERT_NE(shown, nullptr);
            // The editor enables spedUp only after it has set itself up, so the value is written
            // after that point.
            ASSERT_TRUE(WaitUntil([&] { return shown->Controls().spedUp->isEnabled(); }));
            shown->Controls().spedUp->setValue(up);
            QTest::mouseClick(shown->Controls().btnOk, Qt::LeftButton);
        });
        const QPointer<TfrmCrop> before = window->CropEditor();
        item->trigger();
        EXPECT_TRUE(previewStopped);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown, window->CropEditor());
        EXPECT_TRUE(before.isNull()); // a new window for every use
        EXPECT_EQ(shown->parent(), window.get());
        EXPECT_EQ(window->SourceList().Record(0).ViewCropTop, up);
        ++up;
    }
}

} // namespace
} // namespace tessaro
