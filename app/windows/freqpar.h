// freqpar.h - the frequency parameters dialog: the frequency knob's scale
// (lower and upper frequency, log or linear) and a typed centre frequency.
#pragma once

#include <QDialog>

namespace velmora {
class Program;
}

class freqPar : public QDialog {
    Q_OBJECT
public:
    explicit freqPar(velmora::Program &program, QWidget *parent = nullptr);

private:
    velmora::Program &program_;
};
