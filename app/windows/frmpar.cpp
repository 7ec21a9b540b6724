// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmpar.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>

#include "accessibility.h"
#include "fader.h"
#include "freqpar.h"
#include "knob.h"
#include "look.h"
#include "panel3d.h"
#include "pictures.h"
#include "programkeys.h"
#include "session/program.h"
#include "valueentry.h"

namespace {

using velmora::ui::px;
using velmora::ui::twipsRect;
namespace pictures = velmora::ui::pictures;

// A number as a reader writes it: "\u221212", "0", "+12".
QString signedNumber(int value) {
    // QString::number would write a hyphen for a negative value, so the minus sign is put before
    // the magnitude: -12 gives the sign and then "12". The negation needs a value above the lowest
    // int, which knob limits are.
    if (value < 0) return QChar(0x2212) + QString::number(-value);
    return value > 0 ? QLatin1Char('+') + QString::number(value) : QStringLiteral("0");
}

// Makes a bold, centred label in blue. palette() gives a read-only reference, so a copy is changed
// and set back. The caller still has to place the label.
QLabel *blueLabel(const char *name, const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, velmora::ui::kLabelBlue);
    label->setPalette(palette);
    label->setFont(velmora::ui::sansFont(true));
    return label;
}

}  // namespace

// The panels are built first, because the tab order and the tool tips use the controls they
// create. User actions go from the controls to the program, and the program answers through the
// setters further down. The program must outlive the window.
frmPar::frmPar(velmora::Program &program, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), program_(program) {
    setObjectName(QStringLiteral("frmPar"));
    setWindowTitle(QStringLiteral("Velmora"));
    setWindowIcon(pictures::programIcon());
    setFixedSize(px(2640), px(4215));
    velmora::ui::paintWithPanelColour(*this);
    buildSectionPanel();
    buildLevelPanel();
    // Each call puts its second widget right after its first, so the pairs must be given as one
    // chain from front to back. The order of creation would not do: the gain knob is created
    // first.
    setTabOrder(Knob1_, Knob2_);
    setTabOrder(Knob2_, Knob3_);
    setTabOrder(Knob3_, GRange_);
    setTabOrder(GRange_, SSCommand3_);
    setTabOrder(SSCommand3_, Mixer4_);
    addKeysAndTips();
}

// Tool tips that say what each control is and which keys work it.
void frmPar::addKeysAndTips() {
    // The keys set here are also written out in the tool tips below, so the two must be changed
    // together.
    velmora::ui::addProgramShortcut(*this, QKeySequence(Qt::CTRL | Qt::Key_G), *GRange_);
    velmora::ui::addProgramShortcut(*this, QKeySequence(Qt::CTRL | Qt::Key_F), *SSCommand3_);
    const QString turning = QStringLiteral(": drag up or down, wheel, arrow keys; Enter to type the value");
    Knob1_->setToolTip(QStringLiteral("Centre frequency") + turning);
    Knob2_->setToolTip(QStringLiteral("Band width") + turning);
    Knob3_->setToolTip(QStringLiteral("Gain") + turning);
    GRange_->setToolTip(QStringLiteral("Gain range: \u00B112 or \u00B124 dB (Ctrl+G)"));
    SSCommand3_->setToolTip(QStringLiteral("Frequency parameters: the knob's range and scale (Ctrl+F)"));
    Mixer4_->setToolTip(QStringLiteral("Output level: drag, wheel or arrow keys"));
}

// The order matters: the lamp's images come before the lamp is set, and the knobs and displays
// come before the connections that look them up through knob() and display().
void frmPar::buildSectionPanel() {
    Panel3D1_ = new Panel3D(this, 1, 3);
    Panel3D1_->setObjectName(QStringLiteral("Panel3D1"));
    Panel3D1_->setGeometry(twipsRect(0, 0, 1725, 4215));

    // The two hidden pictures hold the lamp's images; the lamp shows a copy of one.
    Picture3_ = hiddenPicture("Picture3", pictures::lampGrey(), Panel3D1_);
    Picture2_ = hiddenPicture("Picture2", pictures::lampGreen(), Panel3D1_);
    Picture1_ = new QLabel(Panel3D1_);
    Picture1_->setObjectName(QStringLiteral("Picture1"));
    Picture1_->setGeometry(twipsRect(1080, 2640, 240, 240));
    velmora::ui::paintWithPanelColour(*Picture1_);
    // Needs all three pictures, since it copies the grey image from Picture3_ into Picture1_.
    setGainRangeLamp(false);

    Knob3_ = namedKnob("Knob3", twipsRect(240, 1920, 615, 615));
    Knob2_ = namedKnob("Knob2", twipsRect(240, 1080, 615, 615));
    Knob1_ = namedKnob("Knob1", twipsRect(240, 240, 615, 615));
    Knob1_->setTickCaptions(true);
    // These ranges are only for the start; the program replaces them through setKnobRange.
    Knob1_->setRange(1, 100);
    Knob2_->setRange(1, 100);
    Knob3_->setRange(-16, 16);
    // The scrolled signals are not connected yet, so these starting values do not reach the
    // program.
    for (::Knob *k : {Knob1_, Knob2_, Knob3_}) k->setValue(0);

    Panel3D2_ = valueDisplay("Panel3D2", Panel3D1_, twipsRect(855, 360, 615, 255));
    Panel3D3_ = valueDisplay("Panel3D3", Panel3D1_, twipsRect(855, 1200, 615, 255));
    Panel3D4_ = valueDisplay("Panel3D4", Panel3D1_, twipsRect(855, 2040, 615, 255));

    // The panels are children of Panel3D1_ and no member keeps them, as their texts stay fixed.
    auto caption = [this](const char *name, const QString &text, Qt::Alignment alignment, QRect place) {
        auto *panel = new CaptionPanel(text, alignment, Panel3D1_);
        panel->setObjectName(QString::fromLatin1(name));
        panel->setGeometry(place);
        return panel;
    };
    // Covers 720 to 1215 across and 2760 to 3255 down, and so overlaps the lamp's square, which
    // starts at 1080, 2640 and is 240 wide. This is why the lamp is raised afterwards.
    caption("Panel3D6",
            QStringLiteral("Gain Range"),
            Qt::AlignLeft | Qt::AlignVCenter,
            twipsRect(720, 2760, 495, 495));
    caption(
        "Panel3D7", QStringLiteral("Freq"), Qt::AlignHCenter | Qt::AlignTop, twipsRect(240, 840, 615, 255));
    caption("Panel3D8",
            QStringLiteral("Band Width"),
            Qt::AlignHCenter | Qt::AlignTop,
            twipsRect(120, 1680, 975, 255));
    caption(
        "Panel3D9", QStringLiteral("Gain"), Qt::AlignHCenter | Qt::AlignTop, twipsRect(240, 2520, 615, 255));
    caption(
        "SSPanel4", QStringLiteral("Set"), Qt::AlignLeft | Qt::AlignVCenter, twipsRect(720, 3360, 495, 255));

    SSCommand3_ = new QPushButton(Panel3D1_);
    SSCommand3_->setObjectName(QStringLiteral("SSCommand3"));
    SSCommand3_->setGeometry(twipsRect(360, 3360, 255, 255));

    blueLabel("Label1", QStringLiteral("EQ Section"), Panel3D1_)
        ->setGeometry(twipsRect(240, 3840, 1095, 255));

    GRange_ = new QPushButton(Panel3D1_);
    GRange_->setObjectName(QStringLiteral("GRange"));
    GRange_->setGeometry(twipsRect(360, 2880, 255, 255));
    // Being checkable, the button passes its new state with clicked.
    GRange_->setCheckable(true);

    // The lamp and the displays lie over the caption panels they sit beside.
    Picture1_->raise();

    connect(
        Knob1_, &::Knob::scrolled, this, [this](int position) { program_.frequencyKnobScrolled(position); });
    connect(
        Knob2_, &::Knob::scrolled, this, [this](int position) { program_.bandWidthKnobScrolled(position); });
    connect(Knob3_, &::Knob::scrolled, this, [this](int position) { program_.gainKnobScrolled(position); });
    // One entry field serves all three knobs. entryKnob_ records which of them it was last opened
    // for.
    entry_ = new ValueEntry(Panel3D1_);
    connect(entry_, &ValueEntry::finished, this, [this] {
        // Gives the keyboard back to the knob whose value was typed, so that the arrow keys go on
        // working it. entryKnob_ is empty until the first opening.
        if (entryKnob_) knob(*entryKnob_)->setFocus(Qt::OtherFocusReason);
    });
    // The value is captured by copy, because the handlers run long after the loop variable has
    // gone. A knob and its display both lead to the same entry.
    for (velmora::Knob which : {velmora::Knob::frequency, velmora::Knob::bandWidth, velmora::Knob::gain}) {
        connect(knob(which), &::Knob::entryRequested, this, [this, which] { openValueEntry(which); });
        connect(display(which), &ValueDisplay::doubleClicked, this, [this, which] { openValueEntry(which); });
    }
    connect(GRange_, &QPushButton::clicked, this, [this](bool down) { program_.gainRangeClicked(down); });
    // The dialog is a temporary that lives until exec() returns, so the handler waits here while
    // the dialog is open.
    connect(SSCommand3_, &QPushButton::clicked, this, [this] { freqPar(program_, this).exec(); });
}

void frmPar::buildLevelPanel() {
    SSPanel3_ = new Panel3D(this, 1, 3);
    SSPanel3_->setObjectName(QStringLiteral("SSPanel3"));
    SSPanel3_->setGeometry(twipsRect(1800, 0, 840, 4215));
    Mixer4_ = new Fader(SSPanel3_);
    Mixer4_->setObjectName(QStringLiteral("Mixer4"));
    Mixer4_->setGeometry(twipsRect(240, 480, 375, 1980));
    Panel3D5_ = valueDisplay("Panel3D5", SSPanel3_, twipsRect(120, 2520, 615, 255));
    auto *volume = new CaptionPanel(QStringLiteral("Volume"), Qt::AlignHCenter | Qt::AlignTop, SSPanel3_);
    volume->setObjectName(QStringLiteral("Panel3D10"));
    volume->setGeometry(twipsRect(120, 2880, 615, 255));
    auto *master = blueLabel("Label2", QStringLiteral("Master"), SSPanel3_);
    // Replaces the centring that blueLabel sets.
    master->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    master->setGeometry(twipsRect(120, 3840, 615, 255));
    connect(Mixer4_, &Fader::moved, this, [this](int position) { program_.faderMoved(position); });
}

::Knob *frmPar::namedKnob(const char *name, QRect place) {
    // The leading colons pick the widget class; velmora::Knob is the enumeration that names the
    // three knobs.
    auto *k = new ::Knob(Panel3D1_);
    k->setObjectName(QString::fromLatin1(name));
    k->setGeometry(place);
    return k;
}

ValueDisplay *frmPar::valueDisplay(const char *name, QWidget *container, QRect place) {
    auto *display = new ValueDisplay(container);
    display->setObjectName(QString::fromLatin1(name));
    display->setGeometry(place);
    return display;
}

// The label serves only as a store for a pixmap. It is hidden explicitly so that it stays unseen
// when its container is shown, and setGainRangeLamp reads the image from it.
QLabel *frmPar::hiddenPicture(const char *name, const QPixmap &image, QWidget *container) {
    auto *picture = new QLabel(container);
    picture->setObjectName(QString::fromLatin1(name));
    picture->setGeometry(twipsRect(0, 0, 270, 270));
    picture->setPixmap(image);
    picture->hide();
    return picture;
}

::Knob *frmPar::knob(velmora::Knob which) const {
    switch (which) {
        case velmora::Knob::frequency:
            return Knob1_;
        case velmora::Knob::bandWidth:
            return Knob2_;
        case velmora::Knob::gain:
            return Knob3_;
    }
    // Reached only with a value outside the enumeration. Callers use the result without a check,
    // so a new enumerator needs a case here and in both display() functions.
    return nullptr;
}

// Covers the level display as well, which has a fader and no knob. The overload below takes a knob
// and gives the display beside it.
ValueDisplay *frmPar::display(velmora::Display which) const {
    switch (which) {
        case velmora::Display::frequency:
            return Panel3D2_;
        case velmora::Display::bandWidth:
            return Panel3D3_;
        case velmora::Display::gain:
            return Panel3D4_;
        case velmora::Display::level:
            return Panel3D5_;
    }
    return nullptr;
}

ValueDisplay *frmPar::display(velmora::Knob which) const {
    switch (which) {
        case velmora::Knob::frequency:
            return Panel3D2_;
        case velmora::Knob::bandWidth:
            return Panel3D3_;
        case velmora::Knob::gain:
            return Panel3D4_;
    }
    return nullptr;
}

// Opens the entry over the knob's display, filled with the present value. What is typed comes back
// through the callback to takeTypedValue, whose result tells the entry whether the value was
// taken.
void frmPar::openValueEntry(velmora::Knob which) {
    ::Knob *k = knob(which);
    // A double click on the display can arrive while its knob is disabled or hidden, and must then
    // change nothing.
    if (!k->isEnabled() || !k->isVisible()) return;
    QString text;
    switch (which) {
        case velmora::Knob::frequency:
            text = displayText(velmora::Display::frequency).trimmed();  // the centre, as shown
            break;
        case velmora::Knob::bandWidth:
            text = displayText(velmora::Display::bandWidth).trimmed();  // in Hz, as shown
            break;
        case velmora::Knob::gain:
            // Taken from the knob and not from the display, so the text is a whole number in the
            // same units that the typed gain is checked in.
            text = QString::number(k->value());
            break;
    }
    // Set before the entry opens, so that the finished handler finds the right knob.
    entryKnob_ = which;
    // The display's geometry can be used unchanged because the entry and the three displays share
    // the parent Panel3D1_. The third argument is true for the gain alone, the one value whose
    // range goes below zero.
    entry_->open(display(which)->geometry(), text, which == velmora::Knob::gain, [this, which](long value) {
        return takeTypedValue(which, value);
    });
}

// Returns true when the value was taken. A refusal leaves the knob where it was and puts the
// standing value back into the entry.
bool frmPar::takeTypedValue(velmora::Knob which, long value) {
    ::Knob *k = knob(which);
    switch (which) {
        case velmora::Knob::frequency:
            return takeTypedCentre(value);
        case velmora::Knob::bandWidth: {
            // Hz, taken as the setting whose band width at the centre shown lies nearest.
            const long centre = displayText(velmora::Display::frequency).trimmed().toLong();
            // The search needs the centre as well as the typed width, and takes the centre from
            // the display, so it works with the frequency the user sees. Text that is no number
            // would count as 0.
            const std::optional<std::int16_t> setting =
                velmora::nearestBandWidthSetting(value, static_cast<std::int32_t>(centre));
            // No setting fits: the old width returns with a beep but without a tip, as no reason
            // is passed.
            if (!setting) {
                refuseTypedValue(displayText(velmora::Display::bandWidth).trimmed(), QString());
                return false;
            }
            k->jumpTo(velmora::bandWidthKnobPosition(*setting));
            // The typed width was only matched to the nearest setting, so the entry takes the
            // width on display after the jump instead of keeping what was typed.
            entry_->setText(displayText(velmora::Display::bandWidth).trimmed());
            return true;
        }
        case velmora::Knob::gain:
            // Both limits are allowed: with a range of -16 to 16, 16 is taken and 17 refused. The
            // comparison is made in long, before the cast to int, so a very large number cannot
            // wrap round into the range.
            if (value < k->minimum() || value > k->maximum()) {
                refuseTypedValue(QString::number(k->value()),
                                 QStringLiteral("The gain lies between %1 and %2 dB at this gain range")
                                     .arg(signedNumber(k->minimum()), signedNumber(k->maximum())));
                return false;
            }
            k->jumpTo(static_cast<int>(value));
            return true;
    }
    return false;
}

// Unlike the other two values, the centre does not go through the knob: the program checks it and
// decides.
bool frmPar::takeTypedCentre(long centre) {
    const velmora::FrequencyParametersCheck check = program_.typedCentreFrequency(centre);
    if (check == velmora::FrequencyParametersCheck::accepted) return true;
    // Refused: the display shows the centre that stands again.
    entry_->setText(displayText(velmora::Display::frequency).trimmed());
    // The centre's refusal has beeped and shown its message; a scale the
    // opened file no longer allows has not.
    if (check != velmora::FrequencyParametersCheck::centreRefused) entry_->beep();
    return false;
}

// The stored text goes back first, then the beep sounds. The tip, if there is a reason to give,
// appears at the entry's lower left corner, converted to screen coordinates as showText needs.
void frmPar::refuseTypedValue(const QString &stored, const QString &why) {
    entry_->setText(stored);
    entry_->beep();
    if (!why.isEmpty()) QToolTip::showText(entry_->mapToGlobal(QPoint(0, entry_->height())), why, entry_);
}

// Switches the knobs, both buttons and the fader together. Disabling also closes an open entry, so
// that no value is typed for a knob that can no longer be turned; openValueEntry refuses to open
// it again until the knob is enabled.
void frmPar::setSectionControlsEnabled(bool enabled) {
    for (QWidget *control :
         std::initializer_list<QWidget *>{Knob1_, Knob2_, Knob3_, GRange_, Mixer4_, SSCommand3_})
        control->setEnabled(enabled);
    if (!enabled) entry_->close();
}

void frmPar::setDisplay(velmora::Display which, const QString &text) {
    display(which)->setText(text);
}

QString frmPar::displayText(velmora::Display which) const {
    return display(which)->text();
}

// For the gain knob these limits also decide which typed values are accepted and which numbers the
// refusal names.
void frmPar::setKnobRange(velmora::Knob which, int minimum, int maximum) {
    knob(which)->setRange(minimum, maximum);
}

void frmPar::setKnobPosition(velmora::Knob which, int position) {
    knob(which)->setValue(position);
}

// A hidden knob also refuses the value entry, though its display stays in place.
void frmPar::setKnobsVisible(bool visible) {
    for (::Knob *k : {Knob1_, Knob2_, Knob3_}) k->setVisible(visible);
}

void frmPar::setGainRangeToggle(bool down) {
    // Setting the toggle from the program is no click.
    GRange_->setChecked(down);
}

// Copies the green or grey image to the visible lamp. Assistive technology is told last, when the
// flag and the picture both have their new state.
void frmPar::setGainRangeLamp(bool on) {
    lampOn_ = on;
    Picture1_->setPixmap((on ? Picture2_ : Picture3_)->pixmap());
    velmora::ui::notifyAccessibleValueChanged(Picture1_);
}

int frmPar::faderPosition() const {
    return Mixer4_->value();
}

void frmPar::setFaderPosition(int position) {
    Mixer4_->setValue(position);
}

// While closable_ is false a request to close is turned down and the window stays open. Leaving
// out the close button is not enough for this, since the request can also come from the keyboard
// or the system.
void frmPar::closeEvent(QCloseEvent *event) {
    if (closable_)
        event->accept();
    else
        event->ignore();
}
