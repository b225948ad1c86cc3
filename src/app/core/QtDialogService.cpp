/*
 * Puts the dialog service on Qt widgets. ShowMessage builds a modal QMessageBox from a
 * TMessageRequest, runs it and maps the pressed button back to a TMessageResult. Helper functions
 * translate the service's icon and button enums into Qt's. ChooseFolder hands off to the desktop
 * folder dialog, converting std::string to and from QString.
 */
#include "core/QtDialogService.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tessaro {

namespace {

QMessageBox::Icon BoxIcon(TMessageIcon icon) {
    switch (icon) {
    case TMessageIcon::None:
        return QMessageBox::NoIcon;
    case TMessageIcon::Information:
        return QMessageBox::Information;
    case TMessageIcon::Warning:
        return QMessageBox::Warning;
    case TMessageIcon::Error:
        return QMessageBox::Critical;
    case TMessageIcon::Question:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the enum's named cases; such a value shows no icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons BoxButtons(TMessageButtons buttons) {
    switch (buttons) {
    case TMessageButtons::Ok:
        return QMessageBox::Ok;
    case TMessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case TMessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case TMessageButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    // An unlisted button set falls back to a single Ok button.
    return QMessageBox::Ok;
}

TMessageResult ResultOf(int button) {
    switch (button) {
    case QMessageBox::Ok:
        return TMessageResult::Ok;
    case QMessageBox::Yes:
        return TMessageResult::Yes;
    case QMessageBox::No:
        return TMessageResult::No;
    default:
        // Cancel and every button code not listed above come back as Cancel, so a caller sees only
        // four results.
        return TMessageResult::Cancel;
    }
}

} // namespace

TMessageResult TQtDialogService::ShowMessage(QWidget* parent, const TMessageRequest& request) {
    QMessageBox box(BoxIcon(request.icon), QString::fromStdString(request.caption),
                    QString::fromStdString(request.text), BoxButtons(request.buttons), parent);
    // exec blocks in a local event loop until the box closes, then returns the value of the
    // standard button that closed it.
    return ResultOf(box.exec());
}

// The desktop's own dialog: a path field, new folder and type-ahead.
std::string TQtDialogService::ChooseFolder(QWidget* parent, const std::string& caption,
                                           const std::string& start) {
    // An empty string comes back when the user cancels, and ChooseWritableFolder treats that as a
    // cancel.
    return QFileDialog::getExistingDirectory(parent, QString::fromStdString(caption),
                                             QString::fromStdString(start))
        .toStdString();
}

} // namespace tessaro
