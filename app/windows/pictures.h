// SPDX-License-Identifier: GPL-3.0-or-later
// pictures.h - the program's pictures, all drawn in code: the tool buttons'
// 16 x 16 pictures in an enabled and a disabled look, the lamps, the player
// strip's glyphs, the window icon and the logo picture.
#pragma once

#include <QPixmap>

namespace velmora::ui::pictures {

// Tool-button pictures, 16 x 16, in the 16 colours of the classic palette.
QPixmap openFolder();
QPixmap disk();           // save, enabled
QPixmap diskQuestion();   // save as, enabled
QPixmap letterP();        // preferences
QPixmap arrowLeft();      // undo, enabled (blue)
QPixmap arrowRight();     // redo, enabled (blue)
QPixmap letterI();        // information, enabled (green)
QPixmap monitorScreen();  // monitor, enabled
QPixmap helpQuestion();   // help (yellow question mark)

// The grey, engraved look of a picture on a disabled button.
QPixmap disabledLook(const QPixmap &picture);

// Round lamps, 16 x 16.
QPixmap lampRed();
QPixmap lampGreen();
QPixmap lampGrey();

// The player strip's glyphs: back to start, play, pause, stop.
QPixmap playerBack();
QPixmap playerPlay();
QPixmap playerPause();
QPixmap playerStop();

// The window icon (a knob with its red spot), `size` pixels square.
QPixmap programIcon(int size = 32);

// The logo picture: title and version on a dark background, 350 x 180.
QPixmap logoPicture();

}  // namespace velmora::ui::pictures
