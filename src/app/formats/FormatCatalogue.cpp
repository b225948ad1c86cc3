/*
 * Holds the fixed catalogue of four format groups and maps between format codes (group x 100 +
 * position), display names and settings section names. TFormatChooserModel turns the catalogue
 * into a flat row list: each group row is followed by its format rows while the group is expanded.
 * The model also keeps a selected row index, which Expand and Collapse shift as they insert or
 * remove rows. Fill must run first, because it builds both rows_ and the name table that later
 * expansions read. Collapse states and the chosen format are read from and written to the settings
 * file.
 */
#include "formats/FormatCatalogue.h"

#include "base/TextHelpers.h"
#include "core/IniFile.h"
#include "formats/RunChoices.h"
#include "formats/TextRules.h"

namespace tessaro {

const std::vector<TFormatGroup>& FormatGroups() {
    // A function-local static is built on the first call; every later call returns the same
    // vector.
    static const std::vector<TFormatGroup> groups = {
        {"Sony PSP",
         {"PSP MPEG-4 Excellent Quality (*.mp4)", "PSP MPEG-4 Normal Quality (*.mp4)",
          "PSP MPEG-4 Mini Size (*.mp4)", "PSP H.264/AVC Video (*.mp4)",
          "PSP Video (480P) (*.mp4)"}},
        {"Sony PS3",
         {"PS3 MPEG-4 Video (480P) (*.mp4)", "PS3 MPEG-4 Video (480P) Excellent (*.mp4)",
          "PS3 MPEG-4 Video (720P) (*.mp4)", "PS3 MPEG-4 Video (1080P) (*.mp4)"}},
        {"General Video formats",
         {"MPEG-1 Video (*.mpg)", "MPEG-2 Video (*.mpg)", "MPEG-4 Video (*.mp4)",
          "H.264/MPEG-4 AVC Video (*.mp4)", "AVI Video (*.avi)", "WMV Video (*.wmv)",
          "Divx Video (*.avi)", "Xvid Video (*.avi)", "DV - NTSC -Digital Video Format (*.dv)",
          "DV - PAL -Digital Video Format (*.dv)"}},
        {"General Audio formats",
         {"MP3 MPEG Layer-3 Audio (*.mp3)", "AAC Advanced Audio Codec (*.aac)",
          "M4A MPEG-4 Audio (*.m4a)", "WMA - Windows Media Audio (*.wma)",
          "WAV - Waveform Audio (*.wav)", "OGG Vorbis Audio Codec (*.ogg)",
          "AC-3 Audio Codec (*.ac3)"}},
    };
    return groups;
}

std::string FormatSectionName(int code) {
    return "formatInfo" + std::to_string(code);
}

std::string FormatDisplayName(int code) {
    // A negative code, such as the -1 that FormatCodeOfName returns for an unknown name, names
    // nothing.
    if (code < 0) {
        return {};
    }
    const auto& groups = FormatGroups();
    // Code 302 splits into group 3 and position 2, which is "M4A MPEG-4 Audio (*.m4a)".
    const std::size_t group = static_cast<std::size_t>(code / 100);
    const std::size_t position = static_cast<std::size_t>(code % 100);
    // Code 405 has no group 4, and code 110 asks for position 10 of a group with four formats;
    // both give an empty name.
    if (group >= groups.size() || position >= groups[group].Formats.size()) {
        return {};
    }
    return groups[group].Formats[position];
}

namespace {

struct TFormerName {
    int Code;
    const char* Name;
};

// Names older versions showed, misspelt, and stored as "settings"/"FormatName".
constexpr TFormerName kFormerNames[] = {
    {301, "AAC Advenced Audio Codec (*.aac)"},
    {303, "WMA - Windows Meida Audio (*.wma)"},
};

} // namespace

int FormatCodeOfName(const std::string& name) {
    // Catalogue spellings are tried before former ones, and both comparisons use the trimmed name
    // without regard to case.
    const std::string wanted = TrimText(name);
    for (const int code : AllFormatCodes()) {
        if (SameTextNoCase(FormatDisplayName(code), wanted)) {
            return code;
        }
    }
    // Only the two old misspellings are recognised here, mapping back to the AAC (301) and WMA
    // (303) entries.
    for (const TFormerName& former : kFormerNames) {
        if (SameTextNoCase(former.Name, wanted)) {
            return former.Code;
        }
    }
    return -1;
}

std::vector<int> AllFormatCodes() {
    std::vector<int> codes;
    const auto& groups = FormatGroups();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t p = 0; p < groups[g].Formats.size(); ++p) {
            codes.push_back(FormatCodeOf(static_cast<int>(g), static_cast<int>(p)));
        }
    }
    return codes;
}

// Rebuilds everything from the catalogue and forgets the previous selection. collapsed is indexed
// by group number, so it has one entry for each of the four groups.
void TFormatChooserModel::Fill(const std::array<bool, 4>& collapsed) {
    rows_.clear();
    for (auto& group : names_) {
        // Every slot is emptied first, so slots past a group's last format stay empty and are
        // skipped by FormatRowsOfGroup.
        group.fill(std::string());
    }
    selected_ = -1;
    const auto& groups = FormatGroups();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        TChooserRow groupRow{groups[g].Name,
                             TItemInfo{false, true, collapsed[g], static_cast<std::int32_t>(g)}};
        rows_.push_back(groupRow);
        for (std::size_t p = 0; p < groups[g].Formats.size(); ++p) {
            // The name table is filled for collapsed groups too, so a later Expand builds that
            // group's rows from names_ alone.
            names_[g][p] = groups[g].Formats[p];
        }
        // A collapsed group contributes only its group row.
        if (!collapsed[g]) {
            const auto formatRows = FormatRowsOfGroup(static_cast<int>(g));
            rows_.insert(rows_.end(), formatRows.begin(), formatRows.end());
        }
    }
}

void TFormatChooserModel::Fill(const TIniFile& settings) {
    std::array<bool, 4> collapsed{};
    for (std::size_t g = 0; g < collapsed.size(); ++g) {
        // The keys are the group numbers "0" to "3"; a group with no stored state starts
        // collapsed.
        collapsed[g] = settings.ReadBool(kGroupStateSection, std::to_string(g), true);
    }
    Fill(collapsed);
    // This has to follow Fill: Fill clears selected_, and RowOfFormat searches the rows Fill just
    // built. A stored format whose group is collapsed gets no selected row.
    ShowStoredFormat(settings);
}

void TFormatChooserModel::ShowStoredFormat(const TIniFile& settings) {
    const int code = StoredFormatCode(settings);
    formatBoxText_ = FormatDisplayName(code);
    selected_ = RowOfFormat(code);
}

void TFormatChooserModel::StoreGroupStates(TIniFile& settings) const {
    for (const auto& row : rows_) {
        // The key is the group row's Code, which is its group number, matching the keys that
        // Fill(settings) reads.
        if (row.Info.IsGroup) {
            settings.WriteBool(kGroupStateSection, std::to_string(row.Info.Code),
                               row.Info.Collapsed);
        }
    }
}

// Each format row's code comes from its slot index, so a skipped empty slot leaves a gap in the
// codes and does not renumber the later formats.
std::vector<TChooserRow> TFormatChooserModel::FormatRowsOfGroup(int group) const {
    std::vector<TChooserRow> result;
    const auto& slots = names_[static_cast<std::size_t>(group)];
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        if (!slots[slot].empty()) {
            result.push_back({slots[slot], TItemInfo{true, false, false,
                                                     FormatCodeOf(group, static_cast<int>(slot))}});
        }
    }
    return result;
}

// The last row that belongs to the group starting at row (the group row itself when
// no format rows follow it).
int TFormatChooserModel::LastRowOfGroup(int row) const {
    // With rows [group 0, five formats, group 1], starting at row 0 this stops at row 5.
    int last = row;
    while (last + 1 < static_cast<int>(rows_.size()) &&
           !rows_[static_cast<std::size_t>(last + 1)].Info.IsGroup) {
        ++last;
    }
    return last;
}

void TFormatChooserModel::Expand(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return;
    }
    TItemInfo& info = rows_[static_cast<std::size_t>(row)].Info;
    if (!info.IsGroup || !info.Collapsed) {
        return;
    }
    // The rows are built from the name table before Collapsed is cleared.
    const auto formatRows = FormatRowsOfGroup(info.Code);
    info.Collapsed = false;
    rows_.insert(rows_.begin() + row + 1, formatRows.begin(), formatRows.end());
    // Only a selection below the group row moves. With the group at row 2, the selection at row 7
    // and five formats inserted, the selection becomes 12; a selected group row keeps its index.
    if (selected_ > row) {
        selected_ += static_cast<int>(formatRows.size());
    }
}

void TFormatChooserModel::Collapse(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return;
    }
    TItemInfo& info = rows_[static_cast<std::size_t>(row)].Info;
    if (!info.IsGroup || info.Collapsed) {
        return;
    }
    info.Collapsed = true;
    // last must be found before the erase, because it marks the range the erase removes.
    const int last = LastRowOfGroup(row);
    rows_.erase(rows_.begin() + row + 1, rows_.begin() + last + 1);
    // With the group at row 0, its formats at rows 1 to 5 and the selection at row 8, five rows go
    // and the selection becomes 3.
    if (selected_ > last) {
        selected_ -= last - row;
    } else if (selected_ > row) {
        selected_ = -1; // the selected format row went away with its group
    }
}

void TFormatChooserModel::ToggleGroup(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return;
    }
    // A format row has Collapsed false, so it goes to Collapse, which ignores it as a non-group
    // row.
    if (rows_[static_cast<std::size_t>(row)].Info.Collapsed) {
        Expand(row);
    } else {
        Collapse(row);
    }
}

int TFormatChooserModel::FilledHeight() const {
    const int count = static_cast<int>(rows_.size());
    // With 10 rows, 200 < 363, so the height is 220; with 19 rows, 380 is not below 363, so the
    // height is 362.
    return count * kRowHeight < 363 ? (count + 1) * kRowHeight : 362;
}

int TFormatChooserModel::OpenedHeight(int rowHeight) const {
    const int height = static_cast<int>(rows_.size()) * rowHeight + rowHeight;
    // The limit scales with the row height and uses integer division: rowHeight 25 gives 386 x 25
    // / 20 = 482.
    const int limit = 386 * rowHeight / kRowHeight;
    return height < limit ? height : limit;
}

bool TFormatChooserModel::StoreChosenFormat(int row, TIniFile& settings) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return false;
    }
    const TChooserRow& chosen = rows_[static_cast<std::size_t>(row)];
    if (!chosen.Info.IsFormat) {
        return false;
    }
    settings.WriteString(kSettingsSection, "FormatName", chosen.Text);
    // The code is stored as decimal text beside the display name.
    settings.WriteString(kSettingsSection, "FormatCode", std::to_string(chosen.Info.Code));
    return true;
}

int TFormatChooserModel::FindRow(const std::string& name) const {
    return RowOfFormat(FormatCodeOfName(name));
}

int TFormatChooserModel::RowOfFormat(int code) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // The IsFormat test keeps a group row, whose Code is a group number, from matching a
        // format code such as 1.
        if (rows_[i].Info.IsFormat && rows_[i].Info.Code == code) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace tessaro
