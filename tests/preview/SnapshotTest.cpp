// Snapshot files: the four switches, fresh names that never replace an earlier snapshot, the
// folder fallback and failed writes, checked on the decoded files.
#include "Snapshot.h"
#include "AppTestSupport.h"
#include "EngineTestSupport.h"
#include "QtTestApplication.h"
#include "core/DialogService.h"
#include "core/IniFile.h"

#include <QGuiApplication>
#include <QImageReader>

#include <filesystem>

using namespace tessaro;

namespace {

namespace fs = std::filesystem;

using AppEnvironment = test::TQtTestEnvironment<QGuiApplication>;
// The comma expression runs Register during static initialisation, so the Qt GUI application
// environment is in place before any test in this file starts.
const bool registered = (AppEnvironment::Register(), true);

// Each test gets its own temporary tree, with HOME pointing into it, an ini file for the settings,
// a 64 x 48 three-byte-per-pixel frame, and a scripted dialog service that records warnings
// instead of showing them.
class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The home folder must exist so that the default snapshot folder can be created under it.
        fs::create_directories(home_);
        // The output folder is two levels below the temporary root and does not exist yet, so
        // saving has to create nested folders.
        settings_.WriteString("settings", "SnapOutPutDir", folder_.string());
        // A frame of 64 x 48 pixels: left half red, right half blue.
        for (int y = 0; y < frame_.Height(); ++y) {
            std::uint8_t* row = frame_.ScanLine(y);
            for (int x = 0; x < frame_.Width(); ++x) {
                // With a width of 64, columns 0 to 31 are the left half.
                const bool left = x < frame_.Width() / 2;
                row[x * 3 + 0] = left ? 0 : 255; // blue
                row[x * 3 + 2] = left ? 255 : 0; // red
            }
        }
    }

    // Arguments follow the order full size, small size, BMP, JPEG.
    void SetSwitches(int full, int small, int bmp, int jpg) {
        settings_.WriteInteger("settings", "snapFullSize", full);
        settings_.WriteInteger("settings", "snapSmallSize", small);
        settings_.WriteInteger("settings", "snapBmp", bmp);
        settings_.WriteInteger("settings", "snapJpg", jpg);
    }

    TSavedSnapshot Save() {
        // The small picture is stretched to 24 x 17, so a decoded file's size shows whether it
        // came from the full or the small image.
        return SaveSnapshot(settings_, BitmapImage(frame_), StretchedImage(frame_, 24, 17));
    }

    std::vector<std::string> FilesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration order is unspecified, so the names are sorted before comparison.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are initialised in declaration order, so temp_ must come before the paths built from
    // it, and home_ before the HOME override that uses it.
    test::TTempDir temp_;
    const fs::path folder_ = temp_.Path() / "snaps" / "deeper";
    const fs::path home_ = temp_.Path() / "home";
    test::TScopedEnv homeEnv_{"HOME", home_.c_str()};
    TIniFile settings_{(temp_.Path() / "tessaro.ini").string()};
    TBitmap frame_{64, 48};
    TScriptedDialogService dialogs_;
    // Installs the scripted dialogs_ for the fixture's lifetime, which is why it is declared after
    // dialogs_.
    TScopedDialogService scope_{dialogs_};
};

TEST_F(SnapshotTest, SwitchesChooseTheFilesAndEachFileHoldsItsPicture) {
    struct TCase {
        int full, small, bmp, jpg;
        std::vector<std::string> files; // in writing order
    };
    // Only the value 1 turns a switch on, so a full size of 2 yields only the small files in the
    // last case.
    const TCase cases[] = {
        {1,
         1,
         1,
         1,
         {"Snapshot_full.bmp", "Snapshot_small.bmp", "Snapshot_full.jpg", "Snapshot_small.jpg"}},
        {1, 0, 1, 0, {"Snapshot_full.bmp"}},
        {0, 1, 1, 0, {"Snapshot_small.bmp"}},
        {1, 0, 0, 1, {"Snapshot_full.jpg"}},
        {1, 1, 0, 1, {"Snapshot_full.jpg", "Snapshot_small.jpg"}},
        {1, 1, 0, 0, {}},
        {0, 0, 1, 1, {}},
        {2, 1, 1, 1, {"Snapshot_small.bmp", "Snapshot_small.jpg"}}, // on means exactly 1
    };
    for (const TCase& c : cases) {
        // The trace shows the four switches run together, such as 1101.
        SCOPED_TRACE(testing::Message() << c.full << c.small << c.bmp << c.jpg);
        // Emptying the folder lets each case get the plain names without a number and makes Save
        // create the folder again.
        fs::remove_all(folder_);
        SetSwitches(c.full, c.small, c.bmp, c.jpg);
        const TSavedSnapshot saved = Save();
        EXPECT_EQ(saved.Folder, folder_.string());
        std::vector<std::string> names;
        for (const std::string& path : saved.Files) {
            names.push_back(fs::path(path).filename().string());
            QImageReader reader(QString::fromStdString(path));
            const bool bmp = path.ends_with(".bmp");
            // QImageReader detects the format from the file contents, so this checks the encoding,
            // not just the extension.
            EXPECT_EQ(reader.format(), bmp ? QByteArray("bmp") : QByteArray("jpeg")) << path;
            const QImage image = reader.read();
            const bool full = path.find("_full") != std::string::npos;
            ASSERT_EQ(image.size(), full ? QSize(64, 48) : QSize(24, 17)) << path;
            // Sampling two pixels in from each edge on the middle row stays clear of the colour
            // boundary, and the loose thresholds allow for JPEG loss and stretch blending.
            const QColor left = image.pixelColor(2, image.height() / 2);
            const QColor right = image.pixelColor(image.width() - 3, image.height() / 2);
            EXPECT_GT(left.red(), 200) << path;
            EXPECT_LT(left.blue(), 60) << path;
            EXPECT_GT(right.blue(), 200) << path;
            EXPECT_LT(right.red(), 60) << path;
        }
        EXPECT_EQ(names, c.files);
        // The folder must hold no file beyond those reported in Files.
        EXPECT_EQ(FilesInFolder().size(), c.files.size());
    }
    // A folder that can be created never causes a warning.
    EXPECT_TRUE(dialogs_.Requests().empty());
}

TEST_F(SnapshotTest, LaterSnapshotsTakeTheNextFreeNumberTogether) {
    SetSwitches(1, 1, 1, 0);
    Save();
    // The first file's bytes are kept to show that later saves never overwrite it.
    const std::string firstFull = test::ReadTextFile(folder_ / "Snapshot_full.bmp");
    // The second set gets number 1 for both the full and the small file.
    Save();
    // A file of another set that happens to use number 2 pushes the whole next set to 3.
    test::WriteTextFile(folder_ / "Snapshot_small_(2).bmp", "kept");
    const TSavedSnapshot third = Save();

    EXPECT_EQ(FilesInFolder(),
              (std::vector<std::string>{"Snapshot_full.bmp", "Snapshot_full_(1).bmp",
                                        "Snapshot_full_(3).bmp", "Snapshot_small.bmp",
                                        "Snapshot_small_(1).bmp", "Snapshot_small_(2).bmp",
                                        "Snapshot_small_(3).bmp"}));
    EXPECT_EQ(third.Files,
              (std::vector<std::string>{(folder_ / "Snapshot_full_(3).bmp").string(),
                                        (folder_ / "Snapshot_small_(3).bmp").string()}));
    EXPECT_EQ(test::ReadTextFile(folder_ / "Snapshot_full.bmp"), firstFull);
    EXPECT_EQ(test::ReadTextFile(folder_ / "Snapshot_small_(2).bmp"), "kept");
}

TEST_F(SnapshotTest, JpegQualityComesFromTheSettingsAndStaysInRange) {
    // A noisy picture, so that the quality shows in the file size.
    for (int y = 0; y < frame_.Height(); ++y) {
        for (int x = 0; x < frame_.Width() * 3; ++x) {
            // Modulo 251 gives a busy pattern that JPEG cannot compress well at high quality.
            frame_.ScanLine(y)[x] = std::uint8_t((x * 37 + y * 91 + x * y * 13) % 251);
        }
    }
    SetSwitches(1, 0, 0, 1);
    std::map<int, std::uintmax_t> sizes;
    for (int quality : {5, 95}) {
        settings_.WriteInteger("settings", "jpgCmp", quality);
        sizes[quality] = fs::file_size(Save().Files.at(0));
    }
    // At quality 5 the file must be less than half the size it has at quality 95.
    EXPECT_LT(sizes[5] * 2, sizes[95]);

    struct TCase {
        const char* stored;
        int quality;
    };
    // Each case pairs a stored jpgCmp text with the quality read back: missing and non-numeric
    // give 90, 0 is raised to 1, 250 is capped at 100, and "0x14" is read as hexadecimal 20.
    for (const TCase& c : {TCase{nullptr, 90}, TCase{"0", 1}, TCase{"250", 100}, TCase{"abc", 90},
                           TCase{"0x14", 20}}) {
        // A separate ini file per case makes the missing-key case truly missing.
        TIniFile file(
            (temp_.Path() / (std::string("q") + (c.stored ? c.stored : "none"))).string());
        if (c.stored != nullptr) {
            file.WriteString("settings", "jpgCmp", c.stored);
        }
        EXPECT_EQ(ReadSnapshotSwitches(file).JpegQuality, c.quality) << (c.stored ? c.stored : "");
    }
}

TEST_F(SnapshotTest, FolderThatCannotBeMadeFallsBackAndTheSameSnapshotGoesThere) {
    test::WriteTextFile(temp_.Path() / "plain-file", "x");
    // A folder cannot be created beneath a regular file, so creating this path fails.
    const std::string impossible = (temp_.Path() / "plain-file" / "snaps").string();
    settings_.WriteString("settings", "SnapOutPutDir", impossible);
    SetSwitches(1, 0, 1, 0);

    const TSavedSnapshot saved = Save();

    const std::string fallback = (home_ / "videoconverter").string();
    ASSERT_EQ(dialogs_.Requests().size(), 1u);
    EXPECT_EQ(dialogs_.Requests()[0].caption, "Warning");
    EXPECT_EQ(dialogs_.Requests()[0].text, "Cannot create output directory:" + impossible +
                                               ".It will create default directory " + fallback +
                                               "!");
    // The fallback folder is written back into the settings.
    EXPECT_EQ(settings_.ReadString("settings", "snapOutPutDir", ""), fallback);
    EXPECT_EQ(saved.Folder, fallback);
    // The snapshot that triggered the warning is still saved, in the fallback folder.
    EXPECT_TRUE(fs::is_regular_file(fs::path(fallback) / "Snapshot_full.bmp"));
}

TEST_F(SnapshotTest, MissingFolderKeyUsesTheDefaultFolderAndAFailedWriteIsReported) {
    TIniFile fresh((temp_.Path() / "fresh.ini").string());
    // Passing the full frame as both images means any small file would also be 64 x 48.
    const TSavedSnapshot saved = SaveSnapshot(fresh, BitmapImage(frame_), BitmapImage(frame_));
    EXPECT_EQ(saved.Folder, (home_ / "videoconverter").string());
    // Without the switches: one full-size JPEG.
    ASSERT_EQ(saved.Files,
              std::vector<std::string>{(home_ / "videoconverter" / "Snapshot_full.jpg").string()});
    EXPECT_EQ(QImage(QString::fromStdString(saved.Files[0])).size(), QSize(64, 48));

    // A folder that exists but takes no files.
    settings_.WriteString("settings", "SnapOutPutDir", "/proc");
    SetSwitches(1, 1, 1, 1);
    // With all four switches on, Snapshot_full.bmp is written first, so the failure is expected to
    // name it.
    try {
        Save();
        ADD_FAILURE() << "no error";
    } catch (const TSnapshotWriteError& error) {
        EXPECT_TRUE(
            std::string(error.what()).starts_with("Unable to write to /proc/Snapshot_full.bmp: "))
            << error.what();
    }
}

} // namespace
