// SPDX-License-Identifier: GPL-3.0-or-later
// dialogpictures.h - the small parts the secondary windows share: the OK and
// CANCEL buttons with their tick and cross pictures and the bevelled frame
// around a group of option buttons.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "panel3d.h"

namespace velmora::dialogs {

inline constexpr int kPictureWidth = 57;  // pixels, both pictures
inline constexpr int kPictureHeight = 33;

QPixmap tickPicture();   // green tick at the left, the rest transparent
QPixmap crossPicture();  // red cross at the left, the rest transparent

// A raised 3-D push button with a picture at its left and the caption's
// word centred in the room between the picture's visible part and the
// bevel (the caption's leading blanks stand for that room), fitted there.
class DialogButton : public QPushButton {
    Q_OBJECT
public:
    DialogButton(const QString &caption, const QPixmap &picture, QWidget *parent);

    QRect pictureInk() const;  // the picture's visible part, in the button at rest
    QRect captionBox() const;  // where the caption's word lies, clear of picture and bevel
    QFont captionFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int pictureTop() const;
    QPixmap picture_;
    QRect pictureInk_;  // within the picture
};

// An etched 3-D frame with its caption in the top edge; the option buttons
// it holds are its children.
class DialogFrame : public QWidget {
    Q_OBJECT
public:
    DialogFrame(const QString &caption, QWidget *parent);
    QString caption() const { return caption_; }
    QRect captionBox() const;  // in the top edge, clear of the frame's corners
    QFont captionFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString caption_;
};

}  // namespace velmora::dialogs
