#include "panel3d.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "look.h"

using velmora::ui::drawBevel;
using velmora::ui::kBevelLight;
using velmora::ui::kDisplayGreen;
using velmora::ui::paintWithPanelColour;
using velmora::ui::sansFont;

namespace velmora::ui {

void drawBevel(QPainter &painter, const QRect &rect, int width, bool inset) {
    const QColor topLeft = inset ? kBevelShadow : kBevelLight;
    const QColor bottomRight = inset ? kBevelLight : kBevelShadow;
    QRect edge = rect;
    for (int i = 0; i < width && edge.width() > 1 && edge.height() > 1; ++i) {
        painter.setPen(topLeft);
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

void CaptionPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const int flags = static_cast<int>(alignment_) | Qt::TextWordWrap;
    // Inset text: the light copy below and right makes the black text look pressed in.
    const QRect area = rect().adjusted(1, 1, -1, -1);
    if (insetText_) {
        painter.setPen(kBevelLight);
        painter.drawText(area.translated(1, 1), flags, text_);
    }
    painter.setPen(textRole_ ? palette().color(*textRole_) : QColor(Qt::black));
    painter.drawText(area, flags, text_);
}

void velmora::ui::fitCaption(CaptionPanel &panel, const QFont &base) {
    panel.setFont(fittedFont(base, panel.text(), panel.width() - 3));
}

ValueDisplay::ValueDisplay(QWidget *parent, bool bold) : QWidget(parent) {
    setFont(sansFont(bold));
}

void ValueDisplay::setText(const QString &text) {
    text_ = text;
    update();
}

void ValueDisplay::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    drawBevel(painter, rect(), 2, true);
    // Crisp glyphs, so the text is the display's own bright green and not blended into the black.
    QFont crisp = font();
    crisp.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(velmora::ui::fittedFont(crisp, text_, width() - 4));
    painter.setPen(kDisplayGreen);
    painter.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignCenter, text_);
}

void ValueDisplay::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) emit doubleClicked();
}
