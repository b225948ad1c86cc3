// The about window: product name and version, web site link and copyright lines.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

namespace tessaro {

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    // homeUrl is the web site the link opens; without one the link is hidden.
    TfrmAbout(QWidget* owner, std::string homeUrl);

    // The size the window opens at unless its contents need more (a larger font).
    static constexpr int DefaultWidth = 400;
    static constexpr int DefaultHeight = 190;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void ShowProduct();
    void lblWebSiteClick();

    std::string homeUrl_;
    QLabel* lblAppNameVer_;
    QLabel* lblWebSite_;
    QLabel* lblCopyright_;
    QLabel* lblRights_;
    QPushButton* btnOk_;
};

} // namespace tessaro
