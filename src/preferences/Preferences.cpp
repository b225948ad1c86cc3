/*
 * Converts TPreferences to and from the "settings" section of the settings file. Reading takes the
 * four snapshot switches and the quality from ReadSnapshotSwitches, and takes the folder and
 * priority directly. Writing stores every field under its own key, so the values can be read back
 * later.
 */
#include "Preferences.h"

#include "SnapshotFiles.h"
#include "core/AppPaths.h"
#include "core/IniFile.h"

#include <algorithm>

namespace tessaro {

namespace {

constexpr const char* Section = "settings";

void WriteSwitch(TIniFile& settings, const char* key, bool on) {
    // Switches are stored as integers, 1 for on and 0 for off.
    settings.WriteInteger(Section, key, on ? 1 : 0);
}

} // namespace

TPreferences ReadPreferences(const TIniFile& settings) {
    const TSnapshotSwitches switches = ReadSnapshotSwitches(settings);
    TPreferences preferences;
    // A missing folder key reads as DefaultOutputDir().
    preferences.SnapFolder = settings.ReadString(Section, SnapshotFolderKey, DefaultOutputDir());
    preferences.FullSize = switches.FullSize;
    preferences.SmallSize = switches.SmallSize;
    preferences.Bmp = switches.Bmp;
    preferences.Jpg = switches.Jpg;
    preferences.JpegQuality = switches.JpegQuality;
    const int priority = settings.ReadInteger(Section, "priority", wpNormal);
    // Out-of-range values fall back to normal, so 5 or -1 both read as wpNormal (1).
    preferences.Priority = priority >= wpIdle && priority <= wpLowest ? priority : wpNormal;
    return preferences;
}

TPreferences DefaultPreferences() {
    // The switches and quality come from the member initialisers, which copy SnapshotDefaults.
    TPreferences preferences; // the snapshot defaults
    preferences.SnapFolder = DefaultOutputDir();
    preferences.Priority = wpNormal;
    return preferences;
}

void WritePreferences(TIniFile& settings, const TPreferences& preferences) {
    settings.WriteString(Section, SnapshotFolderKey,
                         preferences.SnapFolder.empty() ? DefaultOutputDir()
                                                        : preferences.SnapFolder);
    WriteSwitch(settings, "snapFullSize", preferences.FullSize);
    WriteSwitch(settings, "snapSmallSize", preferences.SmallSize);
    WriteSwitch(settings, "snapBmp", preferences.Bmp);
    WriteSwitch(settings, "snapJpg", preferences.Jpg);
    // A quality of 0 or below writes nothing, leaving any stored jpgCmp as it was.
    if (preferences.JpegQuality > 0) {
        settings.WriteInteger(Section, "jpgCmp", preferences.JpegQuality);
    }
    settings.WriteInteger(Section, "priority", preferences.Priority);
}

} // namespace tessaro
