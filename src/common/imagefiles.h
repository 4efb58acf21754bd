#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QTransform>

#include <optional>

// Every picture the program works on has 32 bits per pixel; shallower ones (1-bit and 8-bit
// BMPs, grey PNGs) are converted on loading, and so are the 16- and 64-bit formats that the
// engine's pixel access does not expect.
QImage withProperDepth(const QImage &image);

enum class PictureLoad { Loaded, Unreadable, TooLarge };

// What a picture's header says, read without decoding the picture: Unreadable when no reader
// takes the file, TooLarge when the size it gives would not fit the memory (as below), Loaded
// when it may be loaded. `size` receives the header's size, invalid where it gives none.
PictureLoad checkPictureWithin(const QString &path, QSize &size, qint64 availableBytes);
PictureLoad checkPicture(const QString &path, QSize &size);

// Whether a picture of `size` fits the memory, decoded at 32 bits a pixel, by the rule of
// loadPictureWithin.
bool fitsMemory(const QSize &size, qint64 availableBytes);
bool fitsMemory(const QSize &size);

// Whether a fitted size remembered for a picture may be used again: exactly its partner's size,
// and within the memory like any picture. A remembered size is only a number in a file.
bool rememberedFitUsable(const QSize &fitted, const QSize &partner, qint64 availableBytes);
bool rememberedFitUsable(const QSize &fitted, const QSize &partner);

// Loads `path` into `image` only when the file could be read; `image` is untouched otherwise.
// A picture may take, decoded at 32 bits a pixel, up to a quarter of `availableBytes` (room for
// its converted copy, the other picture and the in-between one); a larger one is TooLarge, told
// by its header before anything is decoded. `size`, when given, receives the header's size.
PictureLoad loadPictureWithin(const QString &path, QImage &image, qint64 availableBytes,
                              QSize *size = nullptr);
// The same within the memory the system has available now.
PictureLoad loadPictureChecked(const QString &path, QImage &image, QSize *size = nullptr);
bool loadPicture(const QString &path, QImage &image);

// Why a picture was not loaded, as the words after its name: "cannot be read as a picture",
// "is 20000 x 20000 pixels, too large for the memory available".
QString pictureProblem(PictureLoad result, QSize size);

// A picture's name as the program's own files and folders use it: the file name up to, not
// including, its first dot ("a.b.bmp" gives "a").
QString pictureBaseName(const QString &path);

// A chosen file name without any extension (no dot in its last part) gets `extension`; a name
// with any extension is kept as it was typed.
QString withDefaultExtension(const QString &fileName, const QString &extension);

// How a picture is brought to the size of its partner, which a pair needs: scaled to cover the
// size with its centre cut out, scaled to fit inside it with black bars on two sides, or moved
// by a similarity (its face onto the partner's face), cut off or padded with black.
enum class PictureFit { None, Crop, Pad, Align };

// The picture at exactly `size`, its proportions kept; `image` itself when it has that size or
// `fit` is None. The picture's own file is never touched: the fitted copy lives in memory, and
// a crop scales only the part it keeps, so that it costs about the fitted picture. Align moves
// the picture by `alignment` (from its pixel centres to the fitted picture's), whatever the
// sizes.
QImage fitPicture(const QImage &image, const QSize &size, PictureFit fit,
                  const QTransform &alignment = QTransform());

// `picture` moved by `alignment` into a picture of `size`: what falls outside is cut off, what
// it does not cover is black.
QImage alignPicture(const QImage &picture, const QSize &size, const QTransform &alignment);

// Whether a similarity read from a file may move a picture: finite, unsheared, a scale between
// 1/1000 and 1000 and a shift within a million pixels. A remembered alignment is only numbers.
bool usableAlignment(const QTransform &alignment);

// A similarity x' = a x - b y + dx, y' = b x + a y + dy as the four numbers "a b dx dy" the
// program's files keep, each exact; and back, nothing for words that are not four numbers or not
// a usable alignment.
QList<double> alignmentNumbers(const QTransform &alignment);
std::optional<QTransform> alignmentFrom(const QList<double> &numbers);

// The word that names a fit in the program's files and on the command line ("crop", "pad",
// "align"), and back; an unknown word gives nothing.
QString pictureFitName(PictureFit fit);
std::optional<PictureFit> pictureFitNamed(const QString &name);

// The open dialogs' filter: every format the toolkit reads, BMP first, each pattern also in
// capitals (cameras name their files IMG_0001.JPG).
QString pictureOpenFilter();
