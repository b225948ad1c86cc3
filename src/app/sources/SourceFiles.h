// Adding media files to the source list: which chosen paths become rows, and their length.
#pragma once

#include "probe/MediaTracks.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

class TIniFile;
class TSourceListModel;
struct TDestinationRule;

// What the next run reads to name its outputs: "settings"/"OutPutDir" and "." + the current
// format's file extension.
TDestinationRule ReadDestinationRule(TIniFile& settings, const TIniFile& formats);

// What adding reads from a media file: its length in microseconds (-1 when the file does not
// say) and its audio and subtitle tracks.
struct TProbedFile {
    std::int64_t Duration = -1;
    TMediaTracks Tracks;
};

// The facts of a media file, or nothing when the engine cannot open it.
using TFileProbe = std::function<std::optional<TProbedFile>(const std::string& path)>;

// One choice of the open dialog's file type box.
struct TFileFilter {
    std::string Description;
    std::vector<std::string> Patterns; // such as "*.AVI"; they match in any letter case
};

// The file types the Add dialog offers, in order; the first is preselected.
const std::vector<TFileFilter>& OpenDialogFilters();

// The engine's media probe; the converter's libraries must be loaded.
std::optional<TProbedFile> ProbeMediaFile(const std::string& path);

// A path that did not become a row, and why.
struct TRefusedFile {
    std::string Path;
    std::string Reason;
};

struct TAddedFiles {
    int Added = 0;
    std::vector<TRefusedFile> Refused; // in the order of the paths
};

// Why path cannot become a row before it is probed (missing, a folder, unreadable, empty), or
// empty when the probe may look at it.
std::string UnreadableFileReason(const std::string& path);

// Adds the chosen paths, in the dialog's order, as checked file rows with the zoom mode of
// the current format; each row keeps the position of its path in paths. A path given twice in
// paths is added once. Paths already in the list, missing, unreadable or empty files, folders
// and files the probe cannot open are refused with their reason.
TAddedFiles AddSourceFiles(TSourceListModel& list, const std::vector<std::string>& paths,
                           const std::string& zoomMode, const TFileProbe& probe = ProbeMediaFile);

// The one message for a batch of refused files: "These files were not added:" and a line
// "path: reason" for each.
std::string RefusedFilesMessage(const std::vector<TRefusedFile>& refused);

} // namespace tessaro
