#include "aviprogressdialog.h"

#include "const/const.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QProgressDialog>

AviProgressDialog::AviProgressDialog(QWidget *parent)
    : parent(parent)
{ }

AviProgressDialog::~AviProgressDialog() = default;

void AviProgressDialog::begin(int total)
{
    using namespace aviProgressTexts;
    const auto text
        = [](const char *source) { return QCoreApplication::translate(context, source); };
    progress = std::make_unique<QProgressDialog>(
        text(label), text(cancelButton), 0, total, parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    progress->setObjectName(objectName);
    progress->setModal(true);
    progress->setWindowIcon(QPixmap(ICON_DATA));
    progress->setWindowTitle(text(caption));
}

void AviProgressDialog::setValue(int value)
{
    if (!progress)
        return;
    progress->setValue(value);
    // The dialog itself lets events through only once it is shown; a click on Abort, and the
    // repaint, must get through at every image.
    QCoreApplication::processEvents();
}

bool AviProgressDialog::wasAborted()
{
    return progress && progress->wasCanceled();
}
