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

#include "dialogpictures.h"
#include "look.h"
#include "pictures.h"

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

}  // namespace
