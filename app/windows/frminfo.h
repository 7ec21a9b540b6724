// frminfo.h - the information window: the facts of the opened sound file and
// the date and time at which they were read.
#pragma once

#include <QWidget>

namespace velmora {
class Program;
struct InformationValues;
}

class frmInfo : public QWidget {
    Q_OBJECT
public:
    explicit frmInfo(velmora::Program &program, QWidget *parent = nullptr);

    void setValues(const velmora::InformationValues &values);

private:
    velmora::Program &program_;
};
