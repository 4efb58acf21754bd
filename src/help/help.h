#pragma once

#include <QWidget>

class QPushButton;
class QTextBrowser;

// A window beside the main window that shows "help.htm". It is read once, when the window is
// built; a window opened later shows the document as it is then.
class help : public QWidget
{
    Q_OBJECT

public:
    explicit help(QWidget *parent = nullptr, const char *name = nullptr, Qt::WindowFlags f = {});

    struct elementiFinestra
    {
        QTextBrowser *textBrowser = nullptr;
        QPushButton *closeButton = nullptr;
    };

    elementiFinestra win;

protected:
    // The text fills the window above the button, which keeps to the lower right corner.
    void resizeEvent(QResizeEvent *event) override;
};
