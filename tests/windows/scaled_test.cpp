// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures at the screens' pixel ratio: run once as they come and once
// with QT_SCALE_FACTOR=2 (windows.scaled), where every picture must be drawn
// at twice the pixels, not a blown-up copy of the small one.
#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <QAbstractButton>
#include <QPushButton>

#include "dialogpictures.h"
#include "freqpar.h"
#include "frmpref.h"
#include "frmtool.h"
#include "look.h"
#include "pictures.h"
#include "playerstrip.h"
#include "programwindows.h"
#include "windowskit.h"

namespace {

namespace pictures = velmora::ui::pictures;

struct Picture {
    const char *name;
    std::function<QPixmap()> make;
    QSize logical;
    friend void PrintTo(const Picture &row, std::ostream *out) { *out << row.name; }
};

// True when every 2 x 2 block of device pixels holds one colour: the picture
// was drawn small and blown up.
bool blownUp(const QImage &image) {
    for (int y = 0; y + 1 < image.height(); y += 2)
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb c = image.pixel(x, y);
            if (image.pixel(x + 1, y) != c || image.pixel(x, y + 1) != c || image.pixel(x + 1, y + 1) != c)
                return false;
        }
    return true;
}

class ScaledPictures : public ::testing::TestWithParam<Picture> {};

TEST_P(ScaledPictures, AreDrawnForTheScreensPixelRatio) {
    const qreal ratio = qApp->devicePixelRatio();
    const QPixmap picture = GetParam().make();
    EXPECT_EQ(picture.devicePixelRatio(), ratio);
    EXPECT_EQ(picture.deviceIndependentSize().toSize(), GetParam().logical) << "the same place on the window";
    EXPECT_EQ(picture.size(), (QSizeF(GetParam().logical) * ratio).toSize());
    if (ratio >= 2.0) {
        EXPECT_FALSE(blownUp(picture.toImage())) << "drawn sharp at the screen's pixels";
    }
}

INSTANTIATE_TEST_SUITE_P(Scaled, ScaledPictures,
                         ::testing::Values(Picture{"GreenLamp", pictures::lampGreen, {16, 16}},
                                           Picture{"RedLamp", pictures::lampRed, {16, 16}},
                                           Picture{"OpenFolder", pictures::openFolder, {16, 16}},
                                           Picture{"DisabledSave",
                                                   [] { return pictures::disabledLook(pictures::disk()); },
                                                   {16, 16}},
                                           Picture{"PlayGlyph", pictures::playerPlay, {12, 12}},
                                           Picture{"Logo", pictures::logoPicture, {350, 180}},
                                           Picture{"Tick", velmora::dialogs::tickPicture, {57, 33}},
                                           Picture{"Cross", velmora::dialogs::crossPicture, {57, 33}}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(Scaled, DialogButtonFindsItsPicturesVisiblePartInLogicalPixels) {
    velmora::dialogs::DialogButton button(
        QStringLiteral("       CANCEL"), velmora::dialogs::crossPicture(), nullptr);
    button.resize(65, 33);
    const QRect ink = button.pictureInk();
    EXPECT_GE(ink.left(), 2);
    EXPECT_LE(ink.right(), 22) << "the cross stands in the left third";
    EXPECT_GT(button.captionBox().left(), ink.right());
}

// How many pixels of `image` have exactly the colour `fill` (the inside of a
// picture's shape, clear of its anti-aliased edge).
int pixelsOf(const QImage &image, QRgb fill) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) | 0xFF000000u) == fill ? 1 : 0;
    return count;
}

// The box, in logical pixels of `image`, of its pixels of colour `fill`.
QRect boxOf(const QImage &image, QRgb fill) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) | 0xFF000000u) == fill) box |= QRect(x, y, 1, 1);
    const qreal ratio = image.devicePixelRatio();
    return QRectF(box.x() / ratio, box.y() / ratio, box.width() / ratio, box.height() / ratio)
        .toAlignedRect();
}

class ScaledWindows : public ::testing::Test {
protected:
    void SetUp() override {
        started.openNewFile("take.wav", 4000, 2);
        ASSERT_TRUE(started.program().fileOpen());
    }
    velmora::test::StartedProgram started;
};

// Grabbed as the screen shows them, the tick and the cross keep every pixel
// of their inside, in their button: a picture centred by its height in device
// pixels stands half above a twofold-scaled button, cut off.
TEST_F(ScaledWindows, TheDialogButtonsShowTheirPicturesWhole) {
    freqPar frequencies(started.program());
    frmPref preferences(started.program());
    const QRgb green = qRgb(0x00, 0xC0, 0x00);
    const QRgb red = qRgb(0xFF, 0x00, 0x00);
    for (QWidget *dialog : {static_cast<QWidget *>(&frequencies), static_cast<QWidget *>(&preferences)}) {
        dialog->show();
        const auto buttons = dialog->findChildren<velmora::dialogs::DialogButton *>();
        ASSERT_EQ(buttons.size(), 2) << "OK and CANCEL";
        for (auto *button : buttons) {
            SCOPED_TRACE((dialog->objectName() + QLatin1Char('.') + button->objectName()).toStdString());
            const bool isOk = button->text().contains(QStringLiteral("OK"));
            const QPixmap picture = isOk ? velmora::dialogs::tickPicture() : velmora::dialogs::crossPicture();
            const QRgb fill = isOk ? green : red;
            const int inside = pixelsOf(picture.toImage(), fill);
            ASSERT_GT(inside, 0);
            const QImage shown = button->grab().toImage();
            EXPECT_EQ(shown.devicePixelRatio(), qApp->devicePixelRatio());
            EXPECT_EQ(pixelsOf(shown, fill), inside) << "every pixel of the picture's inside shown";
            const QRect box = boxOf(shown, fill);
            EXPECT_TRUE(button->rect().adjusted(2, 2, -2, -2).contains(box))
                << "inside the bevel: " << box.y() << ".." << box.bottom() << " in " << button->height();
        }
        dialog->hide();
    }
}

// The player's glyphs are shown at their own size in logical pixels, so that
// a twofold-scaled screen gets the glyph drawn for it, neither doubled nor soft.
TEST_F(ScaledWindows, ThePlayerGlyphsKeepTheirLogicalSize) {
    const auto buttons = started.windows().tool()->player()->findChildren<QPushButton *>();
    ASSERT_FALSE(buttons.isEmpty());
    for (const auto *button : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_EQ(button->iconSize(), QSize(12, 12));
        const QList<QSize> drawn = button->icon().availableSizes();
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_EQ(drawn.front(), (QSizeF(12, 12) * qApp->devicePixelRatio()).toSize()) << "its own pixels";
    }
}

}  // namespace
