// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmlogo.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

#include "look.h"
#include "panel3d.h"
#include "pictures.h"

namespace {

using velmora::ui::twipsRect;

// The picture area of the logo panel with the four lights and the cross drawn
// over it; coordinates of the lights and the cross are in the panel's twips.
class LogoArea : public QWidget {
public:
    LogoArea(const frmLogo &logo, QWidget *parent)
        : QWidget(parent), logo_(logo), picture_(velmora::ui::pictures::logoPicture()) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.drawPixmap(0, 0, picture_);
        // The area starts at (75, 75) twips of the panel.
        p.translate(-75.0 / velmora::ui::kTwipsPerPixel, -75.0 / velmora::ui::kTwipsPerPixel);
        p.setRenderHint(QPainter::Antialiasing);
        const frmLogo::Frame &frame = logo_.shown();
        const auto &l = frame.levels;
        auto grey = [](int level) {
            int v = std::clamp(level, 0, 255);
            return QColor(v, v, v);
        };
        light(p, 4320, 960, 60, grey(l[0]));
        light(p, 240, 2040, 70, QColor(0, std::clamp(l[1], 0, 255), std::clamp(l[1], 0, 255)));
        light(p, 5040, 1320, 100, grey(l[2]));
        light(p, 3480, 2160, 100, QColor(std::clamp(l[3], 0, 255), 0, 0));
        const auto &c = frame.cross;
        const double t = velmora::ui::kTwipsPerPixel;
        p.setPen(QPen(grey(l[2]), 1));
        p.drawLine(QPointF(c.x1 / t, 1370 / t), QPointF(c.x2 / t, 1370 / t));
        p.drawLine(QPointF(5090 / t, c.y1 / t), QPointF(5090 / t, c.y2 / t));
    }

private:
    static void light(QPainter &p, int left, int top, int size, const QColor &colour) {
        const double t = velmora::ui::kTwipsPerPixel;
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(left / t, top / t, size / t, size / t));
    }

    const frmLogo &logo_;
    QPixmap picture_;
};

}  // namespace

frmLogo::frmLogo(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      levels_{{{90, 90, 10, true}, {140, 130, 10, true}, {180, 90, 8, true}, {230, 90, 5, true}}},
      cross_{5040, 5140, 1320, 1420},
      shown_{{90, 140, 180, 230}, cross_} {
    setObjectName(QStringLiteral("frmLogo"));
    setWindowIcon(velmora::ui::pictures::programIcon());
    // The system's 3-D face colour becomes the panel colour of every window.
    velmora::ui::takePanelColour(*this);
    setFixedSize(velmora::ui::px(5415), velmora::ui::px(3525));
    velmora::ui::paintWithPanelColour(*this);

    SSPanel1_ = new Panel3D(this, 2, 1);
    SSPanel1_->setObjectName(QStringLiteral("SSPanel1"));
    SSPanel1_->setGeometry(twipsRect(0, 0, 5415, 2880));
    Image1_ = new LogoArea(*this, SSPanel1_);
    Image1_->setObjectName(QStringLiteral("Image1"));
    Image1_->setGeometry(twipsRect(75, 75, 5250, 2700));
    SSPanel2_ = new Panel3D(this, 2, 3);
    SSPanel2_->setObjectName(QStringLiteral("SSPanel2"));
    SSPanel2_->setGeometry(twipsRect(0, 2880, 5415, 645));
    Image1_->installEventFilter(this);
    SSPanel2_->installEventFilter(this);

    velmora::ui::centreOnScreen(*this);
    // The splash has no frame and nothing to tab to, but it takes the keys
    // that stand for the click.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleDescription(QStringLiteral("Press Enter to continue"));

    Timer3_.setObjectName(QStringLiteral("Timer3"));
    Timer4_.setObjectName(QStringLiteral("Timer4"));
    Timer3_.setInterval(kEndIntervalMs);
    Timer3_.setSingleShot(true);
    connect(&Timer3_, &QTimer::timeout, this, &frmLogo::finish);
    Timer4_.setInterval(kAnimationIntervalMs);
    connect(&Timer4_, &QTimer::timeout, this, &frmLogo::step);
    Timer3_.start();
    Timer4_.start();
}

QWidget *frmLogo::strip() const {
    return SSPanel2_;
}

void frmLogo::step() {
    // The colours and the cross come from the levels as they stand; then the levels move on.
    for (std::size_t i = 0; i < levels_.size(); ++i) shown_.levels[i] = levels_[i].value;
    shown_.cross = cross_;
    Image1_->update();
    int crossStep = 0;
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        Level &l = levels_[i];
        if (l.value <= l.lowerTurn) l.up = true;
        if (l.value > 255 && l.up) l.up = false;
        const int s = l.up ? l.step : -l.step;
        l.value += s;
        if (i == 2) crossStep = s;
    }
    cross_.x1 -= crossStep;
    cross_.x2 += crossStep;
    cross_.y1 -= crossStep;
    cross_.y2 += crossStep;
}

bool frmLogo::eventFilter(QObject *watched, QEvent *event) {
    if ((watched == Image1_ || watched == SSPanel2_) && event->type() == QEvent::MouseButtonPress) {
        finish();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmLogo::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Escape:
            finish();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void frmLogo::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A splash is not given the keyboard by every window manager on its own.
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void frmLogo::finish() {
    // A click and the end timer may both come: only the first counts.
    if (finished_) return;
    finished_ = true;
    Timer3_.stop();
    Timer4_.stop();
    close();
    emit done();
}
