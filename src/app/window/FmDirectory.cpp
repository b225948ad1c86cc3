/*
 * A modal folder chooser over a QFileSystemModel that lists directories only, in a one-column
 * tree. Choose clears the previous result, takes the parent window's style sheet, preselects the
 * start folder or the home folder, and runs the dialog. Only OkClick sets result_, and only after
 * CanHoldOutput accepts the folder, so Cancel or closing the window returns an empty string. "Ok"
 * is enabled only while the tree has a valid current index.
 */
#include "window/FmDirectory.h"

#include "core/DialogService.h"
#include "core/ErrorReport.h"
#include "core/FormWidgets.h"
#include "formats/OutputNames.h"

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace tessaro {

TfmDirectory::TfmDirectory(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmDirectory"));
    setWindowTitle(QStringLiteral("Browse"));
    setModal(true);

    auto* label = new QLabel(QStringLiteral("Please select an output directory:"), this);
    folders_ = new QFileSystemModel(this);
    // Only directories and drive roots are listed, without the "." and ".." entries.
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders_->setRootPath(QDir::rootPath());
    tree_ = Named(new QTreeView(this), "tvFolders");
    tree_->setModel(folders_);
    tree_->setRootIndex(folders_->index(QDir::rootPath()));
    // Column 0 holds the name. The model's other columns (size, type, date) are hidden so the tree
    // is a plain list of folders.
    for (int column = 1; column < folders_->columnCount(); ++column) {
        tree_->hideColumn(column);
    }
    tree_->header()->hide();
    label->setBuddy(tree_);

    ok_ = Named(new QPushButton(QStringLiteral("Ok"), this), "btnOk");
    ok_->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(tree_, 1); // the tree takes the room of a larger window
    layout->addLayout(buttons);
    resize(sizeHint().expandedTo(QSize(DefaultWidth, DefaultHeight)));

    connect(ok_, &QPushButton::clicked, this, Guarded([this] { OkClick(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Moving the current item to no valid folder disables "Ok", so OkClick always has a real
    // selection to check.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { ok_->setEnabled(current.isValid()); });
}

std::string TfmDirectory::Choose(const std::string& start) {
    result_.clear();
    // The chooser takes the main window's colour theme.
    if (parentWidget() != nullptr) {
        setStyleSheet(parentWidget()->window()->styleSheet());
    }
    const QString folder = QString::fromStdString(start);
    // A start folder that does not exist falls back to the user's home folder.
    SelectFolder(QDir(folder).exists() ? folder : QDir::homePath());
    // Blocks until accept or reject. result_ stays empty unless OkClick accepted a folder.
    exec();
    return result_;
}

void TfmDirectory::SelectFolder(const QString& folder) {
    // A path the model cannot index gives an invalid index, which leaves the tree without a
    // current folder and "Ok" disabled.
    const QModelIndex index = folders_->index(QDir(folder).absolutePath());
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
    ok_->setEnabled(index.isValid());
}

std::string TfmDirectory::SelectedFolder() const {
    return folders_->filePath(tree_->currentIndex()).toStdString();
}

void TfmDirectory::OkClick() {
    const std::string folder = SelectedFolder();
    // On a rejected folder the message is shown and the dialog stays open with the same selection,
    // so the user can pick another folder.
    if (!CanHoldOutput(folder)) {
        Dialogs().ShowMessage(
            this, TMessageRequest{QApplication::applicationDisplayName().toStdString(),
                                  "Output folder cannot be located in CD-ROM.Please select "
                                  "another folder.",
                                  TMessageIcon::Information, TMessageButtons::Ok});
        return;
    }
    result_ = folder;
    accept();
}

} // namespace tessaro
