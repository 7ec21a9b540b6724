#include "frmpref.h"

#include "program.h"

frmPref::frmPref(velmora::Program &program, QWidget *parent)
    : QDialog(parent), program_(program)
{
    setWindowTitle(QStringLiteral("Preferences"));
}
