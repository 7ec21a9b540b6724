// SPDX-License-Identifier: GPL-3.0-or-later
#include "programkeys.h"

#include <algorithm>
#include <iterator>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

namespace velmora::ui {
namespace {

// The order of the windows as a user meets them: the tool bar, the
// equaliser, then the windows opened from them.
constexpr const char *kWindowOrder[] = {
    "frmTool", "frmPar", "frmMonitor", "frmInfo", "frmAudition", "HelpViewer"};

int rankOf(const QWidget &window) {
    const QLatin1String kind(window.metaObject()->className());
    const auto named = std::find_if(std::begin(kWindowOrder), std::end(kWindowOrder), [&](const char *name) {
        return kind == QLatin1String(name);
    });
    return static_cast<int>(std::distance(std::begin(kWindowOrder), named));
}

void goToWindow(int step) {
    QWidget *next = neighbourWindow(programWindowsInOrder(), QApplication::activeWindow(), step);
    if (!next) return;
    next->raise();
    next->activateWindow();
}

void addKeys(QWidget &owner, const QKeySequence &keys, int step) {
    auto *shortcut = new QShortcut(keys, &owner);
    shortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &owner, [step] { goToWindow(step); });
}

// Remembers the order in which the program's windows were active, and gives
// the keyboard back when the active one closes and leaves none active.
class KeyboardKeeper : public QObject {
public:
    explicit KeyboardKeeper(QObject &owner) : QObject(&owner) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *window = qobject_cast<QWidget *>(watched);
        if (!window || !window->isWindow() || !takesTheKeyboard(*window)) return false;
        if (event->type() == QEvent::WindowActivate) remember(*window);
        if (event->type() == QEvent::Hide && !event->spontaneous() && hadTheKeyboard(*window))
            giveBackLater(*window);
        return false;
    }

private:
    static constexpr qsizetype kRemembered = 16;

    static bool takesTheKeyboard(const QWidget &window) {
        const Qt::WindowType type = window.windowType();
        return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen;
    }

    // The last window activated, while the program still has the keyboard
    // (a window the program hides while the user works elsewhere is no
    // reason to take the keyboard back).
    bool hadTheKeyboard(const QWidget &window) const {
        return !recent_.isEmpty() && recent_.back() == &window &&
               QGuiApplication::applicationState() == Qt::ApplicationActive;
    }

    void remember(QWidget &window) {
        recent_.removeAll(QPointer<QWidget>());
        recent_.removeAll(QPointer<QWidget>(&window));
        recent_.push_back(&window);
        if (recent_.size() > kRemembered) recent_.removeFirst();
    }

    // The opener first, then the windows active before, the latest first.
    QList<QPointer<QWidget>> heirsOf(QWidget &closing) const {
        QList<QPointer<QWidget>> heirs;
        if (QWidget *opener = closing.parentWidget()) heirs.push_back(opener->window());
        for (auto it = recent_.crbegin(); it != recent_.crend(); ++it)
            if (*it != &closing) heirs.push_back(*it);
        return heirs;
    }

    // Waits for the platform's own choice first: only when it leaves no
    // visible window active does the heir get the keyboard.
    void giveBackLater(QWidget &closing) {
        QTimer::singleShot(0, this, [heirs = heirsOf(closing)] {
            const QWidget *active = QApplication::activeWindow();
            if (active && active->isVisible()) return;
            for (const QPointer<QWidget> &heir : heirs) {
                if (!heir || !heir->isVisible()) continue;
                heir->activateWindow();
                return;
            }
        });
    }

    QList<QPointer<QWidget>> recent_;
};

bool hasTabStops(const QWidget &window) {
    const QList<QWidget *> children = window.findChildren<QWidget *>();
    return std::any_of(children.cbegin(), children.cend(), [](const QWidget *child) {
        return (child->focusPolicy() & Qt::TabFocus) != 0;
    });
}

}  // namespace

void keepKeyboardInProgram(QObject &owner) {
    new KeyboardKeeper(owner);
}

void addProgramShortcut(QWidget &owner, const QKeySequence &keys, QAbstractButton &button) {
    auto *shortcut = new QShortcut(keys, &owner);
    shortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &button, &QAbstractButton::click);
}

void addWindowCycling(QWidget &owner) {
    addKeys(owner, QKeySequence(Qt::Key_F6), 1);
    addKeys(owner, QKeySequence(Qt::SHIFT | Qt::Key_F6), -1);
    addKeys(owner, QKeySequence(Qt::CTRL | Qt::Key_Tab), 1);
    addKeys(owner, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1);
    addKeys(owner, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1);
}

void addContextMenuKeys(QWidget &window) {
    // A window of pictures only takes the keyboard itself, so that the keys
    // reach it; one with controls leaves it to them, or Tab would stop on a
    // window that shows no focus.
    if (!hasTabStops(window)) window.setFocusPolicy(Qt::StrongFocus);
    for (const QKeySequence &keys : {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        auto *shortcut = new QShortcut(keys, &window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &window, [&window] {
            if (window.actions().isEmpty()) return;
            const QWidget *at = window.focusWidget() ? window.focusWidget() : &window;
            auto *menu = new QMenu(&window);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addActions(window.actions());
            // Opened from the keyboard, the first entry is chosen already, so Return takes it.
            menu->popup(at->mapToGlobal(at->rect().center()));
            menu->setActiveAction(menu->actions().constFirst());
        });
    }
}

QWidget *neighbourWindow(const QList<QWidget *> &windows, const QWidget *active, int step) {
    if (windows.isEmpty()) return nullptr;
    const auto count = static_cast<int>(windows.size());
    const int at = static_cast<int>(windows.indexOf(const_cast<QWidget *>(active)));
    if (at < 0) return windows.front();
    QWidget *next = windows[((at + step) % count + count) % count];
    return next == active ? nullptr : next;
}

QList<QWidget *> programWindowsInOrder() {
    QList<QWidget *> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow() && rankOf(*w) < static_cast<int>(std::size(kWindowOrder)))
            windows.push_back(w);
    std::stable_sort(windows.begin(), windows.end(), [](const QWidget *a, const QWidget *b) {
        return rankOf(*a) < rankOf(*b);
    });
    return windows;
}

}  // namespace velmora::ui
