// dialogpictures.h - the pictures of the dialogs' OK and CANCEL buttons: a
// green tick and a red cross, 57 x 33 pixels, drawn in code.
#pragma once

#include <QPixmap>

namespace velmora::ui {

QPixmap tickPicture();    // green tick on the panel colour
QPixmap crossPicture();   // red cross on the panel colour

}  // namespace velmora::ui
