// SPDX-License-Identifier: GPL-3.0-or-later
// accessiblerows.h - checks a window's controls as a screen reader finds them
// through Qt's accessibility interface: each control's role, name, value text
// and read-only state from a table, the sliders' value and range, and that no
// control a user can reach is left without a name.
#pragma once

#include <QAccessible>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <span>

namespace velmora::test {

struct AccessibleRow {
    const char *control;  // the object name within the window
    QAccessible::Role role;
    const char *name;
    const char *value = nullptr;  // the value text; null: not checked
    bool readOnly = false;
};

struct SliderRow {
    const char *control;
    const char *name;
    int value, minimum, maximum;
    const char *valueText;
};

inline QAccessibleInterface *accessibleOf(QWidget *widget) {
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

inline QWidget *named(QWidget &window, const char *name) {
    return window.findChild<QWidget *>(QString::fromLatin1(name));
}

inline void expectAccessible(QWidget &window, std::span<const AccessibleRow> rows) {
    for (const AccessibleRow &row : rows) {
        SCOPED_TRACE(row.control);
        QAccessibleInterface *iface = accessibleOf(named(window, row.control));
        ASSERT_NE(iface, nullptr) << "no control or no accessible interface";
        EXPECT_EQ(iface->role(), row.role);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(row.name));
        if (row.value) {
            EXPECT_EQ(iface->text(QAccessible::Value), QString::fromUtf8(row.value));
        }
        EXPECT_EQ(bool(iface->state().readOnly), row.readOnly);
    }
}

inline void expectSliders(QWidget &window, std::span<const SliderRow> rows) {
    for (const SliderRow &row : rows) {
        SCOPED_TRACE(row.control);
        QAccessibleInterface *iface = accessibleOf(named(window, row.control));
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Slider);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(row.name));
        QAccessibleValueInterface *value = iface->valueInterface();
        ASSERT_NE(value, nullptr) << "a slider without a value";
        EXPECT_EQ(value->currentValue().toInt(), row.value);
        EXPECT_EQ(value->minimumValue().toInt(), row.minimum);
        EXPECT_EQ(value->maximumValue().toInt(), row.maximum);
        EXPECT_EQ(value->minimumStepSize().toInt(), 1);
        EXPECT_EQ(iface->text(QAccessible::Value), QString::fromUtf8(row.valueText));
        // AT-SPI carries no value text: the description repeats it.
        EXPECT_EQ(iface->text(QAccessible::Description), QString::fromUtf8(row.valueText));
    }
}

// Every shown control a user can reach, read or press has a name.
inline void expectEveryControlNamed(QWidget &window) {
    const QSet<QAccessible::Role> named{QAccessible::Button,
                                        QAccessible::CheckBox,
                                        QAccessible::RadioButton,
                                        QAccessible::Slider,
                                        QAccessible::StaticText,
                                        QAccessible::EditableText,
                                        QAccessible::Indicator,
                                        QAccessible::Graphic,
                                        QAccessible::Grouping,
                                        QAccessible::ToolBar};
    for (QWidget *control : window.findChildren<QWidget *>()) {
        if (!control->isVisibleTo(&window)) continue;
        QAccessibleInterface *iface = accessibleOf(control);
        ASSERT_NE(iface, nullptr);
        if (control->focusPolicy() != Qt::NoFocus || named.contains(iface->role())) {
            EXPECT_FALSE(iface->text(QAccessible::Name).trimmed().isEmpty())
                << qPrintable(control->objectName()) << " (" << control->metaObject()->className()
                << ", role " << iface->role() << ") has no name";
        }
    }
}

}  // namespace velmora::test
