/*
 * Builds a small modal or modeless dialog of fixed size that shows the credits as rich text,
 * beside a logo and a close button. All the work is done in the constructor: the widgets are
 * created first, then placed, then filled and styled.
 */
#include "aboutwin.h"

#include "common/fixedlayout.h"
#include "const/const.h"

#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QTextBrowser>

namespace {

// The adjacent literals join into one string, and tr() looks up that whole string, so changing any
// character stops an existing translation from matching.
const char *const credits = "<table width=\"367\" height=\"136\" align=\"center\">"
                            "<tr><td align=\"center\"><b><font color=\"blue\">The Velant team"
                            "</font></b></td></tr>"
                            "<tr><td align=\"center\"><b><font size=\"+1\">Workshop for the "
                            "morphing of still pictures</font></b></td></tr>"
                            "<tr><td align=\"center\"><b><font color=\"red\">Free tools for "
                            "the desktop</font></b></td></tr>"
                            "<tr><td align=\"center\"></td></tr>"
                            "<tr><td align=\"center\"><b>Written by <font color=\"blue\">the "
                            "Velant developers</font></b></td></tr>"
                            "<tr><td align=\"center\"><b><font color=\"blue\">Contact: through "
                            "the project's issue tracker</font></b></td></tr>"
                            "<tr><td align=\"center\"></td></tr>"
                            "<tr><td align=\"center\"><b>2003/05 - Ver. 1.0</b></td></tr>"
                            "</table>";

} // namespace

// The caller's window flags are ignored: CustomizeWindowHint drops the default decorations,
// leaving just the ones listed here.
aboutWin::aboutWin(QWidget *parent, const char *name, bool modal, Qt::WindowFlags)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("aboutWin"));
    setModal(modal);
    setWindowTitle(tr("About Velant"));
    setWindowIcon(QPixmap(ICON_DATA));
    setFixedDesignSize(this, QSize(490, 180));

    // The dialog as parent deletes these widgets with itself.
    win.textView = new QTextBrowser(this);
    win.closeButton = new QPushButton(tr("&Close"), this);
    win.logoLabel = new QLabel(this);

    // Within the 490 x 180 design, the text ends at x = 400 and the button at 480, and both end at
    // y = 170, leaving a margin of 10.
    placeWidgets({
        {win.textView, "textView", {10, 10, 390, 160}},
        {win.closeButton, "closeButton", {410, 145, 70, 25}},
        {win.logoLabel, "logoLabel", {418, 10, 54, 54}},
    });

    // The 367 x 136 table fits the 390 x 160 view; longer credits would be cut off with no bar to
    // show it.
    win.textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    win.textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    win.textView->setHtml(tr(credits));

    win.closeButton->setDefault(true);
    connect(win.closeButton, &QPushButton::clicked, this, &QDialog::accept);

    win.logoLabel->setPixmap(QPixmap(ORVIK_ICON_DATA));
    win.logoLabel->setAlignment(Qt::AlignCenter);
    win.logoLabel->setFrameStyle(QFrame::Box | QFrame::Raised);
    // A label leaves its background unpainted by default, so without this the dark blue set below
    // would not show.
    win.logoLabel->setAutoFillBackground(true);
    QPalette palette = win.logoLabel->palette();
    palette.setColor(QPalette::Window, Qt::darkBlue);
    win.logoLabel->setPalette(palette);
}
