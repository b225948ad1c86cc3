/*
 * Gives the address an editor's player opens for a source row: a file row's source name as it
 * stands, or a DVD address built from dvdFolder and fixed title parameters.
 */
#include "EditorSource.h"

#include "DVDDecApi.h"
#include "dvdinput/DvdAddress.h"
#include "sources/SourceListModel.h"

namespace tessaro {
std::string EditorSourceAddress(const TSourceRow& row, const std::string& dvdFolder) {
    if (row.Kind != TRowKind::DvdTitle) {
        return row.Record.SourceName;
    }
    TDVDParam param{};
    param.Title = row.Record.TitleIndex;
    param.FromChapter = 0;
    param.ToChapter = 99;
    param.AudioID = 128;
    param.SubtitleID = 32;
    param.AudioChannels = 2;
    param.Deinterlace = 0;
    return MakeDvdAddress(dvdFolder, param);
}

} // namespace tessaro
