// The rule for folders that take the program's output: real folders, virtual file systems,
// paths through a file, and the file system facts of discs and read-only mounts.
#include "core/WritableFolder.h"
#include "AppTestSupport.h"
#include "EngineTestSupport.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaro;
using tessaro::test::TTempDir;

namespace {

namespace fs = std::filesystem;

TEST(WritableFolder, RefusesWhatCannotTakeFilesWithItsReason) {
    TTempDir dir;
    tessaro::test::WriteTextFile(dir.Path() / "file", "x");
    const struct {
        std::string folder;
        std::string reason; // empty: accepted
    } cases[] = {
        {dir.Str(), ""},
        {dir.Str() + "/missing/deeper", ""}, // made when the run needs it
        {"", "no folder given"},
        {(dir.Path() / "file").string(), "not a folder"},
        {(dir.Path() / "file" / "below").string(), "folder does not exist and cannot be made in " +
                                                       (dir.Path() / "file").string() +
                                                       ": not a folder"},
        {"/proc", "a virtual file system of the kernel, which holds no files"},
        {"/proc/self", "a virtual file system of the kernel, which holds no files"},
        {"/proc/videos", "folder does not exist and cannot be made in /proc: a virtual file "
                         "system of the kernel, which holds no files"},
        {"/sys", "a virtual file system of the kernel, which holds no files"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderRefusal(c.folder), c.reason) << c.folder;
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "missing")) << "checking makes no folder";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
        << "the probe file is removed again";
}

// The superuser passes every permission check; the probe file still finds a folder it cannot
// write into for anyone else.
TEST(WritableFolder, RefusesAFolderWithoutWritePermission) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "the superuser may write into any folder";
    }
    TTempDir dir;
    fs::create_directory(dir.Path() / "locked");
    chmod((dir.Path() / "locked").c_str(), 0555);
    EXPECT_EQ(FolderRefusal((dir.Path() / "locked").string()), "folder not writable");
    chmod((dir.Path() / "locked").c_str(), 0755);
}

TEST(WritableFolder, FileSystemsThatHoldNoOutput) {
    const struct {
        TVolumeFacts volume;
        std::string reason;
    } cases[] = {
        {{0xef53, false}, ""},     // ext4
        {{0x01021994, false}, ""}, // tmpfs
        {{0xef53, true}, "on a read-only file system"},
        {{0x9660, true}, "on an optical disc, which cannot be written"},
        {{0x15013346, false}, "on an optical disc, which cannot be written"},
        {{0x9fa0, false}, "a virtual file system of the kernel, which holds no files"},
        {{0x62656572, true}, "a virtual file system of the kernel, which holds no files"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VolumeRefusal(c.volume), c.reason) << std::hex << c.volume.Type;
    }
}

} // namespace
