/*
 * Walks one byte position forward through a text held in memory; each method takes its line or
 * word from there and leaves the position behind it.
 */
#include "textscanner.h"

#include <cmath>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool isSpace(char c)
{
    return isBlank(c) || c == '\n';
}

} // namespace

TextScanner::TextScanner(const QByteArray &bytes)
    : bytes(bytes)
{ }

QString TextScanner::line()
{
    if (atEnd())
        return QString();
    qsizetype end = bytes.indexOf('\n', pos);
    if (end < 0)
        end = bytes.size();
    qsizetype length = end - pos;
    if (length > 0 && bytes.at(pos + length - 1) == '\r')
        --length;
    const QString result = QString::fromLocal8Bit(bytes.constData() + pos, length);
    // When the last line has no line feed this is one more than the size, which is why the end is
    // tested with >= and <.
    pos = end + 1;
    return result;
}

qsizetype TextScanner::skipToWordEnd()
{
    while (pos < bytes.size() && isSpace(bytes.at(pos)))
        ++pos;
    const qsizetype start = pos;
    while (pos < bytes.size() && !isSpace(bytes.at(pos)))
        ++pos;
    return start;
}

QString TextScanner::word()
{
    const qsizetype start = skipToWordEnd();
    return QString::fromLocal8Bit(bytes.constData() + start, pos - start);
}

QByteArray TextScanner::wordBytesOnLine()
{
    while (pos < bytes.size() && isBlank(bytes.at(pos)))
        ++pos;
    // The line feed is left unread, so further calls stay empty until line() or word() moves on.
    if (atEnd() || bytes.at(pos) == '\n')
        return QByteArray();
    const qsizetype start = skipToWordEnd();
    return bytes.mid(start, pos - start);
}

QString TextScanner::wordOnLine()
{
    return QString::fromLocal8Bit(wordBytesOnLine());
}

bool TextScanner::integer(int &value)
{
    bool ok = false;
    // A failed conversion leaves 0 in value, and the word is used up all the same.
    value = word().toInt(&ok);
    return ok;
}

double TextScanner::lineAsDouble()
{
    const double value = line().trimmed().toDouble();
    return std::isfinite(value) ? value : 0;
}
