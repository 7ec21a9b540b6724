// SPDX-License-Identifier: GPL-3.0-or-later
#include "valueentry.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <cstdint>
#include <limits>

#include "look.h"

ValueEntry::ValueEntry(QWidget *parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("ValueEntry"));
    setAlignment(Qt::AlignCenter);
    setFrame(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, velmora::ui::kDisplayGreen);
    palette.setColor(QPalette::Highlight, velmora::ui::kDisplayGreen);
    palette.setColor(QPalette::HighlightedText, Qt::black);
    setPalette(palette);
    setFont(velmora::ui::sansFont(false));
    // The context menu, drops and input methods would bring in text without passing through
    // keyPressEvent, where the keys are checked.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    hide();
}

void ValueEntry::open(const QRect &place, const QString &text, bool negativeAllowed, Take take) {
    take_ = std::move(take);
    negativeAllowed_ = negativeAllowed;
    // Both patterns also match an empty field, which valueOf reads as 0.
    const QString pattern = negativeAllowed ? QStringLiteral("-?[0-9]*") : QStringLiteral("[0-9]*");
    setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
    setGeometry(place);
    setText(text);
    selectAll();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void ValueEntry::close() {
    // Dropped before hiding, because hiding a focused field makes it lose the focus and so can
    // call close() again; the second call then finds nothing left to do.
    take_ = nullptr;
    hide();
}

// The minus is put back last, so the ends are 2147483647 and -2147483647. Reading stops at the
// first character that is not a digit: "-4x7" gives -4.
long ValueEntry::valueOf(const QString &text) {
    constexpr long kCap = std::numeric_limits<std::int32_t>::max();
    const bool negative = text.startsWith(QLatin1Char('-'));
    long value = 0;
    for (const QChar c : QStringView(text).mid(negative ? 1 : 0)) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        value = value * 10 + (c.unicode() - '0');
        if (value >= kCap) {
            value = kCap;
            break;
        }
    }
    return negative ? -value : value;
}

bool ValueEntry::typesAllowedText(const QKeyEvent &key) const {
    const QString typed = key.text();
    if (typed.size() != 1 || (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const QChar c = typed.front();
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return true;
    // A minus only in front, where the value may be negative.
    if (!negativeAllowed_ || c != QLatin1Char('-')) return false;
    // Typing replaces a selection, so the test is made on the text as it would be without it. With
    // all of "-12" selected a minus is allowed; with the cursor in front of "-12" and nothing
    // selected it is refused.
    const int at = hasSelectedText() ? selectionStart() : cursorPosition();
    QString kept = text();
    if (hasSelectedText()) kept.remove(selectionStart(), selectedText().size());
    return at == 0 && !kept.startsWith(QLatin1Char('-'));
}

void ValueEntry::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            enter();
            return;
        case Qt::Key_Escape:
            // Closed before the signal, so a slot that moves the focus finds the field already
            // hidden.
            close();
            emit finished();
            return;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
            QLineEdit::keyPressEvent(event);
            return;
        default:
            break;
    }
    // Paste and cut match none of these tests and end in the beep.
    if (event->matches(QKeySequence::SelectAll) || event->matches(QKeySequence::Copy) ||
        typesAllowedText(*event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    beep();
}

void ValueEntry::beep() {
    QApplication::beep();
    emit beeped();
}

void ValueEntry::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    // Closing while the check runs would hide a field that may have to stay open after a refusal.
    if (!taking_) close();
}

void ValueEntry::enter() {
    if (!take_) return;
    // A copy is called because close() empties take_, which would destroy the function while it is
    // still running.
    const Take take = take_;
    taking_ = true;
    const bool taken = take(valueOf(text()));
    taking_ = false;
    if (taken) {
        close();
        emit finished();
        return;
    }
    // A message shown by the check may have taken the focus, so it is fetched back for another
    // try.
    selectAll();
    setFocus(Qt::OtherFocusReason);
}
