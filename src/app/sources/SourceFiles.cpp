/*
 * Decides which chosen paths become rows of the source list. Each path goes through steps in
 * order: a repeat within the batch is skipped, a caption already in a file list is refused, then
 * the file system is asked, then the media probe. Paths that fail a step are collected with their
 * reason. The rest become TNewFileRow entries, handed to the list in one AddFileRows call. The
 * file also builds the open dialog's filters from one text and reads the destination rule from the
 * settings and the formats.
 */
#include "sources/SourceFiles.h"

#include "base/TimeTexts.h"
#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "formats/RunChoices.h"
#include "formats/TextRules.h"
#include "probe/MediaProbe.h"
#include "sources/SourceListModel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

namespace tessaro {

namespace {

// Pairs of description and ";"-separated patterns, all separated by "|".
constexpr const char* kFilterText =
    "All Supported Video Formats|"
    "*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.3G2;*.M4V;*.MP4;*.MPG;*.MPEG;*.DAT;*."
    "OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.SWF;|"
    "All Supported Audio Formats|"
    "*.MP3;*.AAC;*.WAV;*.WMA;*.OGG;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;*."
    "OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;|"
    "AVI files (*.avi)|*.avi|MPEG4 files (*.mp4)|*.mp4|MPEG files (*.mpg,*.mpeg)|"
    "*.mpg;*.mpeg|3GP files (*.3gp,*.3g2)|*.3gp;*.3g2|Itunes Video files (*.m4v)|*.m4v|"
    "Windows Media files (*.wmv,*.asf)|*.wmv;*.asf|Real Media files (*.rm,*.rmvb)|"
    "*.rm;*.rmvb|Video CD files (*.dat)|*.dat|Quick Time files (*.mov)|*.mov|"
    "Flash Video files (*.flv)|*.flv|Matroska Video files (*.mkv)|*.mkv|"
    "MJPEG Video files (*.mjpg,*.mjpeg)|*.mjpg;*.mjpeg|Animated GIF files (*.gif)|*.gif|"
    "H.264/MPEG4 AVC Video files (*.mts,*.m2ts)|*.mts;*.m2ts|"
    "DVD video object files (*.vob)|*.vob|MPEG-1 Video files (*.mpv)|*.mpv|"
    "Video Transport Stream files (*.ts)|*.ts|TP Video files (*.tp)|*.tp|"
    "Macromedia Flash files (*.swf)|*.swf|MP3 Audio files (*.mp3)|*.mp3|"
    "Advanced Audio Coding files (*.aac)|*.aac|Monkey's Audio files (*.ape)|*.ape|"
    "Ogg Vorbis Audio files (*.ogg)|*.ogg|Windows Media Audio files (*.wma)|*.wma|"
    "MusePack Audio files (*.mpc)|*.mpc|MPEG Audio files (*.mpa)|*.mpa|"
    "MPEG-4 Audio files (*.m4a)|*.m4a|Matroska Audio files (*.mka)|*.mka|"
    "DTS Audio files (*.dts)|*.dts|Audio Codec 3 files (*.ac3)|*.ac3|"
    "Speex Audio files (*.spx)|*.spx|Real Audio files (*.ra,*.ram)|*.ra;*.ram|"
    "MPEG Layer II Compressed Audio files (*.mp2)|*.mp2|All files (*.*)|*.*";

std::vector<TFileFilter> ParseFilters(const std::string& text) {
    const std::vector<std::string> parts = SplitAtEvery(text, '|');
    std::vector<TFileFilter> filters;
    // Walks the parts in pairs, and an odd last part is ignored: "A|*.a;*.b;|B|*.c" gives A with
    // *.a and *.b, and B with *.c.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        TFileFilter filter{parts[i], {}};
        for (std::string& pattern : SplitAtEvery(parts[i + 1], ';')) {
            // A trailing ';' leaves an empty pattern, which is dropped here.
            if (!pattern.empty()) {
                filter.Patterns.push_back(std::move(pattern));
            }
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

} // namespace

const std::vector<TFileFilter>& OpenDialogFilters() {
    // Parsed on the first call and kept for the program's life.
    static const std::vector<TFileFilter> filters = ParseFilters(kFilterText);
    return filters;
}

TDestinationRule ReadDestinationRule(TIniFile& settings, const TIniFile& formats) {
    const TRunFormat format = ReadRunFormat(settings, formats, StoredFormatCode(settings));
    // The folder falls back to the default output folder when the settings name none.
    return {settings.ReadString("settings", "OutPutDir", DefaultOutputDir()), format.ExtensionText};
}

std::optional<TProbedFile> ProbeMediaFile(const std::string& path) {
    TMediaProbe probe;
    // A file the probe cannot load yields nothing, which AddSourceFiles reports as not a media
    // file the program can read.
    if (!probe.LoadFile(path)) {
        return std::nullopt;
    }
    TFileStreamInfo info;
    probe.GetFileStreamInfo(info);
    return TProbedFile{info.Duration, FileTracks(probe)};
}

namespace {

std::string LowerFirst(std::string text) {
    if (!text.empty()) {
        // Only the first letter changes: "Permission denied" becomes "permission denied".
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

// Why the file cannot be opened for reading, or empty.
std::string OpenFailure(const std::string& path) {
    // Opened only to learn whether reading is allowed, then closed at once; O_CLOEXEC keeps the
    // descriptor out of any child process started in the meantime.
    const int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) {
        return "cannot be read (" + LowerFirst(std::strerror(errno)) + ")";
    }
    close(handle);
    return {};
}

} // namespace

std::string UnreadableFileReason(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // With an error code, status does not throw; a status that cannot be read counts as not
    // existing, so the path is reported as "file not found".
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        return "file not found";
    }
    // Checked before opening, since a folder can be opened for reading.
    if (fs::is_directory(status)) {
        return "a folder, not a media file";
    }
    if (std::string failure = OpenFailure(path); !failure.empty()) {
        return failure;
    }
    // Only regular files are sized; on an error, file_size gives the largest value rather than 0,
    // so the file never reads as empty.
    if (fs::is_regular_file(status) && fs::file_size(path, error) == 0) {
        return "empty file";
    }
    return {};
}

TAddedFiles AddSourceFiles(TSourceListModel& list, const std::vector<std::string>& paths,
                           const std::string& zoomMode, const TFileProbe& probe) {
    TAddedFiles result;
    std::vector<TNewFileRow> rows;
    std::set<std::string> chosen;
    for (std::size_t position = 0; position < paths.size(); ++position) {
        const std::string& path = paths[position];
        // A repeat in paths is skipped silently and is not listed as refused.
        if (!chosen.insert(path).second) {
            continue;
        }
        std::string reason;
        // Only a file list is searched: AddFileRows clears a list of DVD titles, so none of its
        // captions count.
        if (list.Kind() == TRowKind::File && list.ContainsCaption(path)) {
            reason = "already in the list";
        } else {
            reason = UnreadableFileReason(path);
        }
        std::optional<TProbedFile> file;
        if (reason.empty()) {
            file = probe(path);
            if (!file) {
                reason = "not a media file the program can read";
            }
        }
        if (!reason.empty()) {
            result.Refused.push_back({path, std::move(reason)});
            continue;
        }
        // Whole seconds, rounded as durations are shown; an unknown length (-1) shows as 0.
        const auto seconds = static_cast<std::int32_t>(RoundedSeconds(file->Duration));
        // Position is the index in paths, counting skipped repeats: for the paths a, a, b, the row
        // of b gets 2.
        rows.push_back({path, static_cast<std::int32_t>(position), seconds, zoomMode,
                        std::move(file->Tracks)});
    }
    // The list may skip rows again, so Added is its count rather than rows.size().
    result.Added = list.AddFileRows(rows);
    return result;
}

std::string RefusedFilesMessage(const std::vector<TRefusedFile>& refused) {
    std::string text = "These files were not added:";
    for (const TRefusedFile& file : refused) {
        text += "\n" + file.Path + ": " + file.Reason;
    }
    return text;
}

} // namespace tessaro
