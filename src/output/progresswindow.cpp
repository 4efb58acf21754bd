#include "progresswindow.h"

#include "common/interruption.h"
#include "const/const.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QProgressDialog>

ProgressWindow::ProgressWindow(const ProgressTexts &texts, QWidget *parent)
    : texts(texts)
    , parent(parent)
{ }

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::begin(int total)
{
    const auto text
        = [this](const char *source) { return QCoreApplication::translate(texts.context, source); };
    progress = std::make_unique<QProgressDialog>(
        text(texts.label), text(texts.cancelButton), 0, total, parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setModal(true);
    progress->setWindowIcon(QPixmap(ICON_DATA));
    progress->setWindowTitle(text(texts.caption));
}

void ProgressWindow::setValue(int value)
{
    if (!progress)
        return;
    progress->setValue(value);
    // The dialog itself lets events through only once it is shown; a click on Abort, and the
    // repaint, must get through at every step.
    QCoreApplication::processEvents();
}

bool ProgressWindow::wasAborted()
{
    // SIGINT and SIGTERM stop a job as the Abort button does.
    return interruption() != 0 || (progress && progress->wasCanceled());
}
