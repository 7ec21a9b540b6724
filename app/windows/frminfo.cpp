#include "frminfo.h"

#include "program.h"

frmInfo::frmInfo(velmora::Program &program, QWidget *parent)
    : QWidget(parent), program_(program)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("INFO"));
}

void frmInfo::setValues(const velmora::InformationValues &) {}
