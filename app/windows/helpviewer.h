// SPDX-License-Identifier: GPL-3.0-or-later
// helpviewer.h - the program's help: a window of its own that shows the HTML
// help file at a topic (a context number, the anchor "topic<number>").
//
// The help file "velmora12.html" lies beside the program, or in the data
// folder of an installed program. A link to "velmora:audition" opens the
// audition window instead of a page.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;
class QUrl;

class HelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit HelpViewer(const QString &helpFile, QWidget *parent = nullptr);

    void showTopic(int context);  // shows the window at the topic
    QString helpFile() const { return helpFile_; }
    QTextBrowser *browser() const { return browser_; }

    // The help file beside `executableDir`, else in the data folders; empty when none.
    static QString locate(const QString &executableDir);

signals:
    void auditionRequested();

private:
    void follow(const QUrl &link);

    QString helpFile_;
    QTextBrowser *browser_ = nullptr;
};
