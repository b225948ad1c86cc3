/*
 * Builds output paths from a folder, the source's base name, the suffix "_(new)" or "_(new_N)",
 * and the extension text. The counter N grows until the candidate is neither in claimed nor
 * reported taken by PathTaken. MakeOutputName takes the folder from the settings through
 * UsableStoredFolder; the other overloads take it from the caller, and the three-argument one
 * passes an empty claimed set.
 */
#include "formats/OutputNames.h"

#include "core/StoredFolder.h"

#include <filesystem>
#include <utility>

namespace tessaro {

namespace {

namespace fs = std::filesystem;

std::string SourceBaseName(const std::string& source) {
    // Only the last extension is dropped: "/v/clip.part.avi" gives "clip.part".
    return fs::path(source).filename().stem().string();
}

} // namespace

std::string MakeOutputName(TIniFile& settings, const std::string& source,
                           const std::string& extensionText) {
    return MakeOutputNameInFolder(UsableStoredFolder(settings, "OutPutDir"), source, extensionText);
}

std::string MakeOutputNameInFolder(std::string folder, const std::string& source,
                                   const std::string& extensionText) {
    return MakeOutputNameInFolder(std::move(folder), source, extensionText, {});
}

std::string MakeOutputNameInFolder(std::string folder, const std::string& source,
                                   const std::string& extensionText,
                                   const std::set<std::string>& claimed) {
    const auto taken = [&claimed](const std::string& path) {
        return claimed.contains(path) || PathTaken(path);
    };
    // A slash is added only when one is missing. An empty folder stays empty, so the name is
    // relative to the current folder.
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    const std::string base = folder + SourceBaseName(source);
    std::string candidate = base + "_(new)" + extensionText;
    // If clip_(new).mp4 is taken, clip_(new_1).mp4, clip_(new_2).mp4 and so on are tried until one
    // is free.
    for (int n = 1; taken(candidate); ++n) {
        candidate = base + "_(new_" + std::to_string(n) + ")" + extensionText;
    }
    return candidate;
}

} // namespace tessaro
