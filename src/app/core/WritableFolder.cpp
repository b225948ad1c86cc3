/*
 * Decides whether a folder can take output files, and keeps opening the folder dialog until one
 * can. FolderRefusal checks an existing folder directly, or the nearest existing ancestor of a
 * missing one. That check first rejects kernel-virtual, optical and read-only file systems using
 * statfs and statvfs, then requires write and search permission and a probe file that can be made.
 * AcceptFolderOrSayWhy turns a refusal into a warning dialog, and ChooseWritableFolder loops over
 * the service's folder dialog until a choice passes or the user cancels.
 */
#include "core/WritableFolder.h"

#include "core/DialogService.h"

#include <cstdlib>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace tessaro {

namespace {

namespace fs = std::filesystem;

// File systems that show the kernel's state rather than hold files.
constexpr long VirtualFileSystems[] = {
    0x9fa0,     // proc
    0x62656572, // sysfs
    0x64626720, // debugfs
    0x74726163, // tracefs
    0x27e0eb,   // cgroup
    0x63677270, // cgroup2
    0x73636673, // securityfs
    0x1cd1,     // devpts
    0x6165676c, // pstore
    0xcafe4a11, // bpf
    0x62656570, // configfs
    0xde5e81e4, // efivarfs
    0x65735543, // fusectl
    0x19800202, // mqueue
    0x42494e4d, // binfmt_misc
};
// Optical discs: ISO 9660 and UDF.
constexpr long OpticalFileSystems[] = {0x9660, 0x15013346};

// A linear search over a fixed array; the template takes the array's size, so both tables share
// one helper.
template <std::size_t Count> bool IsOneOf(long type, const long (&types)[Count]) {
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// The nearest folder up from path that exists (path itself when it does).
fs::path NearestExisting(const fs::path& path) {
    fs::path current = path;
    std::error_code error;
    // An error from exists counts as missing, so climbing goes on. has_relative_path stops the
    // loop at a bare root, whose parent_path is itself. Example: /mnt/a/b with only /mnt present
    // climbs to /mnt.
    while (!current.empty() && !fs::exists(current, error) && current.has_relative_path()) {
        current = current.parent_path();
    }
    // A relative path can empty out; for example "out/new" with no "out" climbs to "", which is
    // then resolved to the working directory.
    return current.empty() ? fs::current_path(error) : current;
}

// Writes and removes a file in folder: the only sure test, as the superuser passes every
// permission check.
bool ProbeFileCanBeWritten(const fs::path& folder) {
    std::string name = (folder / ".tessaro-write-probe-XXXXXX").string();
    // mkstemp replaces the XXXXXX in place with a unique suffix and creates the file exclusively,
    // so no existing file is touched.
    const int handle = mkstemp(name.data());
    if (handle < 0) {
        return false;
    }
    close(handle);
    unlink(name.c_str());
    return true;
}

// Why an existing folder cannot take files, or empty.
std::string ExistingFolderRefusal(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return "not a folder";
    }
    struct statfs system {};
    struct statvfs volume {};
    // If either call fails, the file-system test is skipped and only the permission and probe
    // tests decide.
    if (statfs(folder.c_str(), &system) == 0 && statvfs(folder.c_str(), &volume) == 0) {
        const std::string refusal =
            VolumeRefusal({static_cast<long>(system.f_type), (volume.f_flag & ST_RDONLY) != 0});
        if (!refusal.empty()) {
            return refusal;
        }
    }
    // Creating a file needs both write and search permission on the folder. access runs first, so
    // a refused folder gets no probe file.
    if (access(folder.c_str(), W_OK | X_OK) != 0 || !ProbeFileCanBeWritten(folder)) {
        return "folder not writable";
    }
    return {};
}

} // namespace

std::string VolumeRefusal(const TVolumeFacts& volume) {
    if (IsOneOf(volume.Type, VirtualFileSystems)) {
        return "a virtual file system of the kernel, which holds no files";
    }
    if (IsOneOf(volume.Type, OpticalFileSystems)) {
        return "on an optical disc, which cannot be written";
    }
    if (volume.ReadOnly) {
        return "on a read-only file system";
    }
    return {};
}

std::string FolderRefusal(const std::string& folder) {
    if (folder.empty()) {
        return "no folder given";
    }
    std::error_code error;
    // An error from exists counts as missing, so the nearest existing parent is checked instead.
    if (fs::exists(folder, error)) {
        return ExistingFolderRefusal(folder);
    }
    const fs::path parent = NearestExisting(folder);
    const std::string refusal = ExistingFolderRefusal(parent);
    if (refusal.empty()) {
        return {};
    }
    // Example: a missing /media/cd/out on an ISO 9660 disc yields "folder does not exist and
    // cannot be made in /media/cd: on an optical disc, which cannot be written".
    return "folder does not exist and cannot be made in " + parent.string() + ": " + refusal;
}

std::string FolderRefusalMessage(const std::string& folder, const std::string& reason) {
    return "The folder " + folder + " cannot take the output files: " + reason +
           ".\nPlease choose another folder.";
}

bool AcceptFolderOrSayWhy(QWidget* parent, const std::string& folder) {
    const std::string reason = FolderRefusal(folder);
    if (reason.empty()) {
        return true;
    }
    ShowMessage(parent, "Warning", FolderRefusalMessage(folder, reason), TMessageIcon::Warning);
    return false;
}

std::string ChooseWritableFolder(QWidget* parent, const std::string& caption, std::string start) {
    for (;;) {
        std::string chosen = Dialogs().ChooseFolder(parent, caption, start);
        // An empty choice means the user cancelled, and it is returned as is, with no message.
        if (chosen.empty() || AcceptFolderOrSayWhy(parent, chosen)) {
            return chosen;
        }
        // The next dialog opens at the refused folder, so the user can move on from there.
        start = std::move(chosen);
    }
}

} // namespace tessaro
