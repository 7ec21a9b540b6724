// SPDX-License-Identifier: GPL-3.0-or-later
#include "freqpar.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "dialogpictures.h"
#include "look.h"
#include "panel3d.h"
#include "session/program.h"

using velmora::dialogs::DialogButton;
using velmora::dialogs::DialogFrame;
using velmora::ui::px;
using velmora::ui::twipsRect;

namespace {

// The program speaks the same two numbers: they go out through setScaleMode and
// confirmFrequencyParameters and come back in FrequencyScale::mode, so they cannot be renumbered
// here alone.
constexpr int kLogScale = 1;
constexpr int kLinearScale = 2;

// The value of a field: its leading digits, 0 when there are none; a number
// too long for the checks' range stays at the largest 32-bit value, which
// every check refuses as it would refuse the number itself.
long fieldValue(const QString &text) {
    constexpr long kCap = std::numeric_limits<std::int32_t>::max();
    long value = 0;
    // "48a5" gives 48: 4, then 4 * 10 + 8, and the "a" ends the reading. An emptied field never
    // enters the loop and gives 0.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            break;
        }
        value = value * 10 + (c.unicode() - '0');
        if (value >= kCap) {
            return kCap;
        }
    }
    return value;
}

// What the clipboard holds is whole digits, and nothing else.
bool clipboardHoldsDigits() {
    const QString text = QGuiApplication::clipboard()->text();
    // all_of is true for an empty range, so without the first test a clipboard holding no text
    // would count as digits. The range from 0 to 9 is the one the fields' validator takes;
    // QChar::isDigit would also let through digits of other scripts.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

// Keys a text box lets through: digits and Backspace, the keys that type
// nothing (focus moves, cursor keys, Delete), selecting all, copying, and
// pasting digits.
bool isAcceptedKey(const QKeyEvent &key) {
    // The shortcuts are recognised before the typed text is looked at, since the last test refuses
    // anything pressed with Ctrl.
    if (key.matches(QKeySequence::SelectAll) || key.matches(QKeySequence::Copy)) return true;
    if (key.matches(QKeySequence::Paste)) return clipboardHoldsDigits();
    // These keys can carry a control character as their text, which the digit test below would
    // refuse, so they are let through by key code first.
    switch (key.key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:  // reaches the dialog, which cancels
            return true;
        default:
            break;
    }
    // Cursor keys, Home, End and the modifier keys alone come with no text. Return carries a
    // control character, so it goes on to the digit test and is refused there.
    const QString typed = key.text();
    if (typed.isEmpty()) {
        return !key.matches(QKeySequence::Paste) && !key.matches(QKeySequence::Cut);
    }
    // Shift and the keypad flag are left out of the mask, so keypad digits pass, and so do digits
    // on keyboards that need Shift for them.
    return typed.size() == 1 && typed.front() >= QLatin1Char('0') && typed.front() <= QLatin1Char('9') &&
           (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
}

// Returns the panel so that the caller can go on changing it, as the unit labels do with
// setInsetText.
CaptionPanel *addCaption(QWidget *container, const char *name, const char *caption, Qt::Alignment alignment,
                         QRect place) {
    auto *panel = new CaptionPanel(QString::fromLatin1(caption), alignment, container, false);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setGeometry(place);
    velmora::ui::fitCaption(*panel, velmora::ui::sansFont(false));
    return panel;
}

}  // namespace

// Builds the controls, connects them, and only then fills them from the program. With these window
// flags the title bar has no close button; the user leaves by OK, CANCEL or Escape.
freqPar::freqPar(velmora::Program &program, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), program_(program) {
    setObjectName(QStringLiteral("freqPar"));
    setWindowTitle(QStringLiteral("Freq. parameters"));
    setModal(true);
    setFont(velmora::ui::sansFont(true));
    setFixedSize(px(3495), px(2790));
    velmora::ui::paintWithPanelColour(*this);

    auto *Panel3D1 = new Panel3D(this, 1, 3);
    Panel3D1->setObjectName(QStringLiteral("Panel3D1"));
    // The panel takes the full width and the upper 2055 of the dialog's 2790 units of height. The
    // buttons sit in the strip below it, from 2160 to 2160 + 495 = 2655.
    Panel3D1->setGeometry(twipsRect(0, 0, 3495, 2055));
    const QFont captionFont = velmora::ui::sansFont(false);

    const Qt::Alignment leftMiddle = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment leftBottom = Qt::AlignLeft | Qt::AlignBottom;
    addCaption(Panel3D1, "Panel3D3", "min.", Qt::AlignCenter, twipsRect(840, 120, 735, 240));
    addCaption(Panel3D1, "Panel3D4", "max.", Qt::AlignCenter, twipsRect(2160, 120, 735, 255));
    addCaption(Panel3D1, "Panel3D2", "Range", leftMiddle, twipsRect(240, 360, 495, 255));
    addCaption(Panel3D1, "panel3d7", "Freq.", leftMiddle, twipsRect(240, 1080, 495, 255));
    // The units beside the fields are plain text, without the inset effect.
    for (auto [name, place] : {std::pair{"Panel3D5", twipsRect(1680, 360, 255, 255)},
                               std::pair{"Panel3D6", twipsRect(3000, 360, 255, 255)},
                               std::pair{"SSPanel1", twipsRect(1680, 1080, 255, 255)}})
        addCaption(Panel3D1, name, "hz", leftBottom, place)->setInsetText(false);

    Text1_ = addTextBox(Panel3D1, "Text1", twipsRect(840, 360, 735, 315));
    Text2_ = addTextBox(Panel3D1, "Text2", twipsRect(2160, 360, 735, 285));
    Text3_ = addTextBox(Panel3D1, "Text3", twipsRect(840, 1080, 735, 285));

    auto *Frame3D1 = new DialogFrame(QStringLiteral("Scale mode"), Panel3D1);
    Frame3D1->setObjectName(QStringLiteral("Frame3D1"));
    Frame3D1->setGeometry(twipsRect(2160, 720, 1095, 1095));
    Frame3D1->setFont(captionFont);
    // Both options have the frame as parent, which makes them exclude each other. Their places
    // count from the frame's corner: 120, 360 here is 2280, 1080 in the panel.
    Option3D1_ = new QRadioButton(QStringLiteral("Log."), Frame3D1);
    Option3D1_->setObjectName(QStringLiteral("Option3D1"));
    Option3D1_->setGeometry(twipsRect(120, 360, 735, 255));
    Option3D2_ = new QRadioButton(QStringLiteral("Linear"), Frame3D1);
    Option3D2_->setObjectName(QStringLiteral("Option3D2"));
    Option3D2_->setGeometry(twipsRect(120, 720, 855, 195));
    Option3D1_->setChecked(true);

    auto *Command3D1 = new DialogButton(QStringLiteral("         OK"), velmora::dialogs::tickPicture(), this);
    Command3D1->setObjectName(QStringLiteral("Command3D1"));
    Command3D1->setGeometry(twipsRect(120, 2160, 975, 495));
    Command3D1->setFont(captionFont);
    auto *Command3D2 =
        new DialogButton(QStringLiteral("       CANCEL"), velmora::dialogs::crossPicture(), this);
    Command3D2->setObjectName(QStringLiteral("Command3D2"));
    Command3D2->setGeometry(twipsRect(2400, 2160, 975, 495));
    Command3D2->setFont(captionFont);

    // The tab order of the controls: Text1, Text2, the scale options, Text3, OK, CANCEL.
    setTabOrder(Text1_, Text2_);
    // Each call places its second control right after its first, so the calls must follow the
    // order of the chain. Linear comes before Log.
    setTabOrder(Text2_, Option3D2_);
    setTabOrder(Option3D2_, Option3D1_);
    setTabOrder(Option3D1_, Text3_);
    setTabOrder(Text3_, Command3D1);
    setTabOrder(Command3D1, Command3D2);

    // Connected before the filling, which counts as a change of the centre field.
    connect(Text3_, &QLineEdit::textChanged, this, [this] { program_.setTypedFrequency(); });
    // clicked comes from the user's action and not from setChecked, so filling the fields does not
    // send the mode back. A click reaches the program at once, before OK is pressed.
    connect(Option3D1_, &QRadioButton::clicked, this, [this] { program_.setScaleMode(kLogScale); });
    connect(Option3D2_, &QRadioButton::clicked, this, [this] { program_.setScaleMode(kLinearScale); });
    connect(Command3D1, &QPushButton::clicked, this, &freqPar::accept);
    connect(Command3D2, &QPushButton::clicked, this, &freqPar::reject);

    fillFields();
    velmora::ui::centreOnScreen(*this);
}

// Makes one digits-only field, owned by its container. The pattern also matches empty text, so a
// field can be cleared. The validator refuses silently; the beep comes from eventFilter.
QLineEdit *freqPar::addTextBox(QWidget *container, const char *name, QRect place) {
    auto *field = new QLineEdit(container);
    field->setObjectName(QString::fromLatin1(name));
    field->setGeometry(place);
    field->setFont(velmora::ui::sansFont(false));
    // Only typed keys reach the field: no pasting, dropping or input methods;
    // whatever gets past that still cannot put anything but digits in.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setAcceptDrops(false);
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    field->installEventFilter(this);
    return field;
}

// The scale is fetched before Text3 is set, because that setText runs setTypedFrequency through
// textChanged. A mode other than kLogScale shows as Linear.
void freqPar::fillFields() {
    const velmora::FrequencyScale scale = program_.frequencyScale();
    Text3_->setText(QString::number(program_.centreFrequency()));
    Text1_->setText(QString::number(scale.lower));
    Text2_->setText(QString::number(scale.upper));
    (scale.mode == kLogScale ? Option3D1_ : Option3D2_)->setChecked(true);
}

// Returning true keeps a refused key from the field. Other events, and keys meant for other
// objects, take QDialog's usual path.
bool freqPar::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress && (watched == Text1_ || watched == Text2_ || watched == Text3_)) {
        if (!isAcceptedKey(*static_cast<QKeyEvent *>(event))) {
            beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Closes the dialog only when the program accepts all the values. Otherwise it stays open with the
// refused field put back and focused, while the other fields keep what was typed.
void freqPar::accept() {
    const int scaleMode = Option3D1_->isChecked() ? kLogScale : kLinearScale;
    // Taken before the check, so a refused limit goes back to the value that held when OK was
    // pressed.
    const velmora::FrequencyScale stored = program_.frequencyScale();
    switch (program_.confirmFrequencyParameters(
        fieldValue(Text1_->text()), fieldValue(Text2_->text()), fieldValue(Text3_->text()), scaleMode)) {
        case velmora::FrequencyParametersCheck::accepted:
            // The qualified name is needed: a plain accept() would call this method again.
            QDialog::accept();
            return;
        case velmora::FrequencyParametersCheck::lowerRefused:
            refuse(Text1_, stored.lower);
            beep();
            return;
        case velmora::FrequencyParametersCheck::upperRefused:
            refuse(Text2_, stored.upper);
            beep();
            return;
        case velmora::FrequencyParametersCheck::centreRefused:
            // The program has beeped and shown its message already.
            refuse(Text3_, program_.centreFrequency());
            return;
    }
}

// For Text3 the new text also runs setTypedFrequency, as typing does. With this focus reason the
// line edit does not select its text, as it would when reached by Tab.
void freqPar::refuse(QLineEdit *field, long storedValue) {
    field->setText(QString::number(storedValue));
    field->setFocus(Qt::OtherFocusReason);
}

// Sounds the beep and reports it by signal. A refused centre frequency does not come through here,
// so beeped is not emitted for it.
void freqPar::beep() {
    QApplication::beep();
    emit beeped();
}
