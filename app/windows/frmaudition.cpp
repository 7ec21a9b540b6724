// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmaudition.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include "audition/auditionstream.h"
#include "audition/timetext.h"
#include "peakmeter.h"
#include "pictures.h"

namespace pictures = velmora::ui::pictures;

namespace {
// The slider moves in tenths of a second, as the time shows.
constexpr int kSliderSteps = 10;
}  // namespace

// The position slider, which repaints on a new position only when its handle
// moves by a pixel: while playing the position moves ten steps a second, the
// handle of a long file far fewer pixels.
class frmAudition::PositionSlider : public QSlider {
public:
    using QSlider::QSlider;

protected:
    // The slider has stored its new value before this call, so returning early skips only the
    // repaint. A ten minute file has 6000 steps; over 300 pixels of travel the handle moves once
    // in 20 of them. Changes of another kind, such as a new range, go to the base class.
    void sliderChange(SliderChange change) override {
        if (change == SliderValueChange && handle() == painted_) return;
        QSlider::sliderChange(change);
    }
    void paintEvent(QPaintEvent *event) override {
        // Noted at painting and not at the change, so that sliderChange compares with what is
        // really on the screen.
        painted_ = handle();
        QSlider::paintEvent(event);
    }

private:
    [[nodiscard]] QRect handle() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        // The style is asked because the handle's size and travel depend on it.
        return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    }
    QRect painted_;  // where the handle was last painted
};

// The window's layout, which a label's new text that leaves the label its
// size leaves as it is: the time changes ten times a second while playing,
// and laying the whole window out anew each time costs more than painting it.
// Whether the size stays is known without measuring the text where only its
// digits change in a font that sets every digit as wide and kerns none of
// them: measuring shapes the whole text, the costliest part of a new time.
class frmAudition::SteadyLayout : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;

    // A label with new text invalidates the layout of its window. While steady_ is set that call
    // is dropped, and setText makes up for it if the size did change.
    void invalidate() override {
        if (!steady_) QVBoxLayout::invalidate();
    }
    void setText(QLabel &label, const QString &text) {
        // The quick path: "12.3" to "12.4" changes a digit only and needs no measuring, while
        // "9.9" to "10.0" differs in length and takes the path below.
        if (onlyDigitsChange(label.text(), text) && digitsKeepWidth(label.font())) {
            steady_ = true;
            label.setText(text);
            steady_ = false;
            return;
        }
        // Both hints have to be read before the new text goes in, as there is nothing to compare
        // with afterwards.
        const QSize hint = label.sizeHint(), least = label.minimumSizeHint();
        steady_ = true;
        label.setText(text);
        steady_ = false;
        // steady_ is off again by now, so this call gets through and the layout is done anew for
        // the changed size.
        if (label.sizeHint() != hint || label.minimumSizeHint() != least) invalidate();
    }

private:
    [[nodiscard]] static bool onlyDigitsChange(const QString &from, const QString &to) {
        // Texts of different length can never match place by place, and the loop below relies on
        // equal length for its index.
        if (from.size() != to.size()) return false;
        for (qsizetype i = 0; i < from.size(); ++i)
            if (from[i] != to[i] && !(isDigit(from[i]) && isDigit(to[i]))) return false;
        return true;
    }
    [[nodiscard]] static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    // Every digit as wide as the others, and no pair of a digit and a
    // character a time text holds set narrower or wider than its two alone.
    bool digitsKeepWidth(const QFont &font) {
        // The answer is kept for one font and worked out again when the label's font differs.
        // checked_ is needed because checkedFont_ starts as a default font, which could equal the
        // label's before anything was measured.
        if (checked_ && font == checkedFont_) return keepWidth_;
        checked_ = true;
        checkedFont_ = font;
        keepWidth_ = measureDigitsKeepWidth(QFontMetricsF(font));
        return keepWidth_;
    }
    [[nodiscard]] static bool measureDigitsKeepWidth(const QFontMetricsF &metrics) {
        // Ten digits with fourteen neighbours, each pair in both orders, make up to 280
        // measurements, which is why digitsKeepWidth keeps the result.
        const QString digits = QStringLiteral("0123456789");
        const QString neighbours = digits + QStringLiteral(":. /");
        const qreal digitWidth = metrics.horizontalAdvance(digits[0]);
        for (QChar d : digits)
            if (metrics.horizontalAdvance(d) != digitWidth) return false;
        for (QChar d : digits)
            for (QChar n : neighbours) {
                // Kerning shows as a pair whose width is not the sum of its two characters. The
                // comparison is exact; a mere rounding difference would only send setText down its
                // measuring path.
                const qreal alone = digitWidth + metrics.horizontalAdvance(n);
                if (metrics.horizontalAdvance(QString(d) + n) != alone ||
                    metrics.horizontalAdvance(QString(n) + d) != alone)
                    return false;
            }
        return true;
    }

    bool steady_ = false;
    bool checked_ = false;
    bool keepWidth_ = false;
    QFont checkedFont_;
};

// createControls has to come before the setters, which write to the controls. The setters then
// give the buttons, lamps and labels their first state, so that it is made in one place. The clock
// runs from here on because setMeters reads it.
frmAudition::frmAudition(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmAudition"));
    setWindowTitle(QStringLiteral("Audition"));
    setWindowIcon(pictures::programIcon());
    clock_.start();
    createControls();
    createShortcuts();
    setLength(0, rate_, channels_);
    setPlaying(false);
    setBypass(false);
    setSoundOutput(true);
}

void frmAudition::createControls() {
    const auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    backButton_ = new QPushButton(this);
    backButton_->setIcon(pictures::playerBack());
    backButton_->setToolTip(QStringLiteral("Back to start"));
    playButton_ = new QPushButton(this);
    positionSlider_ = new PositionSlider(Qt::Horizontal, this);
    timeLabel_ = new QLabel(this);
    bypassButton_ = new QPushButton(QStringLiteral("Bypass"), this);
    bypassButton_->setCheckable(true);
    bypassLamp_ = new QLabel(this);
    levelMatchBox_ = new QCheckBox(QStringLiteral("Level match"), this);
    noOutputLabel_ = new QLabel(QStringLiteral("No sound output"), this);
    outputRateLabel_ = new QLabel(this);
    outputRateLabel_->setVisible(false);
    spectrumBox_ = new QCheckBox(QStringLiteral("Show spectrum"), this);
    named(backButton_, "backButton");
    named(playButton_, "playButton");
    named(positionSlider_, "positionSlider");
    named(timeLabel_, "timeLabel");
    named(bypassButton_, "bypassButton");
    named(bypassLamp_, "bypassLamp");
    named(levelMatchBox_, "levelMatchBox");
    named(noOutputLabel_, "noOutputLabel");
    named(outputRateLabel_, "outputRateLabel");
    named(spectrumBox_, "spectrumBox");
    // The tool tips give the keys; the names stay the controls' own.
    backButton_->setToolTip(QStringLiteral("Back to start (Home)"));
    backButton_->setAccessibleName(QStringLiteral("Back to start"));
    positionSlider_->setAccessibleName(QStringLiteral("Position"));
    bypassButton_->setToolTip(QStringLiteral("Bypass: the untouched file at the same place (B)"));
    levelMatchBox_->setToolTip(QStringLiteral("Play at the loudness of the equalised sound (M)"));
    spectrumBox_->setToolTip(QStringLiteral("Show the spectrum behind the response"));
    positionSlider_->setToolTip(QStringLiteral("Position (arrow keys, Page Up, Page Down)"));

    auto *transport = new QHBoxLayout;
    transport->addWidget(backButton_);
    transport->addWidget(playButton_);
    // The stretch gives the slider all the spare width; the buttons and the time keep their own.
    transport->addWidget(positionSlider_, 1);
    transport->addWidget(timeLabel_);

    auto *switches = new QHBoxLayout;
    switches->addWidget(bypassButton_);
    switches->addWidget(bypassLamp_);
    switches->addSpacing(12);
    switches->addWidget(levelMatchBox_);
    switches->addSpacing(12);
    switches->addWidget(spectrumBox_);
    switches->addStretch(1);

    auto *meters = new QGridLayout;
    // Both rows are made whatever the file has; setLength hides the second for a mono file, so
    // later code can use either index without a check for null.
    for (int c = 0; c < 2; ++c) {
        meters_[c] = new PeakMeter(this);
        meters_[c]->setObjectName(QStringLiteral("peakMeter%1").arg(c));
        clipLamps_[c] = new QLabel(this);
        clipLamps_[c]->setObjectName(QStringLiteral("clipLamp%1").arg(c));
        clipLamps_[c]->setPixmap(pictures::lampGrey());
        clipLamps_[c]->setToolTip(QStringLiteral("Clip"));
        channelLabels_[c] = new QLabel(c == 0 ? QStringLiteral("L") : QStringLiteral("R"), this);
        channelLabels_[c]->setObjectName(QStringLiteral("channelLabel%1").arg(c));
        meters->addWidget(channelLabels_[c], c, 0);
        meters->addWidget(meters_[c], c, 1);
        meters->addWidget(clipLamps_[c], c, 2);
    }
    // The scale shares the meters' column, so it gets the same left edge and width as the bars
    // above it.
    meters->addWidget(new MeterScale(this), 2, 1);
    meters->setColumnStretch(1, 1);

    // layout_ keeps the SteadyLayout type, which showTime needs for its setText; it must be set
    // before setLength first shows a time.
    auto *layout = layout_ = new SteadyLayout(this);
    layout->addLayout(transport);
    layout->addLayout(switches);
    layout->addLayout(meters);
    layout->addWidget(noOutputLabel_);
    layout->addWidget(outputRateLabel_);
    // This creates safeLevelButton_, so it has to run before the focus order below uses that
    // button.
    createClipForecast(layout);
    // Every control takes the focus, in the order they are read.
    const QWidget *previous = nullptr;
    for (QWidget *w : {static_cast<QWidget *>(backButton_),
                       static_cast<QWidget *>(playButton_),
                       static_cast<QWidget *>(positionSlider_),
                       static_cast<QWidget *>(bypassButton_),
                       static_cast<QWidget *>(levelMatchBox_),
                       static_cast<QWidget *>(spectrumBox_),
                       static_cast<QWidget *>(safeLevelButton_)}) {
        w->setFocusPolicy(Qt::StrongFocus);
        // setTabOrder links two widgets at a time, so each one is chained to the one before it.
        if (previous) setTabOrder(const_cast<QWidget *>(previous), w);
        previous = w;
    }
    positionSlider_->setFocus();  // where the window opens: Space plays, the arrows move

    connect(backButton_, &QPushButton::clicked, this, &frmAudition::backToStartRequested);
    connect(playButton_, &QPushButton::clicked, this, &frmAudition::playOrPause);
    // clicked comes only from pressing the button, not from setChecked, so setBypass can be called
    // from here and from the program without sending bypassToggled again. The click has already
    // flipped the button; setBypass brings bypass_ and the lamp into line.
    connect(bypassButton_, &QPushButton::clicked, this, [this](bool on) {
        setBypass(on);
        emit bypassToggled(on);
    });
    connect(levelMatchBox_, &QCheckBox::toggled, this, &frmAudition::levelMatchToggled);
    connect(spectrumBox_, &QCheckBox::toggled, this, &frmAudition::spectrumToggled);
    // Dragging only previews the time under the handle; the seek waits for the release, so one
    // drag asks for one seek.
    connect(positionSlider_, &QSlider::sliderMoved, this, [this] { showTime(frameOfSlider()); });
    connect(positionSlider_, &QSlider::sliderReleased, this, &frmAudition::seekToSlider);
    connect(positionSlider_, &QSlider::actionTriggered, this, [this](int action) {
        // Qt emits actionTriggered before the slider takes over its new value, so the seek is
        // queued until the key press or click in the groove is done. SliderMove is left out
        // because it comes with dragging, which seeks on release.
        if (action != QAbstractSlider::SliderMove)
            QMetaObject::invokeMethod(this, &frmAudition::seekToSlider, Qt::QueuedConnection);
    });
}

// What the run would clip, with the button that sets the fader where nothing does.
void frmAudition::createClipForecast(QLayout *layout) {
    clipForecastLabel_ = new QLabel(this);
    clipForecastLabel_->setObjectName(QStringLiteral("clipForecastLabel"));
    // Room for the longest forecast, so that the window keeps its size as the text changes.
    clipForecastLabel_->setMinimumWidth(clipForecastLabel_->fontMetrics().horizontalAdvance(
        QStringLiteral("Peak after EQ \u221299.9 dBFS \u00B7 4294967295 samples out of range")));
    safeLevelButton_ = new QPushButton(QStringLiteral("Safe level"), this);
    safeLevelButton_->setObjectName(QStringLiteral("safeLevelButton"));
    safeLevelButton_->setToolTip(
        QStringLiteral("Set the fader to the highest level at which nothing clips (S)"));
    // Stays off until setSafeLevelEnabled turns it on.
    safeLevelButton_->setEnabled(false);
    auto *row = new QHBoxLayout;
    row->addWidget(clipForecastLabel_, 1);
    row->addWidget(safeLevelButton_);
    // QLayout itself has no addLayout, hence the cast; it holds only as long as the caller passes
    // a box layout, as createControls does.
    static_cast<QBoxLayout *>(layout)->addLayout(row);
    connect(safeLevelButton_, &QPushButton::clicked, this, &frmAudition::safeLevelRequested);
}

void frmAudition::setClipForecast(const QString &text, bool clips) {
    clipForecastLabel_->setText(text);
    // Starts from the window's palette each time, so a forecast without clipping gets the normal
    // text colour back after a red one.
    QPalette colours = palette();
    if (clips) colours.setColor(QPalette::WindowText, QColor(0xC0, 0, 0));
    clipForecastLabel_->setPalette(colours);
}

void frmAudition::setSafeLevelEnabled(bool enabled) {
    safeLevelButton_->setEnabled(enabled);
}

// A shortcut takes its key before the focused control sees it. Home therefore goes back to the
// start instead of moving the slider by itself, and Space needs pressFocusedOrPlay to reach a
// focused button.
void frmAudition::createShortcuts() {
    const auto shortcut = [this](QKeySequence key, auto slot) {
        auto *s = new QShortcut(key, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::Key_Space), [this] { pressFocusedOrPlay(); });
    shortcut(QKeySequence(Qt::Key_Home), [this] { emit backToStartRequested(); });
    shortcut(QKeySequence(Qt::Key_B), [this] { toggleBypass(); });
    // toggle() emits toggled just as a mouse click does, so the key needs no signal of its own.
    shortcut(QKeySequence(Qt::Key_M), [this] { levelMatchBox_->toggle(); });
    shortcut(QKeySequence(Qt::Key_S), [this] {
        if (safeLevelButton_->isEnabled()) safeLevelButton_->click();
    });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { close(); });
}

// Space presses the focused button or check box, as everywhere on the
// desktop; with the slider (or nothing) focused it plays or pauses.
void frmAudition::pressFocusedOrPlay() {
    // A focused button that is disabled swallows Space; it does not fall through to playing or
    // pausing.
    if (auto *button = qobject_cast<QAbstractButton *>(focusWidget())) {
        if (button->isEnabled()) button->click();
        return;
    }
    playOrPause();
}

// Only asks. playing_ and the button's picture change when setPlaying is called, so they show what
// was reported and not what was requested.
void frmAudition::playOrPause() {
    if (playing_)
        emit pauseRequested();
    else
        emit playRequested();
}

void frmAudition::toggleBypass() {
    setBypass(!bypass_);
    // Sent after setBypass, so bypass_ already holds the new state that goes out.
    emit bypassToggled(bypass_);
}

void frmAudition::setLength(qint64 frames, int sampleRate, int channels) {
    // The limits protect later code: a rate of at least 1 keeps the divisions by rate_ valid, and
    // one or two channels fit the arrays of meters and lamps.
    frames_ = std::max<qint64>(0, frames);
    rate_ = std::max(1, sampleRate);
    channels_ = std::clamp(channels, 1, 2);
    // One step is a tenth of a second, rounded down: 441000 frames at 44100 Hz give a range of 0
    // to 100.
    positionSlider_->setRange(0, static_cast<int>(frames_ * kSliderSteps / rate_));
    lengthText_ = QString::fromStdString(" / " + velmora::audition::timeText(frames_, rate_));
    // No real time has -1 tenths, so setPosition(0) below writes the label even if it already
    // stood at zero; otherwise the old length would stay in it.
    shownTenths_ = -1;
    // A mono file has one meter, named for what it shows.
    channelLabels_[0]->setText(channels_ == 2 ? QStringLiteral("L") : QStringLiteral("M"));
    meters_[0]->setAccessibleName(channels_ == 2 ? QStringLiteral("Left level") : QStringLiteral("Level"));
    meters_[1]->setAccessibleName(QStringLiteral("Right level"));
    channelLabels_[1]->setVisible(channels_ == 2);
    meters_[1]->setVisible(channels_ == 2);
    clipLamps_[1]->setVisible(channels_ == 2);
    setPosition(0);
}

QString frmAudition::outputRateText(int fileRate, int outputRate) {
    // A rate of zero or less gives an empty text, which setOutputRate takes as the sign to hide
    // the label.
    if (outputRate <= 0) return {};
    if (outputRate == fileRate) return QStringLiteral("Output %1 Hz").arg(outputRate);
    return QStringLiteral("Output %1 Hz: the file's %2 Hz resampled by the sound server")
        .arg(outputRate)
        .arg(fileRate);
}

void frmAudition::setOutputRate(int fileRate, int outputRate) {
    const QString text = outputRateText(fileRate, outputRate);
    outputRateLabel_->setText(text);
    outputRateLabel_->setVisible(!text.isEmpty());
}

void frmAudition::setPosition(qint64 frame) {
    // While the user holds the handle, reports from playback move neither the handle nor the time,
    // which follow the drag.
    if (positionSlider_->isSliderDown()) return;
    // The blocker stops the slider's signals only; sliderChange is a plain virtual call, so the
    // handle is still repainted.
    const QSignalBlocker quiet(positionSlider_);
    positionSlider_->setValue(static_cast<int>(frame * kSliderSteps / rate_));
    showTime(frame);
}

// The text is made again only when the tenths change.
void frmAudition::showTime(qint64 frame) {
    // A frame before the start counts as zero. At 44100 Hz the frames 44100 to 48509 all give 10
    // tenths, so the label is left alone in between.
    const qint64 tenths = std::max<qint64>(0, frame) * 10 / rate_;
    if (tenths == shownTenths_) return;
    shownTenths_ = tenths;
    layout_->setText(*timeLabel_,
                     QString::fromStdString(velmora::audition::timeText(frame, rate_)) + lengthText_);
}

qint64 frmAudition::frameOfSlider() const {
    // sliderPosition is where the handle stands, even during a drag. The product is made in 64
    // bits: one hour is 36000 steps, which at 96000 Hz gives 3456000000 before the division, too
    // much for an int. The result never passes the file's end.
    return std::min(frames_, qint64{positionSlider_->sliderPosition()} * rate_ / kSliderSteps);
}

void frmAudition::seekToSlider() {
    emit seekRequested(frameOfSlider());
}

void frmAudition::setPlaying(bool playing) {
    playing_ = playing;
    // The button shows what pressing it will do, not the present state.
    playButton_->setIcon(playing ? pictures::playerPause() : pictures::playerPlay());
    playButton_->setToolTip(playing ? QStringLiteral("Pause (Space)") : QStringLiteral("Play (Space)"));
    playButton_->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

void frmAudition::setBypass(bool on) {
    bypass_ = on;
    bypassButton_->setChecked(on);
    bypassLamp_->setPixmap(on ? pictures::lampGreen() : pictures::lampGrey());
}

void frmAudition::setLevelMatch(bool on) {
    // levelMatchToggled hangs on the box's toggled signal, so without the blocker a value set by
    // the program would go out as if the user had chosen it.
    const QSignalBlocker quiet(levelMatchBox_);
    levelMatchBox_->setChecked(on);
}

void frmAudition::setSpectrumShown(bool shown) {
    // Blocked for the same reason: spectrumToggled is to report the user's choice only.
    const QSignalBlocker quiet(spectrumBox_);
    spectrumBox_->setChecked(shown);
}

void frmAudition::setMeters(const velmora::audition::Meters &meters) {
    // Read once, so that both channels' meters and lamps are judged at the same moment.
    const qint64 now = clock_.elapsed();
    for (int c = 0; c < channels_; ++c) {
        meters_[c]->setPeak(meters.peak[c], now);
        // The hold is told of this call's clipping before it is asked, so the answer already takes
        // it into account.
        clipHold_[c].note(meters.clipped[c], now);
        const bool lit = clipHold_[c].lit(now);
        // The picture is set only when the lamp changes, not at every call.
        if (lit == clipLit_[c]) continue;
        clipLit_[c] = lit;
        clipLamps_[c]->setPixmap(lit ? pictures::lampRed() : pictures::lampGrey());
    }
}

// True while a visible channel still shows a level, a held peak or a lit clip lamp. A lamp goes
// out only inside setMeters, so calls to it have to go on until this turns false.
bool frmAudition::metersMoving() const {
    for (int c = 0; c < channels_; ++c)
        if (meters_[c]->peak() > 0 || meters_[c]->heldPeak() > 0 || clipLit_[c]) return true;
    return false;
}

void frmAudition::setSoundOutput(bool available) {
    noOutputLabel_->setVisible(!available);
    playButton_->setEnabled(available);
}

void frmAudition::closeEvent(QCloseEvent *event) {
    // closed goes out while the window is still up, since Qt hides it only after this handler has
    // accepted the event. Escape comes through here too, by way of close().
    emit closed();
    event->accept();
}
