// The output folder row: Browse through the desktop's folder dialog, where a folder that cannot
// take files is refused and the dialog opens again; the same refusal at Start; Cancel; and
// "Open" through the desktop's handler.
#include "WindowTestSupport.h"
#include "core/ShellOpen.h"
#include "core/WritableFolder.h"
#include "run/RunController.h"
#include "sources/SourceListPanel.h"
#include "window/OutputFolderRow.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <sys/stat.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

class OutputFolder : public test::TMainWindowTest {
protected:
    std::string Box(const TfrmMain& window) const {
        return test::Child<QLineEdit>(window, "edDirectory")->text().toStdString();
    }
};

TEST_F(OutputFolder, BrowseRefusesAFolderThatCannotTakeFilesAndAsksAgain) {
    auto window = ShowWindow();
    const std::string before = Box(*window);
    const fs::path out = dir_.Path() / "out";
    fs::create_directories(out);
    dialogs_.QueueFolder("/proc");
    dialogs_.QueueFolder(out.string());
    test::Child<QPushButton>(*window, "btnBrows")->click();

    EXPECT_EQ(dialogs_.FolderStarts(), (std::vector<std::string>{before, "/proc"}))
        << "the dialog opens again at the refused folder";
    ASSERT_EQ(dialogs_.Requests().size(), 1u);
    EXPECT_EQ(dialogs_.Requests()[0].text, FolderRefusalMessage("/proc", FolderRefusal("/proc")));
    EXPECT_NE(dialogs_.Requests()[0].text.find("virtual file system"), std::string::npos);
    EXPECT_EQ(dialogs_.Requests()[0].icon, TMessageIcon::Warning);
    EXPECT_EQ(Box(*window), out.string());
    EXPECT_EQ(Stored("settings", "OutPutDir"), out.string());
}

TEST_F(OutputFolder, CancelledBrowseKeepsTheFolder) {
    auto window = ShowWindow();
    const std::string before = Box(*window);
    dialogs_.QueueFolder("/proc");
    test::Child<QPushButton>(*window, "btnBrows")->click(); // refused, then cancelled

    EXPECT_EQ(dialogs_.FolderStarts().size(), 2u);
    EXPECT_EQ(Box(*window), before);
    EXPECT_EQ(Stored("settings", "OutPutDir"), "<none>") << "nothing chosen, nothing stored";
}

// A folder stored earlier that can no longer take files stops the run before any task.
TEST_F(OutputFolder, StartRefusesAStoredFolderThatCannotTakeFiles) {
    auto window = ShowWindow();
    ASSERT_EQ(window->Sources().AddPaths({QString::fromStdString(Fixture("h264_aac.mp4"))}), 1);
    const fs::path file = dir_.Path() / "plain-file";
    test::WriteTextFile(file, "x");
    const struct {
        std::string folder;
        const char* reason;
    } cases[] = {
        {"/proc/videos", "virtual file system"},
        {"/proc", "virtual file system"},
        {file.string(), "not a folder"},
        {(file / "below").string(), "cannot be made"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        dialogs_.Clear();
        test::Child<QLineEdit>(*window, "edDirectory")->setText(QString::fromStdString(c.folder));
        QTest::mouseClick(test::Child<QPushButton>(*window, "BtnStart"), Qt::LeftButton);

        ASSERT_EQ(dialogs_.Requests().size(), 1u);
        const std::string& text = dialogs_.Requests()[0].text;
        EXPECT_NE(text.find(c.folder), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_EQ(text.find("No such file"), std::string::npos) << text;
        EXPECT_FALSE(window->Run().Running());
        EXPECT_EQ(window->Run().ProgressWindow(), nullptr);
        EXPECT_EQ(window->SourceList().Row(0).Cells[fcFileProgress], "");
    }
}

TEST_F(OutputFolder, OpenShowsTheStoredFolderUnlessTheBoxIsNearlyEmpty) {
    const std::string recorder = dir_.Str() + "/recorder";
    test::WriteTextFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.out\"\n");
    chmod(recorder.c_str(), 0755);
    test::TScopedEnv command("TESSARO_OPEN_COMMAND", recorder.c_str());
    auto window = ShowWindow();

    test::Child<QPushButton>(*window, "btnOpen")->click();
    WaitForSpawnedPrograms();
    EXPECT_EQ(test::ReadTextFile(recorder + ".out"), dir_.Str() + "/videoconverter\n");

    test::Child<QLineEdit>(*window, "edDirectory")->setText(QStringLiteral("/a"));
    EXPECT_EQ(Stored("settings", "OutPutDir"), "/a") << "every change of the box is stored";
    test::Child<QPushButton>(*window, "btnOpen")->click();
    WaitForSpawnedPrograms();
    EXPECT_EQ(test::ReadTextFile(recorder + ".out"), dir_.Str() + "/videoconverter\n");
}

} // namespace
} // namespace tessaro
