#include "window/OutputFolderRow.h"

#include "core/AppPaths.h"
#include "core/ErrorReport.h"
#include "core/FormWidgets.h"
#include "core/IniFile.h"
#include "core/StoredFolder.h"
#include "core/WritableFolder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tessaro {

TOutputFolderRow::TOutputFolderRow(std::string settingsPath, QWidget* parent)
    : QWidget(parent), settingsPath_(std::move(settingsPath)) {
    QLabel* label = MakeLabel(this, "Output Folder:");
    edDirectory_ = Named(new QLineEdit(this), "edDirectory");
    edDirectory_->setReadOnly(true);
    label->setBuddy(edDirectory_);
    btnBrows_ = MakeButton(this, "btnBrows", "Browse");
    btnBrows_->setToolTip(QStringLiteral("Choose the output folder"));
    btnOpen_ = MakeButton(this, "btnOpen", "Open");
    btnOpen_->setToolTip(QStringLiteral("Open the output folder"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label);
    row->addWidget(edDirectory_, 1);
    row->addWidget(btnBrows_);
    row->addWidget(btnOpen_);

    // Every change of the box is stored at once.
    connect(edDirectory_, &QLineEdit::textChanged, this, Guarded([this](const QString& text) {
                TIniFile(settingsPath_).WriteString("settings", "OutPutDir", text.toStdString());
                emit folderChanged();
            }));
    connect(btnBrows_, &QPushButton::clicked, this, Guarded([this] { Browse(); }));
    connect(btnOpen_, &QPushButton::clicked, this, Guarded([this] { Open(); }));
}

QList<QWidget*> TOutputFolderRow::TabOrder() const {
    return {edDirectory_, btnBrows_, btnOpen_};
}

void TOutputFolderRow::Load() {
    const QSignalBlocker blocker(edDirectory_);
    edDirectory_->setText(QString::fromStdString(
        TIniFile(settingsPath_).ReadString("settings", "OutPutDir", DefaultOutputDir())));
}

void TOutputFolderRow::Browse() {
    const std::string chosen =
        ChooseWritableFolder(window(), "Browse", edDirectory_->text().toStdString());
    if (!chosen.empty() && QString::fromStdString(chosen) != edDirectory_->text()) {
        edDirectory_->setText(QString::fromStdString(chosen));
    }
}

void TOutputFolderRow::Open() {
    OpenStoredFolder(TIniFile(settingsPath_), "OutPutDir", edDirectory_->text().toStdString());
}

} // namespace tessaro
