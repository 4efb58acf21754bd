/*
 * Puts the program's questions to the user through modal dialogs and returns the answers as plain
 * values. Questions with named answers go through choose(), which gives the index of the button
 * pressed. Its convention is that the last answer is the harmless one: Escape, closing the box and
 * a missing default all lead there.
 */
#include "prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

QString Prompts::openFileName(QWidget *parent, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, QString(), dir, filter);
}

QString Prompts::saveFileName(QWidget *parent, const QString &start, const QString &filter)
{
    // The dialog's own question about an existing file is switched off; confirmReplace() asks it
    // in the program's words.
    return QFileDialog::getSaveFileName(parent, QString(), start, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

bool Prompts::confirmReplace(QWidget *parent, const QString &file)
{
    // "Replace" is answer 0. "Cancel" stands last and is therefore both the default and the
    // escape.
    return choose(
               parent,
               QApplication::translate("Prompts", "%1 already exists.\nDo you want to replace it?")
                   .arg(file),
               {QApplication::translate("Prompts", "Replace"),
                QApplication::translate("Prompts", "Cancel")})
        == 0;
}

void Prompts::warning(QWidget *parent, const QString &text)
{
    QApplication::beep();
    QMessageBox box(QMessageBox::Warning, QApplication::translate("Prompts", "WARNING"), text,
                    QMessageBox::NoButton, parent);
    box.addButton(QApplication::translate("Prompts", "OK"), QMessageBox::AcceptRole);
    box.exec();
}

int Prompts::exec(QDialog &dialog)
{
    return dialog.exec();
}

int Prompts::choose(QWidget *parent, const QString &text, const QStringList &answers,
                    int defaultAnswer, const QMap<int, QString> &unavailable)
{
    QMessageBox box(QMessageBox::Question, QApplication::translate("Prompts", "Velant"), text,
                    QMessageBox::NoButton, parent);
    QList<QAbstractButton *> buttons;
    for (const QString &answer : answers) {
        QAbstractButton *button = box.addButton(answer, QMessageBox::ActionRole);
        // The button is not in the list yet, so the list's size is its index among the answers.
        const auto reason = unavailable.find(int(buttons.size()));
        if (reason != unavailable.end()) {
            button->setEnabled(false);
            button->setToolTip(*reason);
        }
        buttons << button;
    }
    if (!buttons.isEmpty()) {
        box.setEscapeButton(buttons.last());
        const bool given = defaultAnswer >= 0 && defaultAnswer < buttons.size();
        box.setDefaultButton(
            qobject_cast<QPushButton *>(given ? buttons.at(defaultAnswer) : buttons.last()));
    }
    box.exec();
    // A box closed without one of these buttons gives -1 here, which becomes the last answer; with
    // no answers at all the result is -1.
    const int chosen = int(buttons.indexOf(box.clickedButton()));
    return chosen >= 0 ? chosen : int(answers.size()) - 1;
}
