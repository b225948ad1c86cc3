/*
 * Works out where a run's files live, starting from the program's folder. A run is portable when
 * that folder is the build tree's program folder or already holds the settings file; settings then
 * stay beside the program, and otherwise go under the XDG config home, whose folders are made on
 * the spot. The format file is looked for beside the program first and then in the installed data
 * folder. The log always sits beside whichever settings file was chosen.
 */
#include "core/AppPaths.h"

#include "base/FileHelpers.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Set by the build: the folder the build tree's programs are written to, and the installed
// data folder relative to the installed programs' folder.
#ifndef TESSARO_BUILD_PROGRAM_DIR
#error "TESSARO_BUILD_PROGRAM_DIR must name the build tree's program folder"
#endif
#ifndef TESSARO_DATA_DIR_FROM_PROGRAM_DIR
#error "TESSARO_DATA_DIR_FROM_PROGRAM_DIR must name the data folder relative to the programs"
#endif

namespace tessaro {

namespace {

// Adds "/" only when it is missing, so "a/" stays "a/" and an empty string becomes "/".
std::string WithTrailingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

bool FileExists(const std::string& path) {
    struct stat info {};
    // Only a regular file counts; a folder of that name, or a failed stat, gives false.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsBuildTreeProgramDir(const std::string& exeDir) {
    std::error_code error;
    // The error_code overload turns a failure, such as a path that does not exist, into false
    // instead of throwing.
    return std::filesystem::equivalent(exeDir, TESSARO_BUILD_PROGRAM_DIR, error);
}

// Creates folder and its missing parents; failures show up later when the file is written.
void MakeFolders(const std::string& folder) {
    // The search starts at index 1 so a leading "/" gives no empty prefix. For "/a/b" this makes
    // "/a" and then "/a/b"; the last pass takes the whole string, because substr with npos reads
    // to the end.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty()) {
            // The result is ignored: an existing folder fails with EEXIST, which is the usual
            // case.
            mkdir(part.c_str(), 0755);
        }
        if (slash == std::string::npos) {
            break;
        }
    }
}

std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Relative XDG_CONFIG_HOME values are ignored, as the XDG base-directory rules require.
    if (xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    return HomeDir() + "/.config";
}

} // namespace

bool IsPortableRun(const std::string& exeDir) {
    return IsBuildTreeProgramDir(exeDir) ||
           FileExists(WithTrailingSlash(exeDir) + SettingsFileName);
}

std::string SettingsFilePath(const std::string& exeDir) {
    if (IsPortableRun(exeDir)) {
        return WithTrailingSlash(exeDir) + SettingsFileName;
    }
    const std::string folder = ConfigHome() + "/tessaro";
    MakeFolders(folder);
    return folder + "/" + SettingsFileName;
}

std::string FormatFilePath(const std::string& exeDir) {
    const std::string beside = WithTrailingSlash(exeDir) + FormatFileName;
    if (FileExists(beside)) {
        return beside;
    }
    return InstalledDataDir(exeDir) + FormatFileName;
}

std::string LogFilePath(const std::string& settingsPath) {
    return (std::filesystem::path(settingsPath).parent_path() / LogFileName).string();
}

std::string InstalledDataDir(const std::string& exeDir) {
    const auto folder =
        std::filesystem::path(WithTrailingSlash(exeDir)) / TESSARO_DATA_DIR_FROM_PROGRAM_DIR;
    // lexically_normal folds ".." without touching the disk, so "a/b/../c" becomes "a/c".
    return WithTrailingSlash(folder.lexically_normal().string());
}

std::string LibraryFolder(const std::string& exeDir) {
    return WithTrailingSlash(exeDir) + "LibAV";
}

std::string SplashPicturePath(const std::string& exeDir) {
    return WithTrailingSlash(exeDir) + "skin/tessarocover.jpg";
}

std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/";
}

TAppLocation LocateAppFiles() {
    const std::string exeDir = ProgramFolder();
    return {exeDir, SettingsFilePath(exeDir), FormatFilePath(exeDir)};
}

std::string DefaultOutputDir() {
    const std::string home = HomeDir();
    // When home is "/", the result is "/videoconverter" rather than "//videoconverter".
    return (home == "/" ? std::string() : home) + "/videoconverter";
}

} // namespace tessaro
