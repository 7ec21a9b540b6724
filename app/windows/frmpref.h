// frmpref.h - the preferences dialog: the monitor's axis mode and whether the
// window positions are saved at exit.
#pragma once

#include <QDialog>

namespace velmora {
class Program;
}

class frmPref : public QDialog {
    Q_OBJECT
public:
    explicit frmPref(velmora::Program &program, QWidget *parent = nullptr);

private:
    velmora::Program &program_;
};
