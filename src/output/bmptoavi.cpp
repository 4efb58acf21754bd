#include "bmptoavi.h"

#include "common/regularfile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr long HEADER_ZONE = 2048;
constexpr long BMP_HEADER = 54; // file header and 40-byte info header
// The stream format (info header and colour table, S = offset - 14) must leave room for the
// "JUNK" chunk header inside the fixed header zone.
constexpr long MAX_FORMAT_SIZE = 1856;
// Every size in the file is a signed 32-bit number.
constexpr qint64 MAX_AVI_FILE_SIZE = std::numeric_limits<qint32>::max();
constexpr qint64 COPY_BLOCK = 1 << 20;

const char *const NOT_ALL_SET = "Not all required parameters are set - NOT okay to create AVI file";
const char *const INVALID
    = "One or more of the parameters are invalid - NOT okay to create AVI file";
const char *const NAME_TOO_LONG = "File name too long - NOT okay to create AVI file";
const char *const IMAGE_NAME_TOO_LONG = "Bitmap file name too long";
const char *const HEADER_TOO_LARGE = "Bitmap header too large for the AVI file header";
const char *const TOO_LARGE = "AVI file would reach 2 GB - NOT okay to create AVI file";
const char *const CHANGED = "Bitmap changed while writing AVI file";
const char *const OPEN_ERROR = "Error opening bitmap";
const char *const INVALID_BMP = "Invalid BMP File!\n";
const char *const SHORT_BMP = "Bitmap shorter than its header says";
const char *const CANNOT_WRITE = "Couldn't write to AVI File\n";
const char *const INDEX_ERROR = " Error writing Index";

quint32 readLittleEndian(const unsigned char *bytes)
{
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16
        | quint32(bytes[3]) << 24;
}

quint16 readLittleEndian16(const unsigned char *bytes)
{
    return quint16(bytes[0] | bytes[1] << 8);
}

// The size of the pixel area the info header at `info` (40 bytes at least) describes: whole
// 32-bit words a row for pixels as they are, the header's own image size for compressed ones.
// -1 for a header that describes no picture; past MAX_AVI_FILE_SIZE, only that it is larger.
qint64 pixelAreaSize(const unsigned char *info)
{
    if (readLittleEndian(info) < 40)
        return -1;
    const qint64 width = qint32(readLittleEndian(info + 4));
    const qint64 height = qint32(readLittleEndian(info + 8));
    const int bits = readLittleEndian16(info + 14);
    const quint32 compression = readLittleEndian(info + 16);
    const quint32 imageSize = readLittleEndian(info + 20);
    if (width <= 0 || height == 0)
        return -1;
    switch (compression) {
    case 0: // pixels as they are
    case 3: // the same, with colour masks
    case 6: {
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return -1;
        const qint64 row = (width * bits + 31) / 32 * 4;
        const qint64 rows = height < 0 ? -height : height;
        return rows > MAX_AVI_FILE_SIZE / row ? MAX_AVI_FILE_SIZE + 1 : row * rows;
    }
    case 1: // run lengths of 8 and 4 bits, JPEG and PNG: only the header knows the size
    case 2:
    case 4:
    case 5:
        return imageSize > 0 ? qint64(imageSize) : -1;
    default:
        return -1;
    }
}

QString systemReason(int error, const QString &otherwise)
{
    return error ? QString::fromLocal8Bit(std::strerror(error)) : otherwise;
}

// Truncated toward zero and kept inside a 32-bit field, whatever the rate.
long truncatedToField(double value)
{
    if (!(value > std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    if (!(value < std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    return long(std::trunc(value));
}

} // namespace

BMPtoAVI::BMPtoAVI()
{
    SetStatus("Variables not initalized");
}

BMPtoAVI::~BMPtoAVI()
{
    CloseCurrentBMPFile();
    AbandonAVIFile();
}

void BMPtoAVI::setName(char *member, int bit, const char *text)
{
    const size_t length = text ? std::strlen(text) : 0;
    if (length >= size_t(NAME_SIZE)) {
        member[0] = '\0';
        m_namesTooLong |= 1u << bit;
    } else {
        std::memcpy(member, text ? text : "", length + 1);
        m_namesTooLong &= ~(1u << bit);
    }
    OkaytoStart();
}

void BMPtoAVI::BMPPath(const char *path)
{
    setName(m_BMPPath, 0, path);
}

void BMPtoAVI::BMPFilename(const char *name)
{
    setName(m_BMPFilename, 1, name);
}

void BMPtoAVI::AVIFilename(const char *name)
{
    setName(m_AVIFilename, 2, name);
}

void BMPtoAVI::StartNumber(int number)
{
    m_startNumber = number;
    OkaytoStart();
}

void BMPtoAVI::EndNumber(int number)
{
    m_endNumber = number;
    OkaytoStart();
}

void BMPtoAVI::StepNumber(int step)
{
    m_stepNumber = step;
    OkaytoStart();
}

void BMPtoAVI::lengthNumber(int digits)
{
    m_lengthNumber = digits;
    OkaytoStart();
}

void BMPtoAVI::FPS(double fps)
{
    m_fps = fps;
    OkaytoStart();
}

void BMPtoAVI::OS(bool backslash)
{
    m_OS = backslash;
}

void BMPtoAVI::StillImages(bool still)
{
    m_StillFrames = still;
}

void BMPtoAVI::FrameDuration(long FrameNumber, long duration)
{
    m_LLFrameDurations.Set(FrameNumber, FrameNumber, duration);
}

int BMPtoAVI::CreateAVI()
{
    m_reason.clear();
    if (!OkaytoStart())
        return -1;
    m_currNumber = m_startNumber;
    if (!OpenAVIFile())
        return -1;
    if (!WriteAVIHeader()) {
        AbandonAVIFile();
        return -1;
    }

    if (m_progress)
        m_progress->begin(m_endNumber);
    m_copyBuffer.resize(COPY_BLOCK);
    bool stopped = false;
    do {
        if (m_progress) {
            m_progress->setValue(m_currNumber);
            if (m_progress->wasAborted()) {
                stopped = true;
                break;
            }
        }
        if (!AddFrame()) {
            stopped = true;
            break;
        }
    } while (nextNumber());
    m_copyBuffer = std::vector<char>();
    if (stopped) {
        CloseCurrentBMPFile();
        AbandonAVIFile();
        return m_currNumber == 0 ? -1 : m_currNumber;
    }

    if (!WriteIndex() || !CloseAVIFile()) {
        AbandonAVIFile();
        return -1;
    }
    if (m_progress)
        m_progress->setValue(m_endNumber);
    SetStatus("AVI file successfully written!");
    return 0;
}

bool BMPtoAVI::OkaytoStart()
{
    if (m_namesTooLong) {
        SetStatus(NAME_TOO_LONG);
        return false;
    }
    if (!m_BMPPath[0] || !m_BMPFilename[0] || !m_AVIFilename[0] || m_startNumber == -1
        || m_endNumber == -1) {
        SetStatus(NOT_ALL_SET);
        return false;
    }
    if (m_startNumber < 0 || m_endNumber <= 0 || m_lengthNumber < 0 || !(m_fps > 0)
        || m_stepNumber < 1 || m_endNumber < m_startNumber) {
        SetStatus(INVALID);
        return false;
    }
    SetStatus("Okay to create AVI file");
    return true;
}

bool BMPtoAVI::OpenAVIFile()
{
    SetStatus("Opening AVI File...\n");
    AbandonAVIFile();
    if (m_AVIFilename[0]) {
        m_aviout = std::make_unique<QSaveFile>(QFile::decodeName(m_AVIFilename));
        errno = 0;
        if (m_aviout->open(QIODevice::WriteOnly)) {
            SetStatus("AVI File Opened\n");
            return true;
        }
        m_reason = systemReason(errno, m_aviout->errorString());
        m_aviout.reset();
    }
    SetStatus("Problem opening AVI File...\n");
    return false;
}

bool BMPtoAVI::WriteAVIHeader()
{
    SetStatus("Opening and analyzing first bitmap...\n");
    const long R = DetermineAVIFilesize();
    if (R == -1)
        return false;
    const long H = m_BMPHeaderSize;
    const long D = m_BMPDataSize;
    const long S = H - 14;
    const long I = imageCount();
    const long F = NumberOfFrames();
    const long T = m_TotalBMPDataAreaSize;

    SetStatus("Writing AVI Header...\n");
    if (!m_aviout) {
        SetStatus(CANNOT_WRITE);
        return false;
    }

    // The first image's header: its info header and, past byte 53, its colour table.
    if (!OpenCurrentBMPFile())
        return false;
    QByteArray first = m_bmpin->read(H);
    CloseCurrentBMPFile();
    if (first.size() < BMP_HEADER) {
        SetStatus(INVALID_BMP);
        return false;
    }
    // A first image shorter than the last image's header still gives S bytes of format.
    first.append(H - first.size(), '\0');
    const auto *B = reinterpret_cast<const unsigned char *>(first.constData());

    QByteArray header(HEADER_ZONE, '\0');
    auto *out = reinterpret_cast<unsigned char *>(header.data());
    const auto put
        = [out](long offset, const char *fourcc) { std::memcpy(out + offset, fourcc, 4); };
    const auto put32 = [out](long offset, long value) { LongTochar(value, out + offset); };

    put(0, "RIFF");
    put32(4, R);
    put(8, "AVI ");
    put(12, "LIST");
    put32(16, S + 152);
    put(20, "hdrl");
    put(24, "avih");
    put32(28, 56);
    put32(32, truncatedToField(1000000.0 / m_fps));
    put32(36, 0);
    put32(40, 0);
    put32(44, 0x810);
    put32(48, F);
    put32(52, 0);
    put32(56, 1);
    put32(60, D);
    std::memcpy(out + 64, B + 18, 4);
    std::memcpy(out + 68, B + 22, 4);
    // 72 .. 87: reserved, zero
    put(88, "LIST");
    put32(92, S + 76);
    put(96, "strl");
    put(100, "strh");
    put32(104, 56);
    put(108, "vids");
    put(112, "DIB ");
    // 116 .. 127: flags, priority, language and initial frames, zero
    put32(128, 1);
    put32(132, truncatedToField(m_fps));
    put32(136, 0);
    put32(140, F);
    put32(144, D);
    put32(148, 0);
    put32(152, 0);
    // rcFrame: left and top zero, right and bottom the low halves of width and height
    std::memcpy(out + 160, B + 18, 2);
    std::memcpy(out + 162, B + 22, 2);
    put(164, "strf");
    put32(168, S);
    std::memcpy(out + 172, B + 14, S);
    put(172 + S, "JUNK");
    put32(176 + S, MAX_FORMAT_SIZE - S);
    // the filler up to 2035 stays zero
    put(2036, "LIST");
    put32(2040, 4 + 8 * I + T);
    put(2044, "movi");

    if (!writeToAVI(header.constData(), header.size())) {
        SetStatus(CANNOT_WRITE);
        return false;
    }
    SetStatus("Done writing AVI file header\n");
    return true;
}

long BMPtoAVI::DetermineAVIFilesize()
{
    const int saved = m_currNumber;
    if (!OkaytoStart())
        return -1;

    qint64 T = 0;
    long k = 0;
    m_currNumber = m_startNumber;
    do {
        if (!GetCurrentBMPSizes()) {
            m_currNumber = saved;
            return -1;
        }
        m_LLBMPoffsets.Set(k, 8 * k + T + 4, m_BMPDataSize);
        T += m_BMPDataSize;
        ++k;
        // Stop at once rather than read the rest of a series that cannot fit.
        if (HEADER_ZONE + 8 * k + T + 8 > MAX_AVI_FILE_SIZE) {
            SetStatus(TOO_LARGE);
            m_currNumber = saved;
            return -1;
        }
    } while (nextNumber());
    m_currNumber = saved;

    const qint64 R = HEADER_ZONE + 8 * qint64(k) + T + 16 * qint64(NumberOfFrames());
    if (R + 8 > MAX_AVI_FILE_SIZE) {
        SetStatus(TOO_LARGE);
        return -1;
    }
    m_TotalBMPDataAreaSize = long(T);
    m_AVIFileSize = long(R + 8);
    return long(R);
}

long BMPtoAVI::imageCount() const
{
    return long((qint64(m_endNumber) - m_startNumber + m_stepNumber) / m_stepNumber);
}

long BMPtoAVI::framesOfImage(long position)
{
    if (!m_StillFrames)
        return 1;
    const long duration = m_LLFrameDurations.GetCol2(position);
    if (duration == -1)
        return 1;
    // The index and the frame count must agree, so a negative duration shows the image never.
    return duration < 0 ? 0 : duration;
}

long BMPtoAVI::NumberOfFrames()
{
    const long I = imageCount();
    if (!m_StillFrames)
        return I;
    // Saturates well past anything that fits the file, so huge durations cannot wrap around.
    constexpr long CAP = long(MAX_AVI_FILE_SIZE);
    long F = 0;
    for (long n = 1; n <= I; ++n)
        F = std::min(CAP, F + std::min(CAP, framesOfImage(n)));
    return F;
}

bool BMPtoAVI::nextNumber()
{
    if (m_currNumber > m_endNumber - m_stepNumber)
        return false;
    m_currNumber += m_stepNumber;
    return true;
}

bool BMPtoAVI::GetCurrentBMPSizes()
{
    if (!OpenCurrentBMPFile())
        return false;
    unsigned char b[BMP_HEADER];
    const qint64 got = m_bmpin->read(reinterpret_cast<char *>(b), BMP_HEADER);
    // The file's real length, not the one its header claims: only pixels that are there are
    // copied.
    const qint64 length = m_bmpin->size();
    CloseCurrentBMPFile();
    if (got < BMP_HEADER || b[0] != 'B' || b[1] != 'M') {
        SetStatus(INVALID_BMP);
        return false;
    }
    const quint32 dataOffset = readLittleEndian(b + 10);
    const qint64 pixels = pixelAreaSize(b + 14);
    // The info header is copied as 40 bytes at least, and lies before the pixel area.
    if (dataOffset < quint32(BMP_HEADER) || pixels < 0
        || readLittleEndian(b + 14) > dataOffset - 14) {
        SetStatus(INVALID_BMP);
        return false;
    }
    if (dataOffset - 14 > quint32(MAX_FORMAT_SIZE)) {
        SetStatus(HEADER_TOO_LARGE);
        return false;
    }
    if (pixels > length - qint64(dataOffset)) {
        SetStatus(SHORT_BMP);
        return false;
    }
    if (pixels > MAX_AVI_FILE_SIZE) {
        SetStatus(TOO_LARGE);
        return false;
    }
    m_BMPHeaderSize = long(dataOffset);
    m_BMPDataSize = long(pixels);
    return true;
}

bool BMPtoAVI::AddFrame()
{
    SetStatus("Writing Frame...");
    const char *name = GetBMPfilename();
    if (m_trace)
        std::printf(" Opening %s ...       \r", name);
    if (!GetCurrentBMPSizes())
        return false;
    const long H = m_BMPHeaderSize;
    const long D = m_BMPDataSize;
    // The header and the index already carry this image's size from the first reading.
    const long k = long((qint64(m_currNumber) - m_startNumber) / m_stepNumber);
    if (D != m_LLBMPoffsets.GetCol2(k)) {
        SetStatus(CHANGED);
        return false;
    }
    if (!OpenCurrentBMPFile())
        return false;

    unsigned char chunk[8];
    std::memcpy(chunk, "00db", 4);
    LongTochar(D, chunk + 4);
    bool ok = writeToAVI(reinterpret_cast<const char *>(chunk), 8) && m_bmpin->seek(H);
    qint64 left = D;
    while (ok && left > 0) {
        const qint64 got = m_bmpin->read(m_copyBuffer.data(), std::min<qint64>(left, COPY_BLOCK));
        // Cut short since its size was taken: the frame would not be the picture.
        if (got <= 0) {
            CloseCurrentBMPFile();
            SetStatus(CHANGED);
            return false;
        }
        ok = writeToAVI(m_copyBuffer.data(), got);
        left -= got;
    }
    CloseCurrentBMPFile();
    if (!ok) {
        SetStatus(CANNOT_WRITE);
        return false;
    }
    SetStatus("Done Writing Frame");
    return true;
}

bool BMPtoAVI::WriteIndex()
{
    if (!m_aviout) {
        SetStatus(INDEX_ERROR);
        return false;
    }
    const long I = imageCount();
    const long F = NumberOfFrames();
    unsigned char head[8];
    std::memcpy(head, "idx1", 4);
    LongTochar(16 * F, head + 4);
    bool ok = writeToAVI(reinterpret_cast<const char *>(head), 8);

    m_currNumber = m_startNumber;
    if (m_trace)
        std::printf("\nnumImages = %d\nnumFrames = %d\n\n", int(I), int(F));

    // Entries are gathered in a small buffer so that the file sees a few large writes.
    constexpr int ENTRIES_PER_WRITE = 4096;
    std::vector<unsigned char> entries;
    entries.reserve(16 * ENTRIES_PER_WRITE);
    for (long k = 0; ok && k < I; ++k) {
        const long offset = m_LLBMPoffsets.GetCol1(k);
        const long size = m_LLBMPoffsets.GetCol2(k);
        for (long n = framesOfImage(k + 1); ok && n > 0; --n) {
            unsigned char entry[16];
            std::memcpy(entry, "00db", 4);
            LongTochar(0x10, entry + 4);
            LongTochar(offset, entry + 8);
            LongTochar(size, entry + 12);
            entries.insert(entries.end(), entry, entry + 16);
            if (entries.size() == entries.capacity()) {
                ok = writeToAVI(reinterpret_cast<const char *>(entries.data()),
                                qint64(entries.size()));
                entries.clear();
            }
        }
    }
    if (ok)
        ok = writeToAVI(reinterpret_cast<const char *>(entries.data()), qint64(entries.size()));
    m_currNumber = m_startNumber;
    if (!ok)
        SetStatus(INDEX_ERROR);
    return ok;
}

bool BMPtoAVI::CloseAVIFile()
{
    if (!m_aviout)
        return false;
    // commit() does not notice a failure of the last buffered write: flush and check first.
    errno = 0;
    if (!m_aviout->flush()) {
        m_reason = systemReason(errno, m_aviout->errorString());
        AbandonAVIFile();
        SetStatus(CANNOT_WRITE);
        return false;
    }
    if (!m_aviout->commit()) {
        m_reason = m_aviout->errorString();
        AbandonAVIFile();
        SetStatus(CANNOT_WRITE);
        return false;
    }
    m_aviout.reset();
    return true;
}

void BMPtoAVI::AbandonAVIFile()
{
    // Dropping an uncommitted save file removes the temporary file and leaves the target alone.
    if (m_aviout)
        m_aviout->cancelWriting();
    m_aviout.reset();
}

bool BMPtoAVI::writeToAVI(const char *bytes, qint64 size)
{
    // A write cut short by a full disk leaves no reason in the file's error text; errno has it.
    errno = 0;
    if (size == 0 || m_aviout->write(bytes, size) == size)
        return true;
    m_reason = systemReason(errno, m_aviout->errorString());
    return false;
}

const char *BMPtoAVI::GetBMPfilename()
{
    const QByteArray name
        = seriesFileName(m_BMPPath, m_BMPFilename, m_OS, m_lengthNumber, m_currNumber);
    if (name.isEmpty())
        SetStatus(IMAGE_NAME_TOO_LONG);
    std::memcpy(m_imageName, name.constData(), size_t(name.size()) + 1);
    return m_imageName;
}

QByteArray BMPtoAVI::seriesFileName(const char *path, const char *baseName, bool backslash,
                                    int digits, int number)
{
    QByteArray text(path);
    const char separator = backslash ? '\\' : '/';
    if (!text.endsWith(separator))
        text += separator;
    text += baseName;

    QByteArray extension(".bmp");
    for (qsizetype i = std::max<qsizetype>(0, text.size() - 4); i < text.size(); ++i) {
        if (text[i] == '.') {
            if (i > 0) {
                extension = text.mid(i);
                text.truncate(i);
            }
            break;
        }
    }

    char decimal[sizeof(long) * 8 + 2];
    const qsizetype length = ltoa(number, decimal, 10) - decimal;
    const qsizetype zeros = std::max<qsizetype>(0, qsizetype(digits) - length);
    if (text.size() + zeros + length + extension.size() > IMAGE_NAME_SIZE - 1)
        return QByteArray();
    return text + QByteArray(zeros, '0') + decimal + extension;
}

bool BMPtoAVI::OpenCurrentBMPFile()
{
    CloseCurrentBMPFile();
    const char *name = GetBMPfilename();
    if (!name[0])
        return false;
    m_bmpin = std::make_unique<QFile>(QFile::decodeName(name));
    // A FIFO or a device in the series' place would be waited on or read without end.
    QString problem;
    if (!openRegularFile(*m_bmpin, &problem)) {
        m_reason = problem;
        m_bmpin.reset();
        SetStatus(OPEN_ERROR);
        return false;
    }
    return true;
}

void BMPtoAVI::CloseCurrentBMPFile()
{
    m_bmpin.reset();
}

void BMPtoAVI::SetStatus(const char *text)
{
    std::snprintf(m_statusmessage, sizeof m_statusmessage, "%s", text);
}

char *BMPtoAVI::ltoa(long val, char *buf, int base)
{
    if (base < 2 || base > 36) {
        *buf = '\0';
        return buf;
    }
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // The magnitude as unsigned, so that the most negative value has one too.
    unsigned long magnitude = val < 0 ? 0ul - static_cast<unsigned long>(val) : val;
    char reversed[sizeof(long) * 8];
    int count = 0;
    do {
        reversed[count++] = digits[magnitude % base];
        magnitude /= base;
    } while (magnitude);
    if (val < 0)
        *buf++ = '-';
    while (count)
        *buf++ = reversed[--count];
    *buf = '\0';
    return buf;
}

void BMPtoAVI::LongTochar(long val, unsigned char *output)
{
    const auto bits = static_cast<unsigned long>(val);
    for (int i = 0; i < 4; ++i)
        output[i] = static_cast<unsigned char>(bits >> (8 * i));
}
