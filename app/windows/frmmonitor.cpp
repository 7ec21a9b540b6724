// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmmonitor.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QString>

#include "dialogpictures.h"
#include "frequencylevelslayer.h"
#include "look.h"
#include "monitor/labels.h"
#include "panel3d.h"
#include "pictures.h"
#include "qtdc.h"
#include "session/program.h"

using velmora::ui::px;
using velmora::ui::twipsRect;

namespace {

// The place and first caption of one frequency label. The top is not stored, because the whole row
// shares kFrequencyLabelTop.
struct LabelPlace {
    int left;  // twips, within SSPanel1
    int width;
    const char *caption;
};

// SSPanel2(0 ... 10): below the plot; the captions until the first activation.
constexpr std::array<LabelPlace, 11> kFrequencyLabelPlaces{{
    {240, 510, "0"},
    {735, 510, "2"},
    {1245, 495, "4"},
    {1680, 600, "6"},
    {2190, 555, "8"},
    {2655, 585, "10"},
    {3120, 615, "12"},
    {3735, 375, "14"},
    {4245, 375, "16"},
    {4710, 375, "18"},
    {5160, 375, "KHz"},
}};
// The plot ends at 240 + 3495 = 3735, which leaves 105 twips between it and the labels.
constexpr int kFrequencyLabelTop = 3840;

// SSPanel2(13 ... 19): the tops of the gain labels, bottom (-24 dB) to top (+24 dB).
constexpr std::array<int, 7> kGainLabelTops{3585, 2730, 2085, 1875, 1650, 1005, 150};
// The gain labels reach from 120 to 375, 105 twips short of the plot's left edge at 480.
constexpr int kGainLabelLeft = 120;
constexpr int kGainLabelWidth = 255;

// The first label of each row is one pixel shorter than the others.
constexpr int labelHeight(bool firstOfRow) {
    return firstOfRow ? 240 : 255;
}

}  // namespace

// Nothing is plotted here. The picture area asks for its content through repaintNeeded, redraw
// passes that on to the program, and the labels get their later texts on activation.
frmMonitor::frmMonitor(velmora::Program &program, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      program_(program) {
    setObjectName(QStringLiteral("frmMonitor"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Monitor"));
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);  // as the other secondary windows
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    setWindowIcon(velmora::ui::pictures::programIcon());
    setFont(velmora::ui::sansFont(true));
    // The panel is 5790 wide and the window 5775, so the panel's last 15 twips at the right are
    // cut off.
    setFixedSize(px(kWidthTwips), px(kHeightTwips));

    SSPanel1_ = new Panel3D(this, 1, 3);
    SSPanel1_->setObjectName(QStringLiteral("SSPanel1"));
    SSPanel1_->setGeometry(twipsRect(0, 0, 5790, 4215));

    Picture1_ = new PictureBox(SSPanel1_);
    Picture1_->setObjectName(QStringLiteral("Picture1"));
    Picture1_->setGeometry(twipsRect(480, 240, 4935, 3495));
    Picture1_->setColours(Qt::black, Qt::red, Qt::red);
    connect(Picture1_, &PictureBox::repaintNeeded, this, &frmMonitor::redraw);
    // Created before the scale and the switch, which both need the layer.
    spectrum_ = new SpectrumLayer(*Picture1_);
    new SpectrumScale(*Picture1_, *spectrum_);
    addSpectrumSwitch(*this, *spectrum_);
    connect(spectrum_, &SpectrumLayer::shownChanged, this, [this](bool shown) {
        program_.spectrumSwitched(shown);
    });

    createFrequencyLabels();
    createGainLabels();

    // The saved place is that of the window frame in twips, as closeEvent hands it over. move()
    // also takes the frame's corner for a window, so the position does not creep by the frame's
    // thickness from one opening to the next.
    const velmora::TwipsPoint saved = program_.savedPosition(velmora::WindowId::monitor);
    move(px(saved.left), px(saved.top));
}

void frmMonitor::createFrequencyLabels() {
    for (std::size_t i = 0; i < kFrequencyLabelPlaces.size(); ++i) {
        const LabelPlace &place = kFrequencyLabelPlaces[i];
        auto *panel = new CaptionPanel(QString::fromLatin1(place.caption), Qt::AlignCenter, SSPanel1_, true);
        panel->setObjectName(QStringLiteral("SSPanel2_%1").arg(i));
        panel->setGeometry(twipsRect(place.left, kFrequencyLabelTop, place.width, labelHeight(i == 0)));
        frequencyLabels_[i] = panel;
    }
    // Runs after the loop because it takes the whole array, in which every pointer must be set by
    // then.
    velmora::ui::fitCaptionsAlike(frequencyLabels_, font());  // one size along the axis
}

// The texts and kGainLabelTops run in the same order, lowest gain first: index 0 stands at 3585
// near the bottom, index 6 at 150. There must be a text for each of the seven tops.
void frmMonitor::createGainLabels() {
    const auto texts = velmora::gainLabels();
    for (std::size_t i = 0; i < kGainLabelTops.size(); ++i) {
        auto *panel = new CaptionPanel(
            QString::fromStdString(texts[i]), Qt::AlignRight | Qt::AlignVCenter, SSPanel1_, true);
        panel->setObjectName(QStringLiteral("SSPanel2_%1").arg(kFirstGainLabel + static_cast<int>(i)));
        panel->setGeometry(
            twipsRect(kGainLabelLeft, kGainLabelTops[i], kGainLabelWidth, labelHeight(i == 0)));
        gainLabels_[i] = panel;
    }
    velmora::ui::fitCaptionsAlike(gainLabels_, font());
}

// Maps a control number to one of two arrays. 15 is past the frequency labels and becomes gain
// index 15 - 13 = 2; 11 becomes -2 and 20 becomes 7, so both give null, which callers must expect.
CaptionPanel *frmMonitor::label(int index) const {
    if (index >= 0 && index < static_cast<int>(frequencyLabels_.size())) {
        return frequencyLabels_[static_cast<std::size_t>(index)];
    }
    const int gainIndex = index - kFirstGainLabel;
    if (gainIndex >= 0 && gainIndex < static_cast<int>(gainLabels_.size())) {
        return gainLabels_[static_cast<std::size_t>(gainIndex)];
    }
    return nullptr;
}

// Draws at once instead of queueing a repaint. The context and size come from the picture area and
// go straight to the program.
void frmMonitor::redraw() {
    Picture1_->drawWith(
        [this](GdiDC *dc, int width, int height) { program_.updateMonitor(dc, width, height); });
}

// The new texts may differ in length from the old ones, so the row is fitted again to keep one
// size.
void frmMonitor::showFrequencyLabels(const std::array<std::string, 11> &texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        frequencyLabels_[i]->setText(QString::fromStdString(texts[i]));
    }
    velmora::ui::fitCaptionsAlike(frequencyLabels_, font());
}

// The loop is bounded by the number of texts, so they must not outnumber the seven labels.
void frmMonitor::writeGainLabels() {
    const auto texts = velmora::gainLabels();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        gainLabels_[i]->setText(QString::fromStdString(texts[i]));
    }
    velmora::ui::fitCaptionsAlike(gainLabels_, font());
}

// The event still goes to QWidget afterwards, so the usual handling of an activation is kept.
bool frmMonitor::event(QEvent *event) {
    if (event->type() == QEvent::WindowActivate) {
        writeGainLabels();
        program_.monitorActivated();
    }
    return QWidget::event(event);
}

// Reached by the close button and by Escape alike, since the shortcut calls close(). The position
// is handed over while the window still exists; accepting the event then lets Qt delete it.
void frmMonitor::closeEvent(QCloseEvent *event) {
    const QPoint outer = pos();
    program_.monitorClosed(velmora::TwipsPoint{velmora::ui::twips(outer.x()), velmora::ui::twips(outer.y())});
    event->accept();
}
