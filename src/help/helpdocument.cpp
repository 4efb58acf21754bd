#include "helpdocument.h"

#include "common/workingdir.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

HelpDocument readHelpDocument()
{
    const QString path = workingFilePath(QStringLiteral("help.htm"));
    HelpDocument document;
    QFile file(path);
    // A file that is there but cannot be read is as good as missing to the user.
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        QTextStream stream(&file);
        document.text = stream.readAll();
        document.found = true;
    } else {
        document.text
            = QCoreApplication::translate("help", "Cannot find file: '") + path + QLatin1Char('\'');
    }
    return document;
}
