#include "frmpct.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "look.h"
#include "pictures.h"
#include "qtdc.h"

namespace {

const QColor kStripBlue{0x00, 0x00, 0xC0};

}  // namespace

frmPct::frmPct(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmPct"));
    setWindowTitle(QStringLiteral("Processing...."));
    setWindowIcon(velmora::ui::pictures::programIcon());
    setFixedSize(velmora::ui::px(2475), velmora::ui::px(495));
    velmora::ui::paintWithPanelColour(*this);
    Picture1_ = new PictureBox(this);
    Picture1_->setGeometry(velmora::ui::twipsRect(240, 120, 2000, 300));
    Picture1_->setColours(velmora::ui::panelColour(), kStripBlue, kStripBlue);
}

GdiDC *frmPct::progressSurface() {
    return Picture1_->surface();
}

void frmPct::showForRun() {
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    // The run blocks the event loop: let the window reach the screen first,
    // without taking any of the user's input meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
}

void frmPct::closeEvent(QCloseEvent *event) {
    if (closable_) event->accept();
    else event->ignore();
}
