/*
 * Fills a Help menu with three page items, a Related Software submenu and an About item, and
 * answers their clicks. Page items are hidden when their address in links_ is empty, and OpenLink
 * skips empty addresses. The about window is made on the first About click, kept in a QPointer and
 * shown modally each time.
 */
#include "HelpMenu.h"

#include "FrmAbout.h"
#include "WebLinks.h"
#include "core/FormWidgets.h"
#include "core/ShellOpen.h"

#include <QAction>
#include <QMenu>

namespace tessaro {

namespace {

void OpenLink(const std::string& address) {
    if (!address.empty()) {
        OpenWithDefaultHandler(address);
    }
}

// A menu item that opens a page, hidden when the page is not set.
QAction* MakeLinkItem(QMenu* menu, const char* name, const char* caption,
                      const std::string& address) {
    QAction* item = MakeItem(menu, name, caption);
    item->setVisible(!address.empty());
    return item;
}

} // namespace

THelpMenu::THelpMenu(QMenu* helpMenu, QWidget* owner, THelpLinks links)
    : QObject(helpMenu), owner_(owner), links_(std::move(links)) {
    connect(MakeLinkItem(helpMenu, "Help2", "&Help", links_.help), &QAction::triggered, this,
            &THelpMenu::Help2Click);
    connect(MakeLinkItem(helpMenu, "WebSite1", "&Web Site", links_.home), &QAction::triggered, this,
            &THelpMenu::WebSite1Click);
    connect(MakeLinkItem(helpMenu, "SupportandContact1", "&Support and Contact", links_.support),
            &QAction::triggered, this, &THelpMenu::SupportandContact1Click);
    helpMenu->addSeparator();
    QMenu* related =
        Named(helpMenu->addMenu(QStringLiteral("Related Software")), "RelatedSoftware1");
    for (const TRelatedProduct& product : RelatedSoftware()) {
        QAction* item = related->addAction(QString::fromStdString(product.name));
        // The address is copied into the lambda, so the item needs nothing from the product list
        // after this loop.
        const std::string url = product.url;
        connect(item, &QAction::triggered, this, [url] { OpenLink(url); });
    }
    helpMenu->addSeparator();
    connect(MakeItem(helpMenu, "About", "&About"), &QAction::triggered, this,
            &THelpMenu::AboutClick);
}

void THelpMenu::Help2Click() {
    OpenLink(links_.help);
}

void THelpMenu::WebSite1Click() {
    OpenLink(links_.home);
}

void THelpMenu::SupportandContact1Click() {
    OpenLink(links_.support);
}

void THelpMenu::AboutClick() {
    // The QPointer turns null if the window is destroyed, for example with owner_, and a new one
    // is made on the next click.
    if (about_ == nullptr) {
        about_ = new TfrmAbout(owner_, links_.home);
    }
    // exec blocks until the window closes; its showEvent refreshes the heading first.
    about_->exec();
}

} // namespace tessaro
