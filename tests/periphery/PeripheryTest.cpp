// Colour themes and their menu, help links and the about window.
#include "AppTestSupport.h"
#include "EngineTestSupport.h"
#include "FrmAbout.h"
#include "HelpMenu.h"
#include "QtTestApplication.h"
#include "TestPaths.h"
#include "ThemeManager.h"
#include "WebLinks.h"
#include "core/DialogService.h"
#include "core/ErrorReport.h"
#include "core/GlobalObject.h"
#include "core/IniFile.h"
#include "core/ShellOpen.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace tessaro;
using tessaro::test::TTempDir;

namespace {

using AppEnvironment = tessaro::test::TQtTestEnvironment<QApplication>;
// The comma expression registers the Qt test environment during static initialisation, before any
// test runs.
const bool registered = (AppEnvironment::Register(), true);

QApplication& App() {
    return AppEnvironment::App();
}

// Counts how often a window is hidden.
class HideCounter : public QObject {
public:
    int hides = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Counts Hide events only; returning false lets every event go on to the window.
        if (event->type() == QEvent::Hide) {
            ++hides;
        }
        return false;
    }
};

class Themes : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // The window is shown so that hiding it during a theme change can be seen.
        window_.show();
        window_.installEventFilter(&hides_);
    }
    // Each test gets its own temporary directory, so settings never carry over between tests.
    std::string SettingsPath() const { return dir_.Str() + "/tessaro.ini"; }
    void WriteSettings(const std::string& content) const {
        // Binary mode writes "\n" unchanged, which the byte-exact comparisons of the file depend
        // on.
        std::ofstream(SettingsPath(), std::ios::binary) << content;
    }
    // Start-up as the main window does it: stored theme, then the menu.
    void StartUp() {
        themes_.ApplyStoredTheme(SettingsPath());
        menu_ = new TSkinMenu(skin_, &window_, themes_, SettingsPath());
    }
    std::vector<int> CheckedItems() const {
        // Indexes of the checked items among the ThemeCount menu items.
        std::vector<int> checked;
        for (int i = 0; i < ThemeCount; ++i) {
            if (menu_->Item(i)->isChecked()) {
                checked.push_back(i);
            }
        }
        return checked;
    }

    // Declared first, so the application exists before window_ and the objects built on it, since
    // members initialise in declaration order.
    bool appReady_ = (App(), true);
    TTempDir dir_;
    QMainWindow window_;
    QMenu* skin_ = window_.menuBar()->addMenu(QStringLiteral("&Skin"));
    TThemeManager themes_{&window_};
    TSkinMenu* menu_ = nullptr;
    HideCounter hides_;
};

TEST_F(Themes, CatalogueOrderAndLooks) {
    const char* names[] = {"Default", "Gray",  "Orange",     "Purple",
                           "Red",     "Green", "Light blue", "System"};
    std::set<std::string> sheets;
    // The set of style sheets ends up with ThemeCount entries because only System differs between
    // light and dark: seven looks, plus System's dark one.
    for (int i = 0; i < ThemeCount; ++i) {
        EXPECT_STREQ(ThemeName(i), names[i]);
        sheets.insert(ThemeStyleSheet(i, TColorScheme::Light));
        sheets.insert(ThemeStyleSheet(i, TColorScheme::Dark));
    }
    EXPECT_EQ(sheets.size(), std::size_t(ThemeCount)) << "seven looks and System's dark one";
    EXPECT_EQ(ThemeStyleSheet(SystemTheme, TColorScheme::Light), ThemeStyleSheet(0))
        << "System under a light desktop looks like Default";
    EXPECT_EQ(ThemeStyleSheet(0, TColorScheme::Dark), ThemeStyleSheet(0))
        << "only System follows the desktop";
    EXPECT_FALSE(IsThemeIndex(-1));
    EXPECT_TRUE(IsThemeIndex(SystemTheme));
    // 8 is one past the last index.
    EXPECT_FALSE(IsThemeIndex(8));
}

TEST_F(Themes, NoStoredIndexMeansSystem) {
    StartUp();
    EXPECT_EQ(themes_.ActiveTheme(), SystemTheme);
    EXPECT_EQ(CheckedItems(), std::vector<int>{SystemTheme});
    // Object names of the first and the System menu items.
    EXPECT_EQ(menu_->Item(0)->objectName(), QStringLiteral("Skin11"));
    EXPECT_EQ(menu_->Item(SystemTheme)->objectName(), QStringLiteral("Skin81"));
    EXPECT_EQ(StoredThemeIndex(test::DataDir() + "/tessaro-defaults.ini"), SystemTheme)
        << "a fresh installation starts with System";
}

TEST_F(Themes, IndexOutsideTheRangeKeepsTheDesignTimeTheme) {
    window_.setStyleSheet(QStringLiteral("QMainWindow { background: white; }"));
    // 9 and -1 are numbers out of range; "abc" is not a number.
    for (const char* stored : {"9", "-1", "abc"}) {
        WriteSettings(std::string("[settings]\nskinIndex=") + stored + "\n");
        // A new manager for each value, so one run's state cannot affect the next.
        TThemeManager themes(&window_);
        themes.ApplyStoredTheme(SettingsPath());
        const bool number = std::string(stored) != "abc";
        if (number) {
            EXPECT_EQ(themes.ActiveTheme(), DesignTimeTheme) << stored;
            // An out-of-range number leaves the window's own style sheet untouched.
            EXPECT_EQ(window_.styleSheet(), QStringLiteral("QMainWindow { background: white; }"));
        } else {
            EXPECT_EQ(themes.ActiveTheme(), SystemTheme) << "not a number: the default index";
        }
    }
}

TEST_F(Themes, OpeningTheMenuChecksTheStoredTheme) {
    StartUp();
    WriteSettings("[settings]\nskinIndex=4\n");
    // Opening the menu re-reads the file, so an edit made outside shows up; an out-of-range index
    // leaves no item checked.
    emit skin_->aboutToShow();
    EXPECT_EQ(CheckedItems(), std::vector<int>{4});
    WriteSettings("[settings]\nskinIndex=9\n");
    emit skin_->aboutToShow();
    EXPECT_TRUE(CheckedItems().empty());
}

TEST_F(Themes, ChoosingTheCheckedThemeDoesNothing) {
    WriteSettings("; mine\n[settings]\nskinIndex=2\n");
    StartUp();
    // The modification time and content are taken after start-up, so any write by the trigger
    // would show.
    const auto before = std::filesystem::last_write_time(SettingsPath());
    const std::string content = test::ReadTextFile(SettingsPath());

    menu_->Item(2)->trigger();

    EXPECT_EQ(hides_.hides, 0);
    EXPECT_TRUE(window_.isVisible());
    EXPECT_EQ(test::ReadTextFile(SettingsPath()), content);
    EXPECT_EQ(std::filesystem::last_write_time(SettingsPath()), before);
    EXPECT_EQ(CheckedItems(), std::vector<int>{2}) << "the item stays checked";
    // The theme in effect stays the same.
    EXPECT_EQ(themes_.ActiveTheme(), 2);
}

TEST_F(Themes, ChoosingSystemOnAFreshInstallationWritesNothing) {
    StartUp();
    menu_->Item(SystemTheme)->trigger();
    // With no settings file, choosing System does not create one.
    EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
    EXPECT_EQ(hides_.hides, 0);
}

TEST_F(Themes, ChoosingAnotherThemeAppliesAndStoresIt) {
    WriteSettings("; mine\n[settings]\nvolume=5\n");
    StartUp();
    menu_->Item(6)->trigger();

    EXPECT_EQ(hides_.hides, 1) << "hidden while the theme changes";
    EXPECT_TRUE(window_.isVisible()) << "and shown again";
    EXPECT_EQ(themes_.ActiveTheme(), 6);
    EXPECT_EQ(window_.styleSheet().toStdString(), ThemeStyleSheet(6));
    EXPECT_EQ(CheckedItems(), std::vector<int>{6});
    // The key is appended to the existing section; the comment and the other keys are kept.
    EXPECT_EQ(test::ReadTextFile(SettingsPath()), "; mine\n[settings]\nvolume=5\nskinIndex=6\n");
}

// Global because the reporter is a plain function pointer and cannot capture test state.
std::vector<std::string> reported;
void RecordReport(std::exception_ptr error) {
    reported.push_back(DescribeException(error).text);
}

TEST_F(Themes, FailedStoreIsReportedAfterTheThemeIsApplied) {
    // A regular file named "file" makes "file/tessaro.ini" impossible to create.
    std::ofstream(dir_.Path() / "file") << "x";
    const std::string path = dir_.Str() + "/file/tessaro.ini";
    TThemeManager themes(&window_);
    TSkinMenu menu(skin_, &window_, themes, path);
    // Called directly, the write error propagates as TIniWriteError, but only after the theme has
    // been applied.
    EXPECT_THROW(menu.ChooseTheme(1), TIniWriteError);
    EXPECT_TRUE(window_.isVisible());
    EXPECT_EQ(themes.ActiveTheme(), 1);

    reported.clear();
    SetExceptionReporter(&RecordReport);
    // Through the menu, the same failure goes to the exception reporter instead of escaping.
    menu.Item(3)->trigger();
    // Clears the reporter so later tests do not write into this test's vector.
    SetExceptionReporter(nullptr);
    EXPECT_EQ(reported, std::vector<std::string>{"Unable to write to " + path + "."});
    EXPECT_EQ(themes.ActiveTheme(), 3);
}

// A stand-in for xdg-open that appends its arguments to a log, one per line.
class Links : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        recorder_ = dir_.Str() + "/recorder";
        // The script appends each of its arguments on its own line to "<script>.out".
        std::ofstream(recorder_) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.out\"\n";
        chmod(recorder_.c_str(), 0755);
        // Link opening uses this variable's program, so every opened address ends up in the log.
        setenv("TESSARO_OPEN_COMMAND", recorder_.c_str(), 1);
        global_.SetProductName("Tessaro");
        global_.SetHomeUrl(TessaroHomeUrl);
        global_.SetHelpUrl(TessaroHelpUrl);
    }
    void TearDown() override { unsetenv("TESSARO_OPEN_COMMAND"); }
    std::string Opened() {
        // Waits for the spawned script so the log is complete; removing it afterwards lets each
        // call see only new openings.
        WaitForSpawnedPrograms();
        std::string text = test::ReadTextFile(recorder_ + ".out");
        std::filesystem::remove(recorder_ + ".out");
        return text;
    }
    // Looks up menu items by object name.
    QAction* Item(const char* name) { return window_.findChild<QAction*>(name); }

    bool appReady_ = (App(), true);
    TTempDir dir_;
    std::string recorder_;
    TGlobalObject global_;
    QMainWindow window_;
    QMenu* help_ = window_.menuBar()->addMenu(QStringLiteral("&Help"));
    THelpMenu* menu_ =
        new THelpMenu(help_, &window_, ReadHelpLinks(TIniFile(dir_.Str() + "/none")));
};

TEST_F(Links, HelpWebSiteAndSupportOpenTheirAddresses) {
    const std::pair<const char*, std::string> items[] = {
        {"Help2", TessaroHelpUrl},
        {"WebSite1", TessaroHomeUrl},
        {"SupportandContact1", TessaroSupportUrl},
    };
    for (const auto& [name, url] : items) {
        ASSERT_NE(Item(name), nullptr) << name;
        Item(name)->trigger();
        EXPECT_EQ(Opened(), url + "\n") << name;
    }
    EXPECT_EQ(Item("Help2")->text(), QStringLiteral("&Help"));
    EXPECT_EQ(Item("WebSite1")->text(), QStringLiteral("&Web Site"));
    EXPECT_EQ(Item("SupportandContact1")->text(), QStringLiteral("&Support and Contact"));
    EXPECT_EQ(Item("About")->text(), QStringLiteral("&About"));
}

TEST_F(Links, RelatedSoftwareOpensOnePagePerProduct) {
    auto* related = window_.findChild<QMenu*>(QStringLiteral("RelatedSoftware1"));
    ASSERT_NE(related, nullptr);
    ASSERT_EQ(related->actions().size(), 10);
    std::set<std::string> urls;
    for (QAction* item : related->actions()) {
        item->trigger();
        const std::string url = Opened();
        // Each product's page is the related-software address with the item's text, query-encoded,
        // as the product parameter.
        EXPECT_EQ(url, std::string(TessaroRelatedUrl) +
                           "?product=" + UrlQueryEncode(item->text().toStdString()) + "\n");
        urls.insert(url);
    }
    EXPECT_EQ(urls.size(), 10u);
    // Space becomes %20, & becomes %26 and / becomes %2F.
    EXPECT_EQ(UrlQueryEncode("Video Joiner & Co/2"), "Video%20Joiner%20%26%20Co%2F2");
}

TEST_F(Links, AboutWindowIsCreatedOnceAndShowsTheProduct) {
    int shown = 0;
    auto inspect = [&] {
        TfrmAbout* about = menu_->AboutWindow();
        // An ASSERT inside the lambda only leaves the lambda.
        ASSERT_NE(about, nullptr);
        ASSERT_TRUE(about->isVisible());
        ++shown;
        EXPECT_EQ(about->size(), QSize(400, 190)) << "its default size";
        EXPECT_LT(about->minimumWidth(), about->maximumWidth()) << "resizable";
        EXPECT_EQ(about->windowTitle(), QStringLiteral("About"));
        EXPECT_EQ(about->parentWidget(), &window_);
        auto* name = about->findChild<QLabel*>(QStringLiteral("lblAppNameVer"));
        EXPECT_EQ(name->text().toStdString(), "Tessaro " + TGlobalObject::ShownVersion());
        auto* rights = about->findChild<QLabel*>(QStringLiteral("lblRights"));
        EXPECT_EQ(rights->text(), QStringLiteral("All Rights Reserved"));
        auto* link = about->findChild<QLabel*>(QStringLiteral("lblWebSite"));
        EXPECT_TRUE(link->text().contains(QString::fromUtf8(TessaroHomeUrl)));
        // Activating the link must open the home address, which Opened checks after the window
        // closes.
        emit link->linkActivated(QString::fromUtf8(TessaroHomeUrl));
        auto* ok = about->findChild<QPushButton*>(QStringLiteral("btnOk"));
        EXPECT_EQ(ok->text(), QStringLiteral("&Ok"));
        ok->click();
    };
    // The checks after each trigger expect the window to be already closed and the inspection
    // done, so the inspection is queued on a zero timer to run while the window is open.
    QTimer::singleShot(0, inspect);
    Item("About")->trigger();
    TfrmAbout* first = menu_->AboutWindow();
    EXPECT_FALSE(first->isVisible()) << "Ok closed it";
    EXPECT_EQ(Opened(), std::string(TessaroHomeUrl) + "\n") << "the link opens the web site";

    QTimer::singleShot(0, inspect);
    Item("About")->trigger();
    // A second trigger reuses the window made by the first.
    EXPECT_EQ(menu_->AboutWindow(), first) << "reused";
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(Opened(), std::string(TessaroHomeUrl) + "\n");
}

// The settings file sets the pages: a missing key keeps the program's own page, an empty one
// hides its item (and the about window's link for the web site), a set one opens that page.
TEST_F(Links, SettingsFileSetsOrHidesThePages) {
    const std::string path = dir_.Str() + "/settings.ini";
    // help is set, home is empty and support is missing.
    std::ofstream(path) << "[links]\nhelp=https://docs.example.net/\nhome=\n";
    const THelpLinks links = ReadHelpLinks(TIniFile(path));
    EXPECT_EQ(links.help, "https://docs.example.net/");
    EXPECT_EQ(links.home, "");
    EXPECT_EQ(links.support, TessaroSupportUrl);

    QMainWindow window;
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("&Help"));
    THelpMenu menu(help, &window, links);
    auto item = [&](const char* name) { return window.findChild<QAction*>(name); };
    EXPECT_TRUE(item("Help2")->isVisible());
    EXPECT_FALSE(item("WebSite1")->isVisible());
    EXPECT_TRUE(item("SupportandContact1")->isVisible());
    item("Help2")->trigger();
    EXPECT_EQ(Opened(), "https://docs.example.net/\n");

    // Given an empty home address, the about window hides its web-site link.
    TfrmAbout about(&window, links.home);
    about.show();
    EXPECT_FALSE(about.findChild<QLabel*>(QStringLiteral("lblWebSite"))->isVisible());
}

} // namespace
