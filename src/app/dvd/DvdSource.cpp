/*
 * Turns a scanned DVD into source-list rows and keeps the DVD group's choices in each row's
 * record. Read scans the location with the plug-in folder, reports failures and invalid titles
 * through the host's Ask, and asks before replacing a non-empty list. It then clears the list and
 * adds one row per valid title, with its hint and checked state. ChooseAudio, ChooseSubtitle and
 * Step edit the current row through EditRecord, and Group and DvdGroupOf build what the panel
 * shows. File rows take their lines from their media tracks, DVD title rows from the title info.
 */
#include "dvd/DvdSource.h"

#include <algorithm>
#include <utility>

namespace tessaro {
namespace {

TMessageRequest Warning(std::string text) {
    return {"Warning", std::move(text), TMessageIcon::Warning, TMessageButtons::Ok};
}

int LineOrFirst(int line, std::size_t count) {
    return line >= 0 && std::size_t(line) < count ? line : 0;
}

std::vector<std::string> Descriptions(const std::vector<TMediaTrack>& tracks) {
    std::vector<std::string> lines;
    for (const TMediaTrack& track : tracks) {
        lines.push_back(track.Description);
    }
    return lines;
}

// The lines of the subtitle box: one per subtitle, then the line that burns none.
std::vector<std::string> FileSubtitleLines(const TMediaTracks& tracks) {
    std::vector<std::string> lines = Descriptions(tracks.Subtitles);
    lines.push_back(DefaultSubtitleLine);
    return lines;
}

std::vector<std::string> AudioLinesOf(const TSourceRow& row) {
    return row.Kind == TRowKind::File ? Descriptions(row.Record.Tracks.Audio)
                                      : DvdAudioLines(row.Record.TitleInfo);
}

std::vector<std::string> SubtitleLinesOf(const TSourceRow& row) {
    return row.Kind == TRowKind::File ? FileSubtitleLines(row.Record.Tracks)
                                      : DvdSubtitleLines(row.Record.TitleInfo);
}

} // namespace

TDvdGroupView DvdGroupOf(const TSourceRow& row) {
    const TlvFilesRecord& record = row.Record;
    TDvdGroupView view;
    view.Caption = row.Caption();
    view.AudioLines = AudioLinesOf(row);
    // A row with no audio lines keeps the box off and leaves AudioLine at the view's default.
    view.AudioEnabled = !view.AudioLines.empty();
    if (view.AudioEnabled) {
        view.AudioLine = LineOrFirst(record.AudioIndex, view.AudioLines.size());
    }
    // The subtitle box is enabled for every row, whatever its kind.
    view.SubtitleEnabled = true;
    view.SubtitleLines = SubtitleLinesOf(row);
    view.SubtitleLine = LineOrFirst(record.SubtitleIndex, view.SubtitleLines.size());
    view.From = std::to_string(record.ChapterFrom);
    view.To = std::to_string(record.ChapterTo);
    return view;
}

TChapterChoice StepChapter(TChapterChoice range, int chapterCount, TChapterArrow arrow) {
    // The four arrows split into two flags: which end of the range moves, and in which direction.
    const bool from = arrow == TChapterArrow::FromUp || arrow == TChapterArrow::FromDown;
    const bool up = arrow == TChapterArrow::FromUp || arrow == TChapterArrow::ToUp;
    int n = from ? range.From : range.To;
    // An end of 0 or less is never stepped, such as ChapterTo for a title whose ChapterCount is 0.
    if (n <= 0) {
        return range;
    }
    if (up && n < chapterCount) {
        ++n;
    } else if (!up && n > 1 && n <= chapterCount) {
        --n;
    }
    // The other end is pushed along so From never passes To. Example: From 5, To 5 and FromUp with
    // 8 chapters give 6..6.
    if (from) {
        range.From = n;
        range.To = std::max(range.To, n);
    } else {
        range.To = n;
        range.From = std::min(range.From, n);
    }
    return range;
}

TlvFilesRecord NewDvdTitleRecord(const TDvdTitle& title) {
    const TDVDTitleInfo& info = title.Info;
    TlvFilesRecord record;
    record.TitleIndex = title.Index;
    // A duration of zero or less is stored as 0; a positive one is converted to 32 bits.
    record.DurationSeconds = info.Duration > 0 ? std::int32_t(info.Duration) : 0;
    record.TitleInfo = info;
    if (info.AudioCount > 0) {
        // The first audio stream is picked when the title has any; AudioIndex is not set here.
        record.AudioID = info.Audio[0].StreamID;
    }
    // "Default", the line after the subtitles: no subtitle is burned into the picture.
    record.SubtitleIndex = std::clamp<std::int32_t>(info.SubtitleCount, 0, DVD_MAX_SUBTITLE);
    record.SubtitleID = 0;
    record.ChapterFrom = 1;
    // The range starts as the whole title, from chapter 1 to its chapter count.
    record.ChapterTo = info.ChapterCount;
    return record;
}

std::string InvalidTitleText(std::int32_t index) {
    // The index counts from zero and the text counts from one, so index 0 reads "Title #1 is
    // invalid".
    return "Title #" + std::to_string(index + 1) + " is invalid";
}

TDvdSource::TDvdSource(TSourceListModel& list, std::string libraryFolder)
    : list_(list), libraryFolder_(std::move(libraryFolder)) {}

bool TDvdSource::Succeeded(const TDvdScan& scan, const THost& host) {
    switch (scan.Status) {
    case TDvdScanStatus::Ok:
        return true;
    case TDvdScanStatus::PlugInMissing:
        break; // the action stops without a message
    case TDvdScanStatus::NoDisc:
        host.Ask(Warning(NoDiscText));
        break;
    case TDvdScanStatus::NoTitles:
        host.Ask({"Message", NoTitlesText, TMessageIcon::Information, TMessageButtons::Ok});
        break;
    case TDvdScanStatus::Encrypted:
        host.Ask(Warning(EncryptedText));
        break;
    }
    // Every status but Ok returns false, after showing its message if it has one.
    return false;
}

void TDvdSource::WarnInvalid(const TDvdTitle& title, const THost& host) {
    host.Ask(Warning(InvalidTitleText(title.Index)));
}

int TDvdSource::Read(const std::string& path, const THost& host) {
    const TDvdScan scan = ScanDvd(libraryFolder_, DvdLocationOf(path));
    if (!Succeeded(scan, host)) {
        return 0;
    }
    // When no title is valid, each title's warning is shown and the list is left untouched.
    if (scan.ValidCount() == 0) {
        for (const TDvdTitle& title : scan.Titles) {
            WarnInvalid(title, host);
        }
        return 0;
    }
    // The question is asked only when the list has rows; any answer but Yes keeps the list and
    // returns 0.
    if (!list_.Empty() && host.Ask({"Confirm", ReplaceRowsText, TMessageIcon::Question,
                                    TMessageButtons::YesNo}) != TMessageResult::Yes) {
        return 0;
    }
    // The list is cleared before folder_ is set and the rows are added, so old rows never mix with
    // the new disc's.
    host.ClearList();
    folder_ = scan.Location;
    AddRows(scan, host);
    // The first row is made current so the group shows it; the value returned is the list's row
    // count after adding.
    list_.SetCurrent(0);
    return list_.Count();
}

void TDvdSource::AddRows(const TDvdScan& scan, const THost& host) {
    for (std::size_t i = 0; i < scan.Titles.size(); ++i) {
        const TDvdTitle& title = scan.Titles[i];
        if (!title.Valid) {
            WarnInvalid(title, host);
            continue;
        }
        // Picks is read at the title's position, in step with Titles.
        const TTitlePick& pick = scan.Picks[i];
        const int row = list_.AddDvdTitleRow(DvdTitleRowTexts(title.Index, title.Info),
                                             NewDvdTitleRecord(title));
        list_.SetRowHint(row, pick.Reason, pick.Marked);
        // Only titles whose pick is unchecked are unchecked here; the other rows keep the state
        // AddDvdTitleRow gave them.
        if (!pick.Checked) {
            list_.SetChecked(row, false);
        }
    }
}

void TDvdSource::ChooseAudio(int line) {
    const int row = list_.Current();
    if (row < 0) {
        return;
    }
    const TSourceRow& current = list_.Row(row);
    // A line outside the current row's audio lines is ignored.
    if (line < 0 || std::size_t(line) >= AudioLinesOf(current).size()) {
        return;
    }
    const TDVDTitleInfo& info = current.Record.TitleInfo;
    // For DVD title rows, the chosen line's stream ID is stored next to its index; file rows store
    // only the index.
    list_.EditRecord(row, [&](TlvFilesRecord& record) {
        record.AudioIndex = line;
        if (current.Kind == TRowKind::DvdTitle) {
            record.AudioID = info.Audio[line].StreamID;
        }
    });
}

void TDvdSource::ChooseSubtitle(int line) {
    const int row = list_.Current();
    if (row < 0) {
        return;
    }
    const TSourceRow& current = list_.Row(row);
    const int count = int(SubtitleLinesOf(current).size()) - 1; // the last line burns none
    // A DVD title with a single line (count 0) accepts no choice.
    if (line < 0 || line > count || (current.Kind == TRowKind::DvdTitle && count < 1)) {
        return;
    }
    const TDVDTitleInfo& info = current.Record.TitleInfo;
    list_.EditRecord(row, [&](TlvFilesRecord& record) {
        record.SubtitleIndex = line;
        if (current.Kind == TRowKind::DvdTitle) {
            record.SubtitleID = line == count ? 0 : info.Subtitle[line].StreamID;
        }
    });
}

void TDvdSource::Step(TChapterArrow arrow) {
    const int row = list_.Current();
    if (row < 0) {
        return;
    }
    const TlvFilesRecord& current = list_.Record(row);
    const TChapterChoice next = StepChapter({current.ChapterFrom, current.ChapterTo},
                                            current.TitleInfo.ChapterCount, arrow);
    // An unchanged range, such as a press at either limit, skips the edit, so the list's observers
    // hear nothing.
    if (next == TChapterChoice{current.ChapterFrom, current.ChapterTo}) {
        return;
    }
    list_.EditRecord(row, [&](TlvFilesRecord& record) {
        record.ChapterFrom = next.From;
        record.ChapterTo = next.To;
    });
}

TDvdGroupView TDvdSource::Group() const {
    // Without a current row the view is default-constructed, and the panel shows that as its empty
    // state.
    return list_.HasCurrentRow() ? DvdGroupOf(list_.Row(list_.Current())) : TDvdGroupView{};
}

} // namespace tessaro
