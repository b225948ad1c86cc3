/*
 * Builds the preferences dialog's widgets in code, wires their signals, and moves TPreferences
 * values between the settings file and the controls. The constructor runs BuildControls before
 * ConnectControls, because the connections use the pointers BuildControls stores in c_. Every
 * showing rereads the file and fills the controls through Show. Ok collects the controls with
 * Shown and writes them, Default refills them from DefaultPreferences, and Cancel only rejects.
 * Browse is the one path that writes a key at once, before Ok.
 */
#include "FrmPreference.h"

#include "SnapshotFiles.h"
#include "core/AppPaths.h"
#include "core/ErrorReport.h"
#include "core/FormWidgets.h"
#include "core/IniFile.h"
#include "core/StoredFolder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

namespace tessaro {

namespace {

// The folder box shows at least this many letters.
constexpr int FolderBoxLetters = 10;

// The tooltip of the quality spin box; the line breaks are kept as they are in the tooltip text.
constexpr const char* QualityHint =
    "Use Compression Quality to set the compression quality of the \n"
    "JPEG image when writing out a snapshot jpeg image. Higher compression \n"
    "results in a poorer picture quality, but a smaller file size. \n"
    "\n"
    " The higher the Compression Quality value (up to a maximum of 100), \n"
    "the better the image quality, but the larger the file size. \n"
    "The lower the Compression Quality value (to a minimum of 1),\n"
    " the smaller the resulting file size, but at the expense of picture quality.";

QLabel* MakeLabel(const char* name, const char* text) {
    return Named(new QLabel(QString::fromUtf8(text)), name);
}

QCheckBox* MakeCheckBox(const char* name, const char* caption) {
    return Named(new QCheckBox(QString::fromUtf8(caption)), name);
}

// Puts widgets side by side into row of grid, one column each.
void AddRow(QGridLayout* grid, int row, std::initializer_list<QWidget*> widgets) {
    // Columns are counted from 0, so the first widget lands in the label column.
    int column = 0;
    for (QWidget* widget : widgets) {
        grid->addWidget(widget, row, column++);
    }
}

QPushButton* MakeButton(const char* name, const char* caption) {
    auto* button = Named(new QPushButton(QString::fromUtf8(caption)), name);
    // Push buttons in a QDialog are auto-default, so focusing one would make Enter press it;
    // turning this off keeps Enter from firing whichever button last had focus.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TfrmPreference::TfrmPreference(std::string settingsPath, TFolderChooser chooseFolder,
                               QWidget* parent)
    : QDialog(parent), settingsPath_(std::move(settingsPath)),
      chooseFolder_(std::move(chooseFolder)) {
    setObjectName(QStringLiteral("frmPreference"));
    setWindowTitle(QStringLiteral("Preference"));
    setModal(true);
    BuildControls();
    ConnectControls();
    // Uses the layout's size hint, widened to at least DefaultWidth by DefaultHeight on each axis;
    // a hint of 400x420 opens at 480x420.
    resize(sizeHint().expandedTo(QSize(DefaultWidth, DefaultHeight)));
}

void TfrmPreference::BuildControls() {
    c_.grpbx2 = Named(new QGroupBox(QStringLiteral("Snapshot")), "grpbx2");
    auto* snapshot = new QGridLayout(c_.grpbx2);

    c_.lbl1 = MakeLabel("lbl1", "Snapshot folder:");
    c_.edtSnapDirectory = Named(new QLineEdit, "edtSnapDirectory");
    c_.edtSnapDirectory->setReadOnly(true);
    // The box takes what the row leaves; a long folder scrolls within it.
    c_.edtSnapDirectory->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The floor is the width of ten 'x' letters in the box's own font, so it grows with a larger
    // font.
    c_.edtSnapDirectory->setMinimumWidth(
        c_.edtSnapDirectory->fontMetrics().horizontalAdvance(QString(FolderBoxLetters, 'x')));
    c_.lbl1->setBuddy(c_.edtSnapDirectory);
    c_.btnBrows = MakeButton("btnBrows", "&Browse");
    c_.btnOpen = MakeButton("btnOpen", "&Open");
    // The folder row's buttons follow the folder box rather than lining up with the columns
    // below, so they do not widen the columns of the check boxes.
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(c_.edtSnapDirectory, 1);
    folderRow->addWidget(c_.btnBrows);
    folderRow->addWidget(c_.btnOpen);
    snapshot->addWidget(c_.lbl1, 0, 0);
    // Spans row 0, columns 1 to 4, the same columns the quality controls and the size and format
    // boxes use below.
    snapshot->addLayout(folderRow, 0, 1, 1, 4);

    c_.lbl2 = MakeLabel("lbl2", "Snapshot size:");
    c_.ckSmallSize = MakeCheckBox("ckSmallSize", "Small Size");
    c_.ckFullSize = MakeCheckBox("ckFullSize", "Full Size");
    AddRow(snapshot, 1, {c_.lbl2, c_.ckSmallSize, c_.ckFullSize});
    c_.lbl3 = MakeLabel("lbl3", "Snapshot format:");
    c_.ckBmp = MakeCheckBox("ckBmp", "BMP");
    c_.ckJpg = MakeCheckBox("ckJpg", "JPG");
    AddRow(snapshot, 2, {c_.lbl3, c_.ckBmp, c_.ckJpg});

    c_.lbl4 = MakeLabel("lbl4", "Jpg Compression Quality:");
    c_.spedCmp = Named(new QSpinBox, "spedCmp");
    // The range matches the slider's, so the two linked controls can never clamp each other to
    // different values.
    c_.spedCmp->setRange(1, 100);
    c_.spedCmp->setSingleStep(1);
    c_.spedCmp->setToolTip(QString::fromUtf8(QualityHint));
    // The value changes with the arrows and the arrow keys only, never by typing.
    if (auto* text = c_.spedCmp->findChild<QLineEdit*>()) {
        text->setReadOnly(true);
    }
    c_.lbl4->setBuddy(c_.spedCmp);
    c_.trcCmp = Named(new QSlider(Qt::Horizontal), "trcCmp");
    c_.trcCmp->setRange(1, 100);
    c_.trcCmp->setTickPosition(QSlider::TicksBelow);
    // Over the range 1 to 100 this gives ten tick marks.
    c_.trcCmp->setTickInterval(10);
    c_.trcCmp->setAccessibleName(QStringLiteral("Jpg Compression Quality"));
    c_.lbl5 = MakeLabel("lbl5", "(The higher the value, the better the image quality.)");
    snapshot->addWidget(c_.lbl4, 3, 0);
    snapshot->addWidget(c_.spedCmp, 3, 1);
    snapshot->addWidget(c_.trcCmp, 3, 2, 1, 3);
    snapshot->addWidget(c_.lbl5, 4, 0, 1, 5);

    c_.rdGrpPriority = Named(new QGroupBox(QStringLiteral("Work priority")), "rdGrpPriority");
    auto* priorities = new QHBoxLayout(c_.rdGrpPriority);
    // A QButtonGroup is exclusive by default, so ticking one priority unticks the others.
    c_.priorityItems = new QButtonGroup(this);
    // Listed from the highest priority to the lowest; each keeps its stored number as its id.
    const std::pair<const char*, int> items[] = {
        {"Normal", wpNormal}, {"Lower", wpLower}, {"Lowest", wpLowest}, {"Idle", wpIdle}};
    for (const auto& [caption, id] : items) {
        auto* radio = new QRadioButton(QString::fromUtf8(caption));
        // Object names follow the id, so Normal becomes "rdPriority1" and Idle becomes
        // "rdPriority0".
        radio->setObjectName(QStringLiteral("rdPriority%1").arg(id));
        c_.priorityItems->addButton(radio, id);
        priorities->addWidget(radio);
    }

    c_.btnDefault = MakeButton("btnDefault", "&Default");
    c_.btnOk = MakeButton("btnOk", "&Ok");
    c_.btnCancel = MakeButton("btnCancel", "&Cancel");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(c_.btnDefault);
    buttons->addStretch();
    buttons->addWidget(c_.btnOk);
    buttons->addWidget(c_.btnCancel);

    auto* page = new QVBoxLayout(this);
    page->addWidget(c_.grpbx2);
    page->addWidget(c_.rdGrpPriority);
    page->addStretch();
    page->addLayout(buttons);
}

void TfrmPreference::ConnectControls() {
    // Ok, Browse and Open, the handlers that touch the settings file or the folder, go through
    // Guarded; Cancel and Default are connected directly.
    connect(c_.btnOk, &QPushButton::clicked, this, Guarded([this] { btnOkClick(); }));
    connect(c_.btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(c_.btnDefault, &QPushButton::clicked, this, [this] { btnDefaultClick(); });
    connect(c_.btnBrows, &QPushButton::clicked, this, Guarded([this] { btnBrowsClick(); }));
    connect(c_.btnOpen, &QPushButton::clicked, this, Guarded([this] { btnOpenClick(); }));

    // QCheckBox::clicked fires only on user action, not on setChecked, so Show filling the boxes
    // never triggers KeepChoice.
    connect(c_.ckFullSize, &QCheckBox::clicked, this,
            [this] { KeepChoice(c_.ckFullSize, c_.ckSmallSize); });
    connect(c_.ckSmallSize, &QCheckBox::clicked, this,
            [this] { KeepChoice(c_.ckSmallSize, c_.ckFullSize); });
    connect(c_.ckBmp, &QCheckBox::clicked, this, [this] { KeepChoice(c_.ckBmp, c_.ckJpg); });
    connect(c_.ckJpg, &QCheckBox::clicked, this, [this] {
        KeepChoice(c_.ckJpg, c_.ckBmp);
        // Only the JPG box decides whether quality applies, so only its click refreshes the
        // enabled state.
        EnableQuality();
    });

    // A folder longer than its box scrolls within it; the tooltip shows it whole.
    connect(c_.edtSnapDirectory, &QLineEdit::textChanged, c_.edtSnapDirectory,
            &QWidget::setToolTip);

    // Both quality controls show the same number.
    connect(c_.trcCmp, &QSlider::valueChanged, c_.spedCmp, &QSpinBox::setValue);
    // The pair cannot loop, because setValue with the value already held emits no valueChanged.
    connect(c_.spedCmp, &QSpinBox::valueChanged, c_.trcCmp, &QSlider::setValue);
}

void TfrmPreference::showEvent(QShowEvent* event) {
    // The base class handles the event first, and the controls are then refilled on every showing,
    // not once at construction.
    QDialog::showEvent(event);
    FormShow();
}

void TfrmPreference::FormShow() {
    QPalette light = c_.edtSnapDirectory->palette();
    // The read-only folder box takes its Midlight colour as its background, setting it apart from
    // editable fields.
    light.setColor(QPalette::Base, light.color(QPalette::Midlight));
    c_.edtSnapDirectory->setPalette(light);
    // Rereading on each show means edits left by a cancelled showing are gone the next time the
    // dialog opens.
    Show(ReadPreferences(TIniFile(settingsPath_)));
}

void TfrmPreference::Show(const TPreferences& preferences) {
    c_.edtSnapDirectory->setText(QString::fromStdString(preferences.SnapFolder));
    c_.ckFullSize->setChecked(preferences.FullSize);
    c_.ckSmallSize->setChecked(preferences.SmallSize);
    c_.ckBmp->setChecked(preferences.Bmp);
    c_.ckJpg->setChecked(preferences.Jpg);
    // Runs after the JPG box is set, so the quality controls match the ticks just shown.
    EnableQuality();
    c_.spedCmp->setValue(preferences.JpegQuality);
    // The button is looked up by its id; ReadPreferences keeps the stored priority within the four
    // ids added in BuildControls.
    c_.priorityItems->button(preferences.Priority)->setChecked(true);
}

TPreferences TfrmPreference::Shown() const {
    TPreferences shown;
    shown.SnapFolder = c_.edtSnapDirectory->text().toStdString();
    shown.FullSize = c_.ckFullSize->isChecked();
    shown.SmallSize = c_.ckSmallSize->isChecked();
    shown.Bmp = c_.ckBmp->isChecked();
    shown.Jpg = c_.ckJpg->isChecked();
    shown.JpegQuality = c_.spedCmp->value();
    // Returns the id of the ticked radio, which is the number WritePreferences stores.
    shown.Priority = c_.priorityItems->checkedId();
    return shown;
}

void TfrmPreference::EnableQuality() {
    const bool jpeg = c_.ckJpg->isChecked();
    c_.spedCmp->setEnabled(jpeg);
    c_.trcCmp->setEnabled(jpeg);
}

void TfrmPreference::KeepChoice(QCheckBox* clicked, QCheckBox* partner) {
    // If the user unticks Full Size while Small Size is also unticked, KeepOneTicked(false, false)
    // returns true and the box is ticked again; with Small Size ticked it stays unticked.
    clicked->setChecked(KeepOneTicked(clicked->isChecked(), partner->isChecked()));
}

void TfrmPreference::btnOkClick() {
    TIniFile settings(settingsPath_);
    WritePreferences(settings, Shown());
    // accept is reached only after WritePreferences returns.
    accept();
}

void TfrmPreference::btnCancelClick() {
    reject();
}

void TfrmPreference::btnDefaultClick() {
    // Only the controls change; nothing is stored unless Ok follows.
    Show(DefaultPreferences());
}

void TfrmPreference::btnBrowsClick() {
    // An empty chooser yields empty text, which is handled the same way as a cancelled choice.
    const std::string chosen = chooseFolder_
                                   ? chooseFolder_(this, c_.edtSnapDirectory->text().toStdString())
                                   : std::string();
    // A cancelled choice or the unchanged folder leaves both the file and the box as they are.
    if (chosen.empty() || chosen == c_.edtSnapDirectory->text().toStdString()) {
        return;
    }
    // Written at once into the same "settings" section that Preferences uses, so Cancel does not
    // undo a browsed folder.
    TIniFile(settingsPath_).WriteString("settings", SnapshotFolderKey, chosen);
    c_.edtSnapDirectory->setText(QString::fromStdString(chosen));
}

void TfrmPreference::btnOpenClick() {
    // Gets the settings file, the folder key and the folder currently shown, which may be newer
    // than the stored one.
    OpenStoredFolder(TIniFile(settingsPath_), SnapshotFolderKey,
                     c_.edtSnapDirectory->text().toStdString());
}

} // namespace tessaro
