/*
 * Builds and wires the main window's DVD controls. The constructor makes the Add DVD menu and the
 * DVD group, connects them and registers as an observer of the source list; the destructor
 * unregisters. The menu items, drive items and dropped paths all end in OpenDvd, which lets
 * TDvdSource read the disc with callbacks for dialogs and for clearing the list. Box choices and
 * chapter arrows edit the current row through TDvdSource. The observer callbacks redraw the group
 * from TDvdSource::Group whenever the current row or its data changes.
 */
#include "dvd/DvdPanel.h"

#include "core/ErrorReport.h"
#include "core/FormWidgets.h"
#include "formatpanel/ParameterBoxDrawing.h"
#include "sources/SourceListPanel.h"
#include "sources/SourceListView.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <string>

namespace tessaro {
namespace {

constexpr int ArrowRepeatMs = 100; // a held arrow repeats its click

QToolButton* MakeArrow(QWidget* parent, const char* name, QStyle::StandardPixmap icon,
                       const char* hint) {
    QToolButton* button = MakeImageButton(parent, name, icon, hint);
    // A 10x8 icon in a 14x12 button keeps the stacked pair of arrows small beside the chapter box.
    button->setIconSize(QSize(10, 8));
    button->setFixedSize(14, 12);
    // While the button is held, clicked fires again every ArrowRepeatMs, and each repeat steps one
    // chapter through ConnectGroup's handler.
    button->setAutoRepeat(true);
    button->setAutoRepeatInterval(ArrowRepeatMs);
    return button;
}

// The label text and object names of one chapter box; which fills in the arrows' hints, for
// example "next first chapter".
struct TChapterBoxNames {
    const char* caption;
    const char* box;
    const char* up;
    const char* down;
    const char* which; // "first" or "last"
};

// Where BuildChapterBox stores the widgets it creates: pointers into the panel's widget struct.
struct TChapterBoxFields {
    QLineEdit** box;
    QToolButton** up;
    QToolButton** down;
};

// A label, a read-only chapter box after it and the up and down arrows stacked beside the
// box, added to row. The box is as wide as three digits.
void BuildChapterBox(QWidget* group, QHBoxLayout* row, const TChapterBoxNames& names,
                     const TChapterBoxFields& fields) {
    QLabel* label = MakeLabel(group, names.caption);
    *fields.box = Named(new QLineEdit(group), names.box);
    QLineEdit* box = *fields.box;
    // The box only displays the chapter; it changes through the arrows.
    box->setEnabled(false);
    // The advance of three digits plus 12 pixels, so chapter numbers up to 999 fit in the box.
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 12);
    label->setBuddy(box);
    // Copied into a std::string so the hint texts can be joined; the c_str() of each temporary
    // lives until its MakeArrow call returns.
    const std::string which = names.which;
    *fields.up =
        MakeArrow(group, names.up, QStyle::SP_ArrowUp, ("next " + which + " chapter").c_str());
    *fields.down = MakeArrow(group, names.down, QStyle::SP_ArrowDown,
                             ("previous " + which + " chapter").c_str());
    auto* arrows = new QVBoxLayout;
    // Zero spacing keeps the up and down arrows touching, so they read as one control.
    arrows->setSpacing(0);
    arrows->addWidget(*fields.up);
    arrows->addWidget(*fields.down);
    row->addWidget(label);
    row->addWidget(box);
    row->addLayout(arrows);
}

// The DVD boxes are as wide as their longest line (a language name after the stream number).
QComboBox* MakeDvdBox(QWidget* group, const char* name) {
    auto* box = Named(new QComboBox(group), name);
    // With AdjustToContents and a Minimum policy, the box grows to its longest item and is never
    // narrower than that; when empty it is six characters wide.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    box->setMinimumContentsLength(6);
    UseParameterItemDrawing(box);
    return box;
}

// Menu texts show "&" as a mnemonic mark; a label's own "&" is doubled.
QString MenuText(const std::string& text) {
    // Example: "Tom & Jerry" becomes "Tom && Jerry", which the menu shows with a single &.
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void ShowLines(QComboBox* box, bool enabled, const std::vector<std::string>& lines, int line) {
    // Blocking signals stops clear, addItem and setCurrentIndex from emitting index-change signals
    // while the box is refilled.
    const QSignalBlocker quiet(box);
    box->clear();
    for (const std::string& text : lines) {
        box->addItem(QString::fromStdString(text));
    }
    // An index of -1 leaves no line selected.
    box->setCurrentIndex(line);
    box->setEnabled(enabled);
}

} // namespace

TDvdPanel::TDvdPanel(QWidget* window, QWidget* client, TSourceListModel& list,
                     TSourceListPanel& sources, std::string libraryFolder)
    : QObject(window), list_(list), sources_(sources), source_(list, std::move(libraryFolder)),
      window_(window) {
    // The group must exist before ConnectGroup, which connects every group widget.
    BuildMenu(window);
    BuildGroup(client);
    ConnectGroup();
    // Registered last, so observer callbacks can only arrive once the widgets that ShowGroup
    // writes to exist.
    list_.AddObserver(this);
}

TDvdPanel::~TDvdPanel() {
    // Unregisters in the destructor body, before the members are destroyed, so the list keeps no
    // pointer to a dead panel.
    list_.RemoveObserver(this);
}

void TDvdPanel::BuildMenu(QWidget* window) {
    // Parented to the window, so Qt deletes the menu along with it.
    w_.PopupMenuAddDVD = Named(new QMenu(window), "PopupMenuAddDVD");
    w_.PopupMenuAddDVD->setAccessibleName(QStringLiteral("Add DVD"));
    w_.AddDVDDriver1 =
        Named(w_.PopupMenuAddDVD->addMenu(QStringLiteral("Add DVD Drive")), "AddDVDDriver1");
    w_.OpenDVDFolder1 = Named(w_.PopupMenuAddDVD->addAction(QStringLiteral("Open DVD Folder...")),
                              "OpenDVDFolder1");
    w_.OpenDVDImage1 =
        Named(w_.PopupMenuAddDVD->addAction(QStringLiteral("Open DVD Image...")), "OpenDVDImage1");
    // A drive plugged in while the program runs appears the next time the menu opens.
    connect(w_.PopupMenuAddDVD, &QMenu::aboutToShow, this, Guarded([this] { RefreshDrives(); }));
    // The flag passed to OpenChosenDvd chooses the dialog: false opens a folder, true an image
    // file.
    connect(w_.OpenDVDFolder1, &QAction::triggered, this,
            Guarded([this] { OpenChosenDvd(false); }));
    connect(w_.OpenDVDImage1, &QAction::triggered, this, Guarded([this] { OpenChosenDvd(true); }));
}

void TDvdPanel::BuildGroup(QWidget* client) {
    w_.GroupBox3 = Named(new QGroupBox(client), "GroupBox3");
    QWidget* g = w_.GroupBox3;
    auto* row = new QHBoxLayout(g);
    row->setContentsMargins(6, GroupTopMargin(g), 6, 6);
    row->setSpacing(3);
    QLabel* audio = MakeLabel(g, "Audio:");
    w_.cmbAudioLanguage = MakeDvdBox(g, "cmbAudioLanguage");
    audio->setBuddy(w_.cmbAudioLanguage);
    QLabel* subtitle = MakeLabel(g, "Subtitle:");
    w_.cmbSubtitle = MakeDvdBox(g, "cmbSubtitle");
    subtitle->setBuddy(w_.cmbSubtitle);
    row->addWidget(audio);
    row->addWidget(w_.cmbAudioLanguage);
    row->addWidget(subtitle);
    row->addWidget(w_.cmbSubtitle);
    // The first box and its arrows edit the start of the range; ConnectGroup maps these arrows to
    // FromUp and FromDown.
    BuildChapterBox(g, row, {"Rip Chapter from: ", "edtFrom", "btnUp", "btnDown", "first"},
                    {&w_.edtFrom, &w_.btnUp, &w_.btnDown});
    BuildChapterBox(g, row, {"to", "edtTo", "btnUp1", "btnDown1", "last"},
                    {&w_.edtTo, &w_.btnUp1, &w_.btnDown1});
    // The stretch keeps the controls packed to the left when the group is wider than they are.
    row->addStretch(1);
}

QList<QWidget*> TDvdPanel::TabOrder() const {
    // The chapter boxes are left out: they are disabled and cannot take focus.
    return {w_.cmbAudioLanguage, w_.cmbSubtitle, w_.btnUp, w_.btnDown, w_.btnUp1, w_.btnDown1};
}

void TDvdPanel::ConnectGroup() {
    // activated fires only when the user picks a line, so ShowLines refilling the box never writes
    // back into the record.
    connect(w_.cmbAudioLanguage, &QComboBox::activated, this,
            Guarded([this](int line) { source_.ChooseAudio(line); }));
    connect(w_.cmbSubtitle, &QComboBox::activated, this,
            Guarded([this](int line) { source_.ChooseSubtitle(line); }));
    const std::pair<QToolButton*, TChapterArrow> arrows[] = {
        {w_.btnUp, TChapterArrow::FromUp},
        {w_.btnDown, TChapterArrow::FromDown},
        {w_.btnUp1, TChapterArrow::ToUp},
        {w_.btnDown1, TChapterArrow::ToDown},
    };
    // The init-capture copies the structured binding into each lambda, since older language rules
    // do not let a lambda capture a binding by name.
    for (const auto& [button, arrow] : arrows) {
        connect(button, &QToolButton::clicked, this,
                Guarded([this, arrow = arrow] { source_.Step(arrow); }));
    }
}

void TDvdPanel::Connect(QPushButton* addDvdButton) {
    // Kept for PopupDriveMenu to place the menu; until Connect runs, the menu opens at the
    // window's top-left corner.
    addDvdButton_ = addDvdButton;
    connect(addDvdButton, &QPushButton::clicked, this, [this] { PopupDriveMenu(); });
    // The list's context item is optional; without "Add2", only the button opens the menu.
    if (QAction* add = sources_.ContextItem("Add2")) {
        connect(add, &QAction::triggered, this, [this] { PopupDriveMenu(); });
    }
    // Of several dropped DVD sources the first is read: a disc replaces the list.
    connect(&sources_, &TSourceListPanel::dvdPathsDropped, this,
            Guarded([this](const QStringList& paths) { OpenDvd(paths.front()); }));
}

void TDvdPanel::PopupDriveMenu() {
    // The button's bottom-left corner, mapped to global coordinates, puts the menu directly under
    // it.
    const QPoint below = addDvdButton_ != nullptr
                             ? addDvdButton_->mapToGlobal(addDvdButton_->rect().bottomLeft())
                             : window_->mapToGlobal(QPoint());
    // popup returns at once; the item the user picks later runs its own connection.
    w_.PopupMenuAddDVD->popup(below);
}

void TDvdPanel::RefreshDrives() {
    // clear deletes the previous items and their connections, so a drive removed since the last
    // opening disappears.
    w_.AddDVDDriver1->clear();
    for (const TOpticalDrive& drive : FindOpticalDrives(driveSources_)) {
        QAction* item = w_.AddDVDDriver1->addAction(MenuText(drive.Caption()));
        const QString device = QString::fromStdString(drive.Device);
        // device is captured by value, so each item keeps its own path after this loop's strings
        // are gone.
        connect(item, &QAction::triggered, this, Guarded([this, device] { OpenDvd(device); }));
    }
}

int TDvdPanel::OpenDvd(const QString& path) {
    // Ask shows the request over the window and returns the pressed button; ClearList empties the
    // list when the DVD's titles replace it.
    const TDvdSource::THost host{
        [this](const TMessageRequest& request) { return Dialogs().ShowMessage(window_, request); },
        [this] { sources_.ClearList(); },
    };
    const int added = source_.Read(path.toStdString(), host);
    // Focus moves to the list only when rows were added; 0 means the read stopped on a message, a
    // declined replace or a missing plug-in.
    if (added > 0) {
        sources_.View()->setFocus();
    }
    return added;
}

QString TDvdPanel::ChooseDvd(bool image) {
    QFileDialog dialog(window_, image ? QStringLiteral("Open DVD Image")
                                      : QStringLiteral("Open DVD Folder"));
    dialog.setObjectName(image ? QStringLiteral("OpenDVDImageDialog")
                               : QStringLiteral("OpenDVDFolderDialog"));
    // This uses Qt's own dialog rather than the desktop's, unlike ChooseFolder in the dialog
    // service.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (image) {
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(
            {QStringLiteral("DVD images (*.iso *.ISO)"), QStringLiteral("All files (*)")});
    } else {
        dialog.setFileMode(QFileDialog::Directory);
        // Directory mode with ShowDirsOnly returns a folder and lists no files.
        dialog.setOption(QFileDialog::ShowDirsOnly);
    }
    // A cancel, or an accepted dialog with nothing selected, gives an empty string, which
    // OpenChosenDvd ignores.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

void TDvdPanel::OpenChosenDvd(bool image) {
    const QString chosen = ChooseDvd(image);
    if (!chosen.isEmpty()) {
        OpenDvd(chosen);
    }
}

void TDvdPanel::Reset() {
    // The DVD location is cleared first, then the group is redrawn from whatever row is current.
    source_.ForgetFolder();
    ShowGroup();
}

void TDvdPanel::ShowGroup() {
    // Built fresh each time from the current row's record; with no current row it is a default
    // TDvdGroupView.
    const TDvdGroupView view = source_.Group();
    w_.GroupBox3->setTitle(QString::fromStdString(view.Caption));
    ShowLines(w_.cmbAudioLanguage, view.AudioEnabled, view.AudioLines, view.AudioLine);
    ShowLines(w_.cmbSubtitle, view.SubtitleEnabled, view.SubtitleLines, view.SubtitleLine);
    w_.edtFrom->setText(QString::fromStdString(view.From));
    w_.edtTo->setText(QString::fromStdString(view.To));
}

void TDvdPanel::RowsChanged(int first, int last) {
    // Only a change that covers the current row redraws; the range first..last includes both ends.
    if (list_.Current() >= first && list_.Current() <= last) {
        ShowGroup();
    }
}

void TDvdPanel::CurrentRowChanged(int) {
    ShowGroup();
}

void TDvdPanel::RowsRemoved(int, int) {
    // While a row is still current the group is left alone here; once none is left, it is redrawn
    // as the empty view.
    if (!list_.HasCurrentRow()) {
        ShowGroup();
    }
}

} // namespace tessaro
