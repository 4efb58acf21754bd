#include "helpdocument.h"

#include "common/regularfile.h"
#include "common/workingdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

QString installedHelpPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QLatin1String("/" VELANT_DATA_FROM_BIN "/help.htm"));
}

HelpDocument readHelpDocument(const QString &installedCopy)
{
    const QString path = workingFilePath(QStringLiteral("help.htm"));
    HelpDocument document;
    for (const QString &candidate : {path, installedCopy}) {
        QFile file(candidate);
        // A file that is there but cannot be read is as good as missing to the user.
        if (!candidate.isEmpty() && openRegularFile(file)) {
            QTextStream stream(&file);
            document.text = stream.readAll();
            document.found = true;
            return document;
        }
    }
    // The working copy is the one the user can put in place.
    document.text
        = QCoreApplication::translate("help", "Cannot find file: '") + path + QLatin1Char('\'');
    return document;
}
