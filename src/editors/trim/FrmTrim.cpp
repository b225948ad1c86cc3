#include "trim/FrmTrim.h"

#include "EditorSource.h"
#include "EditorWidgets.h"
#include "PositionBar.h"
#include "VideoSurfaceWidget.h"
#include "base/TimeTexts.h"
#include "core/ErrorReport.h"
#include "core/FormWidgets.h"
#include "sources/SourceListModel.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace tessaro {
namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// A time box, read-only until a showing makes it take typing, with its caption above, its Ok
// button (when it has one) beside it and the "(H:MM:SS.mmm)" note below, in four rows of the
// range column from row on.
QLineEdit* MakeTimeBox(QWidget* parent, QGridLayout* column, int row, const char* name,
                       const char* caption, const char* accessible) {
    auto* box = Named(new TValueEdit(Text(PositionText(0)), parent), name);
    box->setReadOnly(true);
    box->setAccessibleName(QString::fromUtf8(accessible));
    ReserveTextWidth(box, WidestTime, 16);
    QLabel* label = MakeLabel(parent, caption);
    label->setBuddy(box);
    column->addWidget(label, row, 0, 1, 2);
    column->addWidget(box, row + 1, 0);
    column->addWidget(MakeLabel(parent, "(H:MM:SS.mmm)"), row + 2, 0, 1, 2);
    column->setRowMinimumHeight(row + 3, box->sizeHint().height() / 2);
    return box;
}

} // namespace

TfrmTrim::TfrmTrim(TSourceListModel& sources, TTrimSetup setup, QWidget* parent)
    : QDialog(parent), sources_(sources), setup_(std::move(setup)) {
    setObjectName(QStringLiteral("frmTrim"));
    setWindowTitle(QStringLiteral("Trim"));
    BuildPreview();
    BuildRange();
    LayOut();
    SetTabOrder();
    ConnectControls();

    // Loaded once for the window's life; a failure shows at the first showing as no source.
    if (!player_.LibrariesLoaded()) {
        player_.LoadLibraries(setup_.LibraryFolder);
    }
    player_.SetOnFileOpen(
        [this](TCustomPlayer*, std::int64_t duration, int, int, int& screenWidth,
               int& screenHeight) { PlayerFileOpen(duration, screenWidth, screenHeight); });
    player_.SetOnPosition(
        [this](TCustomPlayer*, std::int64_t position) { PlayerPosition(position); });
    player_.SetOnState([this](TCustomPlayer*, TPlayState state) { PlayerState(state); });
}

TfrmTrim::~TfrmTrim() {
    StopPlayer();
    player_.SetOnFileOpen(nullptr);
    player_.SetOnPosition(nullptr);
    player_.SetOnState(nullptr);
}

// ---- Controls --------------------------------------------------------------------------

void TfrmTrim::BuildPreview() {
    w_.imgPreview = MakePreviewPicture(this);
    w_.imgPreview->setMinimumSize(PreviewMinimum);
    w_.imgPreview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    w_.trcPreview = MakePreviewPositionBar(this);
    w_.imgbtnPlay = MakeImageButton(this, "imgbtnPlay", QStyle::SP_MediaPlay, "play");
    w_.imgbtnpause = MakeImageButton(this, "imgbtnpause", QStyle::SP_MediaPause, "pause");
    w_.lblPTS = Named(MakeLabel(this, ""), "lblPTS");
    w_.lblPTS->setAccessibleName(QStringLiteral("Position"));
    ReserveTextWidth(w_.lblPTS, QStringLiteral("Time: ") + WidestTime);
    w_.lblLength = Named(MakeLabel(this, ""), "lblLength");
    w_.lblLength->setAccessibleName(QStringLiteral("Duration"));
    ReserveTextWidth(w_.lblLength, QStringLiteral("Duration: ") + WidestTime);

    sourceCaption_ = MakeLabel(this, "Source Name:");
    w_.lblSourceName = new TSourceNameLabel(this);
    w_.lblSourceName->setAccessibleName(QStringLiteral("Source Name"));
}

void TfrmTrim::BuildRange() {
    rangeColumn_ = new QGridLayout;
    w_.edtStart = MakeTimeBox(this, rangeColumn_, 0, "edtStart", "Set Start Time:", "Start time");
    w_.btnOk1 = MakeButton(this, "btnOk1", "&Ok");
    w_.btnOk1->setAccessibleName(QStringLiteral("Set the start time to the playing position"));
    rangeColumn_->addWidget(w_.btnOk1, 1, 1);
    w_.edtEnd = MakeTimeBox(this, rangeColumn_, 4, "edtEnd", "Set End Time:", "End time");
    w_.btnOk2 = MakeButton(this, "btnOk2", "&Ok");
    w_.btnOk2->setAccessibleName(QStringLiteral("Set the end time to the playing position"));
    rangeColumn_->addWidget(w_.btnOk2, 5, 1);
    w_.edtTrimLength =
        MakeTimeBox(this, rangeColumn_, 8, "edtTrimLength", "Trim Length:", "Trim length");
    QPalette face = w_.edtTrimLength->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    face.setColor(QPalette::Text, Qt::black);
    w_.edtTrimLength->setPalette(face);

    w_.btnReset = MakeButton(this, "btnReset", "&Reset");
    w_.btnDefault = MakeButton(this, "btnDefault", "&Default");
    w_.btnOk = MakeButton(this, "btnOk", "Ok");
    w_.btnCancel = MakeButton(this, "btnCancel", "Cancel");
    w_.btnOk->setDefault(true);
}

// The picture with its seek bar and clock on the left, the range on the right; the source's
// name under both, Ok and Cancel at the bottom right. The picture takes any room to spare.
void TfrmTrim::LayOut() {
    auto* preview = new QVBoxLayout;
    LayOutPreview(preview, w_.imgPreview, w_.trcPreview,
                  {w_.imgbtnPlay, w_.imgbtnpause, w_.lblPTS, w_.lblLength});

    auto* resets = new QHBoxLayout;
    resets->addWidget(w_.btnReset);
    resets->addWidget(w_.btnDefault);
    resets->addStretch();
    auto* range = new QVBoxLayout;
    range->addLayout(rangeColumn_);
    range->addStretch();
    range->addLayout(resets);
    range->addStretch();

    auto* top = new QHBoxLayout;
    top->addLayout(preview, 1);
    top->addLayout(range);

    auto* name = new QHBoxLayout;
    name->addWidget(sourceCaption_);
    name->addWidget(w_.lblSourceName, 1);

    LayOutEditorWindow(this, top, {name}, w_.btnOk, w_.btnCancel, DefaultSize);
}

void TfrmTrim::SetTabOrder() {
    QWidget* order[] = {w_.trcPreview, w_.imgbtnPlay, w_.imgbtnpause, w_.edtStart,
                        w_.btnOk1,     w_.edtEnd,     w_.btnOk2,      w_.edtTrimLength,
                        w_.btnReset,   w_.btnDefault, w_.btnOk,       w_.btnCancel};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void TfrmTrim::ConnectControls() {
    const auto click = [this](QAbstractButton* button, void (TfrmTrim::*handler)()) {
        connect(button, &QAbstractButton::clicked, this,
                Guarded([this, handler] { (this->*handler)(); }));
    };
    click(w_.imgbtnPlay, &TfrmTrim::imgbtnPlayClick);
    click(w_.imgbtnpause, &TfrmTrim::imgbtnpauseClick);
    click(w_.btnOk1, &TfrmTrim::btnOk1Click);
    click(w_.btnOk2, &TfrmTrim::btnOk2Click);
    click(w_.btnReset, &TfrmTrim::btnResetClick);
    click(w_.btnDefault, &TfrmTrim::btnResetClick);
    click(w_.btnOk, &TfrmTrim::btnOkClick);
    click(w_.btnCancel, &TfrmTrim::btnCancelClick);
    connect(w_.trcPreview, &TPositionBar::scrubbed, this,
            Guarded([this](int value) { SeekBarScrubbed(value); }));
    connect(w_.edtStart, &QLineEdit::editingFinished, this,
            Guarded([this] { TimeTyped(w_.edtStart, &TTrimEditorModel::TypeStart); }));
    connect(w_.edtEnd, &QLineEdit::editingFinished, this,
            Guarded([this] { TimeTyped(w_.edtEnd, &TTrimEditorModel::TypeEnd); }));
}

// ---- Showing ---------------------------------------------------------------------------

void TfrmTrim::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ClearShowing();
    // After the window is on screen: opening a DVD title takes a moment.
    QMetaObject::invokeMethod(this, Guarded([this] { OpenPreview(); }), Qt::QueuedConnection);
}

void TfrmTrim::ClearShowing() {
    sourceOpened_ = false;
    SetTimesTyped(false);
    w_.lblSourceName->ClearName();
    w_.lblPTS->clear();
    w_.lblLength->clear();
    w_.imgbtnPlay->setEnabled(false);
    w_.imgbtnpause->setEnabled(false);
}

// Plays the row's own source; without the libraries, a row or an openable source the
// window shows nothing of it and stays usable for Cancel.
void TfrmTrim::OpenPreview() {
    const bool usable = row_ >= 0 && row_ < sources_.Count() &&
                        (player_.LibrariesLoaded() || player_.LoadLibraries(setup_.LibraryFolder));
    if (!usable || !player_.Open(EditorSourceAddress(sources_.Row(row_), setup_.DvdFolder),
                                 w_.imgPreview, false)) {
        emit previewOpened(false);
        return;
    }
    const TlvFilesRecord& record = sources_.Record(row_);
    w_.lblSourceName->SetName(Text(record.SourceName));
    model_.ShowStored(record.TrimStart, record.TrimLength);
    w_.imgbtnPlay->setEnabled(false);
    w_.imgbtnpause->setEnabled(true);
    ShowRange();
    const int maximum = w_.trcPreview->maximum();
    ShowSelection(model_.BarPoint(model_.Start(), maximum), model_.BarPoint(model_.End(), maximum));
    sourceOpened_ = true;
    SetTimesTyped(true);
    emit previewOpened(true);
}

void TfrmTrim::ShowRange() {
    w_.edtStart->setText(Text(PositionText(model_.Start())));
    w_.edtEnd->setText(Text(PositionText(model_.End())));
    w_.edtTrimLength->setText(Text(PositionText(model_.Length())));
}

void TfrmTrim::ShowSelection(int start, int end) {
    w_.trcPreview->SetSelection(start, end);
}

// The start and end boxes take typing only while a source is open; the length box never.
void TfrmTrim::SetTimesTyped(bool typed) {
    w_.edtStart->setReadOnly(!typed);
    w_.edtEnd->setReadOnly(!typed);
}

// ---- Player events ---------------------------------------------------------------------

void TfrmTrim::PlayerFileOpen(std::int64_t duration, int& screenWidth, int& screenHeight) {
    screenWidth = w_.imgPreview->width();
    screenHeight = w_.imgPreview->height();
    model_.FileOpened(duration);
    for (QLineEdit* box : {w_.edtStart, w_.edtEnd, w_.edtTrimLength}) {
        box->setText(Text(PositionText(0)));
    }
    w_.lblLength->setText(ClockDurationText(duration));
    w_.lblPTS->setText(ClockPositionText(0));
    TPositionBar* bar = w_.trcPreview;
    const QSignalBlocker quiet(bar);
    bar->setTickPosition(QSlider::NoTicks);
    bar->setTickInterval(1);
    bar->setRange(0, bar->width());
    ShowSelection(0, 0);
    bar->SetThumbVisible(duration > 0);
    bar->setValue(0);
    bar->setEnabled(true);
}

// The seek bar follows playback unless the user holds it.
void TfrmTrim::PlayerPosition(std::int64_t position) {
    w_.lblPTS->setText(ClockPositionText(position));
    TPositionBar* bar = w_.trcPreview;
    if (bar->isEnabled() && !bar->isSliderDown()) {
        const QSignalBlocker quiet(bar);
        bar->setValue(model_.BarPoint(position, bar->maximum()));
    }
}

// At the end the player waits paused at the start; the range marks come back with Play.
void TfrmTrim::PlayerState(TPlayState state) {
    if (state != psEnd) {
        return;
    }
    {
        const QSignalBlocker quiet(w_.trcPreview);
        w_.trcPreview->setValue(0);
    }
    player_.Seek(TMediaPlayer::SeekAnyFrame, false, 0);
    player_.Pause();
    w_.imgbtnPlay->setEnabled(true);
    w_.imgbtnpause->setEnabled(false);
    ShowSelection(0, 0);
    w_.trcPreview->setEnabled(false);
    w_.lblPTS->setText(ClockPositionText(0));
    w_.lblLength->setText(ClockDurationText(0));
}

void TfrmTrim::imgbtnPlayClick() {
    player_.Resume();
    w_.imgbtnPlay->setEnabled(false);
    w_.imgbtnpause->setEnabled(true);
    w_.trcPreview->setEnabled(true);
}

void TfrmTrim::imgbtnpauseClick() {
    player_.Pause();
    w_.imgbtnpause->setEnabled(false);
    w_.imgbtnPlay->setEnabled(true);
}

// A click or a drag on the bar shows the picture under the thumb; keys only move the thumb.
void TfrmTrim::SeekBarScrubbed(int value) {
    if (w_.trcPreview->maximum() > 0) {
        player_.Seek(0, false, model_.BarTime(value, w_.trcPreview->maximum()));
    }
}

// ---- Range -----------------------------------------------------------------------------

void TfrmTrim::btnOk1Click() {
    if (model_.SetStart(player_.CurrentPosition())) {
        w_.edtStart->setText(Text(PositionText(model_.Start())));
        ShowSelection(w_.trcPreview->value(), w_.trcPreview->SelectionEnd());
    }
}

void TfrmTrim::btnOk2Click() {
    if (model_.SetEnd(player_.CurrentPosition())) {
        w_.edtEnd->setText(Text(PositionText(model_.End())));
        if (model_.HasRange()) {
            w_.edtTrimLength->setText(Text(PositionText(model_.Length())));
        }
        ShowSelection(w_.trcPreview->SelectionStart(), w_.trcPreview->value());
    }
}

// A time confirmed in the start or the end box counts as the Ok buttons' playing positions
// do, when the model takes it; either way the boxes then show the range. A box left unchanged
// changes nothing, so the shown milliseconds do not cut a finer time.
void TfrmTrim::TimeTyped(QLineEdit* box, bool (TTrimEditorModel::*type)(const std::string&)) {
    if (!box->isModified()) {
        return;
    }
    if ((model_.*type)(box->text().toStdString())) {
        const int maximum = w_.trcPreview->maximum();
        ShowSelection(model_.BarPoint(model_.Start(), maximum),
                      model_.BarPoint(model_.End(), maximum));
    }
    ShowRange();
}

void TfrmTrim::btnResetClick() {
    model_.Reset();
    w_.edtStart->setText(Text(PositionText(0)));
    w_.edtEnd->setText(Text(PositionText(model_.Duration())));
    w_.edtTrimLength->setText(Text(PositionText(model_.Duration())));
    ShowSelection(0, w_.trcPreview->maximum());
}

// ---- Ok, Cancel, closing ---------------------------------------------------------------

// A showing that could not open the row's source has no range of that row: Ok then leaves
// the row as it was.
void TfrmTrim::btnOkClick() {
    if (sourceOpened_ && row_ >= 0 && row_ < sources_.Count()) {
        const TTrimStored stored = model_.Store();
        sources_.EditRecord(row_, [&](TlvFilesRecord& record) {
            record.TrimStart = stored.TrimStart;
            record.TrimLength = stored.TrimLength;
        });
        if (stored.ListText) {
            const int column = sources_.Row(row_).Kind == TRowKind::DvdTitle
                                   ? static_cast<int>(dcTrimLength)
                                   : static_cast<int>(fcTrimmedLength);
            sources_.SetCellText(row_, column, *stored.ListText);
        }
    }
    accept();
}

void TfrmTrim::btnCancelClick() {
    reject();
}

// Ok, Cancel, Escape and the title bar all close through here.
void TfrmTrim::done(int result) {
    StopPlayer();
    QDialog::done(result);
}

void TfrmTrim::StopPlayer() {
    player_.Stop(true);
}

} // namespace tessaro
