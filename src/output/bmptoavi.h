#pragma once

#include "linkedlist.h"
#include "series/stepprogress.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

class QFile;
class QSaveFile;

// The texts of the writer's progress window.
constexpr ProgressTexts aviProgressTexts {
    "BMPtoAVI", QT_TRANSLATE_NOOP("BMPtoAVI", "Please wait..."),
    QT_TRANSLATE_NOOP("BMPtoAVI", "Abort"),
    QT_TRANSLATE_NOOP("BMPtoAVI", "Velant: creating animation")};

// Turns a numbered series of BMP files into one uncompressed RIFF AVI movie. No pixel is
// decoded: each frame chunk is the pixel area of one BMP copied byte for byte, and the stream
// format is the BMP's own info header and colour table. Configure it with the setters, call
// CreateAVI once.
class BMPtoAVI
{
public:
    static constexpr int NAME_SIZE = 1024; // the three names hold 1023 characters
    static constexpr int IMAGE_NAME_SIZE = 512; // a built image name holds 511

    BMPtoAVI();
    ~BMPtoAVI();
    BMPtoAVI(const BMPtoAVI &) = delete;
    BMPtoAVI &operator=(const BMPtoAVI &) = delete;

    // A name too long for its buffer is not taken: the parameter test then refuses to start.
    void BMPPath(const char *path);
    void BMPFilename(const char *name);
    void AVIFilename(const char *name);
    void StartNumber(int number);
    void EndNumber(int number);
    void StepNumber(int step);
    void lengthNumber(int digits);
    void FPS(double fps);
    void OS(bool backslash);
    void StillImages(bool still);
    // FrameNumber is the 1-based position of the image in the series, not its file number.
    void FrameDuration(long FrameNumber, long duration);
    // Not owned; none by default.
    void setProgress(StepProgress *progress) { m_progress = progress; }
    // The trace lines on standard output; on by default, as the program prints them.
    void setTrace(bool on) { m_trace = on; }

    int StartNumber() const { return m_startNumber; }
    int EndNumber() const { return m_endNumber; }
    int StepNumber() const { return m_stepNumber; }
    int lengthNumber() const { return m_lengthNumber; }
    double FPS() const { return m_fps; }
    bool OS() const { return m_OS; }
    // Valid once the header has been written.
    long AVIFileSize() const { return m_AVIFileSize; }
    const char *GetStatus() const { return m_statusmessage; }
    // The system's reason when the last run stopped at a file that could not be opened, read or
    // written ("No space left on device"); empty otherwise.
    QString GetSystemReason() const { return m_reason; }

    // 0 when the movie was written completely; -1 when it was not started; otherwise the number
    // of the image at which it stopped (-1 for image 0). The movie is written under a temporary
    // name and renamed into place only when complete, so a failure leaves no file behind and an
    // earlier file of the same name untouched.
    int CreateAVI();

    // The file name of image `number`: path, separator, base name without its extension (a dot
    // among the last four characters), the number zero-filled to `digits`, the extension or
    // ".bmp". Empty when longer than IMAGE_NAME_SIZE - 1 characters.
    static QByteArray seriesFileName(const char *path, const char *baseName, bool backslash,
                                     int digits, int number);

private:
    bool OkaytoStart();
    bool OpenAVIFile();
    bool WriteAVIHeader();
    long DetermineAVIFilesize();
    long NumberOfFrames();
    bool GetCurrentBMPSizes();
    bool AddFrame();
    bool WriteIndex();
    bool CloseAVIFile();
    void AbandonAVIFile();
    const char *GetBMPfilename();
    bool OpenCurrentBMPFile();
    void CloseCurrentBMPFile();
    void SetStatus(const char *text);
    static char *ltoa(long val, char *buf, int base);
    static void LongTochar(long val, unsigned char *output);

    void setName(char *member, int bit, const char *text);
    long imageCount() const;
    long framesOfImage(long position);
    bool nextNumber();
    bool writeToAVI(const char *bytes, qint64 size);

    bool m_OS = false;
    std::unique_ptr<QFile> m_bmpin;
    std::unique_ptr<QSaveFile> m_aviout;
    char m_BMPPath[NAME_SIZE] = {};
    char m_BMPFilename[NAME_SIZE] = {};
    char m_AVIFilename[NAME_SIZE] = {};
    int m_startNumber = -1;
    int m_currNumber = 1;
    int m_endNumber = -1;
    int m_stepNumber = 1;
    int m_lengthNumber = 1;
    double m_fps = 30.0;
    char m_statusmessage[NAME_SIZE] = {};
    long m_BMPHeaderSize = -1;
    long m_BMPDataSize = -1;
    long m_AVIFileSize = -1;
    long m_TotalBMPDataAreaSize = -1;
    bool m_StillFrames = false;
    LinkedList m_LLFrameDurations;
    LinkedList m_LLBMPoffsets;

    unsigned m_namesTooLong = 0; // one bit for each of the three names
    char m_imageName[IMAGE_NAME_SIZE] = {};
    std::vector<char> m_copyBuffer;
    StepProgress *m_progress = nullptr;
    bool m_trace = true;
    QString m_reason;
};
