// SPDX-License-Identifier: GPL-3.0-or-later
// frmpct.h - the processing window: stands on the screen while a run filters
// the file; its picture area is the engine's progress surface, a dark blue
// strip that grows while the run blocks the event loop. The user cannot
// close it.
#pragma once

#include <QWidget>

#include <velmora/gdi.h>

class PictureBox;

class frmPct : public QWidget {
    Q_OBJECT
public:
    explicit frmPct(QWidget *parent = nullptr);

    PictureBox *picture() const { return Picture1_; }
    GdiDC *progressSurface();  // the picture area's drawing surface
    void showForRun();         // shown, centred, and on the screen before the run starts
    bool exposed() const;      // on the screen, so that what it paints is seen

    void allowClose() { closable_ = true; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void waitUntilExposed();

    PictureBox *Picture1_ = nullptr;
    bool closable_ = false;
};
