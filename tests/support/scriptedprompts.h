#pragma once

#include "common/prompts.h"

#include <QDialog>
#include <QStringList>

#include <deque>
#include <functional>

// Answers the program's modal questions from a script and remembers what the user was told.
class ScriptedPrompts : public Prompts
{
public:
    QStringList fileAnswers; // taken in order; an empty answer is a cancelled dialog
    std::deque<std::function<int(QDialog &)>> dialogAnswers;
    QStringList warnings;
    int unexpectedQuestions = 0;

    QString openFileName(QWidget *, const QString &, const QString &filter) override
    {
        lastFilter = filter;
        return nextFile();
    }
    QString saveFileName(QWidget *, const QString &start, const QString &filter) override
    {
        lastFilter = filter;
        proposedName = start;
        return nextFile();
    }
    void warning(QWidget *, const QString &text) override { warnings << text; }
    int exec(QDialog &dialog) override
    {
        if (dialogAnswers.empty()) {
            ++unexpectedQuestions;
            return QDialog::Rejected;
        }
        auto answer = dialogAnswers.front();
        dialogAnswers.pop_front();
        return answer(dialog);
    }

    QString lastFilter;
    QString proposedName;

private:
    QString nextFile()
    {
        if (fileAnswers.isEmpty()) {
            ++unexpectedQuestions;
            return QString();
        }
        return fileAnswers.takeFirst();
    }
};
