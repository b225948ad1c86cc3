/*
 * Drives the main window's conversions over the converter it owns. Start checks the preview frame,
 * the list and the output folder, then builds the run and the progress window on first use and
 * opens the window on the prepared run. When the progress window reports runEnded, BatchEnded
 * sends the notice and carries out the open-folder and shut-down choices from its check boxes.
 * EndMediaWork stops the work when the main window ends.
 */
#include "run/RunController.h"

#include "converter/Converter.h"
#include "core/AppPaths.h"
#include "core/DialogService.h"
#include "core/IniFile.h"
#include "core/WritableFolder.h"
#include "run/DesktopNotice.h"
#include "run/FrmProgress.h"
#include "run/FrmShutDown.h"

#include <QApplication>
#include <QCheckBox>

namespace tessaro {

namespace {

// Runs work on the GUI thread's event loop, after what is already queued there.
void PostToMainThread(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

TRunController::TRunController(TRunHost host, QObject* parent)
    : QObject(parent), host_(std::move(host)), converter_(std::make_unique<TConverter>()) {
    // Without a Notify from the host, end-of-batch notices go to the desktop.
    if (!host_.Notify) {
        host_.Notify = [](const TBatchNotice& notice) { SendDesktopNotice(notice); };
    }
}

TRunController::~TRunController() {
    // The run detaches from the converter before the converter goes.
    run_.reset();
    converter_.reset();
}

bool TRunController::Running() const {
    return run_ != nullptr && run_->Running();
}

void TRunController::Start() {
    // A missing PreviewFrame or a null frame (the main window closing) stops the start silently,
    // before any message is shown.
    TBitmap* frame = host_.PreviewFrame ? host_.PreviewFrame() : nullptr;
    if (Running() || frame == nullptr || !HasRowsToConvertOrSayWhy()) {
        return;
    }
    const TRunSetup setup = host_.Setup();
    const std::string folder =
        TIniFile(setup.SettingsPath).ReadString("settings", "OutPutDir", DefaultOutputDir());
    if (!AcceptFolderOrSayWhy(host_.Window, folder)) {
        return;
    }
    emit starting();
    EnsureRun(*frame);
    // A Prepare that yields 0 ends the start with no progress window, although starting has
    // already been emitted.
    if (run_->Prepare(setup) == 0) {
        return;
    }
    EnsureProgressWindow();
    progress_->Open(*run_, *frame, setup.SettingsPath);
}

bool TRunController::HasRowsToConvertOrSayWhy() const {
    const char* missing = nullptr;
    if (host_.List->Empty()) {
        missing = "Add the files to convert first.";
    } else if (host_.List->CheckedCount() == 0) {
        missing = "Check the rows to convert first.";
    } else {
        return true;
    }
    ShowMessage(host_.Window, QApplication::applicationDisplayName().toStdString(), missing,
                TMessageIcon::Information);
    return false;
}

void TRunController::EnsureRun(TBitmap& frame) {
    if (run_ == nullptr) {
        // Made once, with the first start's frame; later starts reuse this run, and the frame they
        // pass is not used here.
        run_ = std::make_unique<TConversionRun>(*converter_, *host_.List, frame, PostToMainThread);
    }
}

void TRunController::EnsureProgressWindow() {
    if (progress_ == nullptr) {
        progress_ = new TfrmProgress(host_.Window);
        // Connected only when the window is made, so each runEnded reaches BatchEnded once.
        connect(progress_, &TfrmProgress::runEnded, this, &TRunController::BatchEnded);
    }
}

void TRunController::BatchEnded() {
    const TRunOutcome& outcome = run_->Outcome();
    host_.Notify(BatchNoticeOf(outcome));
    // The folder opens only when the outcome allows it, its box is checked and the host gave a way
    // to open it.
    if (OpenOutputFolderAfter(outcome) && progress_->Controls().ckOpen->isChecked() &&
        host_.OpenOutputFolder) {
        host_.OpenOutputFolder();
    }
    if (BatchRanToItsEnd(outcome) && progress_->Controls().ckShutDown->isChecked()) {
        if (shutDown_ == nullptr) {
            // Made on first use with the dialog's default count and tick, then restarted for later
            // batches.
            shutDown_ = new TfrmShutDown(host_.Window);
        }
        shutDown_->Start();
    }
    emit finished();
}

void TRunController::EndMediaWork() {
    if (run_ != nullptr) {
        run_->EndMediaWork();
    } else {
        // Before the first run there is no run to end, so the converter is stopped directly.
        converter_->StopAll(true);
    }
    // No final notice comes any more to close the progress window.
    if (progress_ != nullptr) {
        progress_->CloseForExit();
    }
}

} // namespace tessaro
