// Whether a folder can take the files the program writes (conversion outputs, snapshots): the
// one rule used when a folder is chosen and again when a run starts.
#pragma once

#include <string>

class QWidget;

namespace tessaro {

// What statfs and statvfs say about the file system holding a folder.
struct TVolumeFacts {
    long Type = 0; // the file system's magic number
    bool ReadOnly = false;
};

// Why files cannot be written on such a file system (a virtual one such as proc or sysfs, an
// optical disc, a read-only mount), or empty when they can.
std::string VolumeRefusal(const TVolumeFacts& volume);

// Why folder cannot take files, or empty when it can. A missing folder is fine when it can be
// made: its nearest existing parent must be a folder that can take files. The check writes and
// removes a probe file, so a folder that only claims to be writable is found out too.
std::string FolderRefusal(const std::string& folder);

// The message shown when folder is refused for reason.
std::string FolderRefusalMessage(const std::string& folder, const std::string& reason);

// Shows the refusal of folder (caption "Warning") and returns false when the folder cannot take
// files; returns true without a message when it can.
bool AcceptFolderOrSayWhy(QWidget* parent, const std::string& folder);

// The folder dialog of the dialog service, opened at start, until the user chooses a folder
// that can take files or cancels; each refused choice is reported and the dialog opens again at
// it. Returns the folder, or empty when the user cancelled.
std::string ChooseWritableFolder(QWidget* parent, const std::string& caption, std::string start);

} // namespace tessaro
