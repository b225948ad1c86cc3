// The main window frame, the splash window and the program-wide exception handler,
// driven offscreen.
#include "AppTestSupport.h"
#include "EngineTestSupport.h"
#include "QtTestApplication.h"
#include "ThemeManager.h"
#include "WindowTestSupport.h"
#include "base/EngineException.h"
#include "core/DialogService.h"
#include "core/ErrorReport.h"
#include "core/IniFile.h"
#include "runtime/LibraryLoader.h"
#include "window/Application.h"
#include "window/FrmCover.h"
#include "window/FrmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <fstream>

using namespace tessaro;
using tessaro::test::TTempDir;

namespace {

using AppEnvironment = tessaro::test::TQtTestEnvironment<TApplication>;
// The comma expression registers the Qt test environment during static initialisation, before any
// test runs; the bool itself is never read.
const bool registered = (AppEnvironment::Register(), true);

TApplication& App() {
    return AppEnvironment::App();
}

// Each test gets a fresh temp dir and a scripted dialog service; scope_ is declared after
// dialogs_, so the service exists before scope_ installs it and outlives it on teardown.
class MainWindow : public ::testing::Test {
protected:
    // Makes sure the application object exists before any widget is built.
    void SetUp() override { App(); }

    // The program dir keeps its trailing slash, and the settings and format files sit in the temp
    // dir, so nothing outside it is read or written.
    TAppLocation Location() const {
        return {dir_.Str() + "/", SettingsPath(), dir_.Str() + "/plovupspformat.ini"};
    }
    std::string SettingsPath() const { return dir_.Str() + "/tessaro.ini"; }
    void WriteSettings(const std::string& content) const {
        test::WriteTextFile(SettingsPath(), content);
    }
    std::unique_ptr<TfrmMain> ShowWindow() {
        auto window = std::make_unique<TfrmMain>(Location());
        window->show();
        return window;
    }

    TTempDir dir_;
    TScriptedDialogService dialogs_;
    TScopedDialogService scope_{dialogs_};
};

TEST_F(MainWindow, FirstShowState) {
    // HOME is overridden only while the window is built, inside the immediately called lambda, so
    // the default output folder lands in the temp dir, as the edDirectory check below expects.
    auto window = [this] {
        test::TScopedEnv home("HOME", dir_.Str().c_str());
        return ShowWindow();
    }();
    const test::TNamedControls c(*window);

    EXPECT_EQ(window->frameGeometry().size(), QSize(786, 522));
    EXPECT_LT(window->minimumSize().width(), window->maximumSize().width()) << "resizable";
    EXPECT_LT(window->minimumSize().height(), window->maximumSize().height()) << "resizable";
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tessaro 3.3"));
    EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("Tessaro"));

    ASSERT_NE(window->Global(), nullptr);
    EXPECT_EQ(TGlobalObject::Instance(), window->Global());
    EXPECT_EQ(window->Global()->SettingsPath(), SettingsPath());
    EXPECT_EQ(window->Global()->FormatPath(), dir_.Str() + "/plovupspformat.ini");
    EXPECT_EQ(window->Global()->VersionText(), TGlobalObject::FileVersionText());
    EXPECT_FALSE(window->Global()->HomeUrl().empty());
    EXPECT_FALSE(window->Global()->HelpUrl().empty());

    // At first show only Play is enabled; Pause, Stop, Snap and the position slider wait for a
    // playing preview.
    EXPECT_TRUE(c.Get<QToolButton>("imgbtnPlay")->isEnabled());
    EXPECT_FALSE(c.Get<QToolButton>("imgbtnPAuse")->isEnabled());
    EXPECT_FALSE(c.Get<QToolButton>("imgbtnStop")->isEnabled());
    EXPECT_FALSE(c.Get<QToolButton>("imgbtnSnap")->isEnabled());
    EXPECT_FALSE(c.Get<QSlider>("trcPreview")->isEnabled());
    EXPECT_TRUE(window->PreviewStopped());
    EXPECT_FALSE(window->PreviewPaused());
    EXPECT_FALSE(window->PlayAfterAdd());
    EXPECT_NE(window->PreviewFrame(), nullptr);

    const int menuBottom = window->menuBar()->geometry().bottom();
    for (QPushButton* button : {c.Get<QPushButton>("BtnAdd"), c.Get<QPushButton>("BtnRemove"),
                                c.Get<QPushButton>("BtnClear"), c.Get<QPushButton>("BtnEdit"),
                                c.Get<QPushButton>("BtnStart"), c.Get<QPushButton>("BtnExit"),
                                c.Get<QPushButton>("BtnAddDVD")}) {
        // Each button's top-left corner is mapped into window coordinates, so buttons in different
        // parent widgets can be compared with the menu bar.
        const QPoint top = button->mapTo(window.get(), QPoint(0, 0));
        EXPECT_EQ(top.y(), c.Get<QPushButton>("BtnAdd")->mapTo(window.get(), QPoint(0, 0)).y())
            << button->objectName().toStdString();
        EXPECT_GT(top.y(), menuBottom);
        EXPECT_LT(top.y(), menuBottom + 12) << "just below the menu bar";
        EXPECT_TRUE(button->isVisible());
    }

    EXPECT_EQ(c.Get<QLineEdit>("edDirectory")->text().toStdString(),
              dir_.Str() + "/videoconverter");
    EXPECT_TRUE(c.Get<QLineEdit>("edDirectory")->isReadOnly());
    EXPECT_EQ(window->CurrentFormatCode(), "1");
    EXPECT_EQ(c.Get<QLineEdit>("edt1")->text(), QStringLiteral("PSP MPEG-4 Normal Quality (*.mp4)"))
        << "the catalogue's name of the format the runs convert to";
    EXPECT_EQ(window->CurrentFormatName(), "PSP MPEG-4 Normal Quality (*.mp4)");
    EXPECT_EQ(c.Get<QLineEdit>("edt1")->textMargins(), QMargins(4, 2, 0, 0));

    EXPECT_EQ(c.Get<QSlider>("trcVolume")->minimum(), 0);
    EXPECT_EQ(c.Get<QSlider>("trcVolume")->maximum(), 128);
    // With no volume stored, the slider sits at 64, the middle of its 0 to 128 range.
    EXPECT_EQ(c.Get<QSlider>("trcVolume")->value(), 64) << "no volume stored: the middle";
    EXPECT_FALSE(c.Get<QCheckBox>("ckMute")->isChecked());

    const QStringList columns = {"Source", "Length", "Trimmed Length", "Destination File",
                                 "Progress"};
    QTreeView* list = c.Get<QTreeView>("lvFiles");
    ASSERT_EQ(list->model()->columnCount(), 5);
    int columnsWidth = 0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list->model()->headerData(i, Qt::Horizontal).toString(), columns[i]);
        // A column at least as wide as its section size hint shows its whole caption.
        EXPECT_GE(list->columnWidth(i), list->header()->sectionSizeHint(i))
            << "column " << i << " shows its whole caption";
        columnsWidth += list->columnWidth(i);
    }
    EXPECT_LE(columnsWidth, list->viewport()->width()) << "no sideways scrolling";

    EXPECT_FALSE(c.Get<QComboBox>("cmbAudioLanguage")->isEnabled());
    EXPECT_FALSE(c.Get<QComboBox>("cmbSubtitle")->isEnabled());
    EXPECT_EQ(window->DvdFolder(), "");
    EXPECT_FALSE(window->ClosingForUpgrade());
    EXPECT_FALSE(c.Get<QPlainTextEdit>("mmoLog")->isVisible());

    EXPECT_EQ(window->Themes().ActiveTheme(), SystemTheme) << "no skinIndex: System";
    EXPECT_TRUE(window->SkinMenu().Item(SystemTheme)->isChecked());
    // The window only reads the settings file at show; the file is first written elsewhere, for
    // example by the exit path.
    EXPECT_FALSE(std::filesystem::exists(SettingsPath())) << "showing writes nothing";
}

TEST_F(MainWindow, MenusHoldTheirItems) {
    auto window = ShowWindow();
    QStringList menus;
    for (QAction* action : window->menuBar()->actions()) {
        menus << action->text();
    }
    EXPECT_EQ(menus, QStringList({"&File", "&Edit", "&Tools", "&Options", "&Help"}));

    QStringList skins;
    for (QAction* action : test::Child<QMenu>(*window, "Skin1")->actions()) {
        skins << action->text();
    }
    EXPECT_EQ(skins, QStringList({"Default", "Gray", "Orange", "Purple", "Red", "Green",
                                  "Light blue", "System"}));
    for (const char* name : {"Help2", "WebSite1", "SupportandContact1", "About"}) {
        EXPECT_NE(window->findChild<QAction*>(name), nullptr) << name;
    }
    // The add-DVD drive menu holds no actions after show.
    EXPECT_TRUE(test::Child<QMenu>(*window, "AddDVDDriver1")->actions().isEmpty());
}

// Raw volume and mute strings as stored in the settings, with the slider value and mute state each
// should give.
struct TVolumeCase {
    const char* volume;
    const char* mute;
    int bar;
    bool muted;
};

TEST_F(MainWindow, VolumeAndMuteFromTheSettings) {
    // Trace: "200", "-5" and "loud" fall back to 64; "128" and "0" are kept; "0x20" is read as hex
    // 32. Of the mute values only "1" checks the box, and "5" leaves it clear.
    const TVolumeCase cases[] = {
        {"200", "1", 64, true},   {"-5", "0", 64, false},  {"128", "1", 128, true},
        {"0x20", "5", 32, false}, {"loud", "1", 64, true}, {"0", "0", 0, false},
    };
    for (const TVolumeCase& c : cases) {
        // Each pass rewrites the settings before building a new window, so no value carries over
        // from the previous case.
        WriteSettings(std::string("[settings]\nvolume=") + c.volume + "\nmute=" + c.mute + "\n");
        auto window = ShowWindow();
        EXPECT_EQ(test::Child<QSlider>(*window, "trcVolume")->value(), c.bar)
            << "volume " << c.volume;
        EXPECT_EQ(test::Child<QCheckBox>(*window, "ckMute")->isChecked(), c.muted)
            << "mute " << c.mute;
    }
}

TEST_F(MainWindow, StoredSettingsFillTheWindow) {
    // Section and key names differ in case from those the window reads, and they are still found;
    // the stored format name "Zune" is not what the window shows.
    WriteSettings("[SETTINGS]\noutputdir=/srv/videos\nFORMATCODE=203\nformatname=Zune\n"
                  "skinindex=3\n");
    auto window = ShowWindow();
    EXPECT_EQ(test::Child<QLineEdit>(*window, "edDirectory")->text(),
              QStringLiteral("/srv/videos"));
    EXPECT_EQ(window->CurrentFormatCode(), "203");
    EXPECT_EQ(test::Child<QLineEdit>(*window, "edt1")->text(),
              QStringLiteral("H.264/MPEG-4 AVC Video (*.mp4)"))
        << "the stored code decides the name shown";
    EXPECT_EQ(window->CurrentFormatName(), "H.264/MPEG-4 AVC Video (*.mp4)");
    EXPECT_EQ(window->Themes().ActiveTheme(), 3);
    // The active theme is shown by the window's style sheet as well as by the theme manager.
    EXPECT_EQ(window->styleSheet().toStdString(), ThemeStyleSheet(3));
}

TEST_F(MainWindow, ThemeIndexOutOfRangeKeepsTheDesignTimeTheme) {
    WriteSettings("[settings]\nskinIndex=9\n");
    auto window = ShowWindow();
    // An index with no matching theme keeps the design-time look: the style sheet stays empty and
    // no skin menu item is checked.
    EXPECT_EQ(window->Themes().ActiveTheme(), DesignTimeTheme);
    EXPECT_TRUE(window->styleSheet().isEmpty());
    for (int i = 0; i < ThemeCount; ++i) {
        EXPECT_FALSE(window->SkinMenu().Item(i)->isChecked()) << i;
    }
}

// The shipped defaults beside the format file become the settings file of a first start,
// before anything is read from it (the theme comes from them here).
TEST_F(MainWindow, FirstStartInstallsTheDefaultSettings) {
    // The defaults file lies in the same dir as the format file; both its theme and its
    // formatInfo203 section must come through in the new settings file.
    test::WriteTextFile(dir_.Str() + "/tessaro-defaults.ini",
                        "[settings]\nskinIndex=2\n[formatInfo203]\nparaVideoEncoder=libx264\n");
    auto window = ShowWindow();
    EXPECT_EQ(window->Themes().ActiveTheme(), 2);
    EXPECT_EQ(TIniFile(SettingsPath()).ReadString("formatInfo203", "paraVideoEncoder", ""),
              "libx264");
}

TEST_F(MainWindow, AnsweringNoKeepsEverything) {
    WriteSettings("[settings]\nvolume=10\n");
    auto window = ShowWindow();
    window->SourceList().AddFileRows({{"/videos/a.mpg", 0, 12, "lbox"}});
    dialogs_.QueueAnswer(TMessageResult::No);

    // Answering No to the exit question makes close return false and leaves the window, the
    // application object, the preview frame and the list as they were.
    EXPECT_FALSE(window->close());

    ASSERT_EQ(dialogs_.Requests().size(), 1u);
    const TMessageRequest& question = dialogs_.Requests()[0];
    EXPECT_EQ(question.caption, "Warning");
    EXPECT_EQ(question.text, "Do you really want to exit?");
    EXPECT_EQ(question.icon, TMessageIcon::Question);
    EXPECT_EQ(question.buttons, TMessageButtons::YesNo);
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(window->Global(), nullptr);
    EXPECT_EQ(TGlobalObject::Instance(), window->Global());
    EXPECT_NE(window->PreviewFrame(), nullptr);
    ASSERT_EQ(window->SourceList().Count(), 1);
    EXPECT_TRUE(window->SourceList().Row(0).Checked);
    // The volume written before show is still "10", so a refused close does not rewrite the
    // settings.
    EXPECT_EQ(TIniFile(SettingsPath()).ReadString("settings", "volume", ""), "10");
}

TEST_F(MainWindow, AnsweringYesClosesAndFreesTheApplicationObject) {
    auto window = ShowWindow();
    dialogs_.QueueAnswer(TMessageResult::Yes);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    // A Yes frees the application object and the preview frame as well as hiding the window.
    EXPECT_EQ(window->Global(), nullptr);
    EXPECT_EQ(TGlobalObject::Instance(), nullptr);
    EXPECT_EQ(window->PreviewFrame(), nullptr);
}

TEST_F(MainWindow, ClosingForUpgradeSkipsTheQuestion) {
    auto window = ShowWindow();
    // With the upgrade flag set, close neither asks the exit question nor waits for an answer.
    window->SetClosingForUpgrade(true);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(dialogs_.Requests().empty());
}

TEST_F(MainWindow, ExitButtonAsksTheSameQuestion) {
    auto window = ShowWindow();
    test::Child<QPushButton>(*window, "BtnExit")->click();
    ASSERT_EQ(dialogs_.Requests().size(), 1u);
    // Nothing is queued, so the exit question gets No and the window stays open.
    EXPECT_TRUE(window->isVisible()) << "the scripted service answers No";
}

TEST_F(MainWindow, UnloadableLibrariesLeaveALineInTheHiddenLog) {
    TLibraryLoader& loader = TLibraryLoader::Instance();
    // Unloading first makes the window's show really try to load the player libraries, with SDL
    // pointed at a missing file.
    loader.UnloadLibSet(PlayerLibraries);
    loader.SetFileNameOverride(TLibraryKind::libSDL, dir_.Str() + "/no-such-sdl.so");
    auto window = ShowWindow();
    // The override is cleared right after show, so later loads use the normal SDL file name.
    loader.SetFileNameOverride(TLibraryKind::libSDL, "");

    const QString log = test::Child<QPlainTextEdit>(*window, "mmoLog")->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("no-such-sdl.so"))) << log.toStdString();
    // The log holds exactly the loader's last error text, and it stays hidden with no message box.
    EXPECT_EQ(log.toStdString(), loader.LastErrorText());
    EXPECT_FALSE(test::Child<QPlainTextEdit>(*window, "mmoLog")->isVisible());
    EXPECT_TRUE(dialogs_.Requests().empty()) << "nothing else is shown";
}

TEST_F(MainWindow, LoadsThePlayerLibraries) {
    // Unloaded first so that the loading seen below is done by the window, from LibAV under the
    // program dir.
    TLibraryLoader::Instance().UnloadLibSet(PlayerLibraries);
    auto window = ShowWindow();
    EXPECT_TRUE(TLibraryLoader::Instance().IsLibSetLoaded(PlayerLibraries));
    EXPECT_EQ(TLibraryLoader::Instance().LibraryDir(), dir_.Str() + "/LibAV");
    EXPECT_TRUE(test::Child<QPlainTextEdit>(*window, "mmoLog")->toPlainText().isEmpty());
}

// A widget whose handlers fail the way window handlers can.
class FailingWidget : public QWidget {
public:
    // A custom event type; when it arrives, event() calls fail and marks the event handled, so an
    // exception leaves the widget's handler.
    static constexpr QEvent::Type FailEvent = QEvent::Type(QEvent::User + 1);
    std::function<void()> fail;

protected:
    bool event(QEvent* e) override {
        if (e->type() == FailEvent) {
            fail();
            return true;
        }
        return QWidget::event(e);
    }
};

struct THandlerCase {
    std::function<void()> fail;
    const char* text;
    TMessageIcon icon;
};

// Trace: engine errors get the Warning icon and others Error; a full stop is added unless the text
// ends in "!" or ")", so "Really?" becomes "Really?." while "Stopped (by user)" stays as it is.
TEST_F(MainWindow, EscapedExceptionsAreShownAndTheProgramGoesOn) {
    auto window = ShowWindow();
    ASSERT_TRUE(App().ExceptionHandlerInstalled());
    const THandlerCase cases[] = {
        {[] { throw EngineException("Cannot open file"); }, "Cannot open file.",
         TMessageIcon::Warning},
        {[] { throw EngineException("Cannot stop while working!"); }, "Cannot stop while working!",
         TMessageIcon::Warning},
        {[] { throw std::runtime_error("Bad value 42"); }, "Bad value 42.", TMessageIcon::Error},
        {[] { throw std::runtime_error("Really?"); }, "Really?.", TMessageIcon::Error},
        {[] { throw std::runtime_error("Stopped (by user)"); }, "Stopped (by user)",
         TMessageIcon::Error},
        {[] { throw TIniWriteError("/ro/tessaro.ini"); }, "Unable to write to /ro/tessaro.ini.",
         TMessageIcon::Error},
    };
    // The widget is never shown; sendEvent delivers synchronously, so each case's message request
    // exists before the checks run.
    FailingWidget widget;
    for (const THandlerCase& c : cases) {
        // Cleared for each case, so exactly one request per thrown exception is expected.
        dialogs_.Clear();
        widget.fail = c.fail;
        QEvent event(FailingWidget::FailEvent);
        QApplication::sendEvent(&widget, &event);
        ASSERT_EQ(dialogs_.Requests().size(), 1u) << c.text;
        EXPECT_EQ(dialogs_.Requests()[0].caption, "Tessaro");
        EXPECT_EQ(dialogs_.Requests()[0].text, c.text);
        EXPECT_EQ(dialogs_.Requests()[0].icon, c.icon) << c.text;
        EXPECT_EQ(dialogs_.Requests()[0].buttons, TMessageButtons::Ok);
    }
}

TEST_F(MainWindow, ExceptionFromAGuardedSlotReachesTheHandler) {
    auto window = ShowWindow();
    QPushButton button(QStringLiteral("Go"));
    button.resize(60, 24);
    button.show();
    int clicks = 0;
    // Guarded wraps each slot; the first slot's throw is reported once, and the second slot still
    // runs, so clicks reaches 2.
    QObject::connect(&button, &QPushButton::clicked, Guarded([&] {
        ++clicks;
        throw EngineException("Output file is in use");
    }));
    // The button is not checkable, so the clicked signal's checked argument is false.
    QObject::connect(&button, &QPushButton::clicked, Guarded([&](bool checked) {
        EXPECT_FALSE(checked);
        ++clicks;
    }));
    const QPointF centre(30, 12);
    // A press and release at the same point inside the 60x24 button make one click, delivered
    // synchronously.
    QMouseEvent press(QEvent::MouseButtonPress, centre, button.mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, button.mapToGlobal(centre),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &press);
    QApplication::sendEvent(&button, &release);
    ASSERT_EQ(dialogs_.Requests().size(), 1u);
    EXPECT_EQ(dialogs_.Requests()[0].text, "Output file is in use.");
    EXPECT_EQ(dialogs_.Requests()[0].icon, TMessageIcon::Warning);
    EXPECT_EQ(clicks, 2) << "the other handlers of the signal still run";
}

// Splash tests reuse the main window fixture for its temp dir and scripted dialogs.
class Splash : public MainWindow {};

TEST_F(Splash, BuiltInPictureWithoutASkinFile) {
    TfrmCover cover(dir_.Str() + "/skin/tessarocover.jpg");
    EXPECT_TRUE(cover.UsesBuiltInPicture());
    cover.show();
    // With no skin file the cover shows its built-in 399x239 picture.
    EXPECT_EQ(cover.size(), QSize(399, 239));
}

TEST_F(Splash, SkinPictureReplacesTheBuiltInOne) {
    std::filesystem::create_directory(dir_.Path() / "skin");
    const std::string path = dir_.Str() + "/skin/tessarocover.jpg";
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPG"));
    TfrmCover cover(path);
    EXPECT_FALSE(cover.UsesBuiltInPicture());
    cover.show();
    // A readable skin picture sets the cover's size, here 120x80.
    EXPECT_EQ(cover.size(), QSize(120, 80));
}

TEST_F(Splash, UnreadableSkinFileLeavesTheBuiltInPicture) {
    std::filesystem::create_directory(dir_.Path() / "skin");
    const std::string path = dir_.Str() + "/skin/tessarocover.jpg";
    std::ofstream(path) << "not a picture";
    TfrmCover cover(path);
    EXPECT_TRUE(cover.UsesBuiltInPicture());
    // A file that cannot be decoded falls back to the built-in picture quietly, with no message.
    EXPECT_TRUE(dialogs_.Requests().empty());
}

TEST_F(Splash, ClosesAtTheFirstTickAfterTheMainWindowShows) {
    TfrmCover cover(dir_.Str() + "/none.jpg");
    cover.show();
    TfrmMain window(Location());
    cover.SetMainWindow(&window);
    // The timer handler is called directly; at the first tick the main window is not shown yet, so
    // the cover stays open, and it closes at the first tick after the window shows.
    cover.tmr1Timer();
    EXPECT_TRUE(cover.isVisible()) << "main window not yet showing";
    window.show();
    cover.tmr1Timer();
    EXPECT_FALSE(cover.isVisible());
}

} // namespace
