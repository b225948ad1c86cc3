/*
 * Turns one source-list row into a TConversionJob. Both builders set the source, the stream
 * choices, the trim window and the frame-effect flag, read the run format, and let the format part
 * fill in the rest and report problems. Both then pick a fresh output name. A file row is probed
 * first, and the probe is closed again on every path after a successful load. A DVD title row
 * checks its trim window against the chapter span's times on the disc.
 */
#include "job/RowJobBuilders.h"

#include "base/EngineException.h"
#include "core/IniFile.h"
#include "dvdinput/DvdAddress.h"
#include "dvdinput/DvdChapterTimes.h"
#include "formats/OutputNames.h"
#include "probe/MediaProbe.h"
#include "sources/SourceRecord.h"

namespace tessaro {

namespace {

TRowZoom ZoomOf(const std::string& zoomMode, const TlvFilesRecord& record) {
    // TRowZoom takes the crop values in the order top, left, bottom, right.
    return TRowZoom{zoomMode, record.CropTop, record.CropLeft, record.CropBottom, record.CropRight};
}

std::string OutputNameFor(const TJobContext& context, const std::string& source,
                          const TRunFormat& format) {
    // A folder given by the caller bypasses the settings folder and its fallback to the default.
    if (!context.OutputFolder.empty()) {
        return MakeOutputNameInFolder(context.OutputFolder, source, format.ExtensionText);
    }
    return MakeOutputName(context.Settings, source, format.ExtensionText);
}

// The record stores 0 for "no trim"; the job says it with no value.
TJobTime StoredTime(std::int64_t microseconds) {
    // Negative values are treated like 0, as no trim.
    return microseconds > 0 ? TJobTime(microseconds) : std::nullopt;
}

// The row's trim window, and what it leaves of the row.
void ApplyRowEdits(const TlvFilesRecord& record, TConversionJob& job) {
    job.Range.Start = StoredTime(record.TrimStart);
    job.Range.Length = StoredTime(record.TrimLength);
    job.Effects.FrameHook = HasFrameEffects(record);
}

TBuiltJob Failed(std::string error) {
    TBuiltJob built;
    built.Error = std::move(error);
    return built;
}

// A trim on a chapter span must meet the span; the span's times come from the disc.
void CheckWindowInChapters(const TConversionJob& job, TBuiltJob& built) {
    const TJobRange& range = job.Range;
    // Only a chapter span with a trim start or length is checked. A FirstChapter of 0 or less
    // means no span.
    if (range.FirstChapter <= 0 || (!range.Start && !range.Length)) {
        return;
    }
    TDVDParam param{};
    param.Title = job.Source.DvdTitle;
    param.FromChapter = range.FirstChapter;
    param.ToChapter = range.LastChapter;
    param.AudioID = job.Audio.DvdStreamId;
    param.AudioChannels = 2;
    const TDvdSpanTimes span = DvdChapterSpanTimes(job.Source.Path, param);
    const TSpanWindow window = WindowInSpan(range, span.Start, span.Length);
    if (!window.Ok()) {
        // This is recorded as a problem rather than an Error, so the build goes on; BuildRowJob
        // later turns it into an error.
        built.Problems.push_back({TJobProblemKind::WindowOutsideChapters, window.Error});
    }
}

} // namespace

const TJobProblem* TBuiltJob::Problem(TJobProblemKind kind) const {
    for (const TJobProblem& problem : Problems) {
        if (problem.Kind == kind) {
            return &problem;
        }
    }
    return nullptr;
}

TBuiltJob BuildFileJob(const TJobContext& context, const std::string& sourcePath,
                       const TlvFilesRecord& record, TMediaProbe& probe,
                       const TJobAnswers& answers) {
    // A failed load returns before the guard exists, so CloseFile runs only after a successful
    // load.
    if (!probe.LoadFile(sourcePath)) {
        return Failed(probe.LastError());
    }
    // The probe's file stays open while the job is built and is closed in every case.
    struct TCloseProbe {
        TMediaProbe& probe;
        ~TCloseProbe() { probe.CloseFile(); }
    } closeProbe{probe};

    TBuiltJob built;
    TConversionJob& job = built.Job;
    job.Source = {TJobSourceKind::File, sourcePath, 0};
    job.Audio.FileStream = ChosenAudioStream(record);
    job.Subtitles.FileStream = ChosenSubtitleStream(record);
    ApplyRowEdits(record, job);
    const TRunFormat format = ReadRunFormat(context.Settings, context.Formats, context.FormatCode);
    // The output is named from the probe's file name, not from sourcePath.
    job.Output.Path = OutputNameFor(context, probe.GetFileName(), format);
    // Problems is assigned rather than appended, because nothing has been added to it yet on this
    // path.
    built.Problems =
        ApplyFileFormat({context.Settings, context.Formats}, context.FormatCode,
                        ZoomOf(format.ZoomMode, record), SourceVideoOf(probe), answers, job);
    return built;
}

TBuiltJob BuildDvdTitleJob(const TJobContext& context, const std::string& location,
                           const TlvFilesRecord& record, const TJobAnswers& answers) {
    TBuiltJob built;
    TConversionJob& job = built.Job;
    job.Source = {TJobSourceKind::DvdTitle, location, record.TitleIndex};
    job.Range.FirstChapter = record.ChapterFrom;
    job.Range.LastChapter = record.ChapterTo;
    job.Audio.DvdStreamId = record.AudioID;
    job.Subtitles.DvdStreamId = record.SubtitleID;
    ApplyRowEdits(record, job);
    // Engine exceptions raised while reading the chapter times become a failed build instead of
    // escaping to the caller.
    try {
        CheckWindowInChapters(job, built);
    } catch (const EngineException& e) {
        return Failed(e.what());
    }

    const TRunFormat format = ReadRunFormat(context.Settings, context.Formats, context.FormatCode);
    const TRowZoom zoom = ZoomOf(format.ZoomMode, record);
    // The format part clears the crop again when its letterbox text crops the title itself.
    job.Picture.Crop = TJobCrop{zoom.CropTop, zoom.CropBottom, zoom.CropLeft, zoom.CropRight};
    const std::vector<TJobProblem> formatProblems =
        ApplyDvdFormat({context.Settings, context.Formats}, context.FormatCode, zoom,
                       record.TitleInfo.Width, record.TitleInfo.Height, answers, job);
    // The format part's problems are appended so that a WindowOutsideChapters problem found
    // earlier is kept.
    built.Problems.insert(built.Problems.end(), formatProblems.begin(), formatProblems.end());
    job.Output.Path =
        OutputNameFor(context, "DVD Title " + std::to_string(record.TitleIndex + 1), format);
    return built;
}

} // namespace tessaro
