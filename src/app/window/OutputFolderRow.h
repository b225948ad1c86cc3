// The output folder row of the main window: the read-only box edDirectory with the folder of
// "settings"/"OutPutDir", "Browse" to choose another folder in the desktop's folder dialog (a
// folder that cannot take files is refused there) and "Open" to show it in the desktop's file
// manager. The row is a widget of its own: label, box (taking the width the
// row is given), Browse and Open side by side.
#pragma once

#include <QWidget>
#include <string>

class QLineEdit;
class QPushButton;

namespace tessaro {

class TOutputFolderRow : public QWidget {
    Q_OBJECT
public:
    TOutputFolderRow(std::string settingsPath, QWidget* parent);

    QLineEdit* Box() const { return edDirectory_; }
    QPushButton* BrowseButton() const { return btnBrows_; }
    QPushButton* OpenButton() const { return btnOpen_; }
    // The row's controls in the order Tab visits them.
    QList<QWidget*> TabOrder() const;

    // Shows the stored folder (first showing).
    void Load();
    void Browse();
    void Open();

signals:
    void folderChanged();

private:
    std::string settingsPath_;
    QLineEdit* edDirectory_;
    QPushButton* btnBrows_;
    QPushButton* btnOpen_;
};

} // namespace tessaro
