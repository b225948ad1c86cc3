// Every window of the program, in each state that shows other controls, as a reader meets it:
// with the default font and with fonts 2 and 4 points larger no text is cut and no controls
// overlap; at the default font each window opens at its design size and fits a small screen;
// made larger, its list and picture areas take the room. With TESSARO_SCREENSHOTS set to a
// folder, pictures of every window are saved there in the light and the dark colours.
#include "DVDPlugIn.h"
#include "FrmAbout.h"
#include "FrmPreference.h"
#include "LayoutCheck.h"
#include "ThemeCatalog.h"
#include "VideoSurfaceWidget.h"
#include "WebLinks.h"
#include "WindowTestSupport.h"
#include "core/GlobalObject.h"
#include "crop/FrmCrop.h"
#include "crop/RectTracker.h"
#include "dvd/DvdPanel.h"
#include "formats/FormatCatalogue.h"
#include "run/FrmProgress.h"
#include "run/FrmShutDown.h"
#include "run/RunFigures.h"
#include "sources/SourceListPanel.h"
#include "trim/FrmTrim.h"
#include "watermark/FrmWatermark.h"

#include <QSignalSpy>
#include <QTabWidget>
#include <QTreeView>
#include <gmock/gmock.h>

QT_BEGIN_NAMESPACE
void PrintTo(const QSize& size, std::ostream* out) {
    *out << size.width() << "x" << size.height();
}
QT_END_NAMESPACE

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::LayoutProblems;
using test::ShowLaidOut;
using test::SmallScreen;
using test::TLargerFont;
using test::WaitUntil;
using ::testing::IsEmpty;

const bool registered = (test::TAppEnvironment::Register(), true);

// One window in one of its states, shown. The window is owned here unless it belongs to the
// main window.
struct TWindowState {
    std::string Name;
    QWidget* Window = nullptr;
    QSize DesignSize;                      // its size at the default font
    std::vector<const char*> GrowingAreas; // lists and pictures that take a larger window's room
    // The design size counts the window's frame (the main window's outer size).
    bool FrameCounted = false;
};

using TVisit = std::function<void(const TWindowState&)>;

class WindowLayout : public test::TMainWindowTest {
protected:
    static void SetUpTestSuite() { test::LoadConverterLibraries(); }
    void SetUp() override {
        TMainWindowTest::SetUp();
        // The DVD plug-in lies in the LibAV folder beside the executable.
        fs::create_directory_symlink(test::LibAvDir(), dir_.Path() / "LibAV");
    }

    // Builds every window in each of its states in turn, shows it in the skin and colour
    // scheme chosen and hands it to visit once its layout has settled (boxes resize to their
    // entries on a later layout pass).
    void ForEveryWindow(const TVisit& visit) {
        const TVisit settled = [&](const TWindowState& state) {
            WaitUntil([&] { return LayoutProblems(state.Window).empty(); }, 2000);
            visit(state);
        };
        VisitMainWindow(settled);
        VisitDialogs(settled);
        VisitEditors(settled);
    }

    // The main window empty, with file rows, with the chooser open, with each format of each
    // group chosen (their boxes differ, an audio format has none for video) and with DVD
    // title rows. Only the empty window is held to the design size: longer entries widen it.
    void VisitMainWindow(const TVisit& visit) {
        auto window = ShowWindow();
        window->setStyleSheet(StyleSheet());
        const auto state = [&](std::string name) {
            return TWindowState{std::move(name), window.get(), {}, {}, true};
        };
        TWindowState empty = state("main-window");
        empty.DesignSize = {TfrmMain::OuterWidth, TfrmMain::OuterHeight};
        empty.GrowingAreas = {"lvFiles", "pan1"};
        visit(empty);
        window->Sources().AddPaths({QString::fromStdString(Fixture("h264_aac.mp4"))});
        visit(state("main-window-files"));

        test::OpenChooser(*window);
        visit(state("main-window-chooser"));
        visit({"format-chooser", window->Formats().ChooserList()->window(), {}, {}});
        window->Formats().ToggleChooser(false);

        const std::vector<TFormatGroup>& groups = FormatGroups();
        for (int group = 0; group < int(groups.size()); ++group) {
            for (int position = 0; position < int(groups[group].Formats.size()); ++position) {
                test::ChooseFormat(*window, groups[group].Name, groups[group].Formats[position]);
                visit(state("main-window-format-" + std::to_string(FormatCodeOf(group, position))));
            }
        }

        dialogs_.QueueAnswer(TMessageResult::Yes); // the files give way to the titles
        window->Dvd().OpenDvd(QString::fromStdString(Fixture("dvd")));
        EXPECT_EQ(window->DvdFolder(), Fixture("dvd"));
        visit(state("main-window-dvd"));
    }

    void VisitDialogs(const TVisit& visit) {
        VisitProgress(visit);

        TfrmShutDown shutDown(nullptr);
        shutDown.Start(); // its first text is its longest
        Show(shutDown);
        visit({"shut-down", &shutDown, shutDown.size(), {}});

        TfrmPreference preference(SettingsPath(), {}, nullptr);
        Show(preference);
        visit({"preferences",
               &preference,
               {TfrmPreference::DefaultWidth, TfrmPreference::DefaultHeight},
               {}});

        TGlobalObject global;
        global.SetProductName("Tessaro");
        global.SetHomeUrl(TessaroHomeUrl);
        TfrmAbout about(nullptr, TessaroHomeUrl);
        Show(about);
        visit({"about", &about, {TfrmAbout::DefaultWidth, TfrmAbout::DefaultHeight}, {}});
    }

    // The progress window with its longest figures, running and paused.
    void VisitProgress(const TVisit& visit) {
        TfrmProgress progress(nullptr);
        TProgressFigures figures{37,
                                 "123:45:56",
                                 "654:32:10",
                                 "12345678 kb",
                                 "[1234/5678]",
                                 ShortFileText("/home/someone/Videos/Holiday recordings from "
                                               "the summer of 2025 part 1.mkv")};
        progress.ShowProgress(figures, TRunTimes{"123:45:12", "unknown", "123:59:59"});
        progress.ShowBar(37);
        progress.AppendLog("Converting task 1");
        Show(progress);
        const QSize design(TfrmProgress::DefaultWidth, TfrmProgress::DefaultHeight);
        visit({"progress", &progress, design, {"imgPreview"}});
        QTest::mouseClick(progress.Controls().btnPause, Qt::LeftButton);
        visit({"progress-paused", &progress, design, {}});
    }

    // The editors on a file row and on a DVD title row with a long name, the watermark
    // editor on each of its pages and with a text mark.
    void VisitEditors(const TVisit& visit) {
        ASSERT_TRUE(LoadDVDPlugIn(test::LibAvDir()));
        const std::string dvd = Fixture("dvd");
        ASSERT_EQ(DVDEnumTitle(dvd), 3);
        TSourceListModel files;
        files.AddFileRows({{Fixture("h264_aac.mp4"), 0, 0, "lbox"}});
        TSourceListModel titles;
        TlvFilesRecord title;
        title.TitleIndex = 1;
        ASSERT_TRUE(DVDGetTitle(1, title.TitleInfo));
        title.SourceName = std::string(150, 'n') + ".vob";
        titles.AddDvdTitleRow({"DVD Title 2"}, title);

        for (auto [sources, kind] : {std::pair(&files, "file"), std::pair(&titles, "dvd")}) {
            sources->SetCurrent(0);
            const std::string suffix = std::string("-") + kind;
            {
                TfrmTrim trim(*sources, TTrimSetup{test::LibAvDir(), dvd});
                trim.SetRow(0, dvd);
                QSignalSpy opened(&trim, &TfrmTrim::previewOpened);
                Show(trim);
                EXPECT_TRUE(!opened.isEmpty() || opened.wait(20000));
                visit({"trim" + suffix, &trim, TfrmTrim::DefaultSize, {"imgPreview"}});
            }
            {
                TfrmCrop crop(*sources, 0, TEditorSetup{test::LibAvDir(), dvd});
                Show(crop);
                EXPECT_TRUE(WaitUntil([&] { return crop.Controls().RectTracker->isEnabled(); }));
                visit({"crop" + suffix, &crop, TfrmCrop::DefaultSize, {"imgPreview"}});
            }
        }
        TfrmWaterMark watermark(files, 0, TWatermarkSetup{test::LibAvDir(), dvd});
        Show(watermark);
        const TWatermarkControls& w = watermark.Controls();
        EXPECT_TRUE(WaitUntil([&] { return !w.imgPreview->Picture().isNull(); }));
        for (int page = 0; page < w.pgcWaterMark->count(); ++page) {
            w.pgcWaterMark->setCurrentIndex(page);
            visit({"watermark-page" + std::to_string(page + 1),
                   &watermark,
                   TfrmWaterMark::DefaultSize,
                   {"imgPreview"}});
        }
        w.edtFont->setText(QStringLiteral("Tessaro"));
        visit({"watermark-text", &watermark, TfrmWaterMark::DefaultSize, {}});
    }

    QString StyleSheet() const { return QString::fromStdString(ThemeStyleSheet(skin_, scheme_)); }
    void Show(QWidget& window) const {
        window.setStyleSheet(StyleSheet());
        ASSERT_TRUE(ShowLaidOut(&window));
    }

    // The colours a new installation shows unless a test chooses others.
    int skin_ = SystemTheme;
    TColorScheme scheme_ = TColorScheme::Light;
};

class WindowLayoutAtFontSize : public WindowLayout, public ::testing::WithParamInterface<int> {};

TEST_P(WindowLayoutAtFontSize, NoTextIsCutAndNoControlsOverlap) {
    TLargerFont larger(GetParam());
    ForEveryWindow([](const TWindowState& state) {
        EXPECT_THAT(LayoutProblems(state.Window), IsEmpty()) << state.Name;
    });
}

INSTANTIATE_TEST_SUITE_P(DefaultAndLarger, WindowLayoutAtFontSize, ::testing::Values(0, 2, 4),
                         [](const auto& info) { return "Plus" + std::to_string(info.param); });

// Skins draw frames and paddings of their own: each of them, and the dark colours of System.
class WindowLayoutInSkin : public WindowLayout,
                           public ::testing::WithParamInterface<std::pair<int, TColorScheme>> {};

TEST_P(WindowLayoutInSkin, NoTextIsCutAndNoControlsOverlap) {
    std::tie(skin_, scheme_) = GetParam();
    ForEveryWindow([](const TWindowState& state) {
        EXPECT_THAT(LayoutProblems(state.Window), IsEmpty()) << state.Name;
    });
}

std::vector<std::pair<int, TColorScheme>> EverySkin() {
    std::vector<std::pair<int, TColorScheme>> skins;
    for (int skin = 0; skin < ThemeCount; ++skin) {
        skins.emplace_back(skin, TColorScheme::Light);
    }
    skins.emplace_back(SystemTheme, TColorScheme::Dark);
    return skins;
}

INSTANTIATE_TEST_SUITE_P(EverySkin, WindowLayoutInSkin, ::testing::ValuesIn(EverySkin()),
                         [](const auto& info) {
                             return "Skin" + std::to_string(info.param.first) +
                                    (info.param.second == TColorScheme::Dark ? "Dark" : "");
                         });

TEST_F(WindowLayout, WindowsOpenAtTheirDesignSizeAndFitASmallScreen) {
    ForEveryWindow([](const TWindowState& state) {
        if (!state.DesignSize.isEmpty()) {
            const QSize size =
                state.FrameCounted ? state.Window->frameGeometry().size() : state.Window->size();
            EXPECT_EQ(size, state.DesignSize) << state.Name;
        }
        const QSize least = state.Window->minimumSizeHint();
        EXPECT_LE(least.width(), SmallScreen.width()) << state.Name;
        EXPECT_LE(least.height(), SmallScreen.height()) << state.Name;
    });
}

TEST_F(WindowLayout, ListsAndPicturesTakeALargerWindowsRoom) {
    ForEveryWindow([](const TWindowState& state) {
        std::vector<QSize> before;
        for (const char* name : state.GrowingAreas) {
            QWidget* area = state.Window->findChild<QWidget*>(QString::fromUtf8(name));
            ASSERT_NE(area, nullptr) << state.Name << "/" << name;
            before.push_back(area->size());
        }
        if (before.empty()) {
            return;
        }
        const QSize designed = state.Window->size();
        state.Window->resize(1600, 1000);
        ASSERT_TRUE(WaitUntil([&] { return state.Window->size() == QSize(1600, 1000); }))
            << state.Name;
        QApplication::processEvents();
        for (size_t i = 0; i < before.size(); ++i) {
            const QSize now =
                state.Window->findChild<QWidget*>(QString::fromUtf8(state.GrowingAreas[i]))->size();
            EXPECT_GT(now.width(), before[i].width() + 200)
                << state.Name << "/" << state.GrowingAreas[i];
            EXPECT_GT(now.height(), before[i].height() + 150)
                << state.Name << "/" << state.GrowingAreas[i];
        }
        state.Window->resize(designed); // the window's next states are seen at their size
    });
}

// Pictures for a person to look at: every window in the light and the dark colours, at the
// scale the run was started with (QT_SCALE_FACTOR).
TEST_F(WindowLayout, Screenshots) {
    const char* folder = std::getenv("TESSARO_SCREENSHOTS");
    if (folder == nullptr) {
        GTEST_SKIP() << "TESSARO_SCREENSHOTS names no folder";
    }
    fs::create_directories(folder);
    for (const auto& [scheme, word] :
         {std::pair(TColorScheme::Light, "light"), std::pair(TColorScheme::Dark, "dark")}) {
        scheme_ = scheme;
        ForEveryWindow([&, word = word](const TWindowState& state) {
            const fs::path file = fs::path(folder) / (state.Name + "-" + word + ".png");
            EXPECT_TRUE(state.Window->grab().save(QString::fromStdString(file.string()))) << file;
        });
    }
}

} // namespace
} // namespace tessaro
