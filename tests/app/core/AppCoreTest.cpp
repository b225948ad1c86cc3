// Application object, error texts, start-up state, file locations and helper programs.
#include "AppTestSupport.h"
#include "EngineTestSupport.h"
#include "TestPaths.h"
#include "base/EngineException.h"
#include "base/FileHelpers.h"
#include "core/AppPaths.h"
#include "core/ErrorReport.h"
#include "core/GlobalObject.h"
#include "core/IniFile.h"
#include "core/ShellOpen.h"
#include "core/StartState.h"

#include <filesystem>
#include <sstream>
#include <sys/stat.h>

using tessaro::test::BinDir;

using namespace tessaro;
using tessaro::test::TTempDir;

namespace {

// Each setter is called first with a value it takes and then with one it refuses; the getters must
// still return the first value, so a refused call leaves what was stored in place instead of
// clearing it.
TEST(GlobalObject, SettersIgnoreValuesFailingTheirGuard) {
    TGlobalObject global;
    // Constructing a TGlobalObject makes it the object Instance returns, so the values set here
    // are the ones the rest of the program would read.
    EXPECT_EQ(TGlobalObject::Instance(), &global);

    global.SetSettingsPath("/a/tessaro.ini");
    global.SetSettingsPath("/a/"); // 3 characters: ignored
    global.SetFormatPath("/b/f.ini");
    global.SetFormatPath("");
    global.SetProductName("Tessaro");
    global.SetProductName("");
    // The blanks around the version text are kept as given; only the empty text is refused.
    global.SetVersionText(" 1.200 ");
    global.SetVersionText("");
    global.SetHomeUrl("https://h/");
    global.SetHomeUrl("");
    global.SetHelpUrl("https://help/");
    global.SetHelpUrl("");

    EXPECT_EQ(global.SettingsPath(), "/a/tessaro.ini");
    EXPECT_EQ(global.FormatPath(), "/b/f.ini");
    EXPECT_EQ(global.ProductName(), "Tessaro");
    EXPECT_EQ(global.VersionText(), " 1.200 ");
    EXPECT_EQ(global.HomeUrl(), "https://h/");
    EXPECT_EQ(global.HelpUrl(), "https://help/");
    // No download address is ever set, so it reads back empty.
    EXPECT_EQ(global.DownloadUrl(), "");

    global.SetSettingsPath("/a/b"); // 4 characters: taken
    EXPECT_EQ(global.SettingsPath(), "/a/b");
}

TEST(GlobalObject, InstanceEndsWithTheObject) {
    { TGlobalObject global; }
    // The object made in the inner block is gone, and Instance must not keep pointing at it.
    EXPECT_EQ(TGlobalObject::Instance(), nullptr);
}

TEST(GlobalObject, RightCharsAndVersionText) {
    // RightChars takes the last n characters: a count beyond the length gives the whole text, and
    // zero gives nothing.
    EXPECT_EQ(TGlobalObject::RightChars("tessaro.ini", 3), "ini");
    EXPECT_EQ(TGlobalObject::RightChars("ab", 5), "ab");
    EXPECT_EQ(TGlobalObject::RightChars("ab", 0), "");
    // The parts after the first are written one after another behind the dot: (3, 3, 0, 0) gives
    // "3" "." "3" "0" "0", and (10, 2, 13, 4) gives "10" "." "2" "13" "4", each wrapped in single
    // blanks.
    EXPECT_EQ(TGlobalObject::VersionTextOf(3, 3, 0, 0), " 3.300 ");
    EXPECT_EQ(TGlobalObject::VersionTextOf(10, 2, 13, 4), " 10.2134 ");
    // A zero third part is left out of the shown version, as (3, 3, 0) giving "3.3" shows, while
    // (3, 10, 2) keeps all three parts.
    EXPECT_EQ(TGlobalObject::ShownVersionOf(3, 3, 0), "3.3");
    EXPECT_EQ(TGlobalObject::ShownVersionOf(3, 10, 2), "3.10.2");
}

// The program's version is the build's project version, in its four parts.
TEST(GlobalObject, FileVersionTextIsTheProjectVersion) {
    unsigned parts[4] = {};
    std::istringstream version(TESSARO_PROJECT_VERSION);
    char dot = 0;
    // Each char read takes one separator dot; the unsigned reads take the numbers between them.
    version >> parts[0] >> dot >> parts[1] >> dot >> parts[2] >> dot >> parts[3];
    // A version with fewer than four parts, or a part that is not a number, makes one of the reads
    // fail and stops the test before comparing.
    ASSERT_FALSE(version.fail()) << TESSARO_PROJECT_VERSION;
    EXPECT_EQ(TGlobalObject::FileVersionText(),
              TGlobalObject::VersionTextOf(parts[0], parts[1], parts[2], parts[3]));
}

// One message and the text it should be shown as.
struct TFullStopCase {
    const char* message;
    const char* shown;
};

TEST(ErrorReport, FullStopRule) {
    // Only a message ending in a letter or digit gets a full stop: a question mark still gets one,
    // while a full stop, exclamation mark, closing bracket, trailing blank or empty message stays
    // as it is, and a final multi-byte UTF-8 character counts as a letter.
    const TFullStopCase cases[] = {
        {"Disk full", "Disk full."},
        {"Error 42", "Error 42."},
        {"Why?", "Why?."},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},
        {"(see log)", "(see log)"},
        {"", ""},
        {"ends in blank ", "ends in blank "},
        {"caf\xc3\xa9", "caf\xc3\xa9."},
    };
    for (const TFullStopCase& c : cases) {
        // The message is streamed into the failure so the failing case can be named.
        EXPECT_EQ(WithFullStop(c.message), c.shown) << "message \"" << c.message << "\"";
    }
}

TEST(ErrorReport, EngineErrorsAreWarningsEverythingElseErrors) {
    // An engine error becomes a warning, with a full stop added to its text.
    auto engine = DescribeException(std::make_exception_ptr(EngineException("Cannot open file")));
    EXPECT_EQ(engine.text, "Cannot open file.");
    EXPECT_EQ(engine.icon, TMessageIcon::Warning);

    // A settings file that cannot be written is an error naming the file's path.
    auto write = DescribeException(std::make_exception_ptr(TIniWriteError("/x/tessaro.ini")));
    EXPECT_EQ(write.text, "Unable to write to /x/tessaro.ini.");
    EXPECT_EQ(write.icon, TMessageIcon::Error);

    // A thrown int has no message of its own; it still gets an error icon and some non-empty text.
    auto other = DescribeException(std::make_exception_ptr(42));
    EXPECT_EQ(other.icon, TMessageIcon::Error);
    EXPECT_FALSE(other.text.empty());
}

// File-scope store of reported texts; it outlives a single test, so the test clears it before use.
std::vector<std::string> reported;
void RecordReport(std::exception_ptr error) {
    reported.push_back(DescribeException(error).text);
}

// With no reporter installed, a reported exception is thrown again, as if it had never been
// caught.
TEST(ErrorReport, GuardedSlotsReportTheirExceptions) {
    EXPECT_THROW(ReportException(std::make_exception_ptr(std::runtime_error("x"))),
                 std::runtime_error)
        << "no reporter: as if uncaught";
    reported.clear();
    SetExceptionReporter(&RecordReport);
    int sum = 0;
    // Guarded wraps the lambda so an exception it throws goes to the installed reporter instead of
    // out of the call.
    auto add = Guarded([&](int a, int b) {
        sum = a + b;
        if (sum > 10) {
            throw EngineException("Sum too large");
        }
    });
    // 2 + 3 = 5 stays within the limit and reports nothing.
    add(2, 3);
    // 7 + 8 = 15 exceeds 10; sum is assigned before the throw, so it reads 15 afterwards and
    // exactly one report is recorded.
    add(7, 8);
    // Removing the reporter again restores the rethrowing behaviour for the tests after this one.
    SetExceptionReporter(nullptr);
    EXPECT_EQ(sum, 15);
    EXPECT_EQ(reported, std::vector<std::string>{"Sum too large."});
}

TEST(StartState, VolumeAndMuteRules) {
    // Stored volumes from 0 to 128 are kept; anything outside, such as 200, 129, -1 or -5, falls
    // back to 64.
    const std::pair<int, int> volumes[] = {{200, 64}, {-5, 64}, {129, 64}, {128, 128},
                                           {0, 0},    {-1, 64}, {77, 77}};
    for (auto [stored, bar] : volumes) {
        EXPECT_EQ(VolumeFromSetting(stored), bar) << "stored " << stored;
    }
    // Only 1 and 0 mean a mute state; every other stored value gives no state at all.
    EXPECT_EQ(MuteFromSetting(1), std::optional<bool>(true));
    EXPECT_EQ(MuteFromSetting(0), std::optional<bool>(false));
    EXPECT_EQ(MuteFromSetting(2), std::nullopt);
    EXPECT_EQ(MuteFromSetting(-1), std::nullopt);
}

TEST(StartState, FreshInstallationDefaults) {
    TTempDir dir;
    // HOME is fixed so the default output folder can be compared as a whole path.
    test::TScopedEnv home("HOME", "/home/someone");
    // The settings file does not exist, so every value comes from the defaults.
    const auto state = ReadMainWindowStartState(TIniFile((dir.Path() / "none.ini").string()));
    EXPECT_EQ(state.outputDir, "/home/someone/videoconverter");
    EXPECT_EQ(state.formatCode, "1");
    EXPECT_EQ(state.volume, 64);
    EXPECT_EQ(state.mute, std::optional<bool>(false));
}

// Where the settings file goes, for each kind of program folder. A writable folder alone does
// not make a run portable: an installed program run by root could write into its own folder.
TEST(AppPaths, SettingsBesideTheExecutableOnlyInAPortableRun) {
    TTempDir dir;
    // Pointing XDG_CONFIG_HOME into the temporary folder keeps the settings of non-portable runs
    // out of the real user's configuration.
    test::TScopedEnv config("XDG_CONFIG_HOME", (dir.Str() + "/config").c_str());
    const std::string inConfig = dir.Str() + "/config/tessaro/tessaro.ini";
    const std::string installed = dir.Str() + "/usr/lib/tessaro/";
    std::filesystem::create_directories(installed);
    const std::string portable = dir.Str() + "/portable/";
    std::filesystem::create_directories(portable);
    // A settings file already lying in a folder is what makes that folder's run portable.
    test::WriteTextFile(portable + SettingsFileName, "[Settings]\n");
    const std::string buildTree = BinDir() + "/";

    const struct {
        std::string exeDir, settings;
        bool portable;
    } cases[] = {
        {installed, inConfig, false},
        {dir.Str() + "/missing/", inConfig, false},
        {portable, portable + SettingsFileName, true},
        {buildTree, buildTree + SettingsFileName, true},
        {BinDir() + "/../bin", BinDir() + "/../bin/" + std::string(SettingsFileName), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPortableRun(c.exeDir), c.portable) << c.exeDir;
        EXPECT_EQ(SettingsFilePath(c.exeDir), c.settings) << c.exeDir;
    }
    // Asking for the settings path of a non-portable run creates its configuration folder.
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "config" / "tessaro"));
    // Nothing is written into the installed program's folder.
    EXPECT_TRUE(std::filesystem::is_empty(installed));
}

TEST(AppPaths, SettingsInTheHomeConfigFolderWithoutAnAbsoluteXdgConfigHome) {
    TTempDir dir;
    // A relative XDG_CONFIG_HOME is not used; the settings go under HOME's .config folder.
    test::TScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
    test::TScopedEnv home("HOME", dir.Str().c_str());
    EXPECT_EQ(SettingsFilePath(dir.Str() + "/missing/"),
              dir.Str() + "/.config/tessaro/tessaro.ini");
}

// The installed layout: programs in <prefix>/lib/tessaro, data in <prefix>/share/tessaro.
TEST(AppPaths, FormatFileBesideTheExecutableElseInTheInstalledDataFolder) {
    TTempDir dir;
    const std::string exeDir = dir.Str() + "/usr/lib/tessaro/";
    std::filesystem::create_directories(exeDir);
    // The lib/tessaro tail is swapped for share/tessaro; the result ends in a slash whether or not
    // the input did.
    EXPECT_EQ(InstalledDataDir(exeDir), dir.Str() + "/usr/share/tessaro/");
    EXPECT_EQ(InstalledDataDir("/usr/lib/tessaro"), "/usr/share/tessaro/");
    // With no format file beside the program, the data folder path is returned even though nothing
    // exists there.
    EXPECT_EQ(FormatFilePath(exeDir), dir.Str() + "/usr/share/tessaro/" + FormatFileName);
    // A format file beside the program takes precedence over the installed data folder.
    test::WriteTextFile(exeDir + FormatFileName, "[formatInfo1]\n");
    EXPECT_EQ(FormatFilePath(exeDir), exeDir + FormatFileName);
}

TEST(AppPaths, FoldersRelativeToTheExecutable) {
    const std::string exeDir = ProgramFolder();
    ASSERT_FALSE(exeDir.empty());
    EXPECT_EQ(exeDir.back(), '/');
    EXPECT_TRUE(std::filesystem::equivalent(exeDir, BinDir() + "/../tests"));
    // The library folder is returned without a trailing slash, unlike the program folder it is
    // built from.
    EXPECT_EQ(LibraryFolder("/opt/t/"), "/opt/t/LibAV");
    EXPECT_EQ(SplashPicturePath("/opt/t/"), "/opt/t/skin/tessarocover.jpg");
}

// A stand-in for xdg-open that records its arguments, one per line.
std::string MakeRecorder(const TTempDir& dir) {
    const std::string script = dir.Str() + "/recorder";
    // $0 is the script's own path, so the arguments land in "<script>.out" beside it.
    test::WriteTextFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.out\"\n");
    // Without the execute bits the script could not be started as a program.
    chmod(script.c_str(), 0755);
    return script;
}

TEST(ShellOpen, PassesTheTargetAsOneArgumentWithoutAShell) {
    TTempDir dir;
    const std::string recorder = MakeRecorder(dir);
    test::TScopedEnv command("TESSARO_OPEN_COMMAND", recorder.c_str());
    // The target holds a blank, "&", ";" and "$( )": a shell would split it or run the touch, so
    // one line equal to the whole target proves it arrived as a single argument.
    const std::string target = "https://tessaro.example.org/a b?x=1&y=$(touch pwned);z";
    ASSERT_TRUE(OpenWithDefaultHandler(target));
    // Waiting for the started program ensures the recorder has finished writing before its output
    // is read.
    WaitForSpawnedPrograms();
    EXPECT_EQ(test::ReadTextFile(recorder + ".out"), target + "\n");
    // The file would appear in the current folder if any shell had run the embedded command.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(ShellOpen, MissingProgramIsReported) {
    test::TScopedEnv command("TESSARO_OPEN_COMMAND", "/nonexistent/tessaro-open");
    // A program that cannot be started makes the call return false, and so does starting with an
    // empty argument list.
    EXPECT_FALSE(OpenWithDefaultHandler("/tmp"));
    EXPECT_FALSE(SpawnDetached({}));
}

} // namespace
