#pragma once

#include <QByteArray>
#include <QString>

// Reads the program's own small text files the way all of them are read: whole lines, or words
// separated by white space, in a fixed order. It works on the bytes as they came, so that a file
// costs its size once; only the lines and words taken out become text.
class TextScanner
{
public:
    explicit TextScanner(const QByteArray &bytes);

    bool atEnd() const { return pos >= bytes.size(); }

    // The rest of the current line, without its line feed (and carriage return).
    QString line();
    // The next word, skipping white space and line ends before it; empty past the end.
    QString word();
    // The next word of the current line only; empty when the line has no more words.
    QString wordOnLine();
    // The same word as the bytes the file holds.
    QByteArray wordBytesOnLine();
    // The next word as a decimal integer; false when it is missing or not a number.
    bool integer(int &value);
    // Lenient forms: whatever is not a number reads as 0.
    int lineAsInt() { return line().trimmed().toInt(); }
    // Not finite ("nan", "inf") counts as not a number.
    double lineAsDouble();
    int wordAsInt() { return word().toInt(); }

private:
    // Moves past the next word; where it began.
    qsizetype skipToWordEnd();

    QByteArray bytes;
    qsizetype pos = 0;
};
