// What the per-file editors preview: each editor plays the row's own
// source (a file row its file, a DVD title row its title of the DVD location).
#pragma once

#include <string>

namespace tessaro {

struct TSourceRow;

// Where an editor window finds its player's libraries and the DVD its DVD title rows play.
struct TEditorSetup {
    std::string LibraryFolder;
    std::string DvdFolder;
};

// The address an editor's player opens for the row: the file of a file row; for a DVD title
// row its title of dvdFolder with all chapters, the first audio and subtitle streams, two
// audio channels and no deinterlacing.
std::string EditorSourceAddress(const TSourceRow& row, const std::string& dvdFolder);

} // namespace tessaro
