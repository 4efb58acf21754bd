/*
 * Checks BMPtoAVI by writing small series of BMP files into a temporary folder, running
 * CreateAVI() there and working out from the same pictures what the movie must hold byte for byte.
 * Most tests go the same way: writeSeries() makes the files and keeps their bytes, configure()
 * points the writer at them, and verifyMovie() walks the result from the RIFF header to the last
 * index entry. Tests of refusal, abort and failed writes look instead at the return value, the
 * status text and what is left in the folder. The last test lets ffprobe and ffmpeg read the
 * movie, as a judge that shares no code with the writer.
 */
#include "capturestdout.h"
#include "externaltool.h"
#include "output/bmptoavi.h"
#include "recordingprogress.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {

// Goes through uchar because a plain char above 127 may be negative and would smear its sign over
// the higher bytes. The bytes 36 00 00 00 (hex) give 54. The caller must make sure that four bytes
// exist at `offset`.
quint32 le32(const QByteArray &bytes, qsizetype offset)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData() + offset);
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

quint16 le16(const QByteArray &bytes, qsizetype offset)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData() + offset);
    return quint16(b[0] | b[1] << 8);
}

// Overwrites four bytes in place, lowest first: 1870 is 0x74E and becomes 4E 07 00 00. Writing
// through the index detaches a shared QByteArray, so a copy can be patched while its source stays
// as it was.
void setLe32(QByteArray &bytes, qsizetype offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char(value >> (8 * i));
}

// Picture i of a series: every frame and nearly every pixel differs from the others.
QImage picture(int i, QSize size, QImage::Format format)
{
    // For an indexed image setPixel() takes a table index, not a colour. Pixel (2, 1) of picture 1
    // gets 2 + 3 + 17 = 22, which the table turns into the colour (22, 233, 46).
    if (format == QImage::Format_Indexed8) {
        // A full 256-entry colour table, so that the file keeps 8 bits and a 1024-byte table.
        QImage indexed(size, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (int c = 0; c < 256; ++c)
            table << qRgb(c, 255 - c, (c * 37) % 256);
        indexed.setColorTable(table);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                indexed.setPixel(x, y, uint(x + 3 * y + 17 * i) % 256);
        return indexed;
    }
    // The colours depend on nothing but i, x and y, so outsideReader() can build the same picture
    // again as its expectation. Pixel (2, 1) of picture 1 is (54, 14, 3).
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           qRgb((x * 7 + i * 40) % 256, (y * 11 + i * 3) % 256, (x * y + i) % 256));
    return image.convertToFormat(format);
}

// Encodes in memory, so a test can patch the header before the file exists. The pixels start at
// byte 54 for 24-bit pictures and at 54 + 1024 = 1078 for indexed ones with their colour table.
QByteArray bmpBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// A header that claims `offset` as the start of the pixel area, the pixels moved there.
QByteArray withDataOffset(const QByteArray &bmp, quint32 offset)
{
    // `offset` must not be below the old one, since the difference is the length of the filler.
    // The filler is not zero, so it can be told from zero padding in the movie. Both the file size
    // at byte 2 and the data offset at byte 10 are rewritten, which keeps the header consistent: a
    // file of 134 bytes moved from 54 to 1870 becomes 1950 bytes.
    const quint32 old = le32(bmp, 10);
    QByteArray bytes = bmp.left(old) + QByteArray(offset - old, '\x5a') + bmp.mid(old);
    setLe32(bytes, 2, quint32(bytes.size()));
    setLe32(bytes, 10, offset);
    return bytes;
}

// Replaces a file that is already there. The QFile closes on return, so the bytes are in place
// before the caller starts the writer.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, which a comparison of sizes or contents then
// reports.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray encoded(const QString &text)
{
    return QFile::encodeName(text);
}

// Records what the writer reports and answers "aborted" once it reaches `abortAt`.
} // namespace

// Qt Test calls init() and cleanup() around each test function and each of its data rows, so a row
// starts in an empty folder and finds no files of the row before.
class TestBmpToAvi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileNames_data();
    void fileNames();
    void parameterTest_data();
    void parameterTest();
    void layout_data();
    void layout();
    void stillImages();
    void startStepAndEnd_data();
    void startStepAndEnd();
    void largestHeaderThatFits();
    void pixelAreaFromTheHeader_data();
    void pixelAreaFromTheHeader();
    void refusedBeforeWriting_data();
    void refusedBeforeWriting();
    void abort_data();
    void abort();
    void imageChangesWhileCopying_data();
    void imageChangesWhileCopying();
    void writeFailure_data();
    void writeFailure();
    void thousandRowBoundary();
    void outsideReader_data();
    void outsideReader();

private:
    // The name must agree with configure(), which sets the base name clip-num.bmp and four digits:
    // number 7 is clip-num0007.bmp.
    QString imagePath(int number) const
    {
        return dir->filePath(QString("clip-num%1.bmp").arg(number, 4, 10, QChar('0')));
    }
    QString moviePath() const { return dir->filePath("movie.avi"); }
    // Images first ... first + count - 1 of the series; returns their bytes.
    QList<QByteArray> writeSeries(int count, QSize size, QImage::Format format, int first = 0);
    void configure(BMPtoAVI &writer, int start, int end, double fps = 10);
    // Every field, chunk and index entry of `avi` as the images, their frame counts and the
    // rate determine it.
    void verifyMovie(const QByteArray &avi, const QList<QByteArray> &images,
                     const QList<int> &frames, double fps);
    QStringList filesInDir() const { return QDir(dir->path()).entryList(QDir::Files, QDir::Name); }

    std::unique_ptr<QTemporaryDir> dir;
};

void TestBmpToAvi::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestBmpToAvi::cleanup()
{
    dir.reset();
}

// Pictures are numbered from `first`, and the same number picks both the content and the file
// name. A failed write gives an empty list.
QList<QByteArray> TestBmpToAvi::writeSeries(int count, QSize size, QImage::Format format, int first)
{
    QList<QByteArray> images;
    for (int i = first; i < first + count; ++i) {
        images << bmpBytes(picture(i, size, format));
        if (!writeFile(imagePath(i), images.last()))
            return {};
    }
    return images;
}

// Step, still-image mode, durations and progress stay at the writer's defaults. Tests that need
// others set them after this call, as they do to replace the digit count or the movie name.
void TestBmpToAvi::configure(BMPtoAVI &writer, int start, int end, double fps)
{
    writer.BMPPath(encoded(dir->path()).constData());
    writer.BMPFilename("clip-num.bmp");
    writer.AVIFilename(encoded(moviePath()).constData());
    writer.StartNumber(start);
    writer.EndNumber(end);
    writer.lengthNumber(4);
    writer.FPS(fps);
}

// QCOMPARE and QVERIFY leave only this function when they fail. A caller with more checks to make
// must ask QTest::currentTestFailed() afterwards. `images` must not be empty, and `frames` needs
// one count for each image.
void TestBmpToAvi::verifyMovie(const QByteArray &avi, const QList<QByteArray> &images,
                               const QList<int> &frames, double fps)
{
    const QByteArray &first = images.first();
    // H is where the pixels start, D the number of pixel bytes, and S the format part: the header
    // without the 14 bytes of the BMP file header. For 320 x 240 at 24 bits they are 54, 230400
    // and 40.
    const qint64 H = le32(images.last(), 10);
    const qint64 D = le32(images.last(), 2) - H;
    const qint64 S = H - 14;
    const qint64 I = images.size();
    // F counts frames and T pixel bytes. An image shown for three frames adds 3 to F but its
    // pixels only once to T, because repeated frames share one chunk.
    qint64 F = 0, T = 0;
    for (int k = 0; k < I; ++k) {
        F += frames[k];
        T += le32(images[k], 2) - le32(images[k], 10);
    }

    // The fixed part is 2048 bytes up to the first chunk plus 8 for the index header. Each image
    // adds an 8-byte chunk header and its pixels, each frame a 16-byte index entry. Ten images of
    // 230400 bytes give 2056 + 80 + 2304000 + 160 = 2306296.
    QCOMPARE(avi.size(), 2056 + 8 * I + T + 16 * F);
    QCOMPARE(avi.left(4), QByteArray("RIFF"));
    QCOMPARE(le32(avi, 4), quint32(avi.size() - 8));
    QCOMPARE(avi.mid(8, 8), QByteArray("AVI LIST"));
    // Counted from byte 20, this length ends at 172 + S, just behind the format. The inner list,
    // counted from byte 96 with S + 76, must end at the same byte.
    QCOMPARE(le32(avi, 16), quint32(S + 152));
    QCOMPARE(avi.mid(20, 8), QByteArray("hdrlavih"));
    QCOMPARE(le32(avi, 28), 56u);
    // The fraction is cut off, not rounded up or kept: 3 frames a second give 333333 microseconds.
    QCOMPARE(le32(avi, 32), quint32(1000000.0 / fps));
    QCOMPARE(le32(avi, 36), 0u);
    QCOMPARE(le32(avi, 40), 0u);
    QCOMPARE(le32(avi, 44), 0x810u);
    QCOMPARE(le32(avi, 48), quint32(F));
    QCOMPARE(le32(avi, 52), 0u);
    QCOMPARE(le32(avi, 56), 1u);
    QCOMPARE(le32(avi, 60), quint32(D));
    QCOMPARE(avi.mid(64, 4), first.mid(18, 4));
    QCOMPARE(avi.mid(68, 4), first.mid(22, 4));
    QCOMPARE(avi.mid(72, 16), QByteArray(16, '\0'));
    QCOMPARE(avi.mid(88, 4), QByteArray("LIST"));
    QCOMPARE(le32(avi, 92), quint32(S + 76));
    QCOMPARE(avi.mid(96, 8), QByteArray("strlstrh"));
    QCOMPARE(le32(avi, 104), 56u);
    QCOMPARE(avi.mid(108, 8), QByteArray("vidsDIB "));
    QCOMPARE(avi.mid(116, 12), QByteArray(12, '\0'));
    QCOMPARE(le32(avi, 128), 1u);
    QCOMPARE(le32(avi, 132), quint32(fps));
    QCOMPARE(le32(avi, 136), 0u);
    QCOMPARE(le32(avi, 140), quint32(F));
    QCOMPARE(le32(avi, 144), quint32(D));
    QCOMPARE(le32(avi, 148), 0u);
    QCOMPARE(le32(avi, 152), 0u);
    QCOMPARE(le16(avi, 156), quint16(0));
    QCOMPARE(le16(avi, 158), quint16(0));
    // These fields have 16 bits, so only the low half of the BMP's 32-bit width and height is
    // compared.
    QCOMPARE(avi.mid(160, 2), first.mid(18, 2));
    QCOMPARE(avi.mid(162, 2), first.mid(22, 2));
    QCOMPARE(avi.mid(164, 4), QByteArray("strf"));
    QCOMPARE(le32(avi, 168), quint32(S));
    // The info header goes over unchanged, together with what stands between it and the pixels,
    // such as a colour table.
    QCOMPARE(avi.mid(172, S), first.mid(14, S));
    QCOMPARE(avi.mid(172 + S, 4), QByteArray("JUNK"));
    // The filler takes up what the format leaves free, so the list of pictures starts at byte 2036
    // whatever S is. With S = 40 it is 1816 bytes, and 180 + 40 + 1816 = 2036.
    QCOMPARE(le32(avi, 176 + S), quint32(1856 - S));
    QCOMPARE(avi.mid(180 + S, 1856 - S), QByteArray(1856 - S, '\0'));
    QCOMPARE(avi.mid(2036, 4), QByteArray("LIST"));
    QCOMPARE(le32(avi, 2040), quint32(4 + 8 * I + T));
    QCOMPARE(avi.mid(2044, 4), QByteArray("movi"));

    // The first chunk follows the word "movi" at 2044. Index offsets count from that word, so the
    // first is 4. With 96 bytes of pixels the second chunk is at 2048 + 104 = 2152 and its offset
    // is 108.
    qint64 pos = 2048;
    QList<qint64> offsets;
    for (const QByteArray &image : images) {
        const qint64 h = le32(image, 10);
        const qint64 d = le32(image, 2) - h;
        QByteArray pixels = image.mid(h, d);
        // mid() gives fewer than d bytes when the picture ends early, and zeros then make up the
        // rest. For a complete picture the count is 0 and nothing is added.
        pixels.append(d - pixels.size(), '\0');
        QCOMPARE(avi.mid(pos, 4), QByteArray("00db"));
        QCOMPARE(le32(avi, pos + 4), quint32(d));
        QVERIFY(avi.mid(pos + 8, d) == pixels);
        offsets << pos - 2044;
        pos += 8 + d;
    }
    QCOMPARE(avi.mid(pos, 4), QByteArray("idx1"));
    QCOMPARE(le32(avi, pos + 4), quint32(16 * F));
    pos += 8;
    for (int k = 0; k < I; ++k) {
        // An image with n frames has n equal entries that point to its one chunk. With a count of
        // 0 it has no entry, though its chunk is still in the movie.
        for (int n = 0; n < frames[k]; ++n, pos += 16) {
            QCOMPARE(avi.mid(pos, 4), QByteArray("00db"));
            QCOMPARE(le32(avi, pos + 4), 0x10u);
            QCOMPARE(le32(avi, pos + 8), quint32(offsets[k]));
            // The length in the index is compared with the one in the chunk header it points to,
            // so a wrong offset shows here too.
            QCOMPARE(le32(avi, pos + 12), le32(avi, 2044 + offsets[k] + 4));
        }
    }
    // The index must be the last thing in the file, with no byte behind it.
    QCOMPARE(pos, avi.size());
}

// The rows pin down how a name is put together: path, separator, base, number, extension. An empty
// expected name means that the name is refused.
void TestBmpToAvi::fileNames_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<bool>("backslash");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("series base name")
        << QByteArray("/pics/a-b-H5-V6") << QByteArray("a-b-H5-V6-num.bmp") << false << 4 << 7
        << QByteArray("/pics/a-b-H5-V6/a-b-H5-V6-num0007.bmp");
    QTest::newRow("no extension") << QByteArray("/pics/a-b-H5-V6") << QByteArray("clip") << false
                                  << 4 << 7 << QByteArray("/pics/a-b-H5-V6/clip0007.bmp");
    // An extension counts only if its dot is the fourth character from the end. In clip.jpeg it is
    // the fifth, so the whole name stays in front of the number and .bmp is added.
    QTest::newRow("dot too far from the end")
        << QByteArray("/pics/a-b-H5-V6") << QByteArray("clip.jpeg") << false << 4 << 7
        << QByteArray("/pics/a-b-H5-V6/clip.jpeg0007.bmp");
    QTest::newRow("other extension kept") << QByteArray("/p") << QByteArray("clip.ppm") << false
                                          << 4 << 7 << QByteArray("/p/clip0007.ppm");
    QTest::newRow("digit count 0")
        << QByteArray("/p") << QByteArray("n.bmp") << false << 0 << 7 << QByteArray("/p/n7.bmp");
    // The digit count is a minimum: 12345 keeps its five digits although four are asked for.
    QTest::newRow("more digits than the count") << QByteArray("/p") << QByteArray("n.bmp") << false
                                                << 4 << 12345 << QByteArray("/p/n12345.bmp");
    QTest::newRow("number 0 with extension")
        << QByteArray("/p") << QByteArray("name-num.bmp") << false << 4 << 0
        << QByteArray("/p/name-num0000.bmp");
    QTest::newRow("number 0 without extension")
        << QByteArray("/p") << QByteArray("name-num") << false << 4 << 0
        << QByteArray("/p/name-num0000.bmp");
    QTest::newRow("path ends in separator")
        << QByteArray("/p/") << QByteArray("n") << false << 2 << 3 << QByteArray("/p/n03.bmp");
    QTest::newRow("backslash") << QByteArray("C:\\p") << QByteArray("n") << true << 2 << 3
                               << QByteArray("C:\\p\\n03.bmp");
    // Only the chosen separator at the end of the path saves adding one. With backslashes chosen,
    // a final slash does not count and a backslash still follows.
    QTest::newRow("backslash after slash")
        << QByteArray("/p/") << QByteArray("n") << true << 2 << 3 << QByteArray("/p/\\n03.bmp");
    // 500 characters of path and the 11 of "/n00001.bmp" make 511, the longest name accepted. The
    // next row has one digit more, reaches 512 and gets an empty name.
    QTest::newRow("longest name") << QByteArray(500, 'p') << QByteArray("n") << false << 5 << 1
                                  << QByteArray(500, 'p') + "/n00001.bmp";
    QTest::newRow("one character too long")
        << QByteArray(500, 'p') << QByteArray("n") << false << 6 << 1 << QByteArray();
    QTest::newRow("huge digit count")
        << QByteArray("/p") << QByteArray("n") << false << 1000000 << 1 << QByteArray();
}

void TestBmpToAvi::fileNames()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, base);
    QFETCH(bool, backslash);
    QFETCH(int, digits);
    QFETCH(int, number);
    QFETCH(QByteArray, name);
    QCOMPARE(BMPtoAVI::seriesFileName(path, base, backslash, digits, number), name);
}

// The rows separate three refusals: a parameter not set, one out of range and a name too long. The
// status text is the only thing that tells them apart, as CreateAVI() returns -1 for each of them.
void TestBmpToAvi::parameterTest_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("avi");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("fps");
    QTest::addColumn<QString>("status");

    const QString notAll("Not all required parameters are set - NOT okay to create AVI file");
    const QString invalid(
        "One or more of the parameters are invalid - NOT okay to create AVI file");
    const QString tooLong("File name too long - NOT okay to create AVI file");
    const QByteArray p("dir"), a("movie.avi");

    QTest::newRow("all set") << p << a << 0 << 3 << 1 << 4 << 10.0 << "Okay to create AVI file";
    QTest::newRow("one image") << p << a << 3 << 3 << 1 << 4 << 10.0 << "Okay to create AVI file";
    QTest::newRow("no path") << QByteArray() << a << 0 << 3 << 1 << 4 << 10.0 << notAll;
    QTest::newRow("no movie name") << p << QByteArray() << 0 << 3 << 1 << 4 << 10.0 << notAll;
    // For start and end, -1 means "not set". Any other negative start, as in the row with -2, is a
    // value and therefore invalid.
    QTest::newRow("no start") << p << a << -1 << 3 << 1 << 4 << 10.0 << notAll;
    QTest::newRow("no end") << p << a << 0 << -1 << 1 << 4 << 10.0 << notAll;
    QTest::newRow("negative start") << p << a << -2 << 3 << 1 << 4 << 10.0 << invalid;
    // An end of 0 is refused even when the start is 0 too, so a series of the single image 0 is
    // not possible.
    QTest::newRow("end 0") << p << a << 0 << 0 << 1 << 4 << 10.0 << invalid;
    QTest::newRow("negative digit count") << p << a << 0 << 3 << 1 << -1 << 10.0 << invalid;
    QTest::newRow("fps 0") << p << a << 0 << 3 << 1 << 4 << 0.0 << invalid;
    // Comparisons with NaN are false, so a test for "0 or less" alone would let it pass.
    QTest::newRow("fps not a number") << p << a << 0 << 3 << 1 << 4 << qQNaN() << invalid;
    QTest::newRow("step 0") << p << a << 0 << 3 << 0 << 4 << 10.0 << invalid;
    QTest::newRow("end below start") << p << a << 5 << 3 << 1 << 4 << 10.0 << invalid;
    QTest::newRow("path of 1024 characters")
        << QByteArray(1024, 'd') << a << 0 << 3 << 1 << 4 << 10.0 << tooLong;
    QTest::newRow("movie name of 1024 characters")
        << p << QByteArray(1024, 'm') << 0 << 3 << 1 << 4 << 10.0 << tooLong;
}

void TestBmpToAvi::parameterTest()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, avi);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, step);
    QFETCH(int, digits);
    QFETCH(double, fps);
    QFETCH(QString, status);

    BMPtoAVI writer;
    QCOMPARE(writer.GetStatus(), "Variables not initalized");
    writer.BMPFilename("clip-num.bmp");
    // An empty name is handed on as it is. Through filePath() it would become the folder itself
    // and count as set.
    writer.BMPPath(path.isEmpty() ? "" : encoded(dir->filePath(path)).constData());
    writer.AVIFilename(avi.isEmpty() ? "" : encoded(dir->filePath(avi)).constData());
    writer.StartNumber(start);
    writer.EndNumber(end);
    writer.StepNumber(step);
    writer.lengthNumber(digits);
    writer.FPS(fps);
    QCOMPARE(QString(writer.GetStatus()), status);

    // An accepted row ends inside this block and does not start the writer, since the folder holds
    // no images. It uses the writer once more to see the status follow a name that is too long and
    // then one that fits.
    if (status == "Okay to create AVI file") {
        // A name that fits again lifts the refusal of one that did not.
        writer.AVIFilename(QByteArray(1024, 'm').constData());
        QCOMPARE(QString(writer.GetStatus()), "File name too long - NOT okay to create AVI file");
        writer.AVIFilename(encoded(dir->filePath(avi)).constData());
        QCOMPARE(QString(writer.GetStatus()), status);
        return;
    }
    // A refused call must leave the status as it was and create no file.
    QCOMPARE(writer.CreateAVI(), -1);
    QCOMPARE(QString(writer.GetStatus()), status);
    QCOMPARE(filesInDir(), QStringList());
}

// The sizes are written out as plain numbers, so they also check the formulas in verifyMovie(),
// which would otherwise be compared only with the writer.
void TestBmpToAvi::layout_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<double>("fps");
    QTest::addColumn<quint32>("hdrl");
    QTest::addColumn<quint32>("strl");
    QTest::addColumn<quint32>("strf");
    QTest::addColumn<quint32>("junk");
    QTest::addColumn<quint32>("movi");
    QTest::addColumn<quint32>("riff");
    QTest::addColumn<quint32>("microseconds");

    // 320 x 240, 10 images: 230400 bytes of pixels each at 24 bits, 76800 at 8 bits.
    QTest::newRow("24-bit at 10 fps") << QImage::Format_RGB888 << 10.0 << 192u << 116u << 40u
                                      << 1816u << 2304084u << 2306288u << 100000u;
    // The format is 40 + 1024 = 1064 bytes. From it follow 1064 + 152 = 1216, 1064 + 76 = 1140 and
    // a filler of 1856 - 1064 = 792. The pictures take 4 + 10 * (8 + 76800) = 768084.
    QTest::newRow("8-bit with colour table at 3 fps")
        << QImage::Format_Indexed8 << 3.0 << 1216u << 1140u << 1064u << 792u << 768084u << 770288u
        << 333333u;
}

void TestBmpToAvi::layout()
{
    QFETCH(QImage::Format, format);
    QFETCH(double, fps);
    QFETCH(quint32, hdrl);
    QFETCH(quint32, strl);
    QFETCH(quint32, strf);
    QFETCH(quint32, junk);
    QFETCH(quint32, movi);
    QFETCH(quint32, riff);
    QFETCH(quint32, microseconds);

    const QList<QByteArray> images = writeSeries(10, QSize(320, 240), format);
    QCOMPARE(images.size(), 10);
    // Makes sure that Qt saved the picture with the depth the row assumes: the pixels must start
    // at 54 or at 1078.
    QCOMPARE(le32(images[0], 10), strf + 14);

    BMPtoAVI writer;
    configure(writer, 0, 9, fps);
    RecordingProgress progress;
    writer.setProgress(&progress);
    // Starts at a value that is not expected below, so a call that did not happen would show.
    int result = -2;
    const QByteArray trace = captureStdout([&] { result = writer.CreateAVI(); });
    QCOMPARE(result, 0);
    QCOMPARE(writer.GetStatus(), "AVI file successfully written!");

    const QByteArray avi = readFile(moviePath());
    QCOMPARE(writer.AVIFileSize(), long(avi.size()));
    QCOMPARE(quint32(avi.size()), riff + 8);
    QCOMPARE(le32(avi, 4), riff);
    QCOMPARE(le32(avi, 16), hdrl);
    QCOMPARE(le32(avi, 32), microseconds);
    QCOMPARE(le32(avi, 92), strl);
    QCOMPARE(le32(avi, 168), strf);
    QCOMPARE(le32(avi, 176 + strf), junk);
    QCOMPARE(le32(avi, 2040), movi);
    verifyMovie(avi, images, QList<int>(10, 1), fps);
    if (QTest::currentTestFailed())
        return;

    // The total is the number of the last image, not the count of ten.
    QCOMPARE(progress.total, 9);
    // The writer reports an image's number before it copies that image and the end number once
    // more when done, hence the 9 twice.
    QCOMPARE(progress.values, QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9}));
    QVERIFY(trace.contains(" Opening " + encoded(imagePath(0)) + " ...       \r"));
    QVERIFY(trace.contains(" Opening " + encoded(imagePath(9)) + " ...       \r"));
    QVERIFY(trace.endsWith("\nnumImages = 10\nnumFrames = 10\n\n"));
    QCOMPARE(filesInDir().size(), 11); // the images and the movie, no temporary file
}

void TestBmpToAvi::stillImages()
{
    const QList<QByteArray> images = writeSeries(2, QSize(16, 8), QImage::Format_RGB888);
    BMPtoAVI writer;
    configure(writer, 0, 1);
    writer.StillImages(true);
    // Durations go by position in the series, counted from 1: image 0 stands for three frames and
    // image 1 for one, four frames from two pictures.
    writer.FrameDuration(1, 3);
    writer.FrameDuration(2, 1);
    int result = -2;
    const QByteArray trace = captureStdout([&] { result = writer.CreateAVI(); });
    QCOMPARE(result, 0);
    QVERIFY(trace.endsWith("\nnumImages = 2\nnumFrames = 4\n\n"));

    const QByteArray avi = readFile(moviePath());
    QCOMPARE(le32(avi, 48), 4u);
    QCOMPARE(le32(avi, 140), 4u);
    verifyMovie(avi, images, {3, 1}, 10);
    if (QTest::currentTestFailed())
        return;

    // A reader follows the index: the second image begins at frame 3.
    const QByteArray probe = runTool("ffprobe",
                                     {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                      "packet=pts", "-of", "csv=p=0", moviePath()});
    QCOMPARE(probe, QByteArray("0\n3\n"));

    // Without still-image mode the durations are ignored.
    writer.StillImages(false);
    // The same writer runs a second time and replaces its own movie. The durations are still set,
    // but each image now gets one frame.
    QCOMPARE(writer.CreateAVI(), 0);
    verifyMovie(readFile(moviePath()), images, {1, 1}, 10);
}

void TestBmpToAvi::startStepAndEnd_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("step");
    QTest::addColumn<QList<int>>("numbers");

    QTest::newRow("one image") << 3 << 3 << 1 << QList<int> {3};
    QTest::newRow("step 3") << 1 << 7 << 3 << QList<int> {1, 4, 7};
    // After 0, 2 and 4 the next number would be 6, past the end, so the series stops at 4 and
    // image 5 is not used.
    QTest::newRow("end between steps") << 0 << 5 << 2 << QList<int> {0, 2, 4};
}

void TestBmpToAvi::startStepAndEnd()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, step);
    QFETCH(QList<int>, numbers);

    // Every image differs, and only those of the series are present.
    QList<QByteArray> images;
    // Numbers that the step skips have no file, so a writer that opened one of them would fail.
    for (int number : numbers) {
        images << bmpBytes(picture(number, QSize(5, 3), QImage::Format_RGB888));
        QVERIFY(writeFile(imagePath(number), images.last()));
    }
    BMPtoAVI writer;
    configure(writer, start, end);
    writer.StepNumber(step);
    RecordingProgress progress;
    writer.setProgress(&progress);
    QCOMPARE(writer.CreateAVI(), 0);
    verifyMovie(readFile(moviePath()), images, QList<int>(images.size(), 1), 10);
    // The closing report is the end number even if no image has it: with end 5 and step 2 the
    // values are 0, 2, 4, 5.
    QCOMPARE(progress.values, numbers + QList<int> {end});
}

void TestBmpToAvi::largestHeaderThatFits()
{
    // A data offset of 1870 leaves a format of 1856 bytes and an empty "JUNK" chunk.
    QList<QByteArray> images;
    for (int i = 0; i < 3; ++i) {
        images << withDataOffset(bmpBytes(picture(i, QSize(6, 4), QImage::Format_RGB888)), 1870);
        QVERIFY(writeFile(imagePath(i), images.last()));
    }
    BMPtoAVI writer;
    configure(writer, 0, 2);
    QCOMPARE(writer.CreateAVI(), 0);
    const QByteArray avi = readFile(moviePath());
    QCOMPARE(le32(avi, 168), 1856u);
    // The chunk starts at 172 + 1856 = 2028. Its 8-byte header alone reaches 2036, where the list
    // of pictures has to begin.
    QCOMPARE(avi.mid(2028, 4), QByteArray("JUNK"));
    QCOMPARE(le32(avi, 2032), 0u);
    verifyMovie(avi, images, {1, 1, 1}, 10);
}

void TestBmpToAvi::pixelAreaFromTheHeader_data()
{
    QTest::addColumn<QByteArray>("image1");

    // 8 x 4 pixels at 24 bits are rows of 24 bytes, 96 bytes of pixels and a file of 150 bytes.
    const QByteArray good = bmpBytes(picture(1, QSize(8, 4), QImage::Format_RGB888));
    // Patches a fresh copy on each call, so the rows do not add up their changes.
    auto patched = [&](qsizetype offset, quint32 value) {
        QByteArray bytes = good;
        setLe32(bytes, offset, value);
        return bytes;
    };
    // The file size of the header is a claim; the pixels are what width, height and depth
    // say, and what the file really holds.
    QTest::newRow("claimed file size of 973 MB") << patched(2, 973000000);
    QTest::newRow("claimed file size 0") << patched(2, 0);
    // 53 is one less than the data offset of 54, so taking the offset from the claimed size would
    // give a negative length.
    QTest::newRow("claimed file size below the data offset") << patched(2, 53);
    // Here header and file agree on 170 bytes, yet the frame must still have 96.
    QByteArray trailing = good + QByteArray(20, 'x');
    setLe32(trailing, 2, quint32(trailing.size()));
    QTest::newRow("bytes after the pixels") << trailing;
}

// Each movie is the one the true pictures make: no frame grows with a claimed size, none takes
// in bytes that are not its pixels.
void TestBmpToAvi::pixelAreaFromTheHeader()
{
    QFETCH(QByteArray, image1);
    const QList<QByteArray> images = writeSeries(3, QSize(8, 4), QImage::Format_RGB888);
    // Only the file of image 1 is replaced. `images` keeps the bytes of the true picture, and
    // these are what the movie is compared with.
    QVERIFY(writeFile(imagePath(1), image1));
    BMPtoAVI writer;
    configure(writer, 0, 2);
    QCOMPARE(writer.CreateAVI(), 0);
    const QByteArray avi = readFile(moviePath());
    QCOMPARE(avi.size(), 2056 + 3 * (8 + 96) + 3 * 16);
    verifyMovie(avi, images, {1, 1, 1}, 10);
}

// In each row something is wrong with image 2 or with a name, so the writer has to look at more
// than the first image before it creates a file.
void TestBmpToAvi::refusedBeforeWriting_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("image2");
    QTest::addColumn<qint64>("length"); // of image 2's file, made longer without writing; 0: as is
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("movie");
    QTest::addColumn<QString>("status");

    const QByteArray good = bmpBytes(picture(2, QSize(8, 4), QImage::Format_RGB888));
    const QString invalid("Invalid BMP File!\n");
    const QString m("movie.avi");
    auto patched = [&](qsizetype offset, quint32 value) {
        QByteArray bytes = good;
        setLe32(bytes, offset, value);
        return bytes;
    };

    const QString shortBmp("Bitmap shorter than its header says");
    const qint64 no = 0;
    QTest::newRow("image missing")
        << false << QByteArray() << no << 4 << m << "Error opening bitmap";
    QTest::newRow("not BM") << true << QByteArray("XM" + good.mid(2)) << no << 4 << m << invalid;
    QTest::newRow("empty file") << true << QByteArray() << no << 4 << m << invalid;
    // One byte short of the 54 that the two BMP headers take.
    QTest::newRow("53 bytes") << true << good.left(53) << no << 4 << m << invalid;
    QTest::newRow("data offset inside the info header")
        << true << patched(10, 53) << no << 4 << m << invalid;
    QTest::newRow("info header of 12 bytes") << true << patched(14, 12) << no << 4 << m << invalid;
    // An info header of 41 bytes from byte 14 on ends at 55, one byte past the start of the
    // pixels.
    QTest::newRow("info header reaching into the pixels")
        << true << patched(14, 41) << no << 4 << m << invalid;
    QTest::newRow("unknown compression") << true << patched(30, 9) << no << 4 << m << invalid;
    QTest::newRow("no width") << true << patched(18, 0) << no << 4 << m << invalid;
    // 1871 leaves a format of 1857 bytes, one more than fits. largestHeaderThatFits() shows the
    // other side of this limit with 1870.
    QTest::newRow("data offset past the header zone")
        << true << withDataOffset(good, 1871) << no << 4 << m
        << "Bitmap header too large for the AVI file header";
    // 140 bytes remain, 86 of pixels where the header calls for 96.
    QTest::newRow("pixel area cut short")
        << true << good.left(good.size() - 10) << no << 4 << m << shortBmp;
    QTest::newRow("more rows than the file holds")
        << true << patched(22, 400) << no << 4 << m << shortBmp;
    // 65536 x 65536 at 32 bits: 2^34 bytes, which must not wrap to a size the file holds.
    QByteArray huge = patched(18, 65536);
    setLe32(huge, 22, 65536);
    // The depth at byte 28 has 16 bits, and the upper half of this write falls into the
    // compression field. It puts zeros there, which leaves the picture uncompressed.
    setLe32(huge, 28, 32);
    QTest::newRow("pixel area beyond 32 bits") << true << huge << no << 4 << m << shortBmp;
    // Four images of 96 bytes of pixels but image 2, one column of 32-bit pixels whose rows make
    // the file exactly 2^31 bytes with the header, the chunk headers, the index and the RIFF
    // header. Its file holds them all, sparse.
    const qint64 rows = (0x80000000LL - (2048 + 4 * 8 + 3 * 96 + 4 * 16 + 8)) / 4;
    QByteArray column = patched(18, 1);
    setLe32(column, 22, quint32(rows));
    setLe32(column, 28, 32);
    QTest::newRow("movie would reach 2^31 bytes")
        << true << column << qint64(54 + 4 * rows) << 4 << m
        << "AVI file would reach 2 GB - NOT okay to create AVI file";
    // 600 digits are more than the 511 characters a name may have. The parameters pass, and the
    // refusal comes when the image's name is built.
    QTest::newRow("image name too long")
        << true << good << no << 600 << m << "Bitmap file name too long";
    QTest::newRow("movie folder missing") << true << good << no << 4 << "absent/movie.avi"
                                          << "Problem opening AVI File...\n";
}

void TestBmpToAvi::refusedBeforeWriting()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, image2);
    QFETCH(qint64, length);
    QFETCH(int, digits);
    QFETCH(QString, movie);
    QFETCH(QString, status);

    writeSeries(4, QSize(8, 4), QImage::Format_RGB888);
    if (present)
        QVERIFY(writeFile(imagePath(2), image2));
    else
        QVERIFY(QFile::remove(imagePath(2)));
    if (length > 0)
        QVERIFY(QFile::resize(imagePath(2), length));
    // An earlier movie of the same name survives a refusal.
    QVERIFY(writeFile(moviePath(), "earlier movie"));
    // Taken after the earlier movie is written, so the list below proves both that it is still
    // there and that no temporary file was added.
    const QStringList before = filesInDir();

    BMPtoAVI writer;
    configure(writer, 0, 3);
    // Replaces the digit count and the movie name from configure(), so these calls must come after
    // it.
    writer.lengthNumber(digits);
    writer.AVIFilename(encoded(dir->filePath(movie)).constData());
    RecordingProgress progress;
    writer.setProgress(&progress);
    QCOMPARE(writer.CreateAVI(), -1);
    QCOMPARE(QString(writer.GetStatus()), status);
    // -2 is the recorder's starting value: begin() was not called, so the refusal came before the
    // progress started.
    QCOMPARE(progress.total, -2);
    QCOMPARE(filesInDir(), before);
    QCOMPARE(readFile(moviePath()), QByteArray("earlier movie"));
}

// An abort returns the number of the image it came before. 0 already means success, so an abort
// before image 0 gives -1 instead.
void TestBmpToAvi::abort_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("abortAt");
    QTest::addColumn<int>("result");

    QTest::newRow("before image 0") << 0 << 0 << -1;
    QTest::newRow("before image 3") << 0 << 3 << 3;
    QTest::newRow("before the first image, 2") << 2 << 2 << 2;
}

void TestBmpToAvi::abort()
{
    QFETCH(int, start);
    QFETCH(int, abortAt);
    QFETCH(int, result);

    writeSeries(6, QSize(8, 4), QImage::Format_RGB888);
    QVERIFY(writeFile(moviePath(), "earlier movie"));
    const QStringList before = filesInDir();
    BMPtoAVI writer;
    configure(writer, start, 5);
    RecordingProgress progress;
    progress.abortAt = abortAt;
    writer.setProgress(&progress);
    QCOMPARE(writer.CreateAVI(), result);
    QCOMPARE(progress.total, 5);
    // The writer must ask after each report and stop at once: a further setValue() would leave
    // another number at the end of the list.
    QCOMPARE(progress.values.last(), abortAt);
    QCOMPARE(filesInDir(), before);
    QCOMPARE(readFile(moviePath()), QByteArray("earlier movie"));
}

// The images are in order when the writer checks them and change just before image 2 is copied.
// The writer has to notice this on its second look at the file.
void TestBmpToAvi::imageChangesWhileCopying_data()
{
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<QString>("status");

    QTest::newRow("image removed") << QByteArray() << "Error opening bitmap";
    // Nine pixels take 27 bytes, padded to 28, so this picture has 112 bytes of pixels and not the
    // 96 that the sizes in the movie were worked out from.
    QTest::newRow("image replaced by a larger one")
        << bmpBytes(picture(2, QSize(9, 4), QImage::Format_RGB888))
        << "Bitmap changed while writing AVI file";
    // 100 bytes hold the header and 46 of the 96 pixel bytes.
    QTest::newRow("image cut short")
        << bmpBytes(picture(2, QSize(8, 4), QImage::Format_RGB888)).left(100)
        << "Bitmap shorter than its header says";
}

void TestBmpToAvi::imageChangesWhileCopying()
{
    QFETCH(QByteArray, replacement);
    QFETCH(QString, status);

    writeSeries(4, QSize(8, 4), QImage::Format_RGB888);
    const QStringList before = filesInDir();
    BMPtoAVI writer;
    configure(writer, 0, 3);
    RecordingProgress progress;
    // Runs inside CreateAVI(), at the report for image 2. The checks of the series are over by
    // then, as a refusal comes before the first report.
    progress.onValue = [&](int value) {
        if (value != 2)
            return;
        if (replacement.isEmpty())
            QFile::remove(imagePath(2));
        else
            writeFile(imagePath(2), replacement);
    };
    writer.setProgress(&progress);
    QCOMPARE(writer.CreateAVI(), 2);
    QCOMPARE(QString(writer.GetStatus()), status);
    QVERIFY(!QFile::exists(moviePath()));
    // Only the removed image may be missing. A temporary file left behind would make the count too
    // large.
    QCOMPARE(filesInDir().size(), before.size() - (replacement.isEmpty() ? 1 : 0));
}

void TestBmpToAvi::writeFailure_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("result");

    // Small writes are buffered and fail when the movie is completed; a large image's pixels
    // go straight to the file and fail while that image is copied.
    QTest::newRow("small images, at the end") << QSize(8, 4) << qint64(2300) << -1;
    // Image 0 takes 18008 bytes with its chunk header and fits. Image 1 meets the limit after 5000
    // more bytes, so its number is the result.
    QTest::newRow("large images, in image 1") << QSize(100, 60) << qint64(2048 + 18008 + 5000) << 1;
}

void TestBmpToAvi::writeFailure()
{
    QFETCH(QSize, size);
    QFETCH(qint64, limit);
    QFETCH(int, result);

    writeSeries(4, size, QImage::Format_RGB888);
    const QStringList before = filesInDir();
    BMPtoAVI writer;
    configure(writer, 0, 3);

    // A file-size limit makes the disk "full" at a known byte; the signal it raises is ignored
    // so that the write itself reports the failure.
    rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit lowered = saved;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft one
    // again without special rights.
    lowered.rlim_cur = rlim_t(limit);
    // Must come before the limit is lowered, since SIGXFSZ ends the process by default.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &lowered), 0);
    const int written = writer.CreateAVI();
    // The limit and the handler are put back before the result is compared. A failing QCOMPARE
    // returns at once and would leave both in force for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(written, result);
    QCOMPARE(writer.GetStatus(), "Couldn't write to AVI File\n");
    // The system's text for a file over its size limit, kept apart from the general status above.
    QCOMPARE(writer.GetSystemReason(), QString("File too large"));
    QCOMPARE(filesInDir(), before);
}

void TestBmpToAvi::thousandRowBoundary()
{
    // 1002 images: the offsets of images 1000 and 1001 and the durations of positions 1000
    // and 1001 live in the second chunk of their tables.
    QList<QByteArray> images;
    for (int i = 0; i < 1002; ++i) {
        QImage image(2, 2, QImage::Format_RGB888);
        // Red and green together hold the number: image 300 is (44, 1, 7). Thus no two images are
        // alike, and an offset to the wrong one is noticed.
        image.fill(QColor(i % 256, i / 256, 7));
        images << bmpBytes(image);
        QVERIFY(writeFile(imagePath(i), images.last()));
    }
    BMPtoAVI writer;
    configure(writer, 0, 1001);
    writer.StillImages(true);
    // Positions count from 1 and list entries from 0, so position 999 is frames[998]. Images
    // without a duration of their own keep one frame.
    writer.FrameDuration(999, 2);
    writer.FrameDuration(1000, 3);
    // A duration of 0 leaves the image's pixels in the movie but gives it no index entry. The
    // total is 999 + 2 + 3 + 0 = 1004 frames.
    writer.FrameDuration(1001, 0);
    QList<int> frames(1002, 1);
    frames[998] = 2;
    frames[999] = 3;
    frames[1000] = 0;
    int result = -2;
    captureStdout([&] { result = writer.CreateAVI(); });
    QCOMPARE(result, 0);
    verifyMovie(readFile(moviePath()), images, frames, 10);
}

void TestBmpToAvi::outsideReader_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QSize>("size");

    // 61 pixels take 183 bytes, and a BMP row is padded to 184. A reader that got the padding
    // wrong would show rows shifted further and further.
    QTest::newRow("24-bit, rows padded") << QImage::Format_RGB888 << QSize(61, 37);
    QTest::newRow("8-bit with colour table") << QImage::Format_Indexed8 << QSize(64, 48);
}

void TestBmpToAvi::outsideReader()
{
    QFETCH(QImage::Format, format);
    QFETCH(QSize, size);
    // Without ffprobe the test fails and is not skipped.
    QVERIFY2(!QStandardPaths::findExecutable("ffprobe").isEmpty(), "ffprobe is not installed");

    const int count = 5;
    writeSeries(count, size, format);
    BMPtoAVI writer;
    configure(writer, 0, count - 1, 5);
    QCOMPARE(writer.CreateAVI(), 0);

    const QByteArray probe
        = runTool("ffprobe",
                  {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                   "stream=width,height,r_frame_rate,nb_read_frames", "-of",
                   "default=noprint_wrappers=1", moviePath()});
    // The frame count comes from decoding the stream, not from the number in the header. 5/1 is
    // the rate given to configure().
    QCOMPARE(probe,
             QString("width=%1\nheight=%2\nr_frame_rate=5/1\nnb_read_frames=%3\n")
                 .arg(size.width())
                 .arg(size.height())
                 .arg(count)
                 .toLatin1());

    const QByteArray raw = runTool(
        "ffmpeg", {"-v", "error", "-i", moviePath(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    // Raw rgb24 rows follow each other without padding, while a QImage row may have some at its
    // end. That is why the pictures are compared row by row over this length.
    const qsizetype rowBytes = size.width() * 3;
    QCOMPARE(raw.size(), count * size.height() * rowBytes);
    for (int i = 0; i < count; ++i) {
        // Indexed pictures become the colours of their table here, as they do in ffmpeg, so a
        // damaged table in the movie shows as wrong pixels.
        const QImage expected = picture(i, size, format).convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < size.height(); ++y) {
            const QByteArray row(reinterpret_cast<const char *>(expected.constScanLine(y)),
                                 rowBytes);
            // Row y of frame i is preceded by i whole frames and y rows: with 61 x 37 pixels,
            // frame 1 starts at 37 * 183 = 6771. BMP files store the bottom row first, so this
            // also proves that the picture is the right way up.
            QVERIFY2(raw.mid((i * size.height() + y) * rowBytes, rowBytes) == row,
                     qPrintable(QString("frame %1, row %2").arg(i).arg(y)));
        }
    }
}

// QImage needs no GUI application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestBmpToAvi)
#include "tst_bmptoavi.moc"
