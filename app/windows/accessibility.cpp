// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "core/session.h"
#include "dialogpictures.h"
#include "fader.h"
#include "frmlogo.h"
#include "frmpar.h"
#include "frmpct.h"
#include "frmtool.h"
#include "knob.h"
#include "panel3d.h"
#include "playerstrip.h"
#include "qtdc.h"
#include "session/program.h"
#include "session/section.h"
#include "steppedcontrol.h"

namespace {

// Where a control's accessible name comes from, found by its window's and its
// own object name: the caption panels beside it, or a fixed name where no
// caption stands.
struct Naming {
    const char *window = nullptr;
    const char *control = nullptr;
    std::array<const char *, 3> captions{};  // joined with blanks
    const char *valueDisplay = nullptr;      // a slider's value as the display beside it shows it
    const char *unit = nullptr;              // after the value
    const char *fixedName = nullptr;
};

constexpr Naming kNamings[] = {
    {.window = "frmPar",
     .control = "Knob1",
     .captions = {"Panel3D7"},
     .valueDisplay = "Panel3D2",
     .unit = " Hz"},
    {.window = "frmPar",
     .control = "Knob2",
     .captions = {"Panel3D8"},
     .valueDisplay = "Panel3D3",
     .unit = " Hz"},
    {.window = "frmPar",
     .control = "Knob3",
     .captions = {"Panel3D9"},
     .valueDisplay = "Panel3D4",
     .unit = " dB"},
    {.window = "frmPar",
     .control = "Mixer4",
     .captions = {"Panel3D10"},
     .valueDisplay = "Panel3D5",
     .unit = "%"},
    {.window = "frmPar", .control = "Panel3D2", .captions = {"Panel3D7"}, .unit = " Hz"},
    {.window = "frmPar", .control = "Panel3D3", .captions = {"Panel3D8"}, .unit = " Hz"},
    {.window = "frmPar", .control = "Panel3D4", .captions = {"Panel3D9"}, .unit = " dB"},
    {.window = "frmPar", .control = "Panel3D5", .captions = {"Panel3D10"}, .unit = "%"},
    {.window = "frmPar", .control = "GRange", .captions = {"Panel3D6"}},
    {.window = "frmPar", .control = "SSCommand3", .captions = {"SSPanel4"}},
    {.window = "frmPar", .control = "Picture1", .fixedName = "Gain Range \u00B124 dB"},
    {.window = "frmTool", .control = "Picture1", .fixedName = "Busy"},
    {.window = "frmInfo", .control = "SSPanel2", .captions = {"SSPanel3"}},
    {.window = "frmInfo", .control = "SSPanel7", .captions = {"SSPanel4"}, .unit = " Hz"},
    {.window = "frmInfo", .control = "SSPanel9", .captions = {"SSPanel6"}},
    {.window = "frmInfo", .control = "SSPanel8", .captions = {"SSPanel5"}},
    {.window = "frmInfo", .control = "SSPanel10", .captions = {"SSPanel11"}},
    {.window = "frmInfo", .control = "SSPanel12", .captions = {"SSPanel13"}},
    {.window = "frmInfo", .control = "SSPanel17", .captions = {"SSPanel14"}},
    {.window = "frmInfo", .control = "SSPanel18", .captions = {"SSPanel19"}},
    {.window = "freqPar", .control = "Text1", .captions = {"Panel3D2", "Panel3D3", "Panel3D5"}},
    {.window = "freqPar", .control = "Text2", .captions = {"Panel3D2", "Panel3D4", "Panel3D6"}},
    {.window = "freqPar", .control = "Text3", .captions = {"panel3d7", "SSPanel1"}},
    {.window = "frmMonitor", .control = "Picture1", .fixedName = "Response"},
    {.window = "frmPct", .control = "Picture1", .fixedName = "Progress"},
    {.window = "frmLogo", .control = "Image1", .fixedName = "Logo"},
};

// The slider whose value the display `display` shows, if it is one's.
QWidget *sliderShownBy(const QWidget &display) {
    const QString window = display.window()->objectName();
    const QString name = display.objectName();
    const auto *found = std::find_if(std::begin(kNamings), std::end(kNamings), [&](const Naming &n) {
        return n.valueDisplay && window == QLatin1String(n.window) && name == QLatin1String(n.valueDisplay);
    });
    if (found == std::end(kNamings)) return nullptr;
    return display.window()->findChild<QWidget *>(QString::fromLatin1(found->control));
}

const Naming *namingOf(const QWidget &control) {
    const QString window = control.window()->objectName();
    const QString name = control.objectName();
    const auto *found = std::find_if(std::begin(kNamings), std::end(kNamings), [&](const Naming &n) {
        return window == QLatin1String(n.window) && name == QLatin1String(n.control);
    });
    return found == std::end(kNamings) ? nullptr : found;
}

QString shownText(const QWidget &control, const char *panelName) {
    const QWidget *panel = control.window()->findChild<QWidget *>(QString::fromLatin1(panelName));
    if (auto *caption = qobject_cast<const CaptionPanel *>(panel)) return caption->text().simplified();
    if (auto *display = qobject_cast<const ValueDisplay *>(panel)) return display->text().trimmed();
    return {};
}

QString tabledName(const QWidget &control) {
    const Naming *naming = namingOf(control);
    if (!naming) return {};
    if (naming->fixedName) return QString::fromUtf8(naming->fixedName);
    QStringList parts;
    for (const char *caption : naming->captions)
        if (caption) parts << shownText(control, caption);
    return parts.join(QLatin1Char(' ')).simplified();
}

QString playerButtonName(const QWidget &button) {
    const auto *strip = qobject_cast<const PlayerStrip *>(button.parentWidget());
    if (!strip) return {};
    if (&button == strip->backButton()) return QStringLiteral("Back to start");
    if (&button == strip->playButton()) return QStringLiteral("Play");
    if (&button == strip->pauseButton()) return QStringLiteral("Pause");
    if (&button == strip->stopButton()) return QStringLiteral("Stop");
    return {};
}

// A stock widget's name where Qt finds none, or a better one: the table's,
// a player button's, the tool tip (which names the picture buttons), or a
// button's caption without the blanks that keep it clear of its picture.
QString stockName(const QWidget &widget) {
    if (QString name = tabledName(widget); !name.isEmpty()) return name;
    if (QString name = playerButtonName(widget); !name.isEmpty()) return name;
    if (!widget.toolTip().isEmpty()) return widget.toolTip();
    if (auto *button = qobject_cast<const QAbstractButton *>(&widget)) {
        const QString caption = button->text().trimmed();
        if (caption != button->text()) return caption;
    }
    return {};
}

// Numbers as a screen reader should say them: "−6", not "hyphen 6".
QString spoken(QString shown, const char *unit) {
    shown = shown.trimmed();
    if (shown.isEmpty()) return shown;
    if (shown.size() > 1 && shown.front() == QLatin1Char('-') && shown.at(1).isDigit())
        shown.replace(0, 1, QChar(0x2212));
    return unit ? shown + QString::fromUtf8(unit) : shown;
}

// A custom control named by the table unless it was given a name of its own;
// its value text doubles as its description (before a tool tip), which AT-SPI carries.
class NamedControl : public QAccessibleWidget {
public:
    NamedControl(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name:
                return widget()->accessibleName().isEmpty() ? ownName() : widget()->accessibleName();
            case QAccessible::Value:
                return valueText();
            case QAccessible::Description: {
                // A description of its own, else the value, else the tool tip.
                if (!widget()->accessibleDescription().isEmpty()) return widget()->accessibleDescription();
                const QString value = valueText();
                return value.isEmpty() ? QAccessibleWidget::text(t) : value;
            }
            default:
                return QAccessibleWidget::text(t);
        }
    }

protected:
    virtual QString ownName() const { return tabledName(*widget()); }
    virtual QString valueText() const { return {}; }
};

// The number a value display beside a control shows, if it shows one.
std::optional<int> shownNumber(const QWidget &control) {
    const Naming *naming = namingOf(control);
    if (!naming || !naming->valueDisplay) return std::nullopt;
    bool isNumber = false;
    const int number = shownText(control, naming->valueDisplay).toInt(&isNumber);
    return isNumber ? std::optional<int>(number) : std::nullopt;
}

// The knob and the fader: a slider whose value, range and value text are the
// value as the display beside it shows it (Hz, dB, percent), not the
// control's position. An assistive technology can also set the value: the
// nearest position is found and the control turned there as the user's keys
// would, one step at a time, so that the program hears every position passed.
class Slider : public NamedControl, public QAccessibleValueInterface {
public:
    explicit Slider(QWidget *widget) : NamedControl(widget, QAccessible::Slider) {}

    void *interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface *>(this);
        return NamedControl::interface_cast(t);
    }

    QVariant currentValue() const override { return shownNumber(*widget()).value_or(valueAt(position())); }
    QVariant minimumValue() const override { return std::min(valueAt(lowest()), valueAt(highest())); }
    QVariant maximumValue() const override { return std::max(valueAt(lowest()), valueAt(highest())); }
    QVariant minimumStepSize() const override { return 1; }

    void setCurrentValue(const QVariant &value) override {
        bool isNumber = false;
        const double wanted = value.toDouble(&isNumber);
        if (!isNumber) return;
        const std::optional<int> found = positionFor(wanted);
        if (!found) return;
        const int target = std::clamp(*found, lowest(), highest());
        while (position() != target) {
            const int before = position();
            QKeyEvent press(QEvent::KeyPress, before < target ? upKey() : downKey(), Qt::NoModifier);
            QCoreApplication::sendEvent(widget(), &press);
            if (position() == before) break;  // disabled: the control ignores keys
        }
    }

protected:
    const SteppedControl &control() const { return *static_cast<const SteppedControl *>(widget()); }
    int position() const { return control().value(); }
    int lowest() const { return control().minimum(); }
    int highest() const { return control().maximum(); }

    // The value the program shows at `position`, and the position nearest to a value.
    virtual int valueAt(int position) const = 0;
    virtual std::optional<int> positionFor(double value) const = 0;
    virtual Qt::Key upKey() const { return Qt::Key_Up; }  // the key that raises the position
    virtual Qt::Key downKey() const { return Qt::Key_Down; }

    // What the display beside the control shows, with its unit.
    QString valueText() const override {
        const Naming *naming = namingOf(*widget());
        const QString shown =
            naming && naming->valueDisplay ? shownText(*widget(), naming->valueDisplay) : QString();
        return spoken(shown.isEmpty() ? QString::number(valueAt(position())) : shown,
                      naming ? naming->unit : nullptr);
    }
};

const velmora::Program *programOf(const QWidget &control) {
    const auto *eq = qobject_cast<const frmPar *>(control.window());
    return eq ? &eq->program() : nullptr;
}

// The centre frequency in Hz on the frequency scale that the knob turns through.
class FrequencySlider : public Slider {
public:
    using Slider::Slider;

private:
    velmora::KnobScale scale() const {
        const velmora::Program *program = programOf(*widget());
        if (!program) return {};
        const velmora::SessionState &s = program->state();
        return {double(s.lowerFrequency), double(s.upperFrequency), s.scaleMode};
    }
    int valueAt(int position) const override {
        return velmora::positionToFrequency(position, scale()).value_or(position);
    }
    std::optional<int> positionFor(double hz) const override {
        return velmora::frequencyToPosition(hz, scale());
    }
};

// The band width in Hz at the centre frequency: the knob runs through the
// band width settings backwards, 100 at its first position and 1 at its last.
class BandWidthSlider : public Slider {
public:
    using Slider::Slider;

private:
    std::int16_t settingAt(int position) const {
        return static_cast<std::int16_t>(lowest() + highest() - position);
    }
    std::int32_t centre() const {
        const velmora::Program *program = programOf(*widget());
        return program ? program->state().centreFrequency : 0;
    }
    int valueAt(int position) const override {
        return velmora::computeBandWidth(settingAt(position), centre()).value_or(0);
    }
    std::optional<int> positionFor(double hz) const override {
        const std::optional<std::int16_t> setting =
            velmora::nearestBandWidthSetting(std::lround(hz), centre());
        if (!setting) return std::nullopt;
        return lowest() + highest() - *setting;
    }
};

// The gain in dB, which is the knob's position.
class GainSlider : public Slider {
public:
    using Slider::Slider;

private:
    int valueAt(int position) const override { return position; }
    std::optional<int> positionFor(double dB) const override { return static_cast<int>(std::lround(dB)); }
};

// The fader's value is its level, how high the cap stands: 100 at the top
// (position 0), 0 at the bottom, so that "up" raises it as Up does.
class LevelSlider : public Slider {
public:
    using Slider::Slider;

private:
    int valueAt(int position) const override { return Fader::kMaximum - position; }
    std::optional<int> positionFor(double level) const override {
        return Fader::kMaximum - static_cast<int>(std::lround(level));
    }
    Qt::Key upKey() const override { return Qt::Key_Down; }
    Qt::Key downKey() const override { return Qt::Key_Up; }
};

QAccessibleInterface *knobInterface(Knob *knob) {
    const auto *eq = qobject_cast<const frmPar *>(knob->window());
    if (eq && knob == eq->knob(velmora::Knob::frequency)) return new FrequencySlider(knob);
    if (eq && knob == eq->knob(velmora::Knob::bandWidth)) return new BandWidthSlider(knob);
    return new GainSlider(knob);  // a knob on its own shows its position
}

class Display : public NamedControl {
public:
    explicit Display(ValueDisplay *display) : NamedControl(display, QAccessible::StaticText) {}

    QAccessible::State state() const override {
        QAccessible::State s = NamedControl::state();
        s.readOnly = true;
        return s;
    }

private:
    QString valueText() const override {
        const Naming *naming = namingOf(*widget());
        return spoken(static_cast<const ValueDisplay *>(widget())->text(), naming ? naming->unit : nullptr);
    }
};

// A frame of option buttons: a group named by its caption.
class Frame : public NamedControl {
public:
    explicit Frame(velmora::dialogs::DialogFrame *frame) : NamedControl(frame, QAccessible::Grouping) {}

private:
    QString ownName() const override {
        return static_cast<const velmora::dialogs::DialogFrame *>(widget())->caption().simplified();
    }
};

class Caption : public NamedControl {
public:
    explicit Caption(CaptionPanel *caption) : NamedControl(caption, QAccessible::StaticText) {}

    QAccessible::State state() const override {
        QAccessible::State s = NamedControl::state();
        s.readOnly = true;
        return s;
    }

private:
    QString ownName() const override {
        return static_cast<const CaptionPanel *>(widget())->text().simplified();
    }
};

// A lamp: on or off, as its value and its description.
class Lamp : public NamedControl {
public:
    Lamp(QLabel *lamp, bool (*lit)(const QWidget &))
        : NamedControl(lamp, QAccessible::StatusBar), lit_(lit) {}  // Indicator reaches AT-SPI as "unknown"

private:
    QString valueText() const override {
        return lit_(*widget()) ? QStringLiteral("on") : QStringLiteral("off");
    }
    bool (*lit_)(const QWidget &);
};

// One of the program's own top-level windows: a window named by its title,
// not the anonymous filler a plain widget is.
class ProgramWindow : public NamedControl {
public:
    explicit ProgramWindow(QWidget *window) : NamedControl(window, QAccessible::Window) {}

private:
    QString ownName() const override { return widget()->windowTitle(); }
};

bool isProgramWindowClass(const QString &className) {
    static const QStringList kWindows{QStringLiteral("frmTool"),
                                      QStringLiteral("frmPar"),
                                      QStringLiteral("frmMonitor"),
                                      QStringLiteral("frmInfo"),
                                      QStringLiteral("frmPct"),
                                      QStringLiteral("frmLogo"),
                                      QStringLiteral("frmAudition"),
                                      QStringLiteral("HelpViewer")};
    return kWindows.contains(className);
}

bool toolLampLit(const QWidget &lamp) {
    return static_cast<const frmTool *>(lamp.window())->lampOn();
}

bool gainRangeLampLit(const QWidget &lamp) {
    return static_cast<const frmPar *>(lamp.window())->gainRangeLampOn();
}

QAccessibleInterface *lampInterface(QWidget *widget) {
    auto *label = static_cast<QLabel *>(widget);
    if (auto *tool = qobject_cast<frmTool *>(widget->window()); tool && tool->lamp() == widget)
        return new Lamp(label, toolLampLit);
    if (auto *eq = qobject_cast<frmPar *>(widget->window()); eq && eq->lamp() == widget)
        return new Lamp(label, gainRangeLampLit);
    return nullptr;
}

constexpr const char *kAnnouncementName = "Announcement";

bool isAnnouncement(const QWidget &widget) {
    return widget.objectName() == QLatin1String(kAnnouncementName);
}

bool isLogoPicture(const QWidget *widget) {
    auto *logo = qobject_cast<const frmLogo *>(widget->window());
    return logo && logo->picture() == widget;
}

QAccessibleInterface *controlInterface(const QString &className, QObject *object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (widget->isWindow() && isProgramWindowClass(className)) return new ProgramWindow(widget);
    if (className == QLatin1String("Knob")) return knobInterface(static_cast<Knob *>(widget));
    if (className == QLatin1String("Fader")) return new LevelSlider(static_cast<Fader *>(widget));
    if (className == QLatin1String("ValueDisplay")) return new Display(static_cast<ValueDisplay *>(widget));
    if (className == QLatin1String("CaptionPanel")) return new Caption(static_cast<CaptionPanel *>(widget));
    if (className == QLatin1String("velmora::dialogs::DialogFrame"))
        return new Frame(static_cast<velmora::dialogs::DialogFrame *>(widget));
    if (className == QLatin1String("Panel3D")) return new NamedControl(widget, QAccessible::Pane);
    if (className == QLatin1String("PictureBox")) return new NamedControl(widget, QAccessible::Graphic);
    if (className == QLatin1String("QLabel")) return lampInterface(widget);
    if (className == QLatin1String("QWidget") && isLogoPicture(widget))
        return new NamedControl(widget, QAccessible::Graphic);
    if (className == QLatin1String("QWidget") && isAnnouncement(*widget))
        return new NamedControl(widget, QAccessible::Notification);
    return nullptr;
}

template <typename Window>
Window *programWindow() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<Window *>(widget)) return window;
    return nullptr;
}

std::optional<int> versionOnShow() {
    const frmPar *eq = programWindow<frmPar>();
    return eq ? std::optional<int>(eq->program().state().currentVersion) : std::nullopt;
}

// The end of a run as a screen reader learns it. The processing window shows
// while the engine works; once it has gone and every message about the run
// has been answered, the run's handler is over: it made a new version if the
// version on show is another one than before (a run always goes one on,
// never back to the one it read), and then the tool window's title says so.
class RunEndWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!watched->isWidgetType()) return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow()) return false;
        if (event->type() == QEvent::Show && qobject_cast<frmPct *>(widget)) {
            versionBefore_ = versionOnShow();
            running_ = true;
        } else if (event->type() == QEvent::Hide && running_ &&
                   (qobject_cast<frmPct *>(widget) || widget->isModal())) {
            // Looked at once the handler has returned to the event loop.
            QTimer::singleShot(0, this, &RunEndWatch::lookAtTheEnd);
        }
        return false;
    }

private:
    void lookAtTheEnd() {
        if (!running_ || QApplication::activeModalWidget()) return;  // a message still waits
        running_ = false;
        if (versionOnShow() == versionBefore_) return;  // refused or failed: nothing new on show
        if (frmTool *tool = programWindow<frmTool>())
            velmora::ui::announce(tool, QStringLiteral("Equalisation done, %1").arg(tool->windowTitle()));
    }

    bool running_ = false;
    std::optional<int> versionBefore_;
};

// Names the stock widgets once, as each is polished before it first shows.
class StockNaming : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->accessibleName().isEmpty())
                if (const QString name = stockName(*widget); !name.isEmpty()) widget->setAccessibleName(name);
        }
        return false;
    }
};

}  // namespace

namespace velmora::ui {

namespace {

std::function<void(const QAccessibleValueChangeEvent &)> &valueChangeListener() {
    static std::function<void(const QAccessibleValueChangeEvent &)> listener;
    return listener;
}

}  // namespace

void listenToAccessibleValueChanges(std::function<void(const QAccessibleValueChangeEvent &)> listener) {
    valueChangeListener() = std::move(listener);
}

void installAccessibility() {
    static bool installed = false;
    if (installed || !qApp) return;
    installed = true;
    QAccessible::installFactory(controlInterface);
    qApp->installEventFilter(new StockNaming(qApp));
    qApp->installEventFilter(new RunEndWatch(qApp));
}

void announce(QWidget *window, const QString &message) {
    if (!window) return;
    auto *notice =
        window->findChild<QWidget *>(QString::fromLatin1(kAnnouncementName), Qt::FindDirectChildrenOnly);
    if (!notice) {
        // Nothing a sighted user sees: no size, no focus, drawn under the window's own controls.
        notice = new QWidget(window);
        notice->setObjectName(QString::fromLatin1(kAnnouncementName));
        notice->setGeometry(0, 0, 0, 0);
        notice->setFocusPolicy(Qt::NoFocus);
        notice->lower();
        notice->hide();
    }
    notice->setAccessibleName(message);
    // A notification that comes into sight is what a screen reader speaks.
    notice->hide();
    notice->show();
}

void notifyAccessibleValueChanged(QWidget *control) {
    if (!control) return;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
    if (!iface) return;
    const QVariant value = iface->valueInterface() ? iface->valueInterface()->currentValue()
                                                   : QVariant(iface->text(QAccessible::Value));
    QAccessibleValueChangeEvent event(iface, value);
    if (valueChangeListener()) valueChangeListener()(event);
    QAccessible::updateAccessibility(&event);
    // A slider's value is what its display shows: it changed with the display.
    if (QWidget *slider = sliderShownBy(*control)) notifyAccessibleValueChanged(slider);
}

}  // namespace velmora::ui
