// SPDX-License-Identifier: GPL-3.0-or-later
#include "frminfo.h"

#include <QKeySequence>
#include <QShortcut>
#include <QShowEvent>

#include "look.h"
#include "panel3d.h"
#include "pictures.h"
#include "session/program.h"

using velmora::ui::px;
using velmora::ui::twipsRect;

namespace {

// Twips, all measured from a field's top. The caption is 240 high and the display starts 240 below
// the top, so the two meet with no gap: a field at top 720 has its caption from 720 to 960 and its
// display from 960 to 1215.
constexpr int kCaptionHeight = 240;  // twips
constexpr int kValueHeight = 255;
constexpr int kValueBelowCaption = 240;

}  // namespace

// Every field exists once the constructor returns, so the program may call setValues before the
// window is shown. The window keeps a reference to the program, which must therefore outlive it.
frmInfo::frmInfo(velmora::Program &program, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      program_(program) {
    setObjectName(QStringLiteral("frmInfo"));
    // Closing destroys the window, so a pointer to it must not be used afterwards. A window opened
    // later is a new object with loaded_ false and asks for its own filling.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("INFO"));
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    setWindowIcon(velmora::ui::pictures::programIcon());
    // Set before the fields are built, because addField fits each caption with font().
    setFont(velmora::ui::sansFont(true));
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(px(2655), px(2655));

    auto *SSPanel1 = new Panel3D(this, 1, 3);
    SSPanel1->setObjectName(QStringLiteral("SSPanel1"));
    SSPanel1->setGeometry(twipsRect(0, 0, 2655, 1935));
    auto *SSPanel15 = new Panel3D(this, 1, 3);
    SSPanel15->setObjectName(QStringLiteral("SSPanel15"));
    // Starts 15 twips above the upper panel's end at 1935, so the two edges overlap, and ends at
    // 1920 + 735 = 2655, the window's height.
    SSPanel15->setGeometry(twipsRect(0, 1920, 2655, 735));

    // The captions are also the keys that valueUnder compares, so a changed caption must be
    // changed there too.
    SSPanel2_ = addField(SSPanel1, QStringLiteral("Input Soundfile"), 120, 120, 2415, "SSPanel3", "SSPanel2");
    SSPanel7_ = addField(SSPanel1, QStringLiteral("Sample Rate"), 120, 720, 975, "SSPanel4", "SSPanel7");
    SSPanel9_ = addField(SSPanel1, QStringLiteral("Bit"), 1320, 720, 375, "SSPanel6", "SSPanel9");
    SSPanel8_ = addField(SSPanel1, QStringLiteral("Channel"), 1920, 720, 615, "SSPanel5", "SSPanel8");
    SSPanel10_ =
        addField(SSPanel1, QStringLiteral("Lenght (sec.)"), 120, 1320, 975, "SSPanel11", "SSPanel10");
    SSPanel12_ = addField(SSPanel1, QStringLiteral("Samples"), 1320, 1320, 1215, "SSPanel13", "SSPanel12");
    SSPanel17_ = addField(SSPanel15, QStringLiteral("Date"), 120, 120, 1095, "SSPanel14", "SSPanel17");
    SSPanel18_ = addField(SSPanel15, QStringLiteral("Time"), 1440, 120, 1095, "SSPanel19", "SSPanel18");

    velmora::ui::centreOnScreen(*this);
}

// Places a caption and its display in the container, with left and top counted from the
// container's corner. Only the display is returned, since the captions are not written again.
ValueDisplay *frmInfo::addField(Panel3D *container, const QString &caption, int left, int top, int width,
                                const char *captionName, const char *displayName) {
    auto *captionPanel = new CaptionPanel(caption, Qt::AlignCenter, container, true);
    captionPanel->setObjectName(QString::fromLatin1(captionName));
    // The date and time captions take the window-text colour, the facts' captions the button-text colour.
    const bool stamp = caption == QLatin1String("Date") || caption == QLatin1String("Time");
    captionPanel->setTextRole(stamp ? QPalette::WindowText : QPalette::ButtonText);
    captionPanel->setGeometry(twipsRect(left, top, width, kCaptionHeight));
    velmora::ui::fitCaption(*captionPanel, font());
    captionPanel->setFocusPolicy(Qt::NoFocus);

    auto *display = new ValueDisplay(container, true);
    display->setObjectName(QString::fromLatin1(displayName));
    display->setGeometry(twipsRect(left, top + kValueBelowCaption, width, kValueHeight));
    display->setFocusPolicy(Qt::NoFocus);
    return display;
}

// The values arrive as finished text and are passed on without a check, so an empty string goes to
// its display as it is.
void frmInfo::setValues(const velmora::InformationValues &values) {
    showValue(SSPanel17_, values.date);
    showValue(SSPanel18_, values.time);
    showValue(SSPanel2_, values.inputSoundfile);
    SSPanel2_->setAccessibleDescription(
        QString::fromStdString(values.wholePath));  // the display keeps its end only
    showValue(SSPanel7_, values.sampleRate);
    showValue(SSPanel8_, values.channel);
    showValue(SSPanel9_, values.bit);
    showValue(SSPanel10_, values.length);
    showValue(SSPanel12_, values.samples);
}

void frmInfo::showValue(ValueDisplay *display, const std::string &value) {
    const QString text = QString::fromStdString(value);
    display->setText(text);  // the display fits it inside its bevel
}

// The match is exact and case-sensitive: "Bit" finds its display, "bit" does not.
QString frmInfo::valueUnder(const QString &caption) const {
    const std::pair<const char *, const ValueDisplay *> fields[] = {
        {"Input Soundfile", SSPanel2_},
        {"Sample Rate", SSPanel7_},
        {"Bit", SSPanel9_},
        {"Channel", SSPanel8_},
        {"Lenght (sec.)", SSPanel10_},
        {"Samples", SSPanel12_},
        {"Date", SSPanel17_},
        {"Time", SSPanel18_},
    };
    for (const auto &[name, display] : fields) {
        if (caption == QLatin1String(name)) {
            return display->text();
        }
    }
    // An unknown caption and a display with no text both give an empty string, so the caller
    // cannot tell them apart.
    return {};
}

// Qt sends this event again whenever a hidden window is shown; loaded_ limits the request to the
// first time.
void frmInfo::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!loaded_) {
        // The load: a fresh filling, with the date and time of this showing.
        loaded_ = true;
        // The flag is already set here, so a show event arriving during the call would not start a
        // second filling.
        program_.refreshInformation();
    }
}
