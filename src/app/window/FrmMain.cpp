/*
 * The main window. It builds the menus, the toolbar and the source list, DVD, format, preview and
 * output folder panels around the one source list model, and it owns the conversion run. The
 * constructor's order matters: panels exist before FormCreate needs the menus and the log, and the
 * run exists before the preview wiring connects to it. Lambdas read global_, themes_ and
 * previewFrame_ only when they are called. The first show loads the stored start state and starts
 * the version check. Closing asks for confirmation unless an upgrade was accepted, then stops
 * preview and run work and drops global_.
 */
#include "window/FrmMain.h"

#include "FrmPreference.h"
#include "HelpMenu.h"
#include "PositionBar.h"
#include "PreviewPanel.h"
#include "ThemeManager.h"
#include "VersionNotice.h"
#include "VideoSurfaceWidget.h"
#include "WebLinks.h"
#include "core/DefaultSettings.h"
#include "core/DialogService.h"
#include "core/ErrorReport.h"
#include "core/FormWidgets.h"
#include "core/IniFile.h"
#include "core/StartState.h"
#include "core/WritableFolder.h"
#include "crop/FrmCrop.h"
#include "dvd/DvdPanel.h"
#include "formatpanel/FormatChooser.h"
#include "formatpanel/FormatPanel.h"
#include "run/RunController.h"
#include "runtime/LibraryLoader.h"
#include "sources/SourceFiles.h"
#include "sources/SourceListPanel.h"
#include "sources/SourceListView.h"
#include "trim/FrmTrim.h"
#include "watermark/FrmWatermark.h"
#include "window/Application.h"
#include "window/OutputFolderRow.h"
#include "window/QtMainThreadDispatcher.h"

#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QGridLayout>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

namespace tessaro {

namespace {

// The toolbar's buttons are at least this large; a larger font makes them larger.
constexpr QSize ToolbarButtonSize(88, 30);

} // namespace

TfrmMain::TfrmMain(const TAppLocation& location, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    auto* client = Named(new QWidget(this), "clientArea");
    setCentralWidget(client);
    // The menus and toolbar come first because the panels, FormCreate and the connections all
    // reach into c_.
    BuildMenus();
    BuildToolbar(client);
    BuildPanels(client, location);
    BuildPreviewGroup(client, location);
    PlacePanels(client);
    // FormCreate needs c_.Skin1, c_.mnuHelp and c_.mmoLog, so it runs after BuildMenus and
    // BuildPanels.
    FormCreate(location);
    ConnectPanels();
    BuildRun(location);
    // ConnectPreview connects to run_'s starting signal, so it must follow BuildRun.
    ConnectPreview();
    // Last, because TabOrder gathers widgets from every panel.
    SetTabOrder();
}

// The panels follow the source list, a member: they go first.
TfrmMain::~TfrmMain() {
    // The run stops its converter while the list and the dispatcher are still there.
    delete run_;
    // Deleting the central widget deletes every widget placed in client before the DVD and list
    // panel objects are deleted.
    delete centralWidget();
    delete dvd_;
    delete sources_;
}

const std::string& TfrmMain::DvdFolder() const {
    return dvd_->Folder();
}

void TfrmMain::BuildMenus() {
    c_.mnuFile = Named(menuBar()->addMenu(QStringLiteral("&File")), "File1");
    c_.Add1 = MakeItem(c_.mnuFile, "Add1", "&Add");
    c_.Remove1 = MakeItem(c_.mnuFile, "Remove1", "&Remove");
    c_.Clear1 = MakeItem(c_.mnuFile, "Clear1", "&Clear");
    c_.Start1 = MakeItem(c_.mnuFile, "Start1", "&Start");
    c_.mnuFile->addSeparator();
    c_.Exit1 = MakeItem(c_.mnuFile, "Exit1", "&Exit");
    // Exit goes through close(), so it meets the same exit question in closeEvent as the window's
    // close button.
    connect(c_.Exit1, &QAction::triggered, this, &QWidget::close);

    c_.mnuEdit = Named(menuBar()->addMenu(QStringLiteral("&Edit")), "Edit1");
    c_.Crop1 = MakeItem(c_.mnuEdit, "Crop1", "&Crop");
    c_.Trim1 = MakeItem(c_.mnuEdit, "Trim1", "&Trim");
    // "&&" shows a literal ampersand in the menu text.
    c_.VideoEffect1 = MakeItem(c_.mnuEdit, "VideoEffect1", "&Video Effect && Water Mark");
    c_.mnuEdit->addSeparator();
    c_.CheckAll1 = MakeItem(c_.mnuEdit, "CheckAll1", "&Check All");
    c_.UncheckAll1 = MakeItem(c_.mnuEdit, "UncheckAll1", "&Uncheck All");
    c_.ReverseCheck1 = MakeItem(c_.mnuEdit, "ReverseCheck1", "&Reverse Check");
    c_.mnuEdit->addSeparator();
    c_.Check1 = MakeItem(c_.mnuEdit, "Check1", "C&heck");
    c_.Uncheck1 = MakeItem(c_.mnuEdit, "Uncheck1", "U&ncheck");

    c_.mnuTools = Named(menuBar()->addMenu(QStringLiteral("&Tools")), "Tools1");
    c_.Options1 = MakeItem(c_.mnuTools, "Options1", "&Preference");

    c_.mnuOptions = Named(menuBar()->addMenu(QStringLiteral("&Options")), "Option1");
    // The Skin submenu is handed to TSkinMenu in FormCreate.
    c_.Skin1 = Named(c_.mnuOptions->addMenu(QStringLiteral("&Skin")), "Skin1");

    c_.mnuHelp = Named(menuBar()->addMenu(QStringLiteral("&Help")), "Help1");
}

void TfrmMain::BuildToolbar(QWidget* client) {
    struct TButtonSpec {
        QPushButton** field;
        const char* name;
        const char* caption;
    };
    // Each spec holds the address of the c_ member to set, so one loop both creates the buttons
    // and fills the fields.
    const TButtonSpec buttons[] = {
        {&c_.BtnAddDVD, "BtnAddDVD", "&Add DVD"}, {&c_.BtnAdd, "BtnAdd", "Add"},
        {&c_.BtnRemove, "BtnRemove", "Remove"},   {&c_.BtnClear, "BtnClear", "&Clear"},
        {&c_.BtnEdit, "BtnEdit", "&Edit"},        {&c_.BtnStart, "BtnStart", "Start"},
        {&c_.BtnExit, "BtnExit", "Exit"},
    };
    c_.toolbar = Named(new QWidget(client), "toolbar");
    auto* row = new QHBoxLayout(c_.toolbar);
    row->setContentsMargins(0, 0, 0, 0);
    for (const TButtonSpec& spec : buttons) {
        *spec.field = MakeButton(c_.toolbar, spec.name, spec.caption);
        (*spec.field)->setMinimumSize(ToolbarButtonSize);
        row->addWidget(*spec.field);
    }
    // The trailing stretch keeps the buttons packed at the left.
    row->addStretch(1);
    c_.BtnAdd->setToolTip(QStringLiteral("Add media files"));
    c_.BtnStart->setToolTip(QStringLiteral("Convert the checked rows"));
    connect(c_.BtnExit, &QPushButton::clicked, this, &QWidget::close);
}

// The stripe lambda runs only when the list paints. themes_ is made later, in FormCreate, so until
// then the lambda falls back to theme 0.
void TfrmMain::BuildPanels(QWidget* client, const TAppLocation& location) {
    sources_ = new TSourceListPanel(
        client, sourceList_, {location.exeDir, location.settingsPath, location.formatPath},
        [this] { return RowStripeColor(themes_ != nullptr ? themes_->ActiveTheme() : 0); }, this);
    formats_ = new TFormatPanel(client, location.settingsPath, location.formatPath, this);
    // dvd_ takes the list panel by reference, so it must be built after sources_.
    dvd_ = new TDvdPanel(this, client, sourceList_, *sources_, LibraryFolder(location.exeDir));
    outputFolder_ = new TOutputFolderRow(location.settingsPath, client);

    c_.btnStartBelow = MakeButton(client, "btnStartBelow", "&Start");
    c_.btnStartBelow->setToolTip(QStringLiteral("Convert the checked rows"));
    c_.mmoLog = Named(new QPlainTextEdit(client), "mmoLog");
    c_.mmoLog->setReadOnly(true);
    // The log stays hidden, but preview log lines and library load errors are still appended to
    // it.
    c_.mmoLog->setVisible(false);
}

void TfrmMain::ConnectPanels() {
    // QKeySequence::Open is the platform's standard Open shortcut.
    c_.Add1->setShortcut(QKeySequence::Open);
    sources_->Connect({c_.Add1,
                       c_.Remove1,
                       c_.Clear1,
                       c_.CheckAll1,
                       c_.UncheckAll1,
                       c_.ReverseCheck1,
                       c_.Check1,
                       c_.Uncheck1,
                       c_.mnuEdit,
                       {c_.Crop1, c_.Trim1, c_.VideoEffect1}});
    // The toolbar buttons trigger the menu actions, so the handlers the list panel connects to
    // those actions serve both.
    connect(c_.BtnAdd, &QPushButton::clicked, c_.Add1, &QAction::trigger);
    connect(c_.BtnRemove, &QPushButton::clicked, c_.Remove1, &QAction::trigger);
    connect(c_.BtnClear, &QPushButton::clicked, c_.Clear1, &QAction::trigger);
    dvd_->Connect(c_.BtnAddDVD);
    // Edit opens the list panel's context menu just below the button's bottom left corner.
    connect(c_.BtnEdit, &QPushButton::clicked, this, [this] {
        sources_->PopupContextMenu(c_.BtnEdit->mapToGlobal(c_.BtnEdit->rect().bottomLeft()));
    });
    connect(sources_, &TSourceListPanel::currentRowChanged, this, &TfrmMain::currentRowChanged);
    // The Edit menu item and the context menu item named "Trim2" share one handler. The same
    // pattern follows for the watermark and crop items.
    for (QAction* item : {c_.Trim1, sources_->ContextItem("Trim2")}) {
        connect(item, &QAction::triggered, this, Guarded([this] { Trim1Click(); }));
    }
    for (QAction* item : {c_.VideoEffect1, sources_->ContextItem("VideoEffect2")}) {
        connect(item, &QAction::triggered, this, Guarded([this] { WaterMark1Click(); }));
    }
    for (QAction* item : {c_.Crop1, sources_->ContextItem("Crop2")}) {
        connect(item, &QAction::triggered, this, Guarded([this] { Crop1Click(); }));
    }
    connect(formats_, &TFormatPanel::formatChosen, this,
            Guarded([this](const QString& name, int code) {
                // The format code is kept as decimal text. RefreshDestinations then gives the list
                // a destination rule read again from both ini files.
                currentFormatName_ = name.toStdString();
                currentFormatCode_ = std::to_string(code);
                RefreshDestinations();
            }));
    connect(outputFolder_, &TOutputFolderRow::folderChanged, this,
            Guarded([this] { RefreshDestinations(); }));
}

// Every Start control runs the one conversion run; it converts each checked row by its kind.
void TfrmMain::BuildRun(const TAppLocation& location) {
    TRunHost host;
    host.Window = this;
    host.List = &sourceList_;
    // Setup is called when a run asks for it, so the paths come from global_ at that moment. The
    // library folder is worked out once, here.
    host.Setup = [this, libraryFolder = LibraryFolder(location.exeDir)] {
        return TRunSetup{global_->SettingsPath(), global_->FormatPath(), libraryFolder,
                         DvdFolder()};
    };
    // Looked up on each call, because previewFrame_ is made only in FormShow and released on
    // close. Before first show or after close this returns null.
    host.PreviewFrame = [this] { return previewFrame_.get(); };
    host.OpenOutputFolder = [this] { outputFolder_->Open(); };
    run_ = new TRunController(std::move(host), this);
    // A frame size typed and not yet confirmed counts for the run.
    connect(run_, &TRunController::starting, formats_, &TFormatPanel::CommitFrameSize);
    // The File menu and context menu Start items, and the two Start buttons, all start the same
    // run_.
    for (QAction* start : {c_.Start1, sources_->ContextItem("Start2")}) {
        connect(start, &QAction::triggered, this, Guarded([this] { run_->Start(); }));
    }
    for (QPushButton* start : {c_.BtnStart, c_.btnStartBelow}) {
        connect(start, &QPushButton::clicked, this, Guarded([this] { run_->Start(); }));
    }
    // Clear is enabled again whenever a run finishes.
    connect(run_, &TRunController::finished, c_.BtnClear,
            [this] { c_.BtnClear->setEnabled(true); });
}

// Opens both ini files on every call, so the rule reflects what is stored at that moment.
void TfrmMain::RefreshDestinations() {
    TIniFile settings(global_->SettingsPath());
    sourceList_.SetDestinationRule(ReadDestinationRule(settings, TIniFile(global_->FormatPath())));
}

// Toolbar, list, DVD choices, preview, format and parameters, folder, start.
QList<QWidget*> TfrmMain::TabOrder() const {
    QList<QWidget*> order = {c_.BtnAddDVD, c_.BtnAdd,   c_.BtnRemove, c_.BtnClear,
                             c_.BtnEdit,   c_.BtnStart, c_.BtnExit,   sources_->View()};
    order << dvd_->TabOrder() << preview_->TabOrder() << formats_->TabOrder()
          << outputFolder_->TabOrder() << formats_->DefaultButton() << c_.btnStartBelow;
    return order;
}

void TfrmMain::SetTabOrder() {
    const QList<QWidget*> order = TabOrder();
    // Links each widget to the next one: n widgets give n-1 links, and a list of zero or one
    // widgets gives none.
    for (qsizetype i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

// DvdFolder is passed as a lambda, so the panel gets dvd_'s folder at the time it asks.
void TfrmMain::BuildPreviewGroup(QWidget* client, const TAppLocation& location) {
    preview_ = new TPreviewPanel(
        sourceList_,
        {location.settingsPath, LibraryFolder(location.exeDir), [this] { return DvdFolder(); }},
        client);
}

// A grid: the toolbar across the top; the list, the DVD group and the format row on the left
// beside the preview group; the option groups across; the folder row, Default and Start at the
// bottom. The list and the preview take the room a larger window gives.
void TfrmMain::PlacePanels(QWidget* client) {
    auto* grid = new QGridLayout(client);
    grid->setContentsMargins(6, 4, 6, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    grid->addWidget(c_.toolbar, 0, 0, 1, 2);
    grid->addWidget(sources_->View(), 1, 0);
    grid->addWidget(dvd_->Group(), 2, 0);
    grid->addWidget(formats_->FormatRow(), 3, 0);
    // The preview spans rows 1 to 3 of column 1, level with the list, the DVD group and the format
    // row.
    grid->addWidget(preview_, 1, 1, 3, 1);
    grid->addWidget(formats_->OptionGroups(), 4, 0, 1, 2);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(outputFolder_, 1);
    bottom->addWidget(formats_->DefaultButton());
    bottom->addWidget(c_.btnStartBelow);
    grid->addLayout(bottom, 5, 0, 1, 2);

    // Only row 1 stretches vertically. The two columns share extra width 2:1.
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
}

// Play on an empty list offers the DVD drive menu and plays what the next file Add brings;
// the list's double click plays the selected row; an emptied list and a starting conversion
// run stop the preview.
void TfrmMain::ConnectPreview() {
    connect(preview_, &TPreviewPanel::logLine, c_.mmoLog, &QPlainTextEdit::appendPlainText);
    // The flag is cleared the first time files are added, so only the next Add plays.
    connect(preview_, &TPreviewPanel::emptyListPlayed, this, [this] {
        playAfterAdd_ = true;
        c_.BtnAddDVD->click();
    });
    connect(sources_, &TSourceListPanel::filesAdded, this, Guarded([this] {
                if (playAfterAdd_) {
                    playAfterAdd_ = false;
                    preview_->imgbtnPlayClick();
                }
            }));
    // A double click without a current row does nothing.
    connect(sources_->View(), &QAbstractItemView::doubleClicked, this, Guarded([this] {
                if (sourceList_.HasCurrentRow()) {
                    preview_->imgbtnPlayClick();
                }
            }));
    connect(sources_, &TSourceListPanel::listEmptied, this,
            Guarded([this] { preview_->imgbtnStopClick(); }));
    connect(run_, &TRunController::starting, this,
            Guarded([this] { preview_->imgbtnStopClick(); }));
    connect(c_.Options1, &QAction::triggered, this, Guarded([this] { Options1Click(); }));
}

bool TfrmMain::PreviewStopped() const {
    return preview_->PreviewStopped();
}

bool TfrmMain::PreviewPaused() const {
    return preview_->PreviewPaused();
}

// The preferences dialog is made once and kept; its Browse is the desktop's folder dialog.
void TfrmMain::Options1Click() {
    // Made on first use and kept. Each later call just runs it modally again.
    if (preference_ == nullptr) {
        preference_ = new TfrmPreference(
            global_->SettingsPath(),
            [](QWidget* dialog, const std::string& start) {
                return ChooseWritableFolder(dialog, "Browse", start);
            },
            this);
    }
    preference_->exec();
}

// The check runs through the event loop; accepting the upgrade closes the window without
// the exit question.
void TfrmMain::StartVersionNotice() {
    if (versionNotice_ == nullptr) {
        versionNotice_ = new TVersionNotice({global_->SettingsPath(), global_->VersionText(),
                                             global_->ProductName(), global_->DownloadUrl()},
                                            this, this);
        // closingForUpgrade_ makes FormCloseQuery skip the exit question.
        connect(versionNotice_, &TVersionNotice::upgradeAccepted, this, [this] {
            closingForUpgrade_ = true;
            close();
        });
    }
    versionNotice_->Start();
}

void TfrmMain::FormCreate(const TAppLocation& location) {
    dispatcher_ = std::make_unique<TQtMainThreadDispatcher>();
    global_ = std::make_unique<TGlobalObject>();
    global_->SetSettingsPath(location.settingsPath);
    global_->SetFormatPath(location.formatPath);
    // A first start gets the shipped current values of every format before anything reads
    // the settings file.
    InstallDefaultSettings(global_->SettingsPath(), DefaultSettingsPath(global_->FormatPath()));
    global_->SetProductName("Tessaro");
    // FormShow replaces this text with TGlobalObject::FileVersionText().
    global_->SetVersionText(" ver 1.50 ");
    global_->SetHomeUrl(TessaroHomeUrl);
    global_->SetHelpUrl(TessaroHelpUrl);
    global_->SetDownloadUrl(TessaroDownloadUrl);
    // The display name is the title of message boxes shown with it, such as the exception report
    // and the folder chooser's CD-ROM warning.
    QApplication::setApplicationDisplayName(QString::fromStdString(global_->ProductName()));

    // From here on the list's stripe lambda uses the active theme instead of 0.
    themes_ = std::make_unique<TThemeManager>(this);
    themes_->ApplyStoredTheme(global_->SettingsPath());
    skinMenu_ = new TSkinMenu(c_.Skin1, this, *themes_, global_->SettingsPath());
    helpMenu_ = new THelpMenu(c_.mnuHelp, this, ReadHelpLinks(TIniFile(global_->SettingsPath())));

    // qobject_cast gives null when the running application is not a TApplication. No exception
    // handler is installed then.
    if (TApplication* app = Application()) {
        app->InstallExceptionHandler();
    }
    exeDir_ = location.exeDir;
    LoadPlayerLibraries(location.exeDir);
}

void TfrmMain::Trim1Click() {
    if (!sourceList_.HasCurrentRow()) {
        return;
    }
    preview_->imgbtnStopClick();
    // The trim dialog is made once and pointed at the current row by SetRow on each use.
    if (trim_ == nullptr) {
        trim_ = new TfrmTrim(sourceList_, {LibraryFolder(exeDir_), DvdFolder()}, this);
    }
    trim_->SetRow(sourceList_.Current(), DvdFolder());
    trim_->exec();
}

void TfrmMain::WaterMark1Click() {
    if (!sourceList_.HasCurrentRow()) {
        return;
    }
    preview_->imgbtnStopClick();
    // The watermark dialog is rebuilt for each use, with the previous one deleted first; deleting
    // null on the first use does nothing. Crop below works the same way.
    delete waterMark_;
    waterMark_ = new TfrmWaterMark(sourceList_, sourceList_.Current(),
                                   {LibraryFolder(exeDir_), DvdFolder()}, this);
    waterMark_->exec();
}

void TfrmMain::Crop1Click() {
    if (!sourceList_.HasCurrentRow()) {
        return;
    }
    preview_->imgbtnStopClick();
    delete crop_;
    crop_ = new TfrmCrop(sourceList_, sourceList_.Current(), {LibraryFolder(exeDir_), DvdFolder()},
                         this);
    crop_->exec();
}

void TfrmMain::LoadPlayerLibraries(const std::string& exeDir) {
    TLibraryLoader& loader = TLibraryLoader::Instance();
    // A player library set that is already loaded is not loaded again.
    if (loader.IsLibSetLoaded(PlayerLibraries)) {
        return;
    }
    loader.SetLibraryDir(LibraryFolder(exeDir));
    // A failed load is only written to the hidden log, and the window carries on.
    if (!loader.LoadLibSet(PlayerLibraries)) {
        c_.mmoLog->appendPlainText(QString::fromStdString(loader.LastErrorText()));
    }
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // FormShow runs once, on the first show, not on later re-shows.
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

// The window opens at its default outer size, frame included, or as large as its layout asks
// when that is larger (a larger font); the frame is known only once the window is on screen.
void TfrmMain::SizeToDefault() {
    // The frame is the outer size minus the client size. For example, an outer 816x639 over a
    // client 800x600 gives 16x39, which is taken off OuterWidth and OuterHeight before the size
    // hint can raise them.
    const QSize frame = frameGeometry().size() - geometry().size();
    resize((QSize(OuterWidth, OuterHeight) - frame).expandedTo(sizeHint()));
}

void TfrmMain::FormShow() {
    SizeToDefault();

    playAfterAdd_ = false;

    // Until here the run's PreviewFrame lambda returns null.
    previewFrame_ = std::make_unique<TBitmap>();

    const TMainWindowStartState start = ReadMainWindowStartState(TIniFile(global_->SettingsPath()));
    outputFolder_->Load();
    // Only the stored code is taken from the start state. The name comes from the format box once
    // Fill has run.
    currentFormatCode_ = start.formatCode;

    preview_->RestoreVolume(start.volume, start.mute);

    // The list shows file columns until DVD titles are read; the destinations follow the
    // stored folder and format.
    sourceList_.Clear();
    RefreshDestinations();
    formats_->Fill();
    currentFormatName_ = formats_->FormatBoxText().toStdString();

    global_->SetVersionText(TGlobalObject::FileVersionText());
    setWindowTitle(
        QString::fromStdString(global_->ProductName() + " " + TGlobalObject::ShownVersion()));

    dvd_->Reset();

    closingForUpgrade_ = false;
    StartVersionNotice();
}

bool TfrmMain::FormCloseQuery() {
    if (!closingForUpgrade_) {
        // Any answer but Yes keeps the window open and skips the cleanup below.
        const TMessageResult answer = Dialogs().ShowMessage(
            this, TMessageRequest{"Warning", "Do you really want to exit?", TMessageIcon::Question,
                                  TMessageButtons::YesNo});
        if (answer != TMessageResult::Yes) {
            return false;
        }
    }
    formats_->StoreGroupStates();
    // The preview is stopped without waiting before the run ends its media work and the preview
    // frame is released.
    preview_->StopWithoutWaiting();
    run_->EndMediaWork();
    previewFrame_.reset();
    // With global_ gone, closeEvent accepts any later close at once without asking again.
    global_.reset();
    return true;
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // A null global_ means the close was already confirmed, so the event is accepted without
    // FormCloseQuery.
    if (global_ == nullptr || FormCloseQuery()) {
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace tessaro
