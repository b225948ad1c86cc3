// Building tasks: an input from TInputOptions, an output from TOutputOptions, and the free
// option text of both records.
#include "converter/Converter.h"

#include "base/EngineException.h"
#include "base/TextHelpers.h"
#include "base/TimeTexts.h"
#include "converter/TranscoderTask.h"
#include "dvdinput/DvdAddress.h"
#include "dvdinput/DvdChapterTimes.h"

#include <ctime>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <vector>

namespace tessaro {
namespace {

// Turns the option records and free option text of the engine's public calls into configured
// transcoder tasks. Option text is split into lower-cased name=value lines. Plain lines go
// straight to TTranscoder::SetOption. Codec, preset, size and filter lines go into a
// TDefaultsList, which first picks the main streams' values and then hands the remaining lines out
// to the streams that each "new..." line adds. AddTask and AddJob both start from NewTask and set
// input options before OpenTaskInput opens the input. SetOutputFile and AddJob then finish through
// ApplyOutput or ApplyJobOutput: codecs first, plain options next, size and filters last, then the
// output file is added, and only after that the paired streams.
struct TOptionLine {
    std::string name; // lower case
    std::string value;
};

// Exact, case-sensitive match; callers pass names already lower-cased by SplitOptionText.
bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* candidate : names) {
        if (name == candidate) {
            return true;
        }
    }
    return false;
}

// One name=value line per option; line breaks of any kind and the text "<CRLF>" separate
// lines. A line without "=" is a name with an empty value.
std::vector<TOptionLine> SplitOptionText(const std::string& text) {
    std::string rest;
    const std::string unified = UnifyLineBreaks(TrimText(text));
    // Each "<CRLF>" becomes a line break, and i skips its other five characters, so "a=1<CRLF>b"
    // yields the lines "a=1" and "b"; near the end, compare sees fewer than six characters and
    // finds no match.
    for (std::size_t i = 0; i < unified.size(); ++i) {
        if (unified.compare(i, 6, "<CRLF>") == 0) {
            rest += '\n';
            i += 5;
        } else {
            rest += unified[i];
        }
    }
    std::vector<TOptionLine> lines;
    while (!rest.empty()) {
        // SplitFirst takes the first line off rest, so the loop ends once rest is used up; blank
        // lines, such as those between two breaks in a row, are dropped.
        std::string line = SplitFirst(rest, "\n", true);
        if (line.empty()) {
            continue;
        }
        const std::string name = SplitFirst(line, "=", true);
        // Only the name is lower-cased: "VCodec=LibX264" becomes name "vcodec" with value
        // "LibX264".
        lines.push_back({LowerText(name), line});
    }
    return lines;
}

// Lines every option-text pass leaves to the stream pairing of an output.
bool IsPairedLine(const std::string& name) {
    return IsOneOf(
        name, {"newvideo", "newaudio", "newsubtitle", "apre", "vpre", "spre", "vfilters", "vf"});
}

// Lines go to SetOption in text order, so a name given twice is set twice, the later line last.
// With inputs true, every unpaired line passes; for outputs the codec and size names are held back
// as well.
void ApplyOptionLines(TTranscoder& task, const std::vector<TOptionLine>& lines, bool inputs) {
    for (const TOptionLine& line : lines) {
        if (IsPairedLine(line.name)) {
            continue;
        }
        // For outputs the codecs and the size arrive through the defaults list.
        if (!inputs && IsOneOf(line.name, {"acodec", "vcodec", "scodec", "s"})) {
            continue;
        }
        task.SetOption(line.name, line.value);
    }
}

// A date-time in days since 1899-12-30, local time, as the UTC date text of option
// "timestamp"; 0 means now.
std::string TimeStampText(double days) {
    // Zero returns the word "now" with no time conversion.
    if (days == 0) {
        return "now";
    }
    // The day offset moves the count to the epoch that std::time_t counts from, and fractions of a
    // day become seconds, so half a day is 43200 s.
    const long long localSeconds = std::llround((days - 25569.0) * 86400.0);
    std::time_t asUtc = static_cast<std::time_t>(localSeconds);
    std::tm broken{};
    // gmtime_r only splits the seconds into fields unchanged; mktime then reads those fields as
    // local wall time and yields the real UTC instant, with tm_isdst -1 letting it decide daylight
    // saving. In a zone two hours ahead of UTC, a value reading 12:00 comes out as 10:00Z.
    gmtime_r(&asUtc, &broken);
    broken.tm_isdst = -1;
    const std::time_t utc = std::mktime(&broken); // reads the fields as local time
    std::tm utcParts{};
    gmtime_r(&utc, &utcParts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utcParts);
    return text;
}

void SetIfPositive(TTranscoder& task, const char* name, std::int64_t value) {
    if (value > 0) {
        task.SetOption(name, std::to_string(value));
    }
}

void SetIfPositive(TTranscoder& task, const char* name, float value) {
    if (value > 0) {
        // %g keeps the text short: 0.5 gives "0.5" and 2 gives "2".
        task.SetOption(name, FormatText("%g", double(value)));
    }
}

void SetIfNotEmpty(TTranscoder& task, const char* name, const std::string& value) {
    if (!value.empty()) {
        task.SetOption(name, value);
    }
}

void SetIfTrue(TTranscoder& task, const char* name, bool value) {
    if (value) {
        task.SetOption(name, "1");
    }
}

void ApplyMetadata(TTranscoder& task, const TStreamInfo& info) {
    // A TimeStamp below zero sets no timestamp; zero goes on as "now". Year, track and each
    // non-empty text field go out as separate "metadata" options of the form key=value, such as
    // "track=3".
    if (info.TimeStamp >= 0) {
        task.SetOption("timestamp", TimeStampText(info.TimeStamp));
    }
    if (info.Year > 0) {
        task.SetOption("metadata", "year=" + std::to_string(info.Year));
    }
    if (info.Track > 0) {
        task.SetOption("metadata", "track=" + std::to_string(info.Track));
    }
    const std::pair<const char*, const std::string*> texts[] = {
        {"title", &info.Title},     {"author", &info.Author}, {"copyright", &info.Copyright},
        {"comment", &info.Comment}, {"album", &info.Album},   {"genre", &info.Genre}};
    for (const auto& [key, value] : texts) {
        if (!value->empty()) {
            task.SetOption("metadata", std::string(key) + "=" + *value);
        }
    }
}

// The record's fields in their declaration order.
void ApplyOutputRecord(TTranscoder& task, const TOutputOptions& o) {
    // Numbers at zero or below, a volume below zero and empty texts leave their option unset. The
    // languages, both sync methods and isync are set every time, even when empty or zero. Start
    // and duration are set only when they are not kNoTimeValue.
    SetIfNotEmpty(task, "f", o.FileFormat);
    SetIfPositive(task, "packetsize", std::int64_t(o.PacketSize));
    SetIfPositive(task, "muxrate", std::int64_t(o.MuxRate));
    SetIfPositive(task, "muxdelay", o.MuxDelay);
    SetIfPositive(task, "muxpreload", o.MuxPreload);
    SetIfTrue(task, "an", o.DisableAudio);
    if (o.AudioVolume >= 0) {
        task.SetOption("vol", std::to_string(o.AudioVolume));
    }
    SetIfPositive(task, "ac", std::int64_t(o.AudioChannels));
    SetIfPositive(task, "ar", std::int64_t(o.AudioSampleRate));
    SetIfPositive(task, "ab", std::int64_t(o.AudioBitrate));
    SetIfPositive(task, "abt", std::int64_t(o.AudioBitrateTolerance));
    task.SetOption("alang", o.AudioLanguage);
    task.SetOption("async", std::to_string(o.AudioSyncMethod));
    SetIfNotEmpty(task, "atag", o.AudioTag);
    SetIfTrue(task, "vn", o.DisableVideo);
    SetIfNotEmpty(task, "r", o.FrameRate);
    SetIfNotEmpty(task, "aspect", o.FrameAspectRatio);
    SetIfPositive(task, "croptop", std::int64_t(o.CropTop));
    SetIfPositive(task, "cropbottom", std::int64_t(o.CropBottom));
    SetIfPositive(task, "cropleft", std::int64_t(o.CropLeft));
    SetIfPositive(task, "cropright", std::int64_t(o.CropRight));
    SetIfPositive(task, "g", std::int64_t(o.GOPSize));
    SetIfPositive(task, "vb", std::int64_t(o.VideoBitrate));
    SetIfPositive(task, "maxrate", std::int64_t(o.VideoMaxRate));
    SetIfPositive(task, "minrate", std::int64_t(o.VideoMinRate));
    SetIfPositive(task, "bt", std::int64_t(o.VideoBitrateTolerance));
    SetIfPositive(task, "bufsize", std::int64_t(o.VideoBufSize));
    task.SetOption("vsync", std::to_string(o.VideoSyncMethod));
    SetIfNotEmpty(task, "vtag", o.VideoTag);
    task.SetOption("vlang", o.VideoLanguage);
    SetIfTrue(task, "sn", o.DisableSubtitle);
    task.SetOption("slang", o.SubtitleLanguage);
    task.SetOption("isync", o.InputSync ? "1" : "0");
    SetIfTrue(task, "copyts", o.CopyTimestamps);
    if (o.StartTime != kNoTimeValue) {
        task.SetOption("ss", SecondsText(o.StartTime));
    }
    if (o.Duration != kNoTimeValue) {
        task.SetOption("t", SecondsText(o.Duration));
    }
    ApplyMetadata(task, o.Metadata);
}

const char* TargetNormText(int norm) {
    // Norm 1 gives PAL and 2 gives NTSC; any other value leaves the choice to "auto".
    switch (norm) {
    case 1:
        return "pal";
    case 2:
        return "ntsc";
    default:
        return "auto";
    }
}

// The codec, preset, size and filter settings of an output's main streams, and the lines of
// its option text that name them, handed out one by one to the streams its "new..." lines
// create; the defaults are what those streams get when the text has no line left for them.
class TDefaultsList {
public:
    using TApply = std::function<void(TTranscoder&)>;

    // Keeps only lines of the nine managed names that have a non-empty value, in text order;
    // "vfilters" is stored as "vf", so both spellings feed the same queue.
    explicit TDefaultsList(const std::vector<TOptionLine>& lines) {
        for (const TOptionLine& line : lines) {
            if (!line.value.empty() &&
                IsOneOf(line.name, {"acodec", "vcodec", "scodec", "apre", "vpre", "spre", "s",
                                    "vfilters", "vf"})) {
                lines_.push_back({line.name == "vfilters" ? "vf" : line.name, line.value});
            }
        }
    }

    // An empty apply leaves the setting alone.
    void SetDefault(const std::string& name, TApply apply) {
        // A later call for the same name replaces the earlier default, so the order of SetDefault
        // and TakeFirstLines decides which source wins.
        if (apply) {
            defaults_[name] = std::move(apply);
        }
    }
    // A record field's text; empty leaves the setting alone.
    void SetDefault(const std::string& name, const std::string& value) {
        if (!value.empty()) {
            SetDefault(name, OptionSetter(name, value));
        }
    }
    // The first line of each name becomes its default: always when the text is to win over the
    // record or job, else only where no default is set.
    void TakeFirstLines(bool textWins) {
        std::set<std::string> seen;
        for (const TOptionLine& line : lines_) {
            // seen lets only the first line of each name count. That line also stays in lines_, so
            // the first stream that Take serves for the name gets it too. Example with text lines
            // vcodec=a and vcodec=b, a record codec x and textWins false: the main stream keeps x,
            // the first new video stream takes a, the second takes b, and a third falls back to x.
            if (seen.insert(line.name).second && (textWins || !defaults_.count(line.name))) {
                SetDefault(line.name, line.value);
            }
        }
    }

    void ApplyDefault(TTranscoder& task, const std::string& name) const {
        // A name without a default does nothing and leaves the transcoder's own setting.
        if (const auto it = defaults_.find(name); it != defaults_.end()) {
            it->second(task);
        }
    }

    // Applies the next line of that name (removing it), else the default.
    void Take(TTranscoder& task, const std::string& name) {
        // Lines are consumed front to back, so streams get the lines of a name in the order the
        // text gives them.
        for (auto it = lines_.begin(); it != lines_.end(); ++it) {
            if (it->name == name) {
                const std::string value = it->value;
                lines_.erase(it);
                task.SetOption(name, value);
                return;
            }
        }
        ApplyDefault(task, name);
    }

private:
    static TApply OptionSetter(const std::string& name, const std::string& value) {
        // name and value are captured by value, so the setter still works after the list and its
        // lines are gone.
        return [name, value](TTranscoder& task) { task.SetOption(name, value); };
    }

    // One setter per option name, filled from the record or job and from the first text lines.
    std::map<std::string, TApply> defaults_;
    // Managed lines still to be handed to "new..." streams, in text order.
    std::vector<TOptionLine> lines_;
};

// The extra streams of an output, each with its codec, preset, size and filters.
void AddPairedStreams(TTranscoder& task, TDefaultsList& defaults,
                      const std::vector<TOptionLine>& lines) {
    // Each "new..." line first sets its codec, preset and, for video, size and filters, and only
    // then the "new..." option itself, so those settings are in place when that option adds its
    // stream; all other lines are skipped.
    for (const TOptionLine& line : lines) {
        if (line.name == "newaudio") {
            defaults.Take(task, "acodec");
            defaults.Take(task, "apre");
        } else if (line.name == "newvideo") {
            defaults.Take(task, "vcodec");
            defaults.Take(task, "vpre");
            defaults.Take(task, "s");
            defaults.Take(task, "vf");
        } else if (line.name == "newsubtitle") {
            defaults.Take(task, "scodec");
            defaults.Take(task, "spre");
        } else {
            continue;
        }
        task.SetOption(line.name, line.value);
    }
}

} // namespace

std::unique_ptr<TTranscoder> TConverter::NewTask() {
    auto task = std::make_unique<TTranscoder>();
    task->ResetTask();
    task->Options().verbose = verbose_;
    task->SetThreadCount(codecThreads_);
    {
        // The preview flags are read under PreviewLock.
        std::lock_guard flags(PreviewLock());
        task->SetFlags((preview_ ? TaskFlagPreviewWindow : 0) |
                       (previewBitmap_ ? TaskFlagPreviewBitmap : 0));
    }
    // The callback keeps the raw task pointer; the task lives on the heap, so moving the
    // unique_ptr into tasks_ does not move it.
    TTranscoder* t = task.get();
    task->Callbacks().previewBitmap = [this, t](TBitmap& bitmap, int frameNumber,
                                                std::int64_t pts) {
        DoPreviewBitmap(*t, bitmap, frameNumber, pts);
    };
    return task;
}

bool TConverter::OpenTaskInput(TTranscoder& task, const std::string& fileName) {
    // The input is opened with whatever options the task holds at this point, which is why callers
    // set them first. On failure, the task's error text becomes the converter's last error.
    if (!task.AddInputFile(fileName)) {
        SetLastError(task.ErrorText());
        return false;
    }
    // The file just added is the last one, at InputFileCount() - 1.
    task.AttachInputProbe(task.InputFileCount() - 1);
    TTranscoder* t = &task;
    // Progress and termination are routed back to this converter together with the task, so the
    // handlers know which task they concern.
    task.Callbacks().progress = [this, t](int fileIndex, int frameNumber, int fps, float quality,
                                          float bitRate, std::int64_t currentSize,
                                          std::int64_t currentDuration,
                                          std::int64_t totalDuration) {
        DoProgress(*t, fileIndex, frameNumber, fps, quality, bitRate, currentSize, currentDuration,
                   totalDuration);
    };
    task.SetTerminateCallback([this](TTranscoder& ended) { DoTerminate(&ended); });
    return true;
}

void TConverter::RouteFramesThroughHook(TTranscoder& task) {
    TTranscoder* t = &task;
    task.Callbacks().customHook = [this, t](TBitmap& bitmap, int frameNumber, std::int64_t pts,
                                            bool& update, bool& stopHook) {
        DoCustomHook(*t, bitmap, frameNumber, pts, update, stopHook);
    };
}

int TConverter::AddTask(const std::string& fileName, const TInputOptions* inputOptions) {
    // Returns the new task's index from tasks_, or -1 with the last error set. CheckNotWorking
    // runs outside the try, so anything it throws is not turned into -1.
    CheckNotWorking("AddTask");
    std::unique_ptr<TTranscoder> task;
    try {
        task = NewTask();
        if (inputOptions != nullptr) {
            // The record is copied so that an empty FileName can be filled in without touching the
            // caller's record.
            TInputOptions copy = *inputOptions;
            if (copy.FileName.empty()) {
                copy.FileName = fileName;
            }
            // InputFileCount() is still the index the file will get, because the file is added
            // only later, in OpenTaskInput.
            task->StoreInputOptions(task->InputFileCount(), copy);
            ApplyOptionLines(*task, SplitOptionText(copy.ExtOptions), true);
            // The record's format, start and program are set after the text lines.
            SetIfNotEmpty(*task, "f", copy.FileFormat);
            if (copy.StartTime != kNoTimeValue) {
                task->SetOption("ss", SecondsText(copy.StartTime));
            }
            // A negative ProgramID leaves the program choice alone.
            if (copy.ProgramID >= 0) {
                task->SetOption("programid", std::to_string(copy.ProgramID));
            }
        }
        if (!OpenTaskInput(*task, fileName)) {
            return -1;
        }
    } catch (const std::exception& e) {
        SetLastError(e.what());
        return -1;
    }
    return tasks_->Add(std::move(task));
}

bool TConverter::SetOutputFile(int taskIndex, const std::string& fileName,
                               const TOutputOptions* outputOptions) {
    CheckNotWorking("SetOutputFile");
    TTranscoder& task = TaskAt(taskIndex);
    // The limit is checked before anything is stored for the new slot.
    if (task.OutputFileCount() >= MaxFiles) {
        SetLastError(FormatText("max output files %d reached", MaxFiles));
        return false;
    }
    try {
        return ApplyOutput(task, fileName, outputOptions);
    } catch (const std::exception& e) {
        SetLastError(e.what());
        return false;
    }
}

bool TConverter::ApplyOutput(TTranscoder& task, const std::string& fileName,
                             const TOutputOptions* outputOptions) {
    // slot is the index the new output will take, so the stored options line up with it.
    const int slot = task.OutputFileCount();
    if (outputOptions == nullptr) {
        // Without a record, the slot's options are reset and no option text applies.
        task.ResetOutputOptions(slot);
        if (task.AddOutputFile(fileName, false) < 0) {
            SetLastError(task.ErrorText());
            return false;
        }
        return true;
    }
    TOutputOptions o = *outputOptions;
    if (o.FileName.empty()) {
        o.FileName = fileName;
    }
    task.StoreOutputOptions(slot, o);
    const std::vector<TOptionLine> lines = SplitOptionText(o.ExtOptions);
    TDefaultsList defaults(lines);
    // The record values are set before TakeFirstLines(false), so a codec, preset, size or filter
    // in the record beats the text's first line for the main streams; the text fills only the
    // names the record leaves empty.
    defaults.SetDefault("acodec", o.AudioCodec);
    defaults.SetDefault("vcodec", o.VideoCodec);
    defaults.SetDefault("scodec", o.SubtitleCodec);
    defaults.SetDefault("apre", o.AudioPreset);
    defaults.SetDefault("vpre", o.VideoPreset);
    defaults.SetDefault("spre", o.SubtitlePreset);
    defaults.SetDefault("s", o.FrameSize);
    defaults.SetDefault("vf", o.VideoFilters);
    defaults.TakeFirstLines(false);

    // Target 1 to 3 picks the word at that index, and any other value applies no target. The
    // fallback norm is PAL when TargetFallbackNorm is 1 and NTSC otherwise. The target is applied
    // before the codecs and presets so that those can replace what it sets.
    static const char* const targets[] = {nullptr, "vcd", "svcd", "dvd"};
    if (o.Target >= 1 && o.Target <= 3) {
        task.ApplyTarget(targets[o.Target], TargetNormText(o.TargetNorm),
                         o.TargetFallbackNorm == 1 ? "pal" : "ntsc");
    }
    // Only codecs and presets are applied here; size and filters wait until the record has set the
    // crop.
    for (const char* name : {"acodec", "vcodec", "scodec", "apre", "vpre", "spre"}) {
        defaults.ApplyDefault(task, name);
    }
    ApplyOptionLines(task, lines, false);
    ApplyOutputRecord(task, o);
    // Size and filters come after ApplyOutputRecord has set the crop, the order the transcoder
    // needs.
    defaults.ApplyDefault(task, "s");
    defaults.ApplyDefault(task, "vf");
    if (o.CustomHook) {
        RouteFramesThroughHook(task);
    }
    if (task.AddOutputFile(fileName, o.Join) < 0) {
        SetLastError(task.ErrorText());
        // A failed add clears what was stored for the slot, so a later call can reuse it.
        task.ResetOutputOptions(slot);
        return false;
    }
    // The paired streams belong to the output, so they are added only after AddOutputFile has
    // succeeded.
    AddPairedStreams(task, defaults, lines);
    return true;
}

// ---- conversion jobs ----------------------------------------------------------------------

namespace {

// The opendvd: address of a job's DVD title: its chapter span (or the whole title), audio and
// subpicture streams, two audio channels.
std::string DvdTitleAddress(const TConversionJob& job, bool wholeTitle) {
    TDVDParam param{};
    param.Title = job.Source.DvdTitle;
    // A chapter span is used only when FirstChapter is above zero and the whole title is not asked
    // for; otherwise chapters 0 to DVD_LAST_CHAPTER cover the title.
    const bool span = job.Range.FirstChapter > 0 && !wholeTitle;
    param.FromChapter = span ? job.Range.FirstChapter : 0;
    param.ToChapter = span ? job.Range.LastChapter : DVD_LAST_CHAPTER;
    param.AudioID = job.Audio.DvdStreamId;
    param.SubtitleID = job.Subtitles.DvdStreamId;
    // The audio is always asked for as two channels, with deinterlacing off.
    param.AudioChannels = 2;
    param.Deinterlace = 0;
    return MakeDvdAddress(job.Source.Path, param);
}

// What the task reads: the input's name, where reading starts in it and how long the output
// lasts.
struct TReadPlan {
    std::string Input;
    // Where reading starts within Input; 0 means the beginning.
    std::int64_t Seek = 0;
    // Empty when the output runs to the end of the input.
    TJobTime Length;
    // Non-empty when the window does not fit the span; AddJob then builds no task.
    std::string Error;
};

// A time window on a chapter span of a DVD title counts from the title's start, as the trim
// editor shows the title: the whole title is read from the window's start, cut to the span, so
// that the seek lands on the picture of that time in the title.
TReadPlan ReadPlanOf(const TConversionJob& job) {
    const TJobRange& range = job.Range;
    TReadPlan plan;
    const bool dvd = job.Source.Kind == TJobSourceKind::DvdTitle;
    // A window exists only when the range names a start or a length; only then does a DVD span
    // need a seek counted from the title's start.
    const bool windowOnSpan = dvd && range.FirstChapter > 0 && (range.Start || range.Length);
    plan.Input = dvd ? DvdTitleAddress(job, windowOnSpan) : job.Source.Path;
    if (!windowOnSpan) {
        plan.Seek = range.Start.value_or(0);
        plan.Length = range.Length;
        return plan;
    }
    // The span's own address is parsed back to learn where its chapters start within the title and
    // how long they last.
    const TDvdAddress span = ParseDvdAddress(DvdTitleAddress(job, false));
    const TDvdSpanTimes times = DvdChapterSpanTimes(span.location, *span.param);
    const TSpanWindow window = WindowInSpan(range, times.Start, times.Length);
    plan.Error = window.Error;
    // Example: a span starting at 600 and lasting 300, with a window seek of 50 and no window
    // length, gives Seek 650 and Length 600 + 300 - 650 = 250, so reading stops at the span's end.
    plan.Seek = times.Start + window.Seek;
    plan.Length = window.Length ? window.Length : TJobTime(times.Start + times.Length - plan.Seek);
    return plan;
}

const char* TargetWord(TJobTarget target) {
    // Any other target yields nullptr, which ApplyJobOutput takes as no target preset.
    switch (target) {
    case TJobTarget::Vcd:
        return "vcd";
    case TJobTarget::Svcd:
        return "svcd";
    case TJobTarget::Dvd:
        return "dvd";
    default:
        return nullptr;
    }
}

// The job's own values for the settings that option text may also name ("acodec", "s" ...):
// what the main streams get unless a line of the text says otherwise.
void SetJobDefaults(TDefaultsList& defaults, const TConversionJob& job) {
    const auto codec = [](AVMediaType type, const std::string& word) -> TDefaultsList::TApply {
        // An empty word yields an empty apply, which SetDefault ignores, so the setting stays as
        // the target or the transcoder left it.
        if (word.empty()) {
            return {};
        }
        return [type, word](TTranscoder& task) { task.SetCodec(type, word); };
    };
    const auto preset = [](const char* kind, const std::string& name) -> TDefaultsList::TApply {
        if (name.empty()) {
            return {};
        }
        return [kind, name](TTranscoder& task) { task.ApplyPreset(kind, name); };
    };
    // The job gives no subtitle codec and no audio or subtitle preset; those defaults can come
    // only from the option text.
    defaults.SetDefault("acodec", codec(AVMEDIA_TYPE_AUDIO, job.Audio.Codec));
    defaults.SetDefault("vcodec", codec(AVMEDIA_TYPE_VIDEO, job.Encoding.VideoCodec));
    defaults.SetDefault("vpre", preset("vpre", job.Encoding.VideoPreset));
    // The size lambda writes width and height straight into the options rather than going through
    // option text.
    if (job.Picture.FrameSize.Set()) {
        const TJobSize size = job.Picture.FrameSize;
        defaults.SetDefault("s", [size](TTranscoder& task) {
            task.Options().frameWidth = size.Width;
            task.Options().frameHeight = size.Height;
        });
    }
    if (!job.Picture.Filters.empty()) {
        const std::string filters = job.Picture.Filters;
        defaults.SetDefault(
            "vf", [filters](TTranscoder& task) { task.Options().videoFilters = filters; });
    }
}

// The picture and sound values of the job, in the order the transcoder needs them: the crop is
// cut from the input's size before the frame size is set.
void ApplyJobValues(TTranscoder& task, const TConversionJob& job) {
    TTranscoderOptions& o = task.Options();
    // A value that is zero or empty keeps whatever the target or the transcoder set; the disable
    // flags and the volume are always written.
    if (!job.Output.Container.empty()) {
        o.forcedFormat = job.Output.Container;
    }
    o.audioDisable = job.Audio.Disabled;
    o.audioVolume = job.Audio.Volume;
    if (job.Audio.Channels > 0) {
        o.audioChannels = job.Audio.Channels;
    }
    if (job.Audio.SampleRate > 0) {
        o.audioSampleRate = job.Audio.SampleRate;
    }
    if (job.Audio.BitRate > 0) {
        task.SetBitRate(AVMEDIA_TYPE_AUDIO, job.Audio.BitRate);
    }
    o.videoDisable = job.Picture.Disabled;
    if (job.Encoding.FrameRate > 0) {
        task.SetFrameRate(job.Encoding.FrameRate);
    }
    if (job.Picture.AspectRatio.Set()) {
        // The ratio is passed as a double: 16:9 becomes about 1.778.
        task.SetAspectRatio(double(job.Picture.AspectRatio.Num) /
                            double(job.Picture.AspectRatio.Den));
    }
    const TJobCrop& crop = job.Picture.Crop;
    // The crop is set here, before ApplyJobOutput applies the frame size default.
    task.SetCrop("croptop", crop.Top);
    task.SetCrop("cropbottom", crop.Bottom);
    task.SetCrop("cropleft", crop.Left);
    task.SetCrop("cropright", crop.Right);
    if (job.Encoding.VideoBitRate > 0) {
        task.SetBitRate(AVMEDIA_TYPE_VIDEO, job.Encoding.VideoBitRate);
    }
    o.deinterlace = job.Picture.Deinterlace;
    o.subtitleDisable = job.Subtitles.Disabled;
}

} // namespace

int TConverter::AddJob(const TConversionJob& job) {
    // Returns the new task's index, or -1 with the last error set when the time window does not
    // fit, the input does not open, the output cannot be added or an exception is thrown.
    CheckNotWorking("AddJob");
    try {
        const TReadPlan plan = ReadPlanOf(job);
        if (!plan.Error.empty()) {
            SetLastError(plan.Error);
            return -1;
        }
        std::unique_ptr<TTranscoder> task = NewTask();
        // A thread count given in the job replaces the converter's own, which NewTask set.
        if (job.Encoding.CodecThreads) {
            task->SetThreadCount(*job.Encoding.CodecThreads);
        }
        // An output without video reads no video either.
        task->Options().videoDisable = job.Picture.Disabled;
        // Set before the input is opened, like every input option here; a seek of zero leaves the
        // start alone.
        if (plan.Seek > 0) {
            task->Options().startTime = plan.Seek;
        }
        // Stream numbers apply only to file sources; a DVD's streams are chosen by the ids in its
        // address. A disabled subtitle passes -1 as the burned stream.
        if (job.Source.Kind == TJobSourceKind::File) {
            task->Options().keptAudioStream = job.Audio.FileStream;
            task->Options().burnedSubtitleStream =
                job.Subtitles.Disabled ? -1 : job.Subtitles.FileStream;
        }
        if (!OpenTaskInput(*task, plan.Input)) {
            return -1;
        }
        // The length is set after the input is open, as the recording time.
        if (plan.Length) {
            task->SetRecordingTime(*plan.Length);
        }
        if (!ApplyJobOutput(*task, job)) {
            return -1;
        }
        return tasks_->Add(std::move(task));
    } catch (const std::exception& e) {
        SetLastError(e.what());
        return -1;
    }
}

bool TConverter::ApplyJobOutput(TTranscoder& task, const TConversionJob& job) {
    const std::vector<TOptionLine> lines = SplitOptionText(job.Output.OptionText);
    TDefaultsList defaults(lines);
    SetJobDefaults(defaults, job);
    // With TakeFirstLines(true), a text line replaces the job's own codec, preset, size or filter
    // for the main streams.
    defaults.TakeFirstLines(true);

    if (const char* target = TargetWord(job.Encoding.Target)) {
        const int norm = int(job.Encoding.TargetNorm);
        // A job's fallback norm is always PAL.
        task.ApplyTarget(target, TargetNormText(norm), "pal");
    }
    for (const char* name : {"acodec", "vcodec", "scodec", "apre", "vpre", "spre"}) {
        defaults.ApplyDefault(task, name);
    }
    // Job values come before the option lines, so a plain line in the text is set after them; they
    // also come before size and filters, so the crop precedes the frame size.
    ApplyJobValues(task, job);
    ApplyOptionLines(task, lines, false);
    defaults.ApplyDefault(task, "s");
    defaults.ApplyDefault(task, "vf");
    if (job.Effects.FrameHook) {
        RouteFramesThroughHook(task);
    }
    // A job output is never joined to another.
    if (task.AddOutputFile(job.Output.Path, false) < 0) {
        SetLastError(task.ErrorText());
        return false;
    }
    AddPairedStreams(task, defaults, lines);
    return true;
}

} // namespace tessaro
