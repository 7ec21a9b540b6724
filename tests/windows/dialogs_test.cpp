// The program's file filters as the Qt file dialog takes them, the folder
// each file dialog opens in, and the message boxes' width.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

#include "dialogs.h"

namespace {

struct FilterCase {
    const char *name;
    const char *filter;
    const char *expected;
    friend void PrintTo(const FilterCase &row, std::ostream *out) { *out << row.name; }
};

class NameFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(NameFilters, KeepTheDescriptionAndMatchBothLetterCases) {
    EXPECT_EQ(velmora::ui::qtNameFilters(GetParam().filter).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, NameFilters,
    ::testing::Values(
        FilterCase{"OpenDialog", "Wave Files (*.wav)|*.wav", "Wave Files (*.wav) (*.wav *.WAV)"},
        FilterCase{"SaveDialog",
                   "Wave Files (*.wav)|*.wav|Raw Files (*.snd)|*.snd",
                   "Wave Files (*.wav) (*.wav *.WAV);;Raw Files (*.snd) (*.snd *.SND)"},
        FilterCase{"SeveralPatterns", "Sound|*.wav;*.snd", "Sound (*.wav *.WAV *.snd *.SND)"},
        FilterCase{"DescriptionWithoutPattern", "Wave Files", ""}, FilterCase{"Empty", "", ""}),
    [](const auto &row) { return std::string(row.param.name); });

// Answers the file dialog that comes up next: notes the folder it opened in,
// then chooses `path`, or cancels when `path` is empty.
void answerNextFileDialog(const QString &path, QString &openedIn) {
    QTimer::singleShot(0, [path, &openedIn] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no file dialog came up";
            if (QWidget *other = QApplication::activeModalWidget()) other->close();
            return;
        }
        openedIn = dialog->directory().absolutePath();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed into the name field as a whole path, as a user may; the dialog
        // itself does not move to that folder then.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name) {
            ADD_FAILURE() << "the dialog has no name field";
            dialog->reject();
            return;
        }
        name->setText(path);
        static_cast<QDialog *>(dialog)->accept();  // the dialog's own accept, with its checks
    });
}

TEST(FileDialogs, OpenInTheFolderOfTheFileLastChosenInEither) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString songs = root.filePath(QStringLiteral("songs"));
    const QString copies = root.filePath(QStringLiteral("copies"));
    ASSERT_TRUE(QDir().mkpath(songs) && QDir().mkpath(copies));
    QFile song(songs + QStringLiteral("/a.wav"));
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.close();

    enum class Kind { open, save };
    const struct {
        const char *name;
        Kind kind;
        QString choose;   // empty: cancel
        QString opensIn;  // empty: not looked at
    } steps[] = {
        {"first open: wherever the dialog starts", Kind::open, song.fileName(), QString()},
        {"save as: where the opened file lies", Kind::save, copies + QStringLiteral("/b.wav"), songs},
        {"open, cancelled: where the copy went", Kind::open, QString(), copies},
        {"open after a cancel: still there", Kind::open, song.fileName(), copies},
    };
    velmora::ui::QtDialogs dialogs;
    const velmora::FileDialogSetup setup{"Open File", "Wave Files (*.wav)|*.wav", false};
    for (const auto &step : steps) {
        QString openedIn;
        answerNextFileDialog(step.choose, openedIn);
        const auto chosen =
            step.kind == Kind::open ? dialogs.openPath(nullptr, setup) : dialogs.savePath(nullptr, setup);
        if (!step.opensIn.isEmpty()) {
            EXPECT_EQ(openedIn.toStdString(), QDir(step.opensIn).absolutePath().toStdString()) << step.name;
        }
        EXPECT_EQ(chosen.has_value(), !step.choose.isEmpty()) << step.name;
    }
}

TEST(MessageBoxes, LeaveRoomForTheWholeTitleBesideTheWindowManagersButtons) {
    const struct {
        const char *text;
        const char *title;
        velmora::MessageButtons buttons;
    } rows[] = {
        {"GAIN = 0 ", "ERROR !", velmora::MessageButtons::ok},
        {"Samples out of range", "CAUTION !", velmora::MessageButtons::ok},
        {"Save changes to /a/b.wav ?", "Current file not saved", velmora::MessageButtons::yesNoCancel},
    };
    velmora::ui::QtDialogs dialogs;
    for (const auto &row : rows) {
        int width = 0;
        int wanted = 0;
        QTimer::singleShot(0, [&width, &wanted] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                ADD_FAILURE() << "no message box came up";
                return;
            }
            QFont bold = box->font();
            bold.setBold(true);
            width = box->width();
            wanted =
                QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + velmora::ui::kMessageTitleRoom;
            box->reject();
        });
        dialogs.message(nullptr, row.text, row.title, velmora::MessageIcon::exclamation, row.buttons);
        EXPECT_GE(width, wanted) << row.title;
    }
}

}  // namespace
