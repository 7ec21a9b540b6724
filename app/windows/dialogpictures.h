// dialogpictures.h - the small parts the secondary windows share: the OK and
// CANCEL buttons with their tick and cross pictures, the bevelled frame
// around a group of option buttons, captions fitted to their places, and the
// centring of a window on screen.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QWidget>

class CaptionPanel;

namespace velmora::dialogs {

inline constexpr int kPictureWidth = 57;  // pixels, both pictures
inline constexpr int kPictureHeight = 33;

QPixmap tickPicture();   // green tick at the left, the rest transparent
QPixmap crossPicture();  // red cross at the left, the rest transparent

// A raised 3-D push button with a picture at its left and the caption
// centred over the whole face; the caption's leading blanks keep the text
// clear of the picture.
class DialogButton : public QPushButton {
    Q_OBJECT
public:
    DialogButton(const QString &caption, const QPixmap &picture, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap picture_;
};

// An etched 3-D frame with its caption in the top edge; the option buttons
// it holds are its children.
class DialogFrame : public QWidget {
    Q_OBJECT
public:
    DialogFrame(const QString &caption, QWidget *parent);
    QString caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString caption_;
};

// The font `base`, narrowed just enough that `text` fits in `width` pixels:
// the stand-in font runs wider than the one the layout was made for, and a
// caption must not wrap or lose its ends in its fixed place.
QFont fittedFont(const QFont &base, const QString &text, int width);

// Gives a caption panel the fitted font for its text (one pixel of margin
// each side, one for the inset shadow).
void fitCaption(CaptionPanel &panel, const QFont &base);

// Moves a top-level window so that it stands in the middle of its screen.
void centreOnScreen(QWidget *window);

}  // namespace velmora::dialogs
