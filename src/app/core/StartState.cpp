/*
 * Reads the main window's saved start-up values from the "settings" section of an ini file,
 * replacing out-of-range volumes and unknown mute codes.
 */
#include "core/StartState.h"

#include "core/AppPaths.h"
#include "core/DefaultSettings.h"
#include "core/IniFile.h"

namespace tessaro {

int VolumeFromSetting(int stored) {
    // Example: 200 or -1 gives DefaultPreviewVolume, while 0 and 128 are kept as they are.
    return stored < 0 || stored > MaxPlayerVolume ? DefaultPreviewVolume : stored;
}

std::optional<bool> MuteFromSetting(int stored) {
    if (stored == 1) {
        return true;
    }
    if (stored == 0) {
        return false;
    }
    return std::nullopt;
}

TMainWindowStartState ReadMainWindowStartState(const TIniFile& settings) {
    TMainWindowStartState state;
    state.outputDir = settings.ReadString("settings", "OutPutDir", DefaultOutputDir());
    state.formatCode = settings.ReadString("settings", "FormatCode", "1");
    state.volume =
        VolumeFromSetting(settings.ReadInteger("settings", "volume", DefaultPreviewVolume));
    state.mute = MuteFromSetting(settings.ReadInteger("settings", "mute", 0));
    return state;
}

} // namespace tessaro
