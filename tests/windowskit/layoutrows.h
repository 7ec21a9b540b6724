// SPDX-License-Identifier: GPL-3.0-or-later
// layoutrows.h - checks a window against a table of its controls: each
// control found by its name, in its container, at its place in pixels and
// with its caption; and the window's own caption, size and frame.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <span>

#include "dialogpictures.h"
#include "panel3d.h"

namespace velmora::test {

struct ControlRow {
    const char *name;
    const char *container;  // "" for the window itself
    QRect place;            // pixels, within the container
    const char *text;       // the caption or initial text; null: not checked
};

struct WindowLook {
    const char *title;
    QSize size;  // the client area
    bool systemMenu;
};

inline QString textOf(const QWidget &control) {
    if (auto *caption = qobject_cast<const CaptionPanel *>(&control)) return caption->text();
    if (auto *display = qobject_cast<const ValueDisplay *>(&control)) return display->text();
    if (auto *frame = qobject_cast<const velmora::dialogs::DialogFrame *>(&control)) return frame->caption();
    if (auto *button = qobject_cast<const QAbstractButton *>(&control)) return button->text();
    if (auto *label = qobject_cast<const QLabel *>(&control)) return label->text();
    if (auto *field = qobject_cast<const QLineEdit *>(&control)) return field->text();
    return {};
}

inline void expectControls(const QWidget &window, std::span<const ControlRow> rows) {
    for (const ControlRow &row : rows) {
        const QList<QWidget *> found = window.findChildren<QWidget *>(QString::fromLatin1(row.name));
        ASSERT_EQ(found.size(), 1) << row.name << " is one control of " << window.objectName().toStdString();
        const QWidget &control = *found.front();
        const QWidget *container = control.parentWidget();
        const QString wanted = QString::fromLatin1(row.container);
        EXPECT_EQ(container == &window ? QString() : container->objectName(), wanted)
            << row.name << " container";
        EXPECT_EQ(control.geometry(), row.place) << row.name;
        if (row.text) {
            EXPECT_EQ(textOf(control).toStdString(), row.text) << row.name << " text";
        }
    }
}

struct AlignmentRow {
    const char *name;
    Qt::Alignment alignment;  // of a caption panel's text
};

inline void expectAlignments(const QWidget &window, std::span<const AlignmentRow> rows) {
    for (const AlignmentRow &row : rows) {
        auto *panel = window.findChild<CaptionPanel *>(QString::fromLatin1(row.name));
        ASSERT_NE(panel, nullptr) << row.name;
        EXPECT_EQ(panel->alignment(), row.alignment) << row.name;
    }
}

inline void expectLook(const QWidget &window, const WindowLook &look) {
    EXPECT_EQ(window.windowTitle().toStdString(), look.title);
    EXPECT_EQ(window.size(), look.size);
    EXPECT_EQ(window.minimumSize(), look.size) << "fixed size";
    EXPECT_EQ(window.maximumSize(), look.size) << "fixed size";
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(bool(flags & Qt::WindowSystemMenuHint), look.systemMenu);
    EXPECT_EQ(bool(flags & Qt::WindowCloseButtonHint), look.systemMenu);
}

// The named controls in the order the Tab key visits them; a control inside
// a named one (the player's buttons) counts as that one.
inline QStringList tabOrder(QWidget &window, const QStringList &names) {
    const QSet<QString> wanted(names.begin(), names.end());
    QStringList order;
    QWidget *w = &window;
    do {
        w = w->nextInFocusChain();
        if (!(w->focusPolicy() & Qt::TabFocus)) continue;
        for (const QWidget *up = w; up && up != &window; up = up->parentWidget()) {
            if (!wanted.contains(up->objectName())) continue;
            if (order.isEmpty() || order.back() != up->objectName()) order.push_back(up->objectName());
            break;
        }
    } while (w != &window);
    return order;
}

}  // namespace velmora::test
