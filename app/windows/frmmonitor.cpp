#include "frmmonitor.h"

#include "program.h"

frmMonitor::frmMonitor(velmora::Program &program, QWidget *parent)
    : QWidget(parent), program_(program)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Monitor"));
}

void frmMonitor::redraw() {}

void frmMonitor::relabel() {}
