/*
 * Builds the output format row and the two groups of parameter boxes, and routes every user action
 * through TParameterPanelModel. The model answers each change with a TPanelReaction; React shows
 * its messages and redraws all boxes from the model when the reaction says they changed. A change
 * to the format box's text reloads the boxes for code_, so code_ must be set before the text
 * changes. An event filter on the format box opens the chooser, and one on the editable boxes
 * refuses keys and commits the frame size when that box loses focus. showing_ and signal blockers
 * keep the panel's own filling of the boxes from reaching the model as user choices.
 */
#include "formatpanel/FormatPanel.h"

#include "core/DialogService.h"
#include "core/ErrorReport.h"
#include "core/FormWidgets.h"
#include "core/IniFile.h"
#include "formatpanel/FormatChooser.h"
#include "formatpanel/ParameterBoxDrawing.h"
#include "formats/RunChoices.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace tessaro {

namespace {

// A parameter box as wide as its longest entry. A typed box's line edit keeps two pixels on
// each side of its text, which a style sheet's box size leaves out: they are added, so that
// the longest entry is not cut under a skin that draws its own frames.
class TParameterBox : public QComboBox {
public:
    // Both hints grow by 4 pixels, but only for editable boxes.
    QSize sizeHint() const override { return WithTextMargins(QComboBox::sizeHint()); }
    QSize minimumSizeHint() const override { return WithTextMargins(QComboBox::minimumSizeHint()); }

private:
    // Two pixels on each side of the line edit's text.
    static constexpr int LineEditTextMargins = 2 * 2;
    QSize WithTextMargins(QSize size) const {
        if (isEditable()) {
            size.rwidth() += LineEditTextMargins;
        }
        return size;
    }
};

// One parameter box: its slot in the boxes array, its object name, the label caption and the
// accessible name.
struct TBoxSpec {
    TParamBox box;
    const char* name;
    const char* caption;
    const char* accessibleName;
};

// Five labelled boxes per group in a two-column grid: (0,0) (0,1) (1,0) (1,1) (2,0).
constexpr TBoxSpec kVideoSpecs[] = {
    {pbVideoSize, "cmbVideoSize", "Frame Size:", "Video frame size"},
    {pbVideoEncoder, "cmbVideoEncoder", "Encoder:", "Video encoder"},
    {pbVideoBitRate, "cmbVideoBitRate", "BitRate (Kbps):", "Video bit rate (Kbps)"},
    {pbFrameRate, "cmbFrameRate", "FrameRate (Fps):", "Frame rate (Fps)"},
    {pbZoom, "cmbZoom", "Zoom:", "Zoom"},
};
constexpr TBoxSpec kAudioSpecs[] = {
    {pbSampleRate, "cmbSamplerate", "SampleRate (Hz):", "Audio sample rate (Hz)"},
    {pbAudioEncoder, "cmbAudioEncoder", "Encoder:", "Audio encoder"},
    {pbAudioBitRate, "cmbAudioBitRate", "BitRate (Kbps):", "Audio bit rate (Kbps)"},
    {pbChannel, "cmbChannel", "Channel:", "Audio channels"},
    {pbVolume, "cmbVolume", "Volume:", "Volume"},
};

// Each box is as wide as its longest entry: the boxes grow when a format brings longer ones.
QGroupBox* MakeGroup(QWidget* parent, const char* name, const char* caption,
                     const TBoxSpec (&specs)[5], std::array<QComboBox*, ParamBoxCount>& boxes) {
    auto* group = Named(new QGroupBox(QString::fromUtf8(caption), parent), name);
    auto* grid = new QGridLayout(group);
    // The margins: 4 pixels on the left and right, 6 at the bottom, and the top taken from
    // GroupTopMargin.
    grid->setContentsMargins(4, GroupTopMargin(group), 4, 6);
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(4);
    // Only the box columns (1 and 3) stretch; the label columns 0 and 2 keep their natural width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    int index = 0;
    for (const TBoxSpec& spec : specs) {
        auto* box = Named(new TParameterBox, spec.name);
        box->setAccessibleName(QString::fromUtf8(spec.accessibleName));
        // Only editable boxes have a line edit, which gets the same accessible name.
        box->setEditable(IsEditableBox(spec.box));
        if (box->isEditable()) {
            box->lineEdit()->setAccessibleName(QString::fromUtf8(spec.accessibleName));
        }
        // Typed text is never added as an entry; it reaches the model through textEdited and Type.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumContentsLength(4);
        // Together with the Minimum policy, a box can grow past its contents' width but not shrink
        // below it, and never below 4 characters.
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        UseParameterItemDrawing(box);
        auto* label = new QLabel(QString::fromUtf8(spec.caption));
        label->setBuddy(box);
        const int row = index / 2;
        // Index 3, for example, goes to row 1 with its label in column 2 and its box in column 3;
        // index 4 goes to row 2, column 0.
        const int column = (index % 2) * 2;
        grid->addWidget(label, row, column);
        if (index == 4) {
            // The last box is alone on its row: it may reach into the second pair's columns.
            grid->addWidget(box, row, column + 1, 1, 3, Qt::AlignLeft);
        } else {
            grid->addWidget(box, row, column + 1);
        }
        // Both groups fill the one array by TParamBox, so each box lands in its own slot whichever
        // group holds it.
        boxes[std::size_t(spec.box)] = box;
        ++index;
    }
    return group;
}

} // namespace

TFormatPanel::TFormatPanel(QWidget* client, std::string settingsPath, std::string formatPath,
                           QObject* parent)
    : QObject(parent), settingsPath_(settingsPath),
      parameters_(std::move(settingsPath), std::move(formatPath)) {
    // The format box is built first, but its text stays unchanged here: its textChanged reloads
    // the boxes, which exist only after BuildBoxes.
    BuildFormatBox(client);
    BuildBoxes(client);
}

QComboBox* TFormatPanel::Box(TParamBox box) const {
    return w_.boxes[std::size_t(box)];
}

QString TFormatPanel::FormatBoxText() const {
    return w_.edt1->text();
}

QList<QWidget*> TFormatPanel::TabOrder() const {
    QList<QWidget*> order = {w_.edt1, w_.imgbtn1};
    for (const auto* group : {&kVideoSpecs, &kAudioSpecs}) {
        for (const TBoxSpec& box : *group) {
            // Tab visits the video boxes and then the audio boxes, each group in the order of its
            // table.
            order << Box(box.box);
        }
    }
    return order;
}

// The label, the format box taking the row's width and the drop button touching it.
void TFormatPanel::BuildFormatBox(QWidget* client) {
    w_.formatRow = Named(new QWidget(client), "formatRow");
    QWidget* row = w_.formatRow;
    QLabel* label = MakeLabel(row, "Output Format:");
    w_.edt1 = Named(new QLineEdit(row), "edt1");
    // Read-only: the text changes only through SetFormatBoxText, with the name of a chosen or
    // stored format.
    w_.edt1->setReadOnly(true);
    w_.edt1->setTextMargins(4, 2, 0, 0);
    w_.edt1->setAccessibleDescription(QStringLiteral("Press Space to choose the output format"));
    label->setBuddy(w_.edt1);
    w_.edt1->installEventFilter(this);

    w_.imgbtn1 = MakeImageButton(row, "imgbtn1", QStyle::SP_ArrowDown, "Choose the output format");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(label);
    layout->addSpacing(6);
    layout->addWidget(w_.edt1, 1);
    layout->addWidget(w_.imgbtn1);
    connect(w_.imgbtn1, &QToolButton::clicked, this, Guarded([this] { ToggleChooser(true); }));

    popup_ = new TFormatChooserPopup(chooser_, client);
    // Presses on the format box or drop button while the chooser is open only close it, and are
    // not replayed to open it again.
    popup_->SetPassThrough({w_.edt1, w_.imgbtn1});
    w_.lst1 = popup_->List();
    connect(w_.lst1, &TFormatChooserList::formatChosen, this,
            Guarded([this](int row) { ChooseFormat(row); }));
    // The boxes always show the values for code_, which Fill and ChooseFormat set before they
    // change the text.
    connect(w_.edt1, &QLineEdit::textChanged, this, Guarded([this] { LoadBoxes(); }));
}

// The two groups side by side, sharing the width they are given.
void TFormatPanel::BuildBoxes(QWidget* client) {
    w_.optionGroups = Named(new QWidget(client), "optionGroups");
    w_.grpVideo = MakeGroup(w_.optionGroups, "grpVideo", "Video Options", kVideoSpecs, w_.boxes);
    w_.grpAudio = MakeGroup(w_.optionGroups, "grpAudio", "Audio Options", kAudioSpecs, w_.boxes);
    auto* groups = new QHBoxLayout(w_.optionGroups);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(4);
    groups->addWidget(w_.grpVideo, 1);
    groups->addWidget(w_.grpAudio, 1);
    for (int index = 0; index < ParamBoxCount; ++index) {
        const auto box = TParamBox(index);
        QComboBox* combo = w_.boxes[std::size_t(index)];
        connect(combo, &QComboBox::activated, this, Guarded([this, box](int position) {
                    // Ignored while ShowBoxes fills the boxes.
                    if (!showing_) {
                        React(parameters_.Choose(box, position));
                    }
                }));
        if (combo->isEditable()) {
            // textEdited reports only typing, not setEditText, so ShowBoxes' own text never
            // reaches Type.
            connect(combo->lineEdit(), &QLineEdit::textEdited, this,
                    Guarded([this, box](const QString& text) {
                        React(parameters_.Type(box, text.toStdString()));
                    }));
            // The filter refuses keys and commits the frame size; only editable boxes get it.
            combo->installEventFilter(this);
        }
    }
    w_.btnDefault = MakeButton(client, "btnDefault", "Default");
    w_.btnDefault->setToolTip(QStringLiteral("Restore the format's default values"));
    connect(w_.btnDefault, &QPushButton::clicked, this,
            Guarded([this] { React(parameters_.RestoreDefaults()); }));
}

void TFormatPanel::Fill() {
    const TIniFile settings(settingsPath_);
    // The order matters: chooser rows and code_ come from the settings before the text is set, and
    // LoadBoxes then loads the boxes even when the stored name equals the current text.
    chooser_.Fill(settings);
    code_ = StoredFormatCode(settings);
    SetFormatBoxText(chooser_.FormatBoxText());
    LoadBoxes();
}

void TFormatPanel::SetFormatBoxText(const std::string& text) {
    w_.edt1->setText(QString::fromStdString(text));
    // Puts the cursor at the start, so that a long name shows its beginning.
    w_.edt1->setCursorPosition(0);
}

// Runs whenever the format box's text changes.
void TFormatPanel::LoadBoxes() {
    parameters_.Load(code_);
    ShowBoxes();
}

void TFormatPanel::ShowBoxes() {
    // The signal blocker silences each combo, but not its line edit; showing_ covers whatever
    // still arrives.
    showing_ = true;
    for (int index = 0; index < ParamBoxCount; ++index) {
        const TParamBoxState& state = parameters_.Box(TParamBox(index));
        QComboBox* combo = w_.boxes[std::size_t(index)];
        const QSignalBlocker blocker(combo);
        combo->clear();
        for (const std::string& entry : state.Entries) {
            combo->addItem(QString::fromStdString(entry));
        }
        // A position of -1 selects no entry.
        combo->setCurrentIndex(state.Position);
        if (combo->isEditable()) {
            // Set after the index, because selecting an entry replaces an editable box's text.
            combo->setEditText(QString::fromStdString(state.Text));
        }
        // Every entry is listed without scrolling; at least one line is kept for an empty box.
        combo->setMaxVisibleItems(std::max(1, int(state.Entries.size())));
        combo->setEnabled(state.Enabled);
    }
    showing_ = false;
}

void TFormatPanel::React(const TPanelReaction& reaction) {
    QWidget* window = w_.edt1->window();
    // Each message is a copy, so filling in the empty caption with the application's display name
    // leaves the reaction unchanged.
    for (TMessageRequest message : reaction.Messages) {
        if (message.caption.empty()) {
            message.caption = QApplication::applicationDisplayName().toStdString();
        }
        Dialogs().ShowMessage(window, message);
    }
    // The boxes are redrawn only when the reaction says they changed; messages alone leave the
    // boxes as they are.
    if (reaction.BoxesChanged) {
        ShowBoxes();
    }
}

void TFormatPanel::CommitFrameSize() {
    React(parameters_.LeaveVideoSize());
}

void TFormatPanel::StoreGroupStates() {
    TIniFile settings(settingsPath_);
    chooser_.StoreGroupStates(settings);
}

bool TFormatPanel::ChooserOpen() const {
    return popup_->isVisible();
}

void TFormatPanel::ToggleChooser(bool fromDropButton) {
    if (ChooserOpen()) {
        popup_->close();
        return;
    }
    // The chooser selects the stored format again each time it opens.
    chooser_.ShowStoredFormat(TIniFile(settingsPath_));
    if (fromDropButton) {
        SetFormatBoxText(chooser_.FormatBoxText());
    }
    // The pop-up is as wide as the format box and drop button together: with edt1 at x 90 and
    // imgbtn1's right edge at 389, the width is 300.
    popup_->OpenAbove(w_.edt1, w_.imgbtn1->geometry().right() - w_.edt1->x() + 1);
    // When the chooser is opened from the format box, the pointer is moved onto the selected row;
    // otherwise the mouse tracking would move the highlight to whatever row lies under the
    // pointer.
    if (!fromDropButton && chooser_.SelectedRow() >= 0) {
        const QRect row = w_.lst1->visualItemRect(w_.lst1->item(chooser_.SelectedRow()));
        QCursor::setPos(w_.lst1->viewport()->mapToGlobal(row.center()));
    }
}

void TFormatPanel::ChooseFormat(int row) {
    TIniFile settings(settingsPath_);
    // When the model refuses the row, nothing changes and the chooser stays open.
    if (!chooser_.StoreChosenFormat(row, settings)) {
        return;
    }
    const TChooserRow chosen = chooser_.Rows()[std::size_t(row)];
    // code_ is set before the text changes, so the reload that the text change triggers loads the
    // new format's values.
    code_ = chosen.Info.Code;
    popup_->close();
    SetFormatBoxText(chosen.Text);
    emit formatChosen(QString::fromStdString(chosen.Text), chosen.Info.Code);
}

int TFormatPanel::BoxOf(QObject* watched) const {
    for (int index = 0; index < ParamBoxCount; ++index) {
        QComboBox* combo = w_.boxes[std::size_t(index)];
        if (watched == combo) {
            return index;
        }
    }
    // -1 for anything that is not a parameter box, which the event filter passes on untouched.
    return -1;
}

// Keys typed into the number boxes and the frame size box: refused keys beep.
bool TFormatPanel::FilterKey(TParamBox box, QEvent* event) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    const bool backspace = key->key() == Qt::Key_Backspace;
    // Keys without a single printable character, such as arrows, Tab or Delete, are not checked;
    // Backspace alone is passed to the model as '\b'.
    if (!backspace && (text.size() != 1 || text.at(0) < QLatin1Char(' '))) {
        return false;
    }
    bool showHint = false;
    const char typed = backspace ? '\b' : text.at(0).toLatin1();
    // The text before the key, against which the model decides.
    const std::string shown = w_.boxes[std::size_t(box)]->currentText().toStdString();
    if (TParameterPanelModel::AcceptsKey(box, shown, typed, showHint)) {
        return false;
    }
    if (showHint) {
        // The hint is shown as a message, and the boxes are not redrawn.
        React(TPanelReaction{{TParameterPanelModel::NumbersOnlyHint()}, false});
    }
    QApplication::beep();
    // Returning true swallows the key, so it never reaches the line edit.
    return true;
}

bool TFormatPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == w_.edt1) {
        const bool press = event->type() == QEvent::MouseButtonPress;
        // Only a key press is a QKeyEvent: the cast waits for the type check.
        const auto* key =
            event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
        const bool openKey =
            key != nullptr && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
                               key->key() == Qt::Key_Enter ||
                               (key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier));
        // The chooser opens on a press of the format box or on Space, Return, Enter or Alt+Down;
        // it closes if it is already open.
        if (press || openKey) {
            Guarded([this] { ToggleChooser(false); })();
            // Opening keys are consumed; the press still reaches the line edit.
            return openKey;
        }
        return false;
    }
    const int box = BoxOf(watched);
    if (box < 0) {
        return false;
    }
    // An editable combo box has the focus itself and hands typed keys to its line edit.
    if (event->type() == QEvent::KeyPress) {
        return FilterKey(TParamBox(box), event);
    }
    if (event->type() == QEvent::FocusOut && box == pbVideoSize) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Losing focus to the box's own drop-down list or to another window does not commit; any
        // other focus change checks and writes the typed frame size.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            Guarded([this] { CommitFrameSize(); })();
        }
    }
    return false;
}

} // namespace tessaro
