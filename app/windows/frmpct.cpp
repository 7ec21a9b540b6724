// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmpct.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWindow>

#include "look.h"
#include "pictures.h"
#include "qtdc.h"

namespace {

const QColor kStripBlue{0x00, 0x00, 0xC0};

// How long the run waits for the window manager to put the window on the
// screen; past it the run goes on without a visible strip.
constexpr qint64 kExposeWaitMs = 1000;

}  // namespace

frmPct::frmPct(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmPct"));
    setWindowTitle(QStringLiteral("Processing...."));
    setWindowIcon(velmora::ui::pictures::programIcon());
    setFixedSize(velmora::ui::px(2475), velmora::ui::px(495));
    velmora::ui::paintWithPanelColour(*this);
    Picture1_ = new PictureBox(this);
    Picture1_->setObjectName(QStringLiteral("Picture1"));
    Picture1_->setGeometry(velmora::ui::twipsRect(240, 120, 2000, 300));
    Picture1_->setColours(velmora::ui::panelColour(), kStripBlue, kStripBlue);
}

GdiDC *frmPct::progressSurface() {
    return Picture1_->surface();
}

void frmPct::showForRun() {
    velmora::ui::centreOnScreen(*this);
    show();
    raise();
    waitUntilExposed();
    repaint();
}

bool frmPct::exposed() const {
    const QWindow *window = windowHandle();
    return window && window->isExposed();
}

void frmPct::waitUntilExposed() {
    // The run blocks the event loop, and a window that is not yet exposed when
    // it starts paints nothing until it ends: a window manager maps a new
    // window some moments after show(). Wait for that, without taking any of
    // the user's input meanwhile.
    QElapsedTimer waited;
    waited.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    while (!exposed() && waited.elapsed() < kExposeWaitMs) {
        QThread::msleep(2);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void frmPct::closeEvent(QCloseEvent *event) {
    if (closable_)
        event->accept();
    else
        event->ignore();
}
