/*
 * Splits text decoded from the local 8-bit encoding into lines, words and integers, which all
 * advance one shared position, so the order of calls decides what each returns.
 */
#include "textscanner.h"

TextScanner::TextScanner(const QByteArray &bytes)
    : text(QString::fromLocal8Bit(bytes))
{ }

QString TextScanner::line()
{
    if (atEnd())
        return QString();
    int end = text.indexOf(QLatin1Char('\n'), pos);
    if (end < 0)
        end = text.size();
    QString result = text.mid(pos, end - pos);
    pos = end + 1;
    if (result.endsWith(QLatin1Char('\r')))
        result.chop(1);
    return result;
}

QString TextScanner::word()
{
    while (pos < text.size() && text.at(pos).isSpace())
        ++pos;
    const int start = pos;
    // Stops before the white space, so line() called next gives the rest of this line.
    while (pos < text.size() && !text.at(pos).isSpace())
        ++pos;
    return text.mid(start, pos - start);
}

bool TextScanner::integer(int &value)
{
    bool ok = false;
    // A failed conversion still consumes the word and sets value to 0.
    value = word().toInt(&ok);
    return ok;
}
