#include "dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QStringList>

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

void prepare(QFileDialog &dialog, const FileDialogSetup &setup) {
    dialog.setNameFilters(qtNameFilters(setup.filter).split(QStringLiteral(";;")));
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setOption(QFileDialog::ReadOnly, false);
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
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    lastFolder_ = QFileInfo(chosen).absolutePath();
    return toProgram(QDir::toNativeSeparators(chosen));
}

void QtDialogs::beep() {
    QApplication::beep();
}

}  // namespace velmora::ui
