// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QTreeView>

#include <algorithm>

namespace velmora::ui {

namespace {

QMessageBox::Icon qtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::critical:
            return QMessageBox::Critical;
        case MessageIcon::exclamation:
            return QMessageBox::Warning;
        case MessageIcon::information:
            return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// A short message makes a narrow box, whose title a window manager cuts
// down to "..." beside its own icon and buttons: the box is made wide
// enough for the whole title.
void keepTitleReadable(QMessageBox &box) {
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid) return;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int wanted = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kMessageTitleRoom;
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(),
                  0,
                  1,
                  grid->columnCount());
}

// Qt keeps its file dialog's own state (header, sidebar, view mode) in the
// user's "QtProject" settings; the dialogs' size lives beside it. Not the
// dialog's saveState(): that holds the folder too, which follows the files
// chosen in this run of the program.
QSettings qtDialogSettings() {
    return QSettings(QSettings::UserScope, QStringLiteral("QtProject"));
}
const QString kDialogSizeKey = QStringLiteral("FileDialog/velmora12.size");

// Wide enough for the name beside whole size, type and date columns, unless
// the screen is smaller.
QSize firstSize(const QFileDialog &dialog) {
    const QSize wanted(kFileDialogWidth, kFileDialogHeight);
    const QScreen *screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen();
    if (!screen) return wanted;
    const QSize room = screen->availableGeometry().size() * 9 / 10;
    return wanted.boundedTo(room);
}

// The name column takes what is left; the size, type and date columns are
// always as wide as their contents, so none of them is cut short.
void showColumnsWhole(QFileDialog &dialog) {
    for (auto *view : dialog.findChildren<QTreeView *>()) {
        QHeaderView *header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

void restoreSize(QFileDialog &dialog) {
    const QSettings settings = qtDialogSettings();
    const QSize stored = settings.value(kDialogSizeKey).toSize();
    dialog.resize(stored.isValid() ? stored : firstSize(dialog));
}

void keepSize(const QFileDialog &dialog) {
    QSettings settings = qtDialogSettings();
    settings.setValue(kDialogSizeKey, dialog.size());
}

// The ending of the first pattern of a Qt name filter: "wav" for "Wave Files (*.wav *.WAV)".
QString endingOf(const QString &nameFilter) {
    const qsizetype star = nameFilter.lastIndexOf(QStringLiteral("(*."));
    if (star < 0) return {};
    const QString patterns = nameFilter.mid(star + 3);
    const qsizetype end = patterns.indexOf(QRegularExpression(QStringLiteral("[ )]")));
    return patterns.left(end).toLower();
}

void prepare(QFileDialog &dialog, const FileDialogSetup &setup) {
    const QStringList filters = qtNameFilters(setup.filter).split(QStringLiteral(";;"));
    dialog.setNameFilters(filters);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.acceptMode() == QFileDialog::AcceptSave) {
        // A name typed without an ending gets the chosen filter's: ".wav" unless
        // the user picked another filter; a typed ending stays as it is.
        dialog.setDefaultSuffix(endingOf(filters.constFirst()));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
            dialog.setDefaultSuffix(endingOf(filter));
        });
    }
    restoreSize(dialog);
    showColumnsWhole(dialog);
}

}  // namespace

QString fromProgram(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toProgram(const QString &text) {
    return text.toUtf8().toStdString();
}

QString qtNameFilters(std::string_view filter) {
    const QStringList parts = fromProgram(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString &pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            patterns << pattern.toLower();
            if (pattern.toUpper() != pattern.toLower()) patterns << pattern.toUpper();
        }
        filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

MessageAnswer QtDialogs::message(QWidget *parent, std::string_view text, std::string_view title,
                                 MessageIcon icon, MessageButtons buttons) {
    QMessageBox box(qtIcon(icon), fromProgram(title), fromProgram(text), QMessageBox::NoButton, parent);
    if (buttons == MessageButtons::yesNoCancel) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    keepTitleReadable(box);
    switch (box.exec()) {
        case QMessageBox::Yes:
            return MessageAnswer::yes;
        case QMessageBox::No:
            return MessageAnswer::no;
        case QMessageBox::Cancel:
            return MessageAnswer::cancel;
        default:
            return buttons == MessageButtons::yesNoCancel ? MessageAnswer::cancel : MessageAnswer::ok;
    }
}

std::optional<std::string> QtDialogs::openPath(QWidget *parent, const FileDialogSetup &setup) {
    QFileDialog dialog(parent, fromProgram(setup.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return run(dialog, setup);
}

std::optional<std::string> QtDialogs::savePath(QWidget *parent, const FileDialogSetup &setup) {
    QFileDialog dialog(parent, fromProgram(setup.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !setup.confirmOverwrite);
    return run(dialog, setup);
}

std::optional<std::string> QtDialogs::run(QFileDialog &dialog, const FileDialogSetup &setup) {
    prepare(dialog, setup);
    if (!lastFolder_.isEmpty()) dialog.setDirectory(lastFolder_);
    const int result = dialog.exec();
    keepSize(dialog);
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    lastFolder_ = QFileInfo(chosen).absolutePath();
    return toProgram(QDir::toNativeSeparators(chosen));
}

void QtDialogs::beep() {
    QApplication::beep();
}

}  // namespace velmora::ui
