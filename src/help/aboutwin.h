#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTextBrowser;

// The credits of the program with its emblem; a fixed-size dialog closed by its one button.
class aboutWin : public QDialog
{
    Q_OBJECT

public:
    // The flags are not used: the dialog always has a title bar with a system menu only.
    explicit aboutWin(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                      Qt::WindowFlags fl = {});

    struct elementiFinestra
    {
        QTextBrowser *textView = nullptr;
        QPushButton *closeButton = nullptr;
        QLabel *logoLabel = nullptr;
    };

    elementiFinestra win;
};
