/*
 * Turns the snapshot settings into switches, picks file names for the next snapshot and words the
 * notice afterwards. ReadSnapshotSwitches feeds NextSnapshotFiles, which tries numbers from 0
 * upward until each chosen name is free. The pictures are written elsewhere, and the paths
 * actually written come back to SnapshotNotice.
 */
#include "SnapshotFiles.h"

#include "core/IniFile.h"
#include "core/StoredFolder.h"

#include <algorithm>

namespace tessaro {

namespace {

bool SwitchOn(const TIniFile& settings, const char* key, bool missing) {
    // Only 1 counts as on: a missing key with the default on reads 1, while a stored 2 reads as
    // off.
    return settings.ReadInteger("settings", key, missing ? 1 : 0) == 1;
}

std::string SnapshotName(TSnapshotSize size, TSnapshotFormat format, int number) {
    std::string name = size == TSnapshotSize::Full ? "Snapshot_full" : "Snapshot_small";
    if (number > 0) {
        name += "_(" + std::to_string(number) + ")";
    }
    return name + (format == TSnapshotFormat::Bmp ? ".bmp" : ".jpg");
}

} // namespace

TSnapshotSwitches ReadSnapshotSwitches(const TIniFile& settings) {
    TSnapshotSwitches switches;
    switches.FullSize = SwitchOn(settings, "snapFullSize", SnapshotDefaults.FullSize);
    switches.SmallSize = SwitchOn(settings, "snapSmallSize", SnapshotDefaults.SmallSize);
    switches.Bmp = SwitchOn(settings, "snapBmp", SnapshotDefaults.Bmp);
    switches.Jpg = SwitchOn(settings, "snapJpg", SnapshotDefaults.Jpg);
    switches.JpegQuality = std::clamp(
        settings.ReadInteger("settings", "jpgCmp", SnapshotDefaults.JpegQuality), 1, 100);
    return switches;
}

std::string UsableSnapshotFolder(TIniFile& settings) {
    return UsableStoredFolder(settings, SnapshotFolderKey);
}

std::vector<TSnapshotFile> NextSnapshotFiles(const std::string& folder,
                                             const TSnapshotSwitches& switches) {
    std::vector<TSnapshotFile> files;
    for (TSnapshotFormat format : {TSnapshotFormat::Bmp, TSnapshotFormat::Jpeg}) {
        for (TSnapshotSize size : {TSnapshotSize::Full, TSnapshotSize::Small}) {
            const bool sizeOn =
                size == TSnapshotSize::Full ? switches.FullSize : switches.SmallSize;
            const bool formatOn = format == TSnapshotFormat::Bmp ? switches.Bmp : switches.Jpg;
            if (sizeOn && formatOn) {
                // With no combination on, the list stays empty, and the loop below returns it at
                // once because none_of is true on an empty list.
                files.push_back({size, format, {}});
            }
        }
    }
    // An empty folder gives bare names; "out" becomes "out/" and "out/" stays as it is.
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    // Number 0 adds no suffix. There is no upper bound: the loop ends only when every name is
    // free.
    for (int number = 0;; ++number) {
        for (TSnapshotFile& file : files) {
            file.Path = prefix + SnapshotName(file.Size, file.Format, number);
        }
        // For example, if Snapshot_full.bmp exists but Snapshot_small.bmp does not, number 0 fails
        // and all files take _(1), even the one whose plain name was free.
        if (std::none_of(files.begin(), files.end(),
                         [](const TSnapshotFile& file) { return PathTaken(file.Path); })) {
            return files;
        }
    }
}

std::string SnapshotNotice(const std::vector<std::string>& written) {
    if (written.empty()) {
        return "No snapshot saved: choose a size and a format in Tools > Preference";
    }
    const std::string& first = written.front();
    // Only '/' separates folders here. For example, "out/Snapshot_full.bmp" with two more paths
    // gives "Saved Snapshot_full.bmp and 2 more".
    const std::size_t slash = first.find_last_of('/');
    std::string notice = "Saved " + (slash == std::string::npos ? first : first.substr(slash + 1));
    if (written.size() > 1) {
        notice += " and " + std::to_string(written.size() - 1) + " more";
    }
    return notice;
}

} // namespace tessaro
