// SPDX-License-Identifier: GPL-3.0-or-later
// panel3d.h - the bevelled panels the windows are built of.
//
//   Panel3D      raised (or inset) bevelled panel in the panel colour; a
//                container for other controls.
//   CaptionPanel flat panel with black text, drawn with an inset 3-D effect
//                (a light copy one pixel right and below) unless set plain.
//   ValueDisplay inset bevel of width 2, green text centred on black.
//
// The two with text fit it whole into their fixed place (velmora::ui::
// fittedFont), measured on the widget itself.
//
// All three are passive: setters store and call update(), paintEvent draws.
#pragma once

#include <QFont>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <optional>
#include <span>

class QPainter;

namespace velmora::ui {

// Draws a bevel of `width` pixels just inside `rect`: light above and left,
// shadow below and right when raised, the other way round when inset.
void drawBevel(QPainter &painter, const QRect &rect, int width, bool inset);

}  // namespace velmora::ui

class Panel3D : public QWidget {
    Q_OBJECT
public:
    Panel3D(QWidget *parent, int bevelWidth = 1, int borderWidth = 3, bool inset = false);

    int bevelWidth() const { return bevelWidth_; }
    int borderWidth() const { return borderWidth_; }
    bool inset() const { return inset_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int bevelWidth_;
    int borderWidth_;
    bool inset_;
};

class CaptionPanel : public QWidget {
    Q_OBJECT
public:
    CaptionPanel(const QString &text, Qt::Alignment alignment, QWidget *parent, bool bold = false);

    void setText(const QString &text);
    QString text() const { return text_; }
    Qt::Alignment alignment() const { return alignment_; }
    void setInsetText(bool inset);
    bool insetText() const { return insetText_; }
    // Draws the text in a colour of the system's palette instead of black.
    void setTextRole(QPalette::ColorRole role);

    // Where the text lies: a pixel clear of the edges, and of the inset
    // effect's light copy; and the panel's font fitted to it (a caption
    // that wraps fits its widest word).
    QRect textBox() const;
    QFont textFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    Qt::Alignment alignment_;
    bool insetText_ = true;
    std::optional<QPalette::ColorRole> textRole_;
};

namespace velmora::ui {

// Gives a caption panel the font its text is fitted from; the panel fits
// its text itself whenever it draws.
void fitCaption(CaptionPanel &panel, const QFont &base);

// Gives a row of caption panels (an axis's labels) one font: the one the
// tightest of them fits its text with, so that the row reads in one size.
void fitCaptionsAlike(std::span<CaptionPanel *const> panels, const QFont &base);

}  // namespace velmora::ui

class ValueDisplay : public QWidget {
    Q_OBJECT
public:
    explicit ValueDisplay(QWidget *parent, bool bold = false);

    void setText(const QString &text);
    QString text() const { return text_; }

    // Inside the inset bevel, a pixel clear of it; and the display's crisp
    // font fitted to it.
    QRect textBox() const;
    QFont textFont() const;

signals:
    void doubleClicked();  // the user asks to type the value in

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString text_;
};
