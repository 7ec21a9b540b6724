#include "freqpar.h"

#include "program.h"

freqPar::freqPar(velmora::Program &program, QWidget *parent)
    : QDialog(parent), program_(program)
{
    setWindowTitle(QStringLiteral("Freq. parameters"));
}
