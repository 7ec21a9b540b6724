#include "dialogpictures.h"

namespace velmora::ui {

QPixmap tickPicture() { return QPixmap(57, 33); }
QPixmap crossPicture() { return QPixmap(57, 33); }

}  // namespace velmora::ui
