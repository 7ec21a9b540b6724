// frmmonitor.h - the monitor window: the section's response plot with its
// gain labels at the left and frequency labels below.
//
// The plot is drawn by the program (Program::updateMonitor) into the window's
// picture area; the window only supplies the surface, the labels and the
// moments of drawing. Closing it tells the program where it stood.
#pragma once

#include <QWidget>

namespace velmora {
class Program;
}

class frmMonitor : public QWidget {
    Q_OBJECT
public:
    explicit frmMonitor(velmora::Program &program, QWidget *parent = nullptr);

    void redraw();    // UpdateMonitor into the plot area now
    void relabel();   // frequency labels for the current axis mode

private:
    velmora::Program &program_;
};
