#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

// Every modal question the program asks goes through here, so that a test can answer it
// in place of a person and see each warning the user would have been shown.
class Prompts
{
public:
    virtual ~Prompts() = default;

    virtual QString openFileName(QWidget *parent, const QString &dir, const QString &filter);
    // The dialog does not ask about an existing file: the program refuses what it must first,
    // then asks confirmReplace.
    virtual QString saveFileName(QWidget *parent, const QString &start, const QString &filter);
    // Whether the existing `file` may be replaced; asked after the program's own checks.
    virtual bool confirmReplace(QWidget *parent, const QString &file);
    // A beep, then a modal box captioned "WARNING" with the text and one "OK" button.
    virtual void warning(QWidget *parent, const QString &text);
    // Runs a modal dialog and returns its result code.
    virtual int exec(QDialog &dialog);
    // A question with one button for each answer: the number of the button pressed, or the
    // last one (which must be the answer that changes nothing) when the box is closed otherwise.
    // Enter presses `defaultAnswer`, the last one when it is -1. The answers numbered in
    // `unavailable` are shown greyed out, their reason as the tooltip, and cannot be chosen.
    virtual int choose(QWidget *parent, const QString &text, const QStringList &answers,
                       int defaultAnswer = -1, const QMap<int, QString> &unavailable = {});
};
