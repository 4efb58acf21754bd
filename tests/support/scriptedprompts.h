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
    // Answers to choose(), taken in order as button numbers; each question asked is kept, with
    // the answer Enter would give (-1 for the last).
    std::deque<int> choiceAnswers;
    QStringList questions;
    QList<QStringList> questionAnswers;
    QList<int> defaultAnswers;
    int unexpectedQuestions = 0;

    QString openFileName(QWidget *, const QString &dir, const QString &filter) override
    {
        lastFilter = filter;
        lastDir = dir;
        return nextFile();
    }
    QString saveFileName(QWidget *, const QString &start, const QString &filter) override
    {
        lastFilter = filter;
        proposedName = start;
        return nextFile();
    }
    // Every replace question is answered yes, and kept.
    bool confirmReplace(QWidget *, const QString &file) override
    {
        replaceQuestions << file;
        return true;
    }
    QStringList replaceQuestions;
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

    int choose(QWidget *, const QString &text, const QStringList &answers, int defaultAnswer = -1,
               const QMap<int, QString> &unavailable = {}) override
    {
        questions << text;
        defaultAnswers << defaultAnswer;
        questionAnswers << answers;
        unavailableAnswers << unavailable;
        if (choiceAnswers.empty()) {
            ++unexpectedQuestions;
            return int(answers.size()) - 1;
        }
        const int answer = choiceAnswers.front();
        choiceAnswers.pop_front();
        // A greyed-out button cannot be pressed: the script is wrong, and the box stays open
        // until it is closed, which answers the last.
        if (unavailable.contains(answer)) {
            ++unavailableChosen;
            return int(answers.size()) - 1;
        }
        return answer;
    }
    // For each question, the answers shown greyed out and why.
    QList<QMap<int, QString>> unavailableAnswers;
    int unavailableChosen = 0;

    QString lastFilter;
    QString lastDir;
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
