// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel3d.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <optional>
#include <tuple>

#include "accessibility.h"
#include "look.h"

using velmora::ui::drawBevel;
using velmora::ui::kBevelLight;
using velmora::ui::kDisplayGreen;
using velmora::ui::paintWithPanelColour;
using velmora::ui::sansFont;

namespace velmora::ui {

// Paints the bevelled panel, the caption and the value display, with drawBevel as their shared
// edge routine. Text setters store the new value and ask for a repaint, and paintEvent works out
// the text box and fitted font afresh from the stored state and the widget's present size. The
// fitted font goes to the painter and not back to the widget, so a widget that grows again gets
// its larger text back. fitCaptionsAlike measures with the same textFont that painting uses, then
// makes the tightest result the base font of the whole row.
void drawBevel(QPainter &painter, const QRect &rect, int width, bool inset) {
    const QColor topLeft = inset ? kBevelShadow : kBevelLight;
    const QColor bottomRight = inset ? kBevelLight : kBevelShadow;
    QRect edge = rect;
    // One ring a pixel wide per turn, until the width is reached or the rectangle runs out: a
    // bevel of 5 on a 6 x 6 rectangle draws rings of 6, 4 and 2 and stops.
    for (int i = 0; i < width && edge.width() > 1 && edge.height() > 1; ++i) {
        painter.setPen(topLeft);
        // The light lines stop a pixel short, leaving the top-right and bottom-left corners to the
        // other colour.
        painter.drawLine(edge.topLeft(), edge.topRight() - QPoint(1, 0));
        painter.drawLine(edge.topLeft(), edge.bottomLeft() - QPoint(0, 1));
        painter.setPen(bottomRight);
        painter.drawLine(edge.bottomLeft(), edge.bottomRight());
        painter.drawLine(edge.topRight(), edge.bottomRight());
        edge.adjust(1, 1, -1, -1);
    }
}

}  // namespace velmora::ui

Panel3D::Panel3D(QWidget *parent, int bevelWidth, int borderWidth, bool inset)
    : QWidget(parent), bevelWidth_(bevelWidth), borderWidth_(borderWidth), inset_(inset) {
    paintWithPanelColour(*this);
    // Keeps a layout's children off the bevel; the default widths give 1 + 3 = 4 pixels on each
    // side.
    const int margin = bevelWidth + borderWidth;
    setContentsMargins(margin, margin, margin, margin);
}

void Panel3D::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    drawBevel(painter, rect(), bevelWidth_, inset_);
}

CaptionPanel::CaptionPanel(const QString &text, Qt::Alignment alignment, QWidget *parent, bool bold)
    : QWidget(parent), text_(text), alignment_(alignment) {
    paintWithPanelColour(*this);
    setFont(sansFont(bold));
}

void CaptionPanel::setText(const QString &text) {
    text_ = text;
    update();
}

void CaptionPanel::setInsetText(bool inset) {
    insetText_ = inset;
    update();
}

void CaptionPanel::setTextRole(QPalette::ColorRole role) {
    textRole_ = role;
    update();
}

QRect CaptionPanel::textBox() const {
    const int shadow = insetText_ ? 1 : 0;
    // A 100 x 20 panel with inset text gets a box of 97 x 17 at (1, 1). The light copy then
    // reaches column 98, still one short of the edge.
    return rect().adjusted(1, 1, -1 - shadow, -1 - shadow);
}

QFont CaptionPanel::textFont() const {
    const QRect box = textBox();
    // Decided with the unfitted base font: at a line spacing of 15 the box must be 30 high to
    // count as wrapping. Lower boxes have the whole text fitted to one line.
    const bool wraps = box.height() >= 2 * QFontMetrics(font(), this).lineSpacing();
    if (!wraps) return velmora::ui::fittedFont(font(), text_, box.width(), this);
    // Wrapping breaks the text at spaces, so the widest word is what limits the font size. Empty
    // text leaves this empty.
    QString widest;
    for (const QString &word : text_.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (velmora::ui::textWidth(font(), word, this) > velmora::ui::textWidth(font(), widest, this))
            widest = word;
    return velmora::ui::fittedFont(font(), widest, box.width(), this);
}

void CaptionPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setFont(textFont());
    const int flags = static_cast<int>(alignment_) | Qt::TextWordWrap;
    // Inset text: the light copy below and right makes the black text look pressed in.
    const QRect area = textBox();
    if (insetText_) {
        painter.setPen(kBevelLight);
        painter.drawText(area.translated(1, 1), flags, text_);
    }
    // The role is looked up at each paint, so the text follows a changed palette.
    painter.setPen(textRole_ ? palette().color(*textRole_) : QColor(Qt::black));
    painter.drawText(area, flags, text_);
}

void velmora::ui::fitCaption(CaptionPanel &panel, const QFont &base) {
    panel.setFont(base);
}

void velmora::ui::fitCaptionsAlike(std::span<CaptionPanel *const> panels, const QFont &base) {
    // fittedFont tries smaller sizes, then regular for bold, then narrower:
    // the latest try among the panels is the one they all fit.
    const auto rank = [](const QFont &f) { return std::tuple(f.pixelSize(), f.bold(), f.stretch()); };
    std::optional<QFont> tightest;
    for (CaptionPanel *panel : panels) {
        // textFont fits from the panel's own font, so the base must be set before measuring;
        // otherwise the result of an earlier call would be shrunk further.
        panel->setFont(base);
        const QFont fitted = panel->textFont();
        // Tuples compare from left to right, so size decides first: 11 pixels bold is tighter than
        // 12 regular. At equal size regular ranks below bold, as false sorts before true.
        if (!tightest || rank(fitted) < rank(*tightest)) tightest = fitted;
    }
    if (!tightest) return;
    for (CaptionPanel *panel : panels) panel->setFont(*tightest);
}

ValueDisplay::ValueDisplay(QWidget *parent, bool bold) : QWidget(parent) {
    setFont(sansFont(bold));
}

void ValueDisplay::setText(const QString &text) {
    // An unchanged value causes neither a repaint nor a notice to accessibility tools.
    if (text == text_) return;
    text_ = text;
    update();
    velmora::ui::notifyAccessibleValueChanged(this);
}

QRect ValueDisplay::textBox() const {
    // The 3 is the bevel of 2 that paintEvent draws plus one clear pixel; the two numbers have to
    // change together.
    return rect().adjusted(3, 3, -3, -3);
}

QFont ValueDisplay::textFont() const {
    // Crisp glyphs, so the text is the display's own bright green and not blended into the black.
    QFont crisp = font();
    crisp.setStyleStrategy(QFont::NoAntialias);
    return velmora::ui::fittedFont(crisp, text_, textBox().width(), this);
}

void ValueDisplay::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    drawBevel(painter, rect(), 2, true);
    painter.setFont(textFont());
    painter.setPen(kDisplayGreen);
    painter.drawText(textBox(), Qt::AlignCenter, text_);
}

void ValueDisplay::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) emit doubleClicked();
}
