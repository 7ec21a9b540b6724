// SPDX-License-Identifier: GPL-3.0-or-later
// The program's file filters as the Qt file dialog takes them, the folder
// each file dialog opens in, the ending a saved name gets, the dialogs' size
// and columns, and the message boxes' width.
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>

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

namespace {

// Runs the save dialog of Save As, types `name` in its folder (after choosing
// the filter `filterIndex` as a user does, with the keys of its list) and
// returns the path it hands on.
std::optional<std::string> saveAs(velmora::ui::QtDialogs &dialogs, const QString &folder, const QString &name,
                                  int filterIndex) {
    QTimer::singleShot(0, [folder, name, filterIndex] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no file dialog came up";
            return;
        }
        dialog->setDirectory(folder);
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!types || !field) {
            ADD_FAILURE() << "the dialog has no type list or name field";
            dialog->reject();
            return;
        }
        for (int i = 0; i < filterIndex; ++i) QTest::keyClick(types, Qt::Key_Down);
        field->setText(name);
        static_cast<QDialog *>(dialog)->accept();
    });
    const velmora::FileDialogSetup setup{
        "Save File As", "Wave Files (*.wav)|*.wav|Raw Files (*.snd)|*.snd", true};
    return dialogs.savePath(nullptr, setup);
}

}  // namespace

TEST(FileDialogs, SaveAsGivesANameWithoutEndingTheChosenFiltersEnding) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const struct {
        const char *typed;
        int filter;  // 0 wave, 1 raw
        const char *saved;
    } rows[] = {
        {"copy", 0, "copy.wav"},
        {"copy.snd", 0, "copy.snd"},
        {"copy.WAV", 0, "copy.WAV"},
        {"copy.take2", 0, "copy.take2"},
        {"raw", 1, "raw.snd"},
        {"raw.wav", 1, "raw.wav"},
    };
    velmora::ui::QtDialogs dialogs;
    for (const auto &row : rows) {
        const auto chosen = saveAs(dialogs, root.path(), QString::fromLatin1(row.typed), row.filter);
        ASSERT_TRUE(chosen.has_value()) << row.typed;
        EXPECT_EQ(QFileInfo(QString::fromStdString(*chosen)).fileName().toStdString(), row.saved)
            << row.typed;
    }
}

namespace {

int listedRows(const QTreeView &view) {
    return view.model()->rowCount(view.rootIndex());
}

// The cells of the shown columns that are still empty: the size, type and
// date of a file come after its name.
int emptyCells(const QTreeView &view) {
    int empty = 0;
    for (int column = 0; column < view.header()->count(); ++column) {
        if (view.header()->isSectionHidden(column)) continue;
        for (int row = 0; row < listedRows(view); ++row)
            if (view.model()->index(row, column, view.rootIndex()).data().toString().isEmpty()) ++empty;
    }
    return empty;
}

// The cells of the size, type and date columns that are cut short, and the
// columns narrower than their headers; empty when all are whole.
std::string cutColumns(const QTreeView &view) {
    std::ostringstream cut;
    const QHeaderView *header = view.header();
    for (int column = 1; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) continue;
        for (int row = 0; row < listedRows(view); ++row) {
            const QModelIndex cell = view.model()->index(row, column, view.rootIndex());
            QStyleOptionViewItem option;
            option.initFrom(&view);
            const int wanted = view.itemDelegateForIndex(cell)->sizeHint(option, cell).width();
            if (header->sectionSize(column) < wanted)
                cut << '"' << cell.data().toString().toStdString() << "\" cut in column " << column << "; ";
        }
        if (header->sectionSize(column) < header->sectionSizeHint(column))
            cut << "column " << column << " narrower than its header; ";
    }
    return cut.str();
}

// Shows `folder` in detail and waits until its files are listed: the folder
// is read in the background, and the columns follow their contents once the
// rows are in.
void expectColumnsWhole(QFileDialog &dialog, const QString &folder) {
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setDirectory(folder);
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    // The checks below say what is missing if the wait runs out.
    (void)QTest::qWaitFor(
        [&] { return listedRows(*view) >= 2 && emptyCells(*view) == 0 && cutColumns(*view).empty(); }, 20000);
    ASSERT_GE(listedRows(*view), 2) << "the files are listed";
    EXPECT_EQ(emptyCells(*view), 0) << "every file's size, type and date are shown";
    EXPECT_EQ(cutColumns(*view), "");
    EXPECT_GT(view->header()->sectionSize(0), 150) << "room for the names";
}

}  // namespace

TEST(FileDialogs, ShowTheirColumnsWholeAndKeepTheSizeTheUserGaveThem) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const char *name : {"a rather long name of a take.wav", "b.wav"}) {
        QFile file(root.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(123456, '\0'));
    }
    QSettings(QSettings::UserScope, QStringLiteral("QtProject")).remove(QStringLiteral("FileDialog"));
    velmora::ui::QtDialogs dialogs;
    const velmora::FileDialogSetup setup{"Open File", "Wave Files (*.wav)|*.wav", false};

    QSize opened;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        opened = dialog->size();
        expectColumnsWhole(*dialog, root.path());
        dialog->resize(900, 560);  // as the user leaves it
        dialog->reject();
    });
    EXPECT_FALSE(dialogs.openPath(nullptr, setup).has_value());
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(
        opened,
        QSize(velmora::ui::kFileDialogWidth, velmora::ui::kFileDialogHeight).boundedTo(room.size() * 9 / 10));

    QSize reopened;
    QTimer::singleShot(0, [&] {
        if (auto *dialog = QApplication::activeModalWidget()) {
            reopened = dialog->size();
            dialog->close();
        }
    });
    EXPECT_FALSE(dialogs.savePath(nullptr, setup).has_value());
    EXPECT_EQ(reopened, QSize(900, 560)) << "the save dialog opens as the open dialog was left";
    EXPECT_EQ(QSettings(QSettings::UserScope, QStringLiteral("QtProject"))
                  .value("FileDialog/velmora12.size")
                  .toSize(),
              QSize(900, 560))
        << "kept with Qt's own file dialog state";
}
