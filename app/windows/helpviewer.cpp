// SPDX-License-Identifier: GPL-3.0-or-later
#include "helpviewer.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "look.h"
#include "pictures.h"

#ifndef VELMORA_DATA_DIR
#define VELMORA_DATA_DIR ""
#endif

namespace {

const QString kHelpName = QStringLiteral("velmora12.html");

}  // namespace

HelpViewer::HelpViewer(const QString &helpFile, QWidget *parent)
    : QWidget(parent, Qt::Window), helpFile_(helpFile) {
    setWindowTitle(QStringLiteral("Velmora Help"));
    setWindowIcon(velmora::ui::pictures::programIcon());
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);  // as the other secondary windows
    // With the window as context, Escape also works while the keyboard focus is in the browser
    // inside it.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    browser_ = new QTextBrowser(this);
    browser_->setOpenExternalLinks(false);
    browser_->setOpenLinks(false);  // followed here, so that the program's own links act
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpViewer::follow);
    browser_->setFont(velmora::ui::sansFont(false));
    layout->addWidget(browser_);
    resize(560, 620);
    // Placed once in the middle of the screen, smaller where the screen is
    // (a small or a scaled one); after that where the user leaves it.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Nine tenths of the usable area is the upper limit: where that area is 1024 x 600, the
        // height shrinks from 620 to 540 and the width stays 560. The move below uses the new
        // size, so it has to come after this.
        resize(size().boundedTo(area.size() * 9 / 10));
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

// Context 12 becomes the fragment "topic12". The file is looked for on each call, and a missing
// one still brings up the window, with a message in place of the page.
void HelpViewer::showTopic(int context) {
    QUrl url = QUrl::fromLocalFile(helpFile_);
    url.setFragment(QStringLiteral("topic%1").arg(context));
    if (QFileInfo::exists(helpFile_)) {
        browser_->setSource(url);
        browser_->scrollToAnchor(url.fragment());
    } else {
        // The path is escaped because setHtml would read a "<" or "&" in a folder name as markup.
        browser_->setHtml(
            QStringLiteral("<p>The help file %1 is missing.</p>").arg(helpFile_.toHtmlEscaped()));
    }
    velmora::ui::showInFront(*this);
}

void HelpViewer::follow(const QUrl &link) {
    // Tested first, since this link names an action and not a page to load.
    if (link.scheme() == QLatin1String("velmora") && link.path() == QLatin1String("audition")) {
        emit auditionRequested();
        return;
    }
    // A bare "#topic12" has no path: it only scrolls the page already shown.
    if (link.isRelative() && link.path().isEmpty()) {
        browser_->scrollToAnchor(link.fragment());
        return;
    }
    browser_->setSource(browser_->source().resolved(link));
}

// The first candidate that exists wins, so a help file beside the program hides an installed one.
QString HelpViewer::locate(const QString &executableDir) {
    QStringList candidates = {
        QDir(executableDir).filePath(kHelpName),
        QDir(executableDir).filePath(QStringLiteral("../share/velmora12/") + kHelpName),
    };
    // An empty folder name is skipped because QDir would take it as the current directory.
    if (QString(VELMORA_DATA_DIR).size() > 0) candidates << QDir(VELMORA_DATA_DIR).filePath(kHelpName);
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        candidates << QDir(dir).filePath(QStringLiteral("velmora12/") + kHelpName);
    for (const QString &candidate : candidates)
        if (QFileInfo::exists(candidate)) return QDir::cleanPath(candidate);
    // The empty result sends showTopic() to its message about the missing file.
    return {};
}
