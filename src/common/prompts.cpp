#include "prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

QString Prompts::openFileName(QWidget *parent, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, QString(), dir, filter);
}

QString Prompts::saveFileName(QWidget *parent, const QString &start, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, QString(), start, filter);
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
