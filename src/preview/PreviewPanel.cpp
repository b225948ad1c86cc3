/*
 * Builds the preview widgets, links each button to a TPreviewModel transition, and drives the
 * player from the model's answers. After every model change, ShowControls copies the model's
 * controls onto the widgets. The player's file-open, position and state callbacks feed the model
 * in the same way. While the mouse holds the position bar, the model's dragging flag keeps
 * playback from moving the thumb, and each scrub seeks the player. A snapshot saves the current
 * frame and shows a timed notice over the picture, linked to the snapshot folder.
 */
#include "PreviewPanel.h"

#include "DVDPlugIn.h"
#include "PositionBar.h"
#include "Snapshot.h"
#include "VideoSurfaceWidget.h"
#include "base/TimeTexts.h"
#include "core/AccessibleControls.h"
#include "core/DefaultSettings.h"
#include "core/ErrorReport.h"
#include "core/FormWidgets.h"
#include "core/IniFile.h"
#include "core/ShellOpen.h"
#include "core/StartState.h"
#include "dvdinput/DvdAddress.h"
#include "sources/SourceListModel.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

namespace tessaro {

TPreviewPanel::TPreviewPanel(TSourceListModel& sources, TPreviewSetup setup, QWidget* parent)
    : QGroupBox(QStringLiteral("Preview"), parent), sources_(sources), setup_(std::move(setup)) {
    setObjectName(QStringLiteral("GroupBox1"));
    BuildControls();
    ConnectControls();
    // The callbacks read the surface's size and the bar's width, so they are set after
    // BuildControls has made those widgets.
    player_.SetOnFileOpen([this](TCustomPlayer*, std::int64_t duration, int frameWidth,
                                 int frameHeight, int& screenWidth, int& screenHeight) {
        PlayerFileOpen(duration, frameWidth, frameHeight, screenWidth, screenHeight);
    });
    player_.SetOnPosition(
        [this](TCustomPlayer*, std::int64_t position) { PlayerPosition(position); });
    player_.SetOnState([this](TCustomPlayer*, TPlayState state) { PlayerState(state); });
    // The player starts with the volume bar's default value and the mute box's state until
    // RestoreVolume brings the stored ones.
    player_.SetAudioVolume(w_.trcVolume->value());
    player_.SetMute(w_.ckMute->isChecked());
    // The model starts Stopped, so only Play is enabled at first.
    ShowControls();
}

TPreviewPanel::~TPreviewPanel() {
    player_.Stop(true);
}

namespace {

// The skins draw the group's title in a margin of 8 pixels above the border; a taller title
// needs the rest of its height below the border, above the picture.
int TopMargin(const QWidget* group) {
    constexpr int SkinTitleMargin = 9; // the skins' margin-top and border
    // For example, a font 20 pixels high gives 11, while a 12-pixel font gives 3 and is raised to
    // the floor of 4.
    return std::max(4, group->fontMetrics().height() - SkinTitleMargin);
}

} // namespace

// The picture takes the group's spare room; below it the buttons with the position and
// length texts, the position bar, and the volume row.
void TPreviewPanel::BuildControls() {
    w_.pan1 = Named(new TVideoSurfaceWidget(this), "pan1");
    w_.pan1->setMinimumSize(160, 90);
    w_.pan1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    w_.pan1->setAccessibleName(QStringLiteral("Preview picture"));
    // Grey shows where the picture goes before any frame arrives.
    QPalette grey = w_.pan1->palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    w_.pan1->setPalette(grey);

    w_.imgbtnPlay = MakeImageButton(this, "imgbtnPlay", QStyle::SP_MediaPlay, "play");
    w_.imgbtnPAuse = MakeImageButton(this, "imgbtnPAuse", QStyle::SP_MediaPause, "pause");
    w_.imgbtnStop = MakeImageButton(this, "imgbtnStop", QStyle::SP_MediaStop, "stop");
    w_.imgbtnSnap =
        MakeImageButton(this, "imgbtnSnap", QStyle::SP_DialogSaveButton, "capture image");
    w_.lblTime = MakeReadout(this, "lblTime", QStringLiteral("Position"));
    w_.lblTime->setText(QString::fromStdString(PositionText(0)));
    ReserveTextWidth(w_.lblTime, QStringLiteral("00:00:00.000"));
    w_.lblPTS = MakeReadout(this, "lblPTS", QStringLiteral("Length"));
    w_.lblPTS->setText(QString::fromStdString(RoundedLengthText(0)));
    w_.lblPTS->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ReserveTextWidth(w_.lblPTS, QStringLiteral("00:00:00"));

    w_.trcPreview = Named(new TPositionBar(this), "trcPreview");
    w_.trcPreview->setAccessibleName(QStringLiteral("Preview position"));
    w_.trcPreview->setFocusPolicy(Qt::StrongFocus);

    w_.lbl2 = Named(MakeLabel(this, "Volume:"), "lbl2");
    w_.trcVolume = Named(new QSlider(Qt::Horizontal, this), "trcVolume");
    w_.trcVolume->setRange(0, MaxPlayerVolume);
    w_.trcVolume->setValue(DefaultPreviewVolume);
    // The label's shortcut puts focus on the volume bar.
    w_.lbl2->setBuddy(w_.trcVolume);
    w_.ckMute = Named(new QCheckBox(QStringLiteral("Mute"), this), "ckMute");
    BuildSnapshotNotice();

    PlaceControls();
    const QList<QWidget*> order = TabOrder();
    // Each pair links one widget to the next, so Tab runs from Play to Mute in the TabOrder list.
    for (qsizetype i = 1; i < order.size(); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

// White text on a dark band at the bottom left of the picture, so it reads over any picture.
void TPreviewPanel::BuildSnapshotNotice() {
    // A child of the surface, so it is drawn over the picture and its position is measured from
    // the surface's corner.
    w_.lblSnapshot = Named(MakeLabel(w_.pan1, ""), "lblSnapshot");
    w_.lblSnapshot->setTextFormat(Qt::RichText);
    w_.lblSnapshot->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                            Qt::LinksAccessibleByKeyboard);
    w_.lblSnapshot->setCursor(Qt::PointingHandCursor);
    w_.lblSnapshot->setMargin(3);
    // A style sheet, so that a skin (style sheets too) leaves the band as it is.
    w_.lblSnapshot->setStyleSheet(QStringLiteral(
        "QLabel { background-color: rgba(0, 0, 0, 190); color: white; border-radius: 3px; }"));
    w_.lblSnapshot->hide();
    // Each resize of the surface reaches eventFilter, which places the notice again.
    w_.pan1->installEventFilter(this); // the notice follows the picture's size

    // The link's href is not used; the click opens snapshotFolder_, which ShowSnapshotNotice sets.
    connect(w_.lblSnapshot, &QLabel::linkActivated, this,
            [this] { OpenWithDefaultHandler(snapshotFolder_); });
    // Single-shot; each snapshot restarts it, so the notice stays 10 seconds after the latest one.
    noticeTimer_.setSingleShot(true);
    noticeTimer_.setInterval(10000);
    connect(&noticeTimer_, &QTimer::timeout, w_.lblSnapshot, &QLabel::hide);
}

void TPreviewPanel::PlaceControls() {
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    for (QWidget* button : {w_.imgbtnPlay, w_.imgbtnPAuse, w_.imgbtnStop, w_.imgbtnSnap}) {
        buttons->addWidget(button);
    }
    buttons->addWidget(w_.lblTime);
    // The stretch pushes the length text to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(w_.lblPTS);

    auto* volume = new QHBoxLayout;
    volume->addWidget(w_.lbl2);
    volume->addWidget(w_.trcVolume, 1);
    volume->addWidget(w_.ckMute);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, TopMargin(this), 4, 4);
    column->setSpacing(4);
    // A stretch factor of 1 gives all spare height to the picture; the rows below keep their
    // natural height.
    column->addWidget(w_.pan1, 1);
    column->addLayout(buttons);
    column->addWidget(w_.trcPreview);
    column->addLayout(volume);
}

QList<QWidget*> TPreviewPanel::TabOrder() const {
    return {w_.imgbtnPlay, w_.imgbtnPAuse, w_.imgbtnStop, w_.imgbtnSnap,
            w_.trcPreview, w_.trcVolume,   w_.ckMute};
}

void TPreviewPanel::ConnectControls() {
    connect(w_.imgbtnPlay, &QToolButton::clicked, this, Guarded([this] { imgbtnPlayClick(); }));
    connect(w_.imgbtnPAuse, &QToolButton::clicked, this, Guarded([this] { imgbtnPauseClick(); }));
    connect(w_.imgbtnStop, &QToolButton::clicked, this, Guarded([this] { imgbtnStopClick(); }));
    connect(w_.imgbtnSnap, &QToolButton::clicked, this, Guarded([this] { imgbtnSnapClick(); }));

    // While dragging, ShowControls leaves the bar's range and value alone, and PositionChanged
    // does not move the thumb.
    connect(w_.trcPreview, &TPositionBar::grabbed, this, [this] { model_.SetBarDragging(true); });
    connect(w_.trcPreview, &TPositionBar::valueChanged, this,
            [this](int value) { model_.SetBarPosition(value); });
    // Every mouse move of the thumb seeks the player, so the picture follows the drag; the
    // keyboard only records the value through valueChanged.
    connect(w_.trcPreview, &TPositionBar::scrubbed, this,
            [this](int value) { player_.Seek(0, false, model_.SeekTarget(value)); });
    // overBar is ignored; a release away from the bar has already put the value back before this
    // signal.
    connect(w_.trcPreview, &TPositionBar::released, this,
            [this](int value, bool) { PositionBarReleased(value); });

    // The player follows every change of the volume bar; the settings file keeps what the
    // user chose once a drag has ended (a click, the keyboard or the wheel end at once).
    connect(w_.trcVolume, &QSlider::valueChanged, this, Guarded([this](int value) {
                player_.SetAudioVolume(value);
                // During a drag the settings file is written once, by sliderReleased, rather than
                // on every step.
                if (!w_.trcVolume->isSliderDown()) {
                    StoreVolume();
                }
            }));
    connect(w_.trcVolume, &QSlider::sliderReleased, this, Guarded([this] { StoreVolume(); }));
    // toggled also fires for setChecked in RestoreVolume, so the player follows a restored mute;
    // clicked comes only from the user and also stores the choice.
    connect(w_.ckMute, &QCheckBox::toggled, this, [this](bool on) { player_.SetMute(on); });
    connect(w_.ckMute, &QCheckBox::clicked, this,
            Guarded([this](bool checked) { ckMuteClick(checked); }));
}

void TPreviewPanel::ShowControls() {
    const TPreviewControls& c = model_.Controls();
    w_.imgbtnPlay->setEnabled(c.PlayEnabled);
    w_.imgbtnPAuse->setEnabled(c.PauseEnabled);
    w_.imgbtnStop->setEnabled(c.StopEnabled);
    w_.imgbtnSnap->setEnabled(c.SnapEnabled);
    ShowReadout(w_.lblTime, QString::fromStdString(c.TimeText));
    ShowReadout(w_.lblPTS, QString::fromStdString(c.LengthText));
    TPositionBar* bar = w_.trcPreview;
    bar->setEnabled(c.BarEnabled);
    bar->SetThumbVisible(c.ThumbVisible);
    // Setting the range before the value keeps the value from being clamped to the old maximum.
    // For example, with a maximum still 0, setValue(100) would land at 0. The blocker keeps these
    // moves from sending valueChanged back into the model.
    if (!model_.BarDragging()) {
        const QSignalBlocker quiet(bar);
        bar->setRange(0, c.BarMaximum);
        bar->setValue(c.BarPosition);
    }
}

void TPreviewPanel::RestoreVolume(int volume, std::optional<bool> mute) {
    {
        // Blocked so that restoring does not run the valueChanged handler, which would write the
        // volume back to the settings file.
        const QSignalBlocker quiet(w_.trcVolume);
        w_.trcVolume->setValue(volume);
    }
    // Reads the value back after the bar has clamped it to 0..MaxPlayerVolume.
    player_.SetAudioVolume(w_.trcVolume->value());
    if (mute) {
        w_.ckMute->setChecked(*mute);
    }
}

// ---- Buttons ---------------------------------------------------------------------------

void TPreviewPanel::imgbtnPlayClick() {
    // A paused model goes back to playing with the title still open; the player is resumed only if
    // it is paused itself.
    if (model_.ResumeFromPause()) {
        ShowControls();
        if (player_.Paused()) {
            player_.Resume();
        }
        return;
    }
    // The libraries load on the first Play; a failure is logged and leaves the state and buttons
    // unchanged.
    if (!player_.LibrariesLoaded() && !player_.LoadLibraries(setup_.LibraryFolder)) {
        emit logLine(QString::fromStdString(player_.LastError()));
        return;
    }
    if (sources_.Empty()) {
        emit emptyListPlayed();
        return;
    }
    // Without a selection, the first row plays; the check is repeated so OpenRow runs only with a
    // current row.
    if (!sources_.HasCurrentRow()) {
        sources_.SetCurrent(0);
    }
    if (sources_.HasCurrentRow()) {
        OpenRow(sources_.Current());
    }
}

std::string TPreviewPanel::PrepareSource(int index) {
    const TSourceRow& row = sources_.Row(index);
    if (row.Kind == TRowKind::File) {
        player_.SetAudioStream(ChosenAudioStream(row.Record));
        return row.Record.SourceName;
    }
    // A DVD row hands its audio and subtitle choice to the DVD parameters, which must be set
    // before the address is opened.
    player_.SetAudioStream(-1);
    const TlvFilesRecord& record = row.Record;
    TDVDParam param{};
    param.Title = record.TitleIndex;
    param.FromChapter = 0;
    // Chapters from 0 to the title's count, so the whole title plays.
    param.ToChapter = record.TitleInfo.ChapterCount;
    param.AudioID = record.AudioID;
    param.SubtitleID = record.SubtitleID;
    param.AudioChannels = 2;
    param.Deinterlace = 0;
    DVDSetParam(param);
    // Without a DvdFolder function, the address is made from an empty string.
    return MakeDvdAddress(setup_.DvdFolder ? setup_.DvdFolder() : std::string());
}

void TPreviewPanel::OpenRow(int index) {
    const std::string source = PrepareSource(index);
    // Every button is off while Open runs.
    model_.BeginOpen();
    ShowControls();
    try {
        // A false return is only logged; OpenReturned still moves the buttons to the playing
        // state.
        if (!player_.Open(source, w_.pan1, false)) {
            emit logLine(QString::fromStdString(player_.LastError()));
        }
    } catch (...) {
        // An exception from Open still re-enables the buttons before it reaches the caller.
        model_.OpenReturned();
        ShowControls();
        throw;
    }
    model_.OpenReturned();
    ShowControls();
}

void TPreviewPanel::imgbtnPauseClick() {
    if (model_.Pause()) {
        player_.Pause();
        ShowControls();
    }
}

void TPreviewPanel::imgbtnStopClick() {
    // When the model is already stopped, the player and the surface are left alone.
    if (!model_.Stop()) {
        return;
    }
    player_.Stop(true);
    ShowControls();
    // Cleared after the player has stopped, so the last frame does not stay on the surface.
    w_.pan1->Clear();
}

void TPreviewPanel::StopWithoutWaiting() {
    // The model's answer is not needed here: the controls show stopped either way.
    player_.Stop(false);
    model_.Stop();
    ShowControls();
}

void TPreviewPanel::imgbtnSnapClick() {
    const TBitmap& frame = player_.CurrentFrame();
    // No frame yet: nothing is saved and no notice appears.
    if (frame.Width() <= 0) {
        return;
    }
    TIniFile settings(setup_.SettingsPath);
    // Two images go to the saver: the frame as it is, and the frame stretched to the surface's
    // current size.
    const TSavedSnapshot saved = SaveSnapshot(
        settings, BitmapImage(frame), StretchedImage(frame, w_.pan1->width(), w_.pan1->height()));
    ShowSnapshotNotice(saved.Files, saved.Folder);
}

// What was saved, as a link to the folder; a snapshot that wrote nothing has no link.
void TPreviewPanel::ShowSnapshotNotice(const std::vector<std::string>& written,
                                       const std::string& folder) {
    snapshotFolder_ = folder;
    // Escaped before it is wrapped in the link, so a file name with < or & shows as text.
    const QString notice = QString::fromStdString(SnapshotNotice(written)).toHtmlEscaped();
    w_.lblSnapshot->setText(
        written.empty()
            ? notice
            : QStringLiteral("<a href=\"folder\" style=\"color: white\">%1</a>").arg(notice));
    w_.lblSnapshot->setToolTip(written.empty()
                                   ? QString()
                                   : QStringLiteral("Open %1").arg(QString::fromStdString(folder)));
    // Placed before showing, so the label appears at its final size and place; raise keeps it
    // above the surface's other children.
    PlaceSnapshotNotice();
    w_.lblSnapshot->show();
    w_.lblSnapshot->raise();
    noticeTimer_.start();
}

// At the picture's bottom left, never wider than the picture.
void TPreviewPanel::PlaceSnapshotNotice() {
    constexpr int Inset = 4;
    QLabel* notice = w_.lblSnapshot;
    // For example, a 300-pixel surface allows 292; a surface narrower than 8 pixels gives 0.
    notice->setMaximumWidth(std::max(0, w_.pan1->width() - 2 * Inset));
    notice->adjustSize();
    // 4 pixels above the bottom edge.
    notice->move(Inset, w_.pan1->height() - notice->height() - Inset);
}

bool TPreviewPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == w_.pan1 && event->type() == QEvent::Resize) {
        PlaceSnapshotNotice();
    }
    // Events are only watched, never consumed.
    return QGroupBox::eventFilter(watched, event);
}

// ---- Player events (main thread) -----------------------------------------------------

void TPreviewPanel::PlayerFileOpen(std::int64_t duration, int frameWidth, int frameHeight,
                                   int& screenWidth, int& screenHeight) {
    emit logLine(QString::fromStdString(player_.Probe().GetFileInfoText()));
    // The duration is in microseconds, so 90,500,000 is logged as 90.50.
    emit logLine(QString::asprintf("duration: %.2f, frame size: %dx%d", double(duration) / 1e6,
                                   frameWidth, frameHeight));
    // The player receives the surface's size through these references.
    screenWidth = w_.pan1->width();
    screenHeight = w_.pan1->height();
    // The bar gets one value per pixel of its width at this moment.
    model_.FileOpened(duration, w_.trcPreview->width());
    ShowControls();
}

void TPreviewPanel::PlayerPosition(std::int64_t position) {
    model_.PositionChanged(position);
    ShowControls();
}

void TPreviewPanel::PlayerState(TPlayState state) {
    // At the end, a preview that is not already stopped becomes Stopped while the player pauses at
    // its start with the title open; the next Play opens the row again, since only a Paused model
    // resumes.
    if (state == psEnd && model_.Ended()) {
        player_.Seek(TMediaPlayer::SeekAnyFrame, false, 0);
        player_.Pause();
        ShowControls();
    }
}

// ---- Position bar, volume and mute ---------------------------------------------------

// The bar has sought as the mouse moved it; playback moves the thumb again from now on.
void TPreviewPanel::PositionBarReleased(int value) {
    // The thumb is not moved here; the next position event moves it again.
    model_.SetBarDragging(false);
    model_.SetBarPosition(value);
}

void TPreviewPanel::StoreVolume() {
    // Writes the volume on every call.
    TIniFile(setup_.SettingsPath).WriteInteger("settings", "volume", w_.trcVolume->value());
}

void TPreviewPanel::ckMuteClick(bool checked) {
    player_.SetMute(checked);
    // Stored as 1 or 0, the value the settings switches read as on.
    TIniFile(setup_.SettingsPath).WriteInteger("settings", "mute", checked ? 1 : 0);
}

} // namespace tessaro
