// The source list on the main window, driven offscreen: Add through the real open dialog,
// destinations that follow format and folder, the keys, check boxes, menus and drops.
#include "WindowTestSupport.h"
#include "formatpanel/FormatChooser.h"
#include "formatpanel/FormatPanel.h"
#include "sources/SourceListPanel.h"
#include "sources/SourceListView.h"
#include "window/OutputFolderRow.h"

#include <QAction>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QUrl>
#include <gmock/gmock.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::WaitUntil;
using test::WhenModalOpens;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The comma expression calls Register while this file's statics are initialised, so the shared
// environment is in place before any test runs; the bool only gives the call a home at namespace
// scope.
const bool registered = (test::TAppEnvironment::Register(), true);

// Reads column 0 of whatever the dialog's child view named "listView" shows under its root index,
// so the result is what a user sees in the folder just set.
QStringList ListedNames(QFileDialog* dialog) {
    QStringList names;
    auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        names << view->model()->index(row, 0, root).data().toString();
    }
    // Sorting makes the comparison independent of the order the dialog lists its entries in.
    names.sort();
    return names;
}

// Every column shows its whole caption; the columns after the source keep the program's
// width unless their caption needs more, and the source takes the rest of the list's width.
void ExpectColumnsFit(const QTreeView& view, TRowKind kind) {
    const std::vector<TListColumn>& columns = ColumnsOf(kind);
    int total = 0;
    for (int column = 0; column < int(columns.size()); ++column) {
        // The header's size hint for a section is the width its caption needs, so this is the
        // floor every column must reach.
        const int caption = view.header()->sectionSizeHint(column);
        EXPECT_GE(view.columnWidth(column), caption) << columns[std::size_t(column)].Caption;
        // Column 0 is the source column, which only has to fit its caption because it absorbs
        // whatever width the others leave.
        if (column > 0) {
            EXPECT_EQ(view.columnWidth(column),
                      std::max(columns[std::size_t(column)].Width, caption));
        }
        total += view.columnWidth(column);
    }
    // The widths must add up exactly to the viewport: with a viewport of 800 and other columns of
    // 100, 120, 90 and 80, the source column must be 410.
    EXPECT_EQ(total, view.viewport()->width());
}

// Each test gets its own media folder holding three real media fixtures under new names and one
// text file, so the dialog filter and the refusal messages have something to leave out.
class SourceListWidget : public test::TMainWindowTest {
protected:
    void SetUp() override {
        TMainWindowTest::SetUp();
        media_ = dir_.Path() / "media";
        fs::create_directories(media_);
        // The copy keeps the MP4 content under an .avi name; the dialog filters by name pattern,
        // while the length column still comes from the content.
        fs::copy_file(Fixture("h264_aac.mp4"), media_ / "clip.avi");
        fs::copy_file(Fixture("mpeg2_ac3.mpg"), media_ / "talk.mpg");
        fs::copy_file(Fixture("audio.mp3"), media_ / "SONG.MP3");
        test::WriteTextFile(media_ / "notes.txt", "not media");
    }
    // Builds the full path only; the file need not exist, as the missing-file test relies on.
    std::string Media(const char* name) const { return (media_ / name).string(); }
    // Returns one column's display text for every row of the lvFiles model, top to bottom; columns
    // are addressed by the fc constants.
    std::vector<std::string> Cells(const TfrmMain& window, int column) const {
        std::vector<std::string> cells;
        QAbstractItemModel* model = test::Child<QTreeView>(window, "lvFiles")->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            cells.push_back(model->index(row, column).data().toString().toStdString());
        }
        return cells;
    }
    // Skips the dialog and hands full paths straight to the panel, in the order given.
    void AddThroughModel(TfrmMain& window, std::initializer_list<const char*> names) {
        QStringList paths;
        for (const char* name : names) {
            paths << QString::fromStdString(Media(name));
        }
        window.Sources().AddPaths(paths);
    }

    fs::path media_;
};

// Ctrl+O opens the dialog; its first filter lists "*.AVI" files named in lower case too.
TEST_F(SourceListWidget, AddThroughTheOpenDialog) {
    auto window = ShowWindow();
    QStringList listed;
    QStringList filters;
    // The handler is set up before Ctrl+O because the modal dialog has to be driven from inside
    // it; the asserts after the key click expect it already closed.
    WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        dialog->setDirectory(QString::fromStdString(media_.string()));
        // The dialog fills its list asynchronously after the folder changes, so the test waits for
        // at least the two matching names before reading them.
        WaitUntil([&] { return ListedNames(dialog).size() >= 2; });
        listed = ListedNames(dialog);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Quoted names separated by a space select several files in one go, as a user would type
        // them; Return accepts the dialog.
        name->setText(QStringLiteral("\"clip.avi\" \"talk.mpg\""));
        QTest::keyClick(name, Qt::Key_Return);
    });
    // The spy exists before the key click so an emission made while the dialog is handled is
    // counted.
    QSignalSpy added(&window->Sources(), &TSourceListPanel::filesAdded);
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);

    // One emission for the whole batch, not one per file.
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(listed, QStringList({"clip.avi", "talk.mpg"})) << "folders, .txt and .MP3 left out";
    EXPECT_EQ(filters.size(), 36);
    EXPECT_TRUE(filters[0].startsWith("All Supported Video Formats (*.AVI *.AVM "));
    EXPECT_EQ(filters.last(), QStringLiteral("All files (*.*) (*.*)"));
    EXPECT_THAT(Cells(*window, fcSource), ElementsAre(Media("clip.avi"), Media("talk.mpg")));
    EXPECT_THAT(Cells(*window, fcLength), ElementsAre("0:00:12", "0:00:12"));
    // Cells hold only the file name: source stem plus "_(new)" plus the default format's
    // extension; the full path lives in the record's OutputName.
    EXPECT_THAT(Cells(*window, fcDestination), ElementsAre("clip_(new).mp4", "talk_(new).mp4"));
    // After an add the first row is current and the list has the focus.
    EXPECT_EQ(window->SourceList().Current(), 0);
    EXPECT_EQ(window->focusWidget(), test::Child<QTreeView>(*window, "lvFiles"));

    // Cancelling adds nothing.
    WhenModalOpens([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    test::Child<QPushButton>(*window, "BtnAdd")->click();
    EXPECT_EQ(window->SourceList().Count(), 2);
    EXPECT_EQ(added.count(), 1);
}

// Files that cannot be added are named with their reasons in one message; the others are added.
TEST_F(SourceListWidget, RefusedFilesAreNamedInOneMessage) {
    auto window = ShowWindow();
    const std::string missing = Media("gone.mp4");
    QSignalSpy added(&window->Sources(), &TSourceListPanel::filesAdded);
    // AddPaths returns how many paths were added: here only one of the three.
    EXPECT_EQ(window->Sources().AddPaths({QString::fromStdString(Media("notes.txt")),
                                          QString::fromStdString(Media("clip.avi")),
                                          QString::fromStdString(missing)}),
              1);

    EXPECT_EQ(added.count(), 1);
    EXPECT_THAT(Cells(*window, fcSource), ElementsAre(Media("clip.avi")));
    // Exactly one message request proves the two refusals were gathered into one message, listed
    // in the order the paths were given, each with its reason.
    ASSERT_EQ(dialogs_.Requests().size(), 1u);
    EXPECT_EQ(dialogs_.Requests()[0].text, "These files were not added:\n" + Media("notes.txt") +
                                               ": not a media file the program can read\n" +
                                               missing + ": file not found");
    EXPECT_EQ(dialogs_.Requests()[0].caption, "Tessaro");
    EXPECT_EQ(dialogs_.Requests()[0].icon, TMessageIcon::Warning);

    // Adding the same file again says so.
    dialogs_.Clear();
    // A duplicate path counts as refused: 0 is returned and the same kind of message names it.
    EXPECT_EQ(window->Sources().AddPaths({QString::fromStdString(Media("clip.avi"))}), 0);
    ASSERT_EQ(dialogs_.Requests().size(), 1u);
    EXPECT_EQ(dialogs_.Requests()[0].text,
              "These files were not added:\n" + Media("clip.avi") + ": already in the list");
}

TEST_F(SourceListWidget, DestinationsFollowTheChosenFormatAndFolder) {
    auto window = ShowWindow();
    AddThroughModel(*window, {"clip.avi", "talk.mpg"});
    // With no folder chosen, destinations go to the videoconverter folder under the test
    // directory.
    const std::string defaultFolder = dir_.Str() + "/videoconverter";
    EXPECT_EQ(window->SourceList().Record(0).OutputName, defaultFolder + "/clip_(new).mp4");

    test::ChooseFormat(*window, "General Video formats", "Xvid Video (*.avi)");
    EXPECT_THAT(Cells(*window, fcDestination), ElementsAre("clip_(new).avi", "talk_(new).avi"));
    EXPECT_EQ(window->CurrentFormatCode(), "207");

    // Another folder through "Browse"; a file already there moves the name on.
    const fs::path out = dir_.Path() / "out";
    fs::create_directories(out);
    // A file already at the intended name forces clip's destination on to "_(new_1)"; talk has no
    // clash and keeps "_(new)".
    test::WriteTextFile(out / "clip_(new).avi", "earlier");
    // Sets the answer to the next folder request, which the Browse click then makes.
    dialogs_.QueueFolder(out.string());
    test::Child<QPushButton>(*window, "btnBrows")->click();
    EXPECT_EQ(test::Child<QLineEdit>(*window, "edDirectory")->text().toStdString(), out.string());
    // The chosen folder is written to the settings file at once, not only when the program exits.
    EXPECT_EQ(Stored("settings", "OutPutDir"), out.string());
    EXPECT_THAT(Cells(*window, fcDestination), ElementsAre("clip_(new_1).avi", "talk_(new).avi"));
    EXPECT_EQ(window->SourceList().Record(1).OutputName, (out / "talk_(new).avi").string());
}

TEST_F(SourceListWidget, KeysClicksAndRemoveSelection) {
    auto window = ShowWindow();
    AddThroughModel(*window, {"clip.avi", "talk.mpg", "SONG.MP3"});
    TSourceListModel& list = window->SourceList();
    QTreeView* view = test::Child<QTreeView>(*window, "lvFiles");
    view->setFocus();

    // A click in a row's check box square toggles it; Space toggles the selected row.
    QRect caption;
    // visualRect is invalid until the view has laid out its rows, so the test polls for it.
    ASSERT_TRUE(WaitUntil([&] {
        caption = view->visualRect(view->model()->index(1, 0));
        return caption.isValid();
    }));
    // CheckBoxRect maps a row's cell rectangle to its check square; a click at that square's
    // centre both unchecks the row and selects it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      TSourceListView::CheckBoxRect(caption).center());
    EXPECT_FALSE(list.Row(1).Checked);
    EXPECT_EQ(list.Current(), 1) << "the click also selects the row";
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(list.Row(1).Checked);

    // Reverse Check from the Edit menu.
    list.SetChecked(1, false);
    test::Child<QAction>(*window, "ReverseCheck1")->trigger();
    EXPECT_FALSE(list.Row(0).Checked);
    EXPECT_TRUE(list.Row(1).Checked);
    EXPECT_FALSE(list.Row(2).Checked);

    // Delete removes the selected row: the last selects the new last, the first the new first.
    view->setCurrentIndex(view->model()->index(2, 0));
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_THAT(Cells(*window, fcSource), ElementsAre(Media("clip.avi"), Media("talk.mpg")));
    EXPECT_EQ(view->currentIndex().row(), 1);
    view->setCurrentIndex(view->model()->index(0, 0));
    QSignalSpy emptied(&window->Sources(), &TSourceListPanel::listEmptied);
    test::Child<QPushButton>(*window, "BtnRemove")->click();
    EXPECT_THAT(Cells(*window, fcSource), ElementsAre(Media("talk.mpg")));
    EXPECT_EQ(view->currentIndex().row(), 0);
    // listEmptied stays silent while any row remains; the Remove1 action removing the only row
    // then sends it once.
    EXPECT_EQ(emptied.count(), 0);
    test::Child<QAction>(*window, "Remove1")->trigger();
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(emptied.count(), 1) << "removing the only row stops the preview";
}

// Rows at odd positions take the theme's stripe; the selected row is filled in light blue,
// lighter while the list does not have the focus.
TEST_F(SourceListWidget, RowsAreDrawnWithStripesAndTheSelectionColours) {
    // The settings file is written before ShowWindow so the window reads the skin when it starts.
    test::WriteTextFile(SettingsPath(), "[settings]\nskinIndex=2\n"); // Orange
    auto window = ShowWindow();
    // The selection colour depends on whether the list has the focus, so the window must really be
    // active.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    AddThroughModel(*window, {"clip.avi", "talk.mpg", "SONG.MP3"});
    // Clearing the current row makes the first three checks see only the stripes.
    window->SourceList().SetCurrent(-1);
    QTreeView* view = test::Child<QTreeView>(*window, "lvFiles");
    // A point in the empty "Progress" cell of a row.
    const auto colourOf = [&](int row) {
        QRect rect;
        WaitUntil([&] {
            // The Progress cell is empty, so the pixel at its centre is pure row background.
            rect = view->visualRect(view->model()->index(row, fcFileProgress));
            return rect.isValid();
        });
        // Grabbing again on every call renders the viewport as it is now, so later calls see
        // selection and focus changes.
        return view->viewport()->grab().toImage().pixelColor(rect.center());
    };
    EXPECT_EQ(colourOf(0), QColor(Qt::white));
    EXPECT_EQ(colourOf(1), QColor(248, 242, 224));
    EXPECT_EQ(colourOf(2), QColor(Qt::white));

    view->setFocus();
    window->SourceList().SetCurrent(1);
    EXPECT_EQ(colourOf(1), QColor(185, 204, 236));
    // Moving the focus to another control leaves row 1 selected but drawn in the lighter colour.
    test::Child<QLineEdit>(*window, "edt1")->setFocus();
    EXPECT_EQ(colourOf(1), QColor(229, 236, 248));
}

TEST_F(SourceListWidget, RowMenusAreDisabledWithoutASelectedRow) {
    auto window = ShowWindow();
    const test::TNamedControls c(*window);
    const std::vector<QAction*> editItems = {
        c.Get<QAction>("Crop1"),     c.Get<QAction>("Trim1"),       c.Get<QAction>("VideoEffect1"),
        c.Get<QAction>("CheckAll1"), c.Get<QAction>("UncheckAll1"), c.Get<QAction>("ReverseCheck1"),
        c.Get<QAction>("Check1"),    c.Get<QAction>("Uncheck1")};
    const auto contextItems = [&] {
        std::vector<QAction*> items;
        for (const char* name : {"Crop2", "Trim2", "VideoEffect2", "Remove2", "Clear2", "Start2"}) {
            items.push_back(window->Sources().ContextItem(name));
        }
        return items;
    };
    const auto enabled = [](const std::vector<QAction*>& items) {
        std::vector<bool> states;
        for (QAction* item : items) {
            states.push_back(item->isEnabled());
        }
        return states;
    };

    // Emitting aboutToShow runs the menu's enabling logic without opening the menu.
    emit c.Get<QMenu>("Edit1")->aboutToShow();
    EXPECT_THAT(enabled(editItems), ::testing::Each(false)) << "empty list";
    c.Get<QPushButton>("BtnEdit")->click();
    // BtnEdit opens the row context menu; the menu becomes visible asynchronously, so the test
    // waits for it.
    ASSERT_TRUE(WaitUntil([&] { return c.Get<QMenu>("PopupMenuFiles")->isVisible(); }));
    EXPECT_THAT(enabled(contextItems()), ::testing::Each(false));
    // Add stays usable on an empty list, and Remove is hidden rather than merely disabled.
    EXPECT_TRUE(window->Sources().ContextItem("Add2")->isEnabled());
    EXPECT_FALSE(window->Sources().ContextItem("Remove2")->isVisible());
    // Closing the popup keeps it from taking later input.
    c.Get<QMenu>("PopupMenuFiles")->close();

    AddThroughModel(*window, {"clip.avi"});
    emit c.Get<QMenu>("Edit1")->aboutToShow();
    EXPECT_THAT(enabled(editItems), ::testing::Each(true));
    // Rows exist but none is current, which must disable the edit items just as an empty list
    // does.
    window->SourceList().SetCurrent(-1);
    emit c.Get<QMenu>("Edit1")->aboutToShow();
    EXPECT_THAT(enabled(editItems), ::testing::Each(false)) << "rows but none selected";
}

TEST_F(SourceListWidget, DroppedMediaFilesAreAddedAndDvdSourcesPassedOn) {
    auto window = ShowWindow();
    QTreeView* view = test::Child<QTreeView>(*window, "lvFiles");
    QMimeData data;
    // One media file, one text file, a DVD folder and a DVD image: each kind takes a different
    // path on drop.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Media("clip.avi"))),
                  QUrl::fromLocalFile(QString::fromStdString(Media("notes.txt"))),
                  QUrl::fromLocalFile(QString::fromStdString(Fixture("dvd"))),
                  QUrl::fromLocalFile(QString::fromStdString(Fixture("dvd.iso")))});
    QSignalSpy dvd(&window->Sources(), &TSourceListPanel::dvdPathsDropped);
    const QPoint at = view->viewport()->rect().center();
    // Enter and drop events go straight to the viewport; the enter must be accepted, or a real
    // drag would never deliver the drop.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);

    // Only the media file becomes a row; the text file is refused.
    EXPECT_THAT(Cells(*window, fcSource), ElementsAre(Media("clip.avi")));
    ASSERT_EQ(dvd.count(), 1);
    // Both DVD sources arrive together in one signal, as a single string list in its first
    // argument.
    EXPECT_EQ(dvd[0][0].toStringList().size(), 2);
}

// Rows of DVD titles bring their own columns; files added to such a list replace the titles.
TEST_F(SourceListWidget, ColumnsFollowTheRowKind) {
    auto window = ShowWindow();
    QTreeView* view = test::Child<QTreeView>(*window, "lvFiles");
    TlvFilesRecord record;
    // A DVD title row carries a title index instead of a file path.
    record.TitleIndex = 0;
    window->SourceList().AddDvdTitleRow(
        {"DVD Title 1", "0:00:19", "0:00:19", "720 x 480", "MPEG-2"}, record);
    // Title rows use six columns: the fourth holds the picture size and the fifth the video
    // format.
    ASSERT_EQ(view->model()->columnCount(), 6);
    EXPECT_EQ(view->model()->headerData(4, Qt::Horizontal).toString(), "Video Format");
    ExpectColumnsFit(*view, TRowKind::DvdTitle);
    EXPECT_EQ(view->model()->index(0, 3).data().toString(), "720 x 480");

    AddThroughModel(*window, {"talk.mpg"});
    // Adding a file replaces the titles, so the view falls back to the five file columns and the
    // source column holds only the new file.
    ASSERT_EQ(view->model()->columnCount(), 5);
    EXPECT_EQ(view->model()->headerData(3, Qt::Horizontal).toString(), "Destination File");
    ExpectColumnsFit(*view, TRowKind::File);
    EXPECT_THAT(Cells(*window, fcSource), ElementsAre(Media("talk.mpg")));
}

} // namespace
} // namespace tessaro
