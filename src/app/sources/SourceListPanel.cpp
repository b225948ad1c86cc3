/*
 * Builds the list's item model and view and ties the view's signals (context menu, Delete key,
 * drops) and the window's actions to operations on the shared TSourceListModel. Adding files goes
 * from LoadConverterLibraries through the open dialog to AddPaths. AddPaths reads the settings and
 * format files, sets the destination rule and hands the paths to AddSourceFiles. It then reports
 * the result through filesAdded and a warning naming the refused files. Removing and clearing emit
 * listEmptied only when they actually leave the list empty. Menu items that need a selected row
 * are enabled again each time their menu opens.
 */
#include "sources/SourceListPanel.h"

#include "core/AppPaths.h"
#include "core/DialogService.h"
#include "core/ErrorReport.h"
#include "core/FormWidgets.h"
#include "core/IniFile.h"
#include "formats/RunChoices.h"
#include "runtime/LibraryLoader.h"
#include "sources/SourceFiles.h"
#include "sources/SourceListView.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

namespace tessaro {

namespace {

// "Description (*.a *.b)"; the dialog hides the pattern part and matches in any letter case.
QStringList DialogFilters() {
    // Each entry of OpenDialogFilters becomes one line, e.g. description "Video" with patterns
    // *.mp4 and *.mkv gives "Video (*.mp4 *.mkv)".
    QStringList filters;
    for (const TFileFilter& filter : OpenDialogFilters()) {
        QStringList patterns;
        for (const std::string& pattern : filter.Patterns) {
            patterns << QString::fromStdString(pattern);
        }
        filters << QString::fromStdString(filter.Description) + QStringLiteral(" (") +
                       patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

bool IsDvdSource(const QString& path) {
    const QFileInfo info(path);
    // A directory or a file whose suffix is "iso" in any letter case ("ISO", "Iso") counts as a
    // DVD source; everything else is a media file.
    return info.isDir() || info.suffix().compare(QStringLiteral("iso"), Qt::CaseInsensitive) == 0;
}

} // namespace

TSourceListPanel::TSourceListPanel(QWidget* client, TSourceListModel& list, TSourcePaths paths,
                                   std::function<unsigned()> stripe, QObject* parent)
    : QObject(parent), list_(list), paths_(std::move(paths)) {
    // The item model is made first because the view takes it by reference; it registers itself as
    // an observer of list_ in its own constructor.
    itemModel_ = new TSourceItemModel(list_, this);
    view_ = new TSourceListView(*itemModel_, std::move(stripe), client);
    view_->setObjectName(QStringLiteral("lvFiles"));
    view_->setAccessibleName(QStringLiteral("Source files"));
    // The menu is parented to view_, so the view must exist before the menu is built.
    BuildContextMenu();
    connect(itemModel_, &TSourceItemModel::currentRowChanged, this,
            &TSourceListPanel::currentRowChanged);

    // The view reports the position in viewport coordinates; popup needs screen coordinates.
    connect(view_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupContextMenu(view_->viewport()->mapToGlobal(at)); });
    connect(view_, &TSourceListView::deletePressed, this, Guarded([this] { RemoveSelected(); }));
    connect(view_, &TSourceListView::pathsDropped, this,
            Guarded([this](const QStringList& paths) { Dropped(paths); }));
}

void TSourceListPanel::BuildContextMenu() {
    contextMenu_ = Named(new QMenu(view_), "PopupMenuFiles");
    contextMenu_->setAccessibleName(QStringLiteral("Source file actions"));
    const auto item = [this](const char* name, const char* caption) {
        return MakeItem(contextMenu_, name, caption);
    };
    QAction* crop = item("Crop2", "&Crop");
    QAction* trim = item("Trim2", "&Trim");
    QAction* effects = item("VideoEffect2", "&Video Effect && Water Mark");
    contextMenu_->addSeparator();
    // Only Remove and Clear are connected here; the other items are reached by name through
    // ContextItem.
    item("Add2", "Add");
    QAction* remove = item("Remove2", "Remove");
    // Remove is hidden but still listed in contextRowItems_, so its enabled state follows the
    // selection all the same.
    remove->setVisible(false);
    QAction* clear = item("Clear2", "Clear");
    QAction* start = item("Start2", "Start");
    // Add is left out, so it stays enabled on an empty list.
    contextRowItems_ = {crop, trim, effects, remove, clear, start};
    connect(remove, &QAction::triggered, this, Guarded([this] { RemoveSelected(); }));
    connect(clear, &QAction::triggered, this, Guarded([this] { ClearList(); }));
}

QAction* TSourceListPanel::ContextItem(const char* name) const {
    // Returns nullptr when no action under the menu has that object name.
    return contextMenu_->findChild<QAction*>(QString::fromUtf8(name));
}

void TSourceListPanel::Connect(const TSourceListActions& actions) {
    const auto run = [this](QAction* action, auto operation) {
        connect(action, &QAction::triggered, this, Guarded(operation));
    };
    run(actions.Add, [this] { AddFiles(); });
    run(actions.Remove, [this] { RemoveSelected(); });
    run(actions.Clear, [this] { ClearList(); });
    run(actions.CheckAll, [this] { list_.CheckAll(); });
    run(actions.UncheckAll, [this] { list_.UncheckAll(); });
    run(actions.ReverseCheck, [this] { list_.ReverseCheck(); });
    run(actions.Check, [this] { list_.SetCurrentChecked(true); });
    run(actions.Uncheck, [this] { list_.SetCurrentChecked(false); });
    // Copied into the lambda by value, so the list outlives actions. The check operations are
    // included, so even Check All is disabled while no row is selected.
    std::vector<QAction*> editItems = actions.RowItems;
    editItems.insert(editItems.end(), {actions.CheckAll, actions.UncheckAll, actions.ReverseCheck,
                                       actions.Check, actions.Uncheck});
    // Enabled states are recomputed only when the Edit menu is about to open, not on each
    // selection change.
    connect(actions.EditMenu, &QMenu::aboutToShow, this,
            [this, editItems] { EnableRowItems(editItems); });
}

// Items that act on the selected row are enabled only while the list has a selected row.
void TSourceListPanel::EnableRowItems(const std::vector<QAction*>& items) const {
    for (QAction* item : items) {
        item->setEnabled(list_.HasCurrentRow());
    }
}

void TSourceListPanel::PopupContextMenu(const QPoint& globalPosition) {
    EnableRowItems(contextRowItems_);
    contextMenu_->popup(globalPosition);
}

bool TSourceListPanel::LoadConverterLibraries() const {
    TLibraryLoader& loader = TLibraryLoader::Instance();
    // Once the set is loaded, later adds return here at once.
    if (loader.IsLibSetLoaded(ConverterLibraries)) {
        return true;
    }
    // The library folder must be set before LoadLibSet, which loads from it.
    loader.SetLibraryDir(LibraryFolder(paths_.ExeDir));
    if (loader.LoadLibSet(ConverterLibraries)) {
        return true;
    }
    // On failure the loader's own error text is appended, and callers add nothing.
    ShowMessage(view_->window(), QApplication::applicationDisplayName().toStdString(),
                "No files can be added: the media libraries could not be loaded.\n" +
                    loader.LastErrorText(),
                TMessageIcon::Error);
    return false;
}

QStringList TSourceListPanel::ChooseFiles() {
    QFileDialog dialog(view_->window(), QStringLiteral("Open"));
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    // Qt's own dialog: its patterns match file names in any letter case.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(DialogFilters());
    dialog.setSizeGripEnabled(true);
    // Cancel gives an empty list, which AddFiles treats as nothing to add.
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles();
}

void TSourceListPanel::AddFiles() {
    // The libraries are checked before the dialog opens, so a failing load never shows the dialog.
    // AddPaths checks again, which returns at once once the set is loaded.
    if (!LoadConverterLibraries()) {
        return;
    }
    const QStringList chosen = ChooseFiles();
    if (!chosen.isEmpty()) {
        AddPaths(chosen);
    }
}

int TSourceListPanel::AddPaths(const QStringList& paths) {
    if (!LoadConverterLibraries()) {
        return 0;
    }
    // Settings are read again on every add. The rule is set before rows are added, so new rows get
    // destinations from the current settings.
    TIniFile settings(paths_.SettingsPath);
    const TIniFile formats(paths_.FormatPath);
    const TRunFormat format = ReadRunFormat(settings, formats, StoredFormatCode(settings));
    list_.SetDestinationRule(ReadDestinationRule(settings, formats));
    std::vector<std::string> files;
    for (const QString& path : paths) {
        files.push_back(path.toStdString());
    }
    const TAddedFiles result = AddSourceFiles(list_, files, format.ZoomMode);
    // Focus and filesAdded follow only when at least one row was added. Refused files are reported
    // even when others were added.
    if (result.Added > 0) {
        view_->setFocus();
        emit filesAdded();
    }
    if (!result.Refused.empty()) {
        ShowMessage(view_->window(), QApplication::applicationDisplayName().toStdString(),
                    RefusedFilesMessage(result.Refused), TMessageIcon::Warning);
    }
    return result.Added;
}

void TSourceListPanel::RemoveSelected() {
    // RemoveCurrent is false without a selected row, so listEmptied needs both a removal and an
    // empty list afterwards.
    if (list_.RemoveCurrent() && list_.Empty()) {
        emit listEmptied();
    }
    // Focus returns to the list whether or not a row was removed.
    view_->setFocus();
}

void TSourceListPanel::ClearList() {
    // Clearing an empty list emits nothing.
    if (list_.Empty()) {
        return;
    }
    list_.Clear();
    emit listEmptied();
}

// Media files are added as Add adds them; DVD folders and disc images go to the DVD side.
void TSourceListPanel::Dropped(const QStringList& paths) {
    // Media paths are added before the DVD paths are passed on, all within one drop.
    QStringList media;
    QStringList dvd;
    for (const QString& path : paths) {
        (IsDvdSource(path) ? dvd : media) << path;
    }
    if (!media.isEmpty()) {
        AddPaths(media);
    }
    if (!dvd.isEmpty()) {
        emit dvdPathsDropped(dvd);
    }
}

} // namespace tessaro
