// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysislayer.h"

#include <QAction>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <vector>

#include "programkeys.h"
#include "qtdc.h"
#include "analysisplot.h"

using velmora::spectrum::PlotFrame;
using velmora::spectrum::Spectrum;

namespace {

// The fill up from the bottom to each column's row, kept only where the
// plot's canvas shows its black background.
QImage fillBehindResponse(const std::vector<int> &rows, const QImage &canvas) {
    QImage fill(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    fill.fill(Qt::transparent);
    const QRgb background = qRgb(0, 0, 0);
    const QRgb colour = SpectrumLayer::kFillColour.rgba();
    // setPixel stores the value as it is in this format, so the colour must already be multiplied
    // by its alpha: 70, 130, 180 at alpha 110 becomes about 30, 56, 78.
    const QRgb premultiplied = qPremultiply(colour);
    for (int x = 0; x < canvas.width() && x < static_cast<int>(rows.size()); ++x) {
        // Rows count downwards, so the fill runs from the spectrum's row to the bottom edge. A row
        // at or past the height leaves its column empty; a negative one would read outside the
        // canvas.
        for (int y = rows[static_cast<std::size_t>(x)]; y < canvas.height(); ++y) {
            // The mask drops the alpha byte, so only exact black counts as background. A pixel of
            // the curve or grid, even a nearly black one, gets no fill.
            if ((canvas.pixel(x, y) & 0xFFFFFFu) == (background & 0xFFFFFFu))
                fill.setPixel(x, y, premultiplied);
        }
    }
    return fill;
}

QPolygon outline(const std::vector<int> &rows) {
    QPolygon line;
    for (std::size_t x = 0; x < rows.size(); ++x) line << QPoint(static_cast<int>(x), rows[x]);
    return line;
}

}  // namespace

SpectrumLayer::SpectrumLayer(PictureBox &plot) : QWidget(&plot), plot_(plot) {
    setObjectName(QStringLiteral("SpectrumLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    // The layer is in no layout, so it learns of the plot's new size only by watching its events;
    // the call below sets the first geometry.
    plot_.installEventFilter(this);
    followPlot();
}

void SpectrumLayer::setLongTerm(Spectrum spectrum) {
    longTerm_ = std::move(spectrum);
    update();
}

void SpectrumLayer::setShortTerm(Spectrum spectrum) {
    shortTerm_ = std::move(spectrum);
    update();
}

void SpectrumLayer::clearShortTerm() {
    // An empty spectrum stands for none, and paintEvent skips it.
    setShortTerm({});
}

void SpectrumLayer::clear() {
    longTerm_ = {};
    shortTerm_ = {};
    update();
}

void SpectrumLayer::setLogarithmic(bool logarithmic) {
    logarithmic_ = logarithmic;
    update();
}

void SpectrumLayer::setShown(bool shown) {
    // This return ends the round trip with the menu entry, where each side's signal sets the
    // other. isShown() asks for the layer's own hidden flag, so it also holds before the window is
    // open.
    if (shown == isShown()) return;
    setVisible(shown);
    emit shownChanged(shown);
}

double SpectrumLayer::reference(const Spectrum &drawn) const {
    // While a long-term spectrum is there, both lines take their level from it and can be compared
    // by height.
    return velmora::spectrum::referenceLevel(longTerm_.empty() ? drawn : longTerm_);
}

void SpectrumLayer::paintEvent(QPaintEvent *) {
    const QImage &canvas = plot_.canvas();
    // Rows are worked out for the layer's size but tested against canvas pixels, so the two must
    // match one to one; otherwise nothing is painted.
    if (canvas.size() != size() || width() < 2) return;
    QPainter painter(this);
    if (!longTerm_.empty()) {
        const PlotFrame frame{width(), height(), longTerm_.sampleRate, logarithmic_};
        const std::vector<int> rows = velmora::spectrum::spectrumRows(longTerm_, frame, reference(longTerm_));
        painter.drawImage(0, 0, fillBehindResponse(rows, canvas));
        painter.setPen(kLongTermLine);
        painter.drawPolyline(outline(rows));
    }
    if (!shortTerm_.empty()) {
        const PlotFrame frame{width(), height(), shortTerm_.sampleRate, logarithmic_};
        painter.setPen(kShortTermLine);
        painter.drawPolyline(
            outline(velmora::spectrum::spectrumRows(shortTerm_, frame, reference(shortTerm_))));
    }
}

bool SpectrumLayer::eventFilter(QObject *watched, QEvent *event) {
    // Only watches: the event still goes on to the plot, which needs it itself.
    if (watched == &plot_ && event->type() == QEvent::Resize) followPlot();
    return QWidget::eventFilter(watched, event);
}

void SpectrumLayer::followPlot() {
    // Moved in by the border, so that the layer's pixel (0, 0) lies over the canvas's.
    setGeometry(QRect(QPoint(PictureBox::kBorder, PictureBox::kBorder), plot_.innerSize()));
}

QAction *addSpectrumSwitch(QWidget &window, SpectrumLayer &layer) {
    auto *action = new QAction(QStringLiteral("Show spectrum"), &window);
    action->setObjectName(QStringLiteral("showSpectrum"));
    action->setCheckable(true);
    // Set before the connections, so taking over the layer's state does not call setShown.
    action->setChecked(layer.isShown());
    QObject::connect(action, &QAction::toggled, &layer, &SpectrumLayer::setShown);
    QObject::connect(&layer, &SpectrumLayer::shownChanged, action, &QAction::setChecked);
    window.addAction(action);
    window.setContextMenuPolicy(Qt::ActionsContextMenu);
    velmora::ui::addContextMenuKeys(window);
    return action;
}
