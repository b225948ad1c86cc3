#include "FrmAbout.h"

#include "core/FormWidgets.h"
#include "core/GlobalObject.h"
#include "core/ShellOpen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaro {

namespace {

// "Tessaro 3.3": the product name with the running program's version.
QString ProductAndVersion() {
    const TGlobalObject* global = TGlobalObject::Instance();
    // Without a global instance the name is empty, so the heading is a space followed by the
    // version.
    const std::string name = global != nullptr ? global->ProductName() : std::string();
    return QString::fromStdString(name + " " + TGlobalObject::ShownVersion());
}

} // namespace

TfrmAbout::TfrmAbout(QWidget* owner, std::string homeUrl)
    : QDialog(owner), homeUrl_(std::move(homeUrl)) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));

    lblAppNameVer_ = Named(MakeLabel(this, ""), "lblAppNameVer");
    QFont bold = lblAppNameVer_->font();
    bold.setBold(true);
    // Scales the label's own font, e.g. 10 pt becomes 13 pt.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    lblAppNameVer_->setFont(bold);

    lblWebSite_ = Named(MakeLabel(this, ""), "lblWebSite");
    lblWebSite_->setCursor(Qt::PointingHandCursor);
    lblWebSite_->setTextFormat(Qt::RichText);
    lblWebSite_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The href the signal carries is ignored; the click opens homeUrl_, the same address the label
    // shows.
    connect(lblWebSite_, &QLabel::linkActivated, this, [this] { lblWebSiteClick(); });

    lblCopyright_ = Named(MakeLabel(this, "\u00a9 2026 The Tessaro Team"), "lblCopyright");
    lblRights_ = Named(MakeLabel(this, "All Rights Reserved"), "lblRights");

    btnOk_ = MakeButton(this, "btnOk", "&Ok");
    btnOk_->setDefault(true);
    connect(btnOk_, &QPushButton::clicked, this, &QDialog::accept);

    BuildLayout();
    // The texts are filled before the resize so the size hint counts them.
    ShowProduct();
    // Each side takes the larger of hint and default, e.g. a 350x220 hint gives 400x220.
    resize(sizeHint().expandedTo(QSize(DefaultWidth, DefaultHeight)));
}

// The name, the link, the copyright lines below each other; Ok at the bottom right.
void TfrmAbout::BuildLayout() {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(24, 20, 20, 16);
    page->addWidget(lblAppNameVer_);
    page->addSpacing(6);
    page->addWidget(lblWebSite_);
    page->addSpacing(6);
    page->addWidget(lblCopyright_);
    page->addWidget(lblRights_);
    page->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk_);
    page->addLayout(buttons);
}

void TfrmAbout::ShowProduct() {
    lblAppNameVer_->setText(ProductAndVersion());
    const QString url = QString::fromStdString(homeUrl_);
    // Both %1 receive the escaped address, so it is the link target and the visible text alike.
    lblWebSite_->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()));
    lblWebSite_->setVisible(!homeUrl_.empty());
}

// The name is read again each time the window shows; the layout makes room for it.
void TfrmAbout::showEvent(QShowEvent* event) {
    ShowProduct();
    QDialog::showEvent(event);
}

void TfrmAbout::lblWebSiteClick() {
    OpenWithDefaultHandler(homeUrl_);
}

} // namespace tessaro
