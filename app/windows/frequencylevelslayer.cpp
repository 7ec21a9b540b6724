// SPDX-License-Identifier: GPL-3.0-or-later
#include "frequencylevelslayer.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <vector>

#include "analysis/frequencylevelsplot.h"
#include "programkeys.h"
#include "qtdc.h"

using velmora::spectrum::PlotFrame;
using velmora::spectrum::Spectrum;

namespace {

// The fill up from the bottom to each column's row, kept only where the
// plot's canvas shows its black background.
QImage fillBehindResponse(const std::vector<int> &rows, const QImage &canvas) {
    QImage fill(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    // Pixels the loop below leaves alone stay transparent, so the plot underneath shows through
    // them.
    fill.fill(Qt::transparent);
    const QRgb background = qRgb(0, 0, 0);
    const QRgb colour = SpectrumLayer::kFillColour.rgba();
    // setPixel stores the value as it is given, so in this image format the colour has to be
    // multiplied by its alpha first: 70, 130, 180 at alpha 110 becomes 30, 56, 78.
    const QRgb premultiplied = qPremultiply(colour);
    for (int x = 0; x < canvas.width() && x < static_cast<int>(rows.size()); ++x) {
        // Rows count downwards from the top, so this runs from the spectrum's line to the bottom;
        // a row at or past the height fills nothing.
        for (int y = rows[static_cast<std::size_t>(x)]; y < canvas.height(); ++y) {
            // The mask drops the alpha byte, so only red, green and blue decide whether a pixel is
            // background.
            if ((canvas.pixel(x, y) & 0xFFFFFFu) == (background & 0xFFFFFFu))
                fill.setPixel(x, y, premultiplied);
        }
    }
    return fill;
}

// The index of a row is its pixel column, so the line has one point per column.
QPolygon outline(const std::vector<int> &rows) {
    QPolygon line;
    for (std::size_t x = 0; x < rows.size(); ++x) line << QPoint(static_cast<int>(x), rows[x]);
    return line;
}

}  // namespace

// Takes the plot's present size at once and follows later ones through the event filter. The
// explicit hide() makes isShown() false from the start, even before the window itself is on
// screen.
SpectrumLayer::SpectrumLayer(PictureBox &plot) : QWidget(&plot), plot_(plot) {
    setObjectName(QStringLiteral("SpectrumLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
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
    setShortTerm({});
}

void SpectrumLayer::setAfter(Spectrum spectrum) {
    after_ = std::move(spectrum);
    update();
}

void SpectrumLayer::clear() {
    longTerm_ = {};
    after_ = {};
    shortTerm_ = {};
    update();
}

// The rows are worked out anew at each paint, so a change of scale needs no new spectra, only a
// repaint.
void SpectrumLayer::setLogarithmic(bool logarithmic) {
    logarithmic_ = logarithmic;
    update();
}

void SpectrumLayer::setShown(bool shown) {
    // Returning on an unchanged state also ends the round trip with the menu entry, which sets the
    // layer and is set by it.
    if (shown == isShown()) return;
    setVisible(shown);
    emit shownChanged(shown);
}

void SpectrumLayer::paintEvent(QPaintEvent *) {
    const QImage &canvas = plot_.canvas();
    // The fill reads the canvas at the layer's own coordinates, so both must have the same size;
    // until they do, nothing is painted.
    if (canvas.size() != size() || width() < 2) return;
    QPainter painter(this);
    if (!longTerm_.empty()) {
        // Each spectrum brings its own sample rate into the frame, so lines of different rates can
        // share the plot.
        const PlotFrame frame{width(), height(), longTerm_.sampleRate, logarithmic_};
        const std::vector<int> rows = velmora::spectrum::spectrumRows(longTerm_, frame);
        // The fill goes first, so that the lines and the legend lie on top of it.
        painter.drawImage(0, 0, fillBehindResponse(rows, canvas));
        painter.setPen(kLongTermLine);
        painter.drawPolyline(outline(rows));
    }
    drawLine(painter, after_, kAfterLine);
    drawLine(painter, shortTerm_, kShortTermLine);
    drawLegend(painter);
}

void SpectrumLayer::drawLine(QPainter &painter, const Spectrum &spectrum, const QColor &colour) const {
    if (spectrum.empty()) return;
    const PlotFrame frame{width(), height(), spectrum.sampleRate, logarithmic_};
    painter.setPen(colour);
    painter.drawPolyline(outline(velmora::spectrum::spectrumRows(spectrum, frame)));
}

// The names of the lines there are, each in its line's colour, at the top
// left, where the black area above the response lies.
void SpectrumLayer::drawLegend(QPainter &painter) const {
    QFont small = font();
    small.setPixelSize(9);
    painter.setFont(small);
    const QFontMetrics metrics(small);
    int x = 4;
    const int baseline = 2 + metrics.ascent();
    const auto entry = [&](const Spectrum &s, const QColor &colour, const QString &name) {
        // An absent spectrum leaves x where it is, so the remaining entries close up without a
        // gap.
        if (s.empty()) return;
        painter.setPen(colour);
        painter.drawLine(x, baseline - metrics.ascent() / 2 + 1, x + 8, baseline - metrics.ascent() / 2 + 1);
        painter.drawText(x + 11, baseline, name);
        // Steps past the 8 pixel dash, its gap and the name, then 8 more: a name 20 pixels wide
        // takes x from 4 to 43.
        x += 11 + metrics.horizontalAdvance(name) + 8;
    };
    entry(longTerm_, kLongTermLine, QStringLiteral("file"));
    entry(after_, kAfterLine, QStringLiteral("after"));
    entry(shortTerm_, kShortTermLine, QStringLiteral("heard"));
}

SpectrumScale::SpectrumScale(PictureBox &plot, SpectrumLayer &layer)
    : QWidget(plot.parentWidget()), plot_(plot) {
    setObjectName(QStringLiteral("SpectrumScale"));
    setToolTip(QStringLiteral("Spectrum level, dBFS (0: a full-scale sine)"));
    // The geometry is read here only, so the plot must already have its place and size in the
    // parent.
    const QRect box = plot.geometry();
    const int right = plot.parentWidget() ? plot.parentWidget()->width() : box.right() + 24;
    setGeometry(QRect(QPoint(box.right() + 1, box.top()), QPoint(right - 1, box.bottom())));
    setVisible(layer.isShown());
    connect(&layer, &SpectrumLayer::shownChanged, this, &QWidget::setVisible);
}

void SpectrumScale::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QFont small = font();
    small.setPixelSize(8);
    small.setBold(false);
    painter.setFont(small);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(small);
    const int inner = plot_.innerSize().height();
    for (int level : velmora::spectrum::scaleLabels()) {
        // rowOfDbfs counts within the plot's inner height, while this widget is as tall as the
        // whole plot, so the border is added.
        const int row = PictureBox::kBorder + velmora::spectrum::rowOfDbfs(level, inner);
        // Levels below zero get a true minus sign in place of the hyphen that QString::number
        // would give.
        const QString text = level > 0   ? QStringLiteral("+%1").arg(level)
                             : level < 0 ? QChar(0x2212) + QString::number(-level)
                                         : QStringLiteral("0");
        // Centres the text on its row but keeps it whole at the ends: with text 10 pixels high,
        // row 1 would give top -4, which becomes 0.
        const int top = std::clamp(row - metrics.height() / 2, 0, height() - metrics.height());
        painter.drawText(
            QRect(2, top, width() - 2, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

bool SpectrumLayer::eventFilter(QObject *watched, QEvent *event) {
    // The resize is only observed; the base class's answer is passed on, so the plot still handles
    // the event itself.
    if (watched == &plot_ && event->type() == QEvent::Resize) followPlot();
    return QWidget::eventFilter(watched, event);
}

void SpectrumLayer::followPlot() {
    setGeometry(QRect(QPoint(PictureBox::kBorder, PictureBox::kBorder), plot_.innerSize()));
}

// The two connections do not chase each other: setShown returns when nothing changes, and an
// action emits toggled only when its check mark changes.
QAction *addSpectrumSwitch(QWidget &window, SpectrumLayer &layer) {
    auto *action = new QAction(QStringLiteral("Show spectrum"), &window);
    action->setObjectName(QStringLiteral("showSpectrum"));
    action->setCheckable(true);
    action->setChecked(layer.isShown());
    QObject::connect(action, &QAction::toggled, &layer, &SpectrumLayer::setShown);
    QObject::connect(&layer, &SpectrumLayer::shownChanged, action, &QAction::setChecked);
    window.addAction(action);
    window.setContextMenuPolicy(Qt::ActionsContextMenu);
    velmora::ui::addContextMenuKeys(window);
    return action;
}
