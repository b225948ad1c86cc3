/*
 * Holds the source list's rows, its kind, its current row and the destination rule, and tells
 * registered observers of each change. Rows are either files or DVD titles, never both: adding a
 * row of the other kind clears the list first. Any change to which rows are checked or which names
 * are taken reruns UpdateDestinations. It recomputes each file row's output name and destination
 * cell in list order.
 */
#include "sources/SourceListModel.h"

#include "base/TimeTexts.h"
#include "formats/OutputNames.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <utility>

namespace tessaro {

namespace {

std::string FileNamePart(const std::string& path) {
    // "/videos/a.mkv" gives "a.mkv"; an empty path gives an empty name.
    return std::filesystem::path(path).filename().string();
}

TSourceRow NewFileRow(const TNewFileRow& file) {
    TSourceRow row;
    row.Kind = TRowKind::File;
    const std::string length = HoursMinutesSecondsText(file.DurationSeconds);
    // One text per file column: the trimmed length starts equal to the length, and destination and
    // progress start empty.
    row.Cells = {file.Path, length, length, std::string(), std::string()};
    row.Record.TitleIndex = file.Position;
    row.Record.SourceName = file.Path;
    row.Record.DurationSeconds = file.DurationSeconds;
    row.Record.ZoomMode = file.ZoomMode;
    // Text subtitles are drawn into the picture; bitmap ones are not offered.
    row.Record.Tracks.Audio = file.Tracks.Audio;
    for (const TMediaTrack& track : file.Tracks.Subtitles) {
        if (track.Text) {
            row.Record.Tracks.Subtitles.push_back(track);
        }
    }
    // The line after the subtitles: none is burned in.
    row.Record.SubtitleIndex = std::int32_t(row.Record.Tracks.Subtitles.size());
    return row;
}

} // namespace

const std::vector<TListColumn>& ColumnsOf(TRowKind kind) {
    static const std::vector<TListColumn> fileColumns = {{"Source", 140},
                                                         {"Length", 65},
                                                         {"Trimmed Length", 90},
                                                         {"Destination File", 120},
                                                         {"Progress", 60}};
    static const std::vector<TListColumn> dvdColumns = {{"Source", 120},       {"Duration", 70},
                                                        {"Trim Length", 70},   {"Frame Size", 70},
                                                        {"Video Format", 100}, {"Progress", 55}};
    // Five file columns and six DVD columns; AppendRow sizes every row's cells to these counts.
    return kind == TRowKind::File ? fileColumns : dvdColumns;
}

int ProgressColumn(TRowKind kind) {
    return kind == TRowKind::File ? int(fcFileProgress) : int(dcDvdProgress);
}

void TSourceListModel::AddObserver(TSourceListObserver* observer) {
    // Adding an observer twice registers it once.
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void TSourceListModel::RemoveObserver(TSourceListObserver* observer) {
    std::erase(observers_, observer);
}

const TSourceRow& TSourceListModel::Row(int index) const {
    if (index < 0 || index >= Count()) {
        throw std::out_of_range("source list row " + std::to_string(index) + " out of range");
    }
    return rows_[static_cast<std::size_t>(index)];
}

TSourceRow& TSourceListModel::MutableRow(int index) {
    return const_cast<TSourceRow&>(std::as_const(*this).Row(index));
}

int TSourceListModel::IndexOf(TRowId id) const {
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [id](const TSourceRow& row) { return row.Id == id; });
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

bool TSourceListModel::ContainsCaption(const std::string& caption) const {
    return std::any_of(rows_.begin(), rows_.end(),
                       [&caption](const TSourceRow& row) { return row.Caption() == caption; });
}

void TSourceListModel::SetCurrent(int index) {
    // An index out of range clears the current row to -1 instead of failing.
    ChangeCurrent(index >= 0 && index < Count() ? index : -1);
}

void TSourceListModel::ChangeCurrent(int index) {
    if (index != current_) {
        current_ = index;
        NotifyCurrentRowChanged();
    }
}

void TSourceListModel::PrepareForKind(TRowKind kind) {
    if (kind == kind_) {
        return;
    }
    // Observers see the rows removed, and the loss of the current row if there was one, before
    // KindChanged.
    Clear();
    kind_ = kind;
    NotifyKindChanged();
}

void TSourceListModel::AppendRow(TSourceRow row) {
    // nextId_ is never reset, so even after Clear a new row never reuses an old id.
    row.Id = nextId_++;
    row.Checked = true;
    // Pads or cuts the cells to the kind's column count; no observer is told here, so callers
    // announce the row.
    row.Cells.resize(ColumnsOf(row.Kind).size());
    rows_.push_back(std::move(row));
}

int TSourceListModel::AddFileRows(const std::vector<TNewFileRow>& files) {
    int first = -1;
    for (const TNewFileRow& file : files) {
        // Also catches repeats inside files, because rows appended earlier in this loop are
        // searched too.
        if (kind_ == TRowKind::File && ContainsCaption(file.Path)) {
            continue;
        }
        PrepareForKind(TRowKind::File);
        if (first < 0) {
            first = Count();
        }
        AppendRow(NewFileRow(file));
    }
    if (first < 0) {
        return 0;
    }
    // The new rows are announced with their destinations already in place.
    UpdateDestinations(first);
    NotifyRowsInserted(first, Count() - first);
    // The current row becomes the list's first row, not the first new one.
    SetCurrent(0);
    // With two rows present and three files of which one is known, first is 2 and 2 is returned.
    return Count() - first;
}

int TSourceListModel::AddDvdTitleRow(std::vector<std::string> cells, TlvFilesRecord record) {
    PrepareForKind(TRowKind::DvdTitle);
    TSourceRow row;
    row.Kind = TRowKind::DvdTitle;
    row.Cells = std::move(cells);
    row.Record = std::move(record);
    AppendRow(std::move(row));
    // Unlike AddFileRows, this changes neither the current row nor the destinations.
    NotifyRowsInserted(Count() - 1, 1);
    return Count() - 1;
}

void TSourceListModel::RemoveRow(int index) {
    // Throws out_of_range before anything changes.
    Row(index); // range check
    const int oldCurrent = current_;
    rows_.erase(rows_.begin() + index);
    // A removal above the current row shifts it up, so the same row stays current. Removing the
    // current row keeps its index, which now holds the next row, or the new last row, or -1 when
    // the list is empty.
    if (index < current_) {
        --current_;
    } else if (index == current_) {
        current_ = std::min(index, Count() - 1);
    }
    NotifyRowsRemoved(index, 1);
    // Freeing a checked row's name may change the names of rows below it.
    RefreshDestinations();
    // Removing the current row is announced even when the index stays, because a different row is
    // now current. With rows 0 to 4 and current 2, removing row 1 makes the current 1 and
    // notifies, while removing row 4 does not notify.
    if (index == oldCurrent || current_ != oldCurrent) {
        NotifyCurrentRowChanged();
    }
}

bool TSourceListModel::RemoveCurrent() {
    if (current_ < 0) {
        return false;
    }
    RemoveRow(current_);
    return true;
}

void TSourceListModel::Clear() {
    // Nothing is announced for an empty list; no destination refresh is needed since no row is
    // left.
    if (rows_.empty()) {
        return;
    }
    const int count = Count();
    const bool hadCurrent = current_ >= 0;
    rows_.clear();
    current_ = -1;
    NotifyRowsRemoved(0, count);
    if (hadCurrent) {
        NotifyCurrentRowChanged();
    }
}

void TSourceListModel::SetChecked(int index, bool checked) {
    TSourceRow& row = MutableRow(index);
    if (row.Checked == checked) {
        return;
    }
    row.Checked = checked;
    NotifyRowsChanged(index, index);
    // Checked rows claim names, so checking or unchecking a row may rename rows below it.
    RefreshDestinations();
}

void TSourceListModel::ToggleChecked(int index) {
    SetChecked(index, !Row(index).Checked);
}

void TSourceListModel::SetAllChecked(bool checked) {
    if (rows_.empty()) {
        return;
    }
    for (TSourceRow& row : rows_) {
        row.Checked = checked;
    }
    // Every row is announced, even one already in that state.
    NotifyRowsChanged(0, Count() - 1);
    RefreshDestinations();
}

void TSourceListModel::ReverseCheck() {
    if (rows_.empty()) {
        return;
    }
    for (TSourceRow& row : rows_) {
        row.Checked = !row.Checked;
    }
    NotifyRowsChanged(0, Count() - 1);
    RefreshDestinations();
}

bool TSourceListModel::SetCurrentChecked(bool checked) {
    if (current_ < 0) {
        return false;
    }
    SetChecked(current_, checked);
    return true;
}

int TSourceListModel::CheckedCount() const {
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(),
                                          [](const TSourceRow& row) { return row.Checked; }));
}

std::vector<int> TSourceListModel::CheckedRows() const {
    std::vector<int> checked;
    for (int index = 0; index < Count(); ++index) {
        if (rows_[static_cast<std::size_t>(index)].Checked) {
            checked.push_back(index);
        }
    }
    return checked;
}

void TSourceListModel::SetCellText(int index, int column, std::string text) {
    TSourceRow& row = MutableRow(index);
    if (column < 0 || column >= static_cast<int>(row.Cells.size())) {
        throw std::out_of_range("source list column " + std::to_string(column) + " out of range");
    }
    // Only file rows are refused here: their destination is written by UpdateDestinations alone.
    if (row.Kind == TRowKind::File && column == fcDestination) {
        throw std::logic_error("the destination of a file row follows the destination rule");
    }
    if (row.Cells[static_cast<std::size_t>(column)] != text) {
        row.Cells[static_cast<std::size_t>(column)] = std::move(text);
        NotifyRowsChanged(index, index);
    }
}

void TSourceListModel::SetProgressText(int index, std::string text, std::string tip) {
    TSourceRow& row = MutableRow(index);
    std::string& cell = row.Cells[static_cast<std::size_t>(ProgressColumn(row.Kind))];
    // The text and the tip change together and are announced once.
    if (cell != text || row.ProgressTip != tip) {
        cell = std::move(text);
        row.ProgressTip = std::move(tip);
        NotifyRowsChanged(index, index);
    }
}

void TSourceListModel::SetRowHint(int index, std::string hint, bool bold) {
    TSourceRow& row = MutableRow(index);
    if (row.Hint != hint || row.Bold != bold) {
        row.Hint = std::move(hint);
        row.Bold = bold;
        NotifyRowsChanged(index, index);
    }
}

void TSourceListModel::SetDestinationRule(TDestinationRule rule) {
    if (rule == rule_) {
        return;
    }
    rule_ = std::move(rule);
    for (TSourceRow& row : rows_) {
        // A new rule drops the paths of files already written, so every row is named afresh under
        // it.
        row.WrittenOutput.clear();
    }
    RefreshDestinations();
}

void TSourceListModel::SetWrittenOutput(int index, std::string path) {
    TSourceRow& row = MutableRow(index);
    if (row.WrittenOutput != path) {
        row.WrittenOutput = std::move(path);
        // A written path pins the row's name and may free or take names for the rows below; every
        // changed row is announced.
        UpdateDestinations(Count());
    }
}

void TSourceListModel::RefreshDestinations() {
    UpdateDestinations(Count());
}

// Names the rows as a run does, one after another in list order: a run names each checked
// row just before it writes that row's output file, so the names of the checked rows above a
// row count as taken.
void TSourceListModel::UpdateDestinations(int notifyBelow) {
    // Only checked rows claim names: an unchecked row still gets a name shown but leaves it free
    // for the checked rows below it.
    std::set<std::string> claimed;
    for (int index = 0; index < Count(); ++index) {
        TSourceRow& row = rows_[static_cast<std::size_t>(index)];
        if (row.Kind != TRowKind::File) {
            continue;
        }
        std::string output = row.WrittenOutput;
        // With no extension in the rule, a row that has written nothing gets an empty name, and
        // its destination cell is cleared.
        if (output.empty() && !rule_.ExtensionText.empty()) {
            output = MakeOutputNameInFolder(rule_.Folder, row.Record.SourceName,
                                            rule_.ExtensionText, claimed);
        }
        if (row.Checked && !output.empty()) {
            claimed.insert(output);
        }
        if (output != row.Record.OutputName) {
            row.Cells[fcDestination] = FileNamePart(output);
            row.Record.OutputName = std::move(output);
            // Rows at notifyBelow and after change silently; AddFileRows uses this for the rows it
            // announces as inserted.
            if (index < notifyBelow) {
                NotifyRowsChanged(index, index);
            }
        }
    }
}

void TSourceListModel::NotifyKindChanged() {
    // Iterates over a copy, so an observer may add or remove observers in its callback; an
    // observer removed during the loop still gets this call.
    for (TSourceListObserver* observer : std::vector(observers_)) {
        observer->KindChanged(kind_);
    }
}

void TSourceListModel::NotifyRowsInserted(int first, int count) {
    for (TSourceListObserver* observer : std::vector(observers_)) {
        observer->RowsInserted(first, count);
    }
}

void TSourceListModel::NotifyRowsRemoved(int first, int count) {
    for (TSourceListObserver* observer : std::vector(observers_)) {
        observer->RowsRemoved(first, count);
    }
}

void TSourceListModel::NotifyRowsChanged(int first, int last) {
    for (TSourceListObserver* observer : std::vector(observers_)) {
        observer->RowsChanged(first, last);
    }
}

void TSourceListModel::NotifyCurrentRowChanged() {
    for (TSourceListObserver* observer : std::vector(observers_)) {
        observer->CurrentRowChanged(current_);
    }
}

} // namespace tessaro
