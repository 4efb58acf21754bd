/*
 * Builds a help window whose text is read once in the constructor, shown as HTML when the document
 * was found and as a plain sentence otherwise, and lays out the text and the button again on each
 * resize event.
 */
#include "help.h"

#include "const/const.h"
#include "help/helpdocument.h"

#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QTextBrowser>

help::help(QWidget *parent, const char *name, Qt::WindowFlags f)
    : QWidget(parent, f)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("help"));
    setWindowTitle(tr("Velant: help"));
    setWindowIcon(QPixmap(ICON_DATA));

    win.textBrowser = new QTextBrowser(this);
    win.textBrowser->setObjectName(QStringLiteral("textBrowser"));
    win.closeButton = new QPushButton(tr("&Close"), this);
    win.closeButton->setObjectName(QStringLiteral("closeButton"));
    win.closeButton->setDefault(true);

    // Until the first resize event places them by the window's size.
    win.textBrowser->setGeometry(0, 0, 460, 210);
    win.closeButton->setGeometry(380, 220, 70, 25);

    const HelpDocument document = readHelpDocument();
    // The sentence for a missing document contains a path, so it goes in as plain text: a "&" or
    // "<" in a folder name would otherwise be read as markup.
    if (document.found)
        win.textBrowser->setHtml(document.text);
    else
        win.textBrowser->setPlainText(document.text);

    connect(win.closeButton, &QPushButton::clicked, this, &QWidget::close);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    resize(450, 400);
}

void help::resizeEvent(QResizeEvent *event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    const QSize button = win.closeButton->size();
    // At 450 by 400 with the 70 by 25 button, the text gets 450 by 365 and the button stands at
    // (370, 370).
    win.textBrowser->setGeometry(0, 0, w, h - button.height() - 10);
    win.closeButton->move(w - button.width() - 10, h - button.height() - 5);
}
