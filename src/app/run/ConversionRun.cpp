/*
 * Runs a batch of conversions over the checked source rows. BuildRowJob builds one row's job and
 * may ask the user once about the frame size. TConversionRun::Prepare queues one task per
 * buildable checked row and keeps row ids, output paths and planned lengths in vectors read by
 * task index; Start follows and starts the converter. The converter's callbacks report progress,
 * preview frames and termination, and termination notices are posted to the main thread. A notice
 * with a negative task index ends the whole run; any other ends one task. Every log line goes to
 * the log file, an in-memory list and, while attached, the view.
 */
#include "run/ConversionRun.h"

#include "DVDPlugIn.h"
#include "base/EngineException.h"
#include "base/EngineLogger.h"
#include "converter/Converter.h"
#include "core/AppPaths.h"
#include "core/DialogService.h"
#include "core/IniFile.h"

#include <chrono>

namespace tessaro {

namespace {

// The first line of a reason: the progress column's short form.
std::string FirstLine(const std::string& text) {
    // When there is no newline, find returns npos and substr keeps the whole text.
    return text.substr(0, text.find('\n'));
}

std::int64_t MonotonicNow() {
    // A steady clock keeps the elapsed and remaining times unaffected by changes to the wall
    // clock.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

namespace {

// Rebuilds with the answer when the user takes the default size; otherwise the build stands
// (at the source's size).
bool UserTakesDefaultFrameSize() {
    const TMessageRequest question{"Warning", FrameSizeQuestion, TMessageIcon::Question,
                                   TMessageButtons::YesNo};
    // Only a Yes answer counts; any other result keeps the first build.
    return Dialogs().ShowMessage(nullptr, question) == TMessageResult::Yes;
}

TBuiltJob BuildJobOfKind(const TJobContext& context, const TSourceRow& row,
                         const std::string& dvdFolder, TMediaProbe& probe,
                         const TJobAnswers& answers) {
    // Any row that is not a file row is built as a DVD title.
    if (row.Kind == TRowKind::File) {
        return BuildFileJob(context, row.Caption(), row.Record, probe, answers);
    }
    return BuildDvdTitleJob(context, dvdFolder, row.Record, answers);
}

} // namespace

TBuiltJob BuildRowJob(const TJobContext& context, const TSourceRow& row,
                      const std::string& dvdFolder, TMediaProbe& probe) {
    TBuiltJob built = BuildJobOfKind(context, row, dvdFolder, probe, {});
    if (!built.Ok()) {
        return built;
    }
    // A trim outside the chapter span leaves nothing to convert, so the problem becomes the
    // build's Error and the row is skipped.
    if (const TJobProblem* outside = built.Problem(TJobProblemKind::WindowOutsideChapters)) {
        built.Error = outside->Message;
        return built;
    }
    if (built.Problem(TJobProblemKind::UnreadableFrameSize) && UserTakesDefaultFrameSize()) {
        TJobAnswers answers;
        answers.FrameSize = FrameSizeQuestionDefault;
        // The rebuild replaces the whole first build, including its problems and its output name.
        built = BuildJobOfKind(context, row, dvdFolder, probe, answers);
    }
    return built;
}

TConversionRun::TConversionRun(TConverter& converter, TSourceListModel& list, TBitmap& previewFrame,
                               TPost post)
    : converter_(converter), list_(list), previewFrame_(previewFrame), post_(std::move(post)) {
    converter_.SetPreviewBitmap(true);
    converter_.SetTriggerEventInMainThread(true);
    // On the worker, with the frame's canvas locked by the converter.
    converter_.SetOnCustomHook([this](TConverter&, PHookInfo info) { effects_.Hook(*info); });
    converter_.SetOnProgress([this](TConverter&, PProgressInfo info) { OnProgress(*info); });
    converter_.SetOnPreviewBitmap(
        [this](TConverter&, const TPreviewInfo& info) { OnPreview(info); });
    // The notice comes on a thread of the converter's own; its work is done on the main
    // thread, in the order the notices come.
    converter_.SetOnTerminate([post = post_, alive = std::weak_ptr<char>(alive_),
                               this](TConverter&, const TTerminateInfo& info) {
        post([alive, this, info] {
            if (alive.lock()) {
                OnTerminate(info);
            }
        });
    });
}

TConversionRun::~TConversionRun() {
    // The callbacks are detached before StopAll, so the stop produces no further calls into this
    // object.
    EndMediaWork();
    converter_.SetOnPreviewBitmap(nullptr);
    DetachLog();
}

void TConversionRun::EndMediaWork() {
    converter_.SetOnCustomHook(nullptr);
    converter_.SetOnProgress(nullptr);
    converter_.SetOnTerminate(nullptr);
    converter_.StopAll(true);
}

// ---- preparing -------------------------------------------------------------------------

int TConversionRun::Prepare(const TRunSetup& setup) {
    TIniFile settings(setup.SettingsPath);
    const TIniFile formats(setup.FormatPath);
    // The priority is applied even when no row is checked.
    ApplyRunPriority(converter_, settings);
    const std::vector<int> checked = list_.CheckedRows();
    if (checked.empty()) {
        // With nothing checked, this returns before loading libraries or clearing the previous
        // run's state.
        return 0;
    }
    if (!converter_.LibrariesLoaded() && !converter_.LoadLibraries(setup.LibraryFolder)) {
        // A library load failure throws before any run state is cleared.
        throw EngineException(converter_.LastError());
    }
    // All per-task state is cleared together, so the task vectors rebuilt below line up with the
    // new tasks only.
    converter_.ClearTasks();
    effects_.Clear();
    taskRows_.clear();
    taskOutputs_.clear();
    planned_.clear();
    log_.clear();
    outcome_ = TRunOutcome{};
    StartLogFile(setup.SettingsPath);

    // No output folder is passed, so names come from the settings folder and its fallback.
    const TJobContext context{settings, formats, StoredFormatCode(settings)};
    const std::string zoomMode = ReadRunFormat(settings, formats, context.FormatCode).ZoomMode;
    for (const int index : checked) {
        // Every checked row's record takes the run format's zoom mode before its job is built.
        list_.EditRecord(index, [&](TlvFilesRecord& record) { record.ZoomMode = zoomMode; });
        const TSourceRow& row = list_.Row(index);
        std::string output;
        std::string error;
        const int taskIndex = PrepareRow(context, setup, row, output, error);
        // A row that cannot be built or queued is marked failed, counted as skipped and given no
        // task entry.
        if (taskIndex < 0) {
            MarkFailed(index, error);
            AddLog(row.Caption() + ": skipped: " + error);
            ++outcome_.Skipped;
            continue;
        }
        if (HasFrameEffects(row.Record)) {
            effects_.SetTask(taskIndex, EffectSettingsOf(row.Record));
        }
        // These three vectors grow together, one entry per queued task.
        taskRows_.push_back(row.Id);
        taskOutputs_.push_back(output);
        planned_.push_back(PlannedLength(row));
        list_.SetProgressText(index, std::string());
        list_.SetWrittenOutput(index, std::string());
    }
    // With no task queued, the log file is ended here; otherwise RunEnded ends it.
    if (taskRows_.empty()) {
        logFile_.End();
    }
    return int(taskRows_.size());
}

void TConversionRun::StartLogFile(const std::string& settingsPath) {
    const std::string path = LogFilePath(settingsPath);
    if (const std::string failure = logFile_.Begin(path); !failure.empty()) {
        AddLog("The log file " + path + " cannot be written: " + failure);
    }
}

void TConversionRun::LogDetected(const TSourceRow& row) {
    TMediaProbe& probe = converter_.Probe();
    // Only file rows are probed for the log, and the probe is closed again after a successful
    // load.
    if (row.Kind == TRowKind::File && probe.LoadFile(row.Caption())) {
        AddLog(row.Caption() + ": detected " + DetectedText(probe));
        probe.CloseFile();
    }
}

int TConversionRun::PrepareRow(const TJobContext& context, const TRunSetup& setup,
                               const TSourceRow& row, std::string& output, std::string& error) {
    // A DVD title row needs the plug-in; any failure is returned as -1 with the reason in error.
    if (row.Kind == TRowKind::DvdTitle && !LoadDVDPlugIn(setup.LibraryFolder)) {
        error = "DVD plug-in library is not loaded.";
        return -1;
    }
    const TBuiltJob built = BuildRowJob(context, row, setup.DvdFolder, converter_.Probe());
    if (!built.Ok()) {
        error = built.Error;
        return -1;
    }
    const int taskIndex = converter_.AddJob(built.Job);
    // A negative task index from AddJob carries the converter's last error; output is still set,
    // but Prepare ignores it for a failed row.
    if (taskIndex < 0) {
        error = converter_.LastError();
    } else {
        LogDetected(row);
    }
    output = built.Job.Output.Path;
    return taskIndex;
}

std::int64_t TConversionRun::PlannedLength(const TSourceRow& row) const {
    const TlvFilesRecord& record = row.Record;
    // A trim length wins. Otherwise a 90-second row starting at 10,000,000 microseconds plans
    // 80,000,000.
    if (record.TrimLength > 0) {
        return record.TrimLength;
    }
    const std::int64_t start = record.TrimStart > 0 ? record.TrimStart : 0;
    return std::int64_t(record.DurationSeconds) * 1'000'000 - start;
}

// ---- running ---------------------------------------------------------------------------

void TConversionRun::Start(TRunView& view) {
    view_ = &view;
    running_ = true;
    paused_ = false;
    stopRequested_ = false;
    outcome_.Tasks = int(taskRows_.size());
    // The time estimates are built from the planned lengths in task order.
    eta_.emplace(planned_, MonotonicNow());
    // Lines logged during Prepare are replayed into the view now that it is attached.
    for (const std::string& line : log_) {
        view_->AppendLog(line);
    }
    AttachLog();
    LogTaskStarted(0);
    converter_.StartTask(1);
}

void TConversionRun::Pause() {
    if (!running_ || paused_) {
        return;
    }
    converter_.PauseAll();
    paused_ = true;
    eta_->Pause(MonotonicNow());
}

void TConversionRun::Resume() {
    if (!paused_) {
        return;
    }
    paused_ = false;
    eta_->Resume(MonotonicNow());
    converter_.ResumeAll();
}

void TConversionRun::Stop() {
    if (!running_ || stopRequested_) {
        return;
    }
    stopRequested_ = true;
    AddLog("Stopped by the user.");
    if (paused_) {
        paused_ = false;
        eta_->Resume(MonotonicNow());
    }
    converter_.StopAll(true);
}

int TConversionRun::RowOfTask(int taskIndex) const {
    if (taskIndex < 0 || taskIndex >= int(taskRows_.size())) {
        return -1;
    }
    return list_.IndexOf(taskRows_[std::size_t(taskIndex)]);
}

void TConversionRun::OnProgress(const TProgressInfo& info) {
    const int row = RowOfTask(info.TaskIndex);
    // Progress is ignored for a task whose row cannot be found, or once RunEnded has cleared
    // view_.
    if (row < 0 || view_ == nullptr) {
        return;
    }
    const TProgressFigures figures =
        FiguresOf(info, converter_.TaskCount(), list_.Row(row).Caption());
    if (figures.Percent) {
        list_.SetProgressText(row, PercentText(*figures.Percent));
    }
    const std::int64_t now = MonotonicNow();
    eta_->Report(info.TaskIndex, info.CurrentDuration, info.TotalDuration, now);
    view_->ShowProgress(
        figures, RunTimesOf(eta_->Elapsed(now), eta_->TaskRemaining(), eta_->BatchRemaining()));
}

void TConversionRun::OnPreview(const TPreviewInfo& info) {
    if (info.Bitmap == nullptr || info.Bitmap->Width() < 1 || info.Bitmap->Height() < 1) {
        return;
    }
    // Both bitmaps stay locked during the copy, the source first and then the target.
    std::lock_guard source(*info.Bitmap);
    std::lock_guard target(previewFrame_);
    previewFrame_.Assign(*info.Bitmap);
}

void TConversionRun::OnTerminate(const TTerminateInfo& info) {
    // Notices that arrive after the run has ended are ignored.
    if (!running_) {
        return;
    }
    if (info.TaskIndex < 0) {
        RunEnded();
    } else {
        TaskEnded(info);
    }
}

void TConversionRun::TaskEnded(const TTerminateInfo& info) {
    eta_->TaskEnded(info.TaskIndex, MonotonicNow());
    const int row = RowOfTask(info.TaskIndex);
    const std::string& output = taskOutputs_[std::size_t(info.TaskIndex)];
    // A task fails on an exception, or when it did not finish and the user did not stop the run.
    // An unfinished task after a stop counts as neither failed nor written.
    if (info.Exception || (!info.Finished && !stopRequested_)) {
        ++outcome_.Failed;
        const std::string reason =
            info.Exception ? info.ExceptionMsg : "The conversion did not finish.";
        AddLog(TaskCaption(info.TaskIndex) + ": failed: " + reason);
        if (row >= 0) {
            MarkFailed(row, reason);
        }
    } else if (info.Finished) {
        ++outcome_.Written;
        AddLog(TaskCaption(info.TaskIndex) + ": written to " + output);
        if (row >= 0) {
            list_.SetProgressText(row, PercentText(100));
            list_.SetWrittenOutput(row, output);
        }
        view_->ShowBar(100);
    }
    // After a stop no further start lines are logged, and LogTaskStarted ignores an index past the
    // last task.
    if (!stopRequested_) {
        LogTaskStarted(info.TaskIndex + 1);
    }
}

std::string TConversionRun::TaskCaption(int taskIndex) const {
    const int row = RowOfTask(taskIndex);
    // If the task's row is gone from the list, its output path names it instead.
    return row >= 0 ? list_.Row(row).Caption() : taskOutputs_[std::size_t(taskIndex)];
}

void TConversionRun::LogTaskStarted(int taskIndex) {
    if (taskIndex < int(taskRows_.size())) {
        AddLog(TaskCaption(taskIndex) + ": started");
    }
}

void TConversionRun::RunEnded() {
    running_ = false;
    paused_ = false;
    outcome_.Stopped = stopRequested_;
    DetachLog();
    logFile_.End();
    // Clearing the tasks comes after the log is detached and the log file ended.
    converter_.ClearTasks();
    // The outputs now exist: the next run's names pass over them.
    list_.RefreshDestinations();
    // view_ is cleared before the view is told, so anything it triggers sees no attached view.
    TRunView* view = view_;
    view_ = nullptr;
    view->RunEnded();
}

void TConversionRun::MarkFailed(int row, const std::string& reason) {
    list_.SetProgressText(row, "Failed: " + FirstLine(reason), reason);
}

// ---- the log ---------------------------------------------------------------------------

void TConversionRun::AddLog(std::string line) {
    // Each line goes to the file first, then to the in-memory log that Start replays, then to the
    // view if one is attached.
    logFile_.Write(line);
    log_.push_back(std::move(line));
    if (view_ != nullptr) {
        view_->AppendLog(log_.back());
    }
}

// The engine's and the encoders' lines go to the log file only, from whichever thread logs
// them.
void TConversionRun::AttachLog() {
    TEngineLogger::GetLogger().SetOnLog(
        [this](const void*, std::uint32_t, TLogLevel, const std::string& message) {
            // Line breaks are removed so that each engine message takes one line of the log file.
            logFile_.Write(WithoutLineBreak(message));
        });
}

void TConversionRun::DetachLog() {
    TEngineLogger::GetLogger().SetOnLog(nullptr);
}

} // namespace tessaro
