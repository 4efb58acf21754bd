#pragma once

#include "common/imagefiles.h"
#include "mesh/meshinteraction.h"
#include "mesh/meshpair.h"
#include "mesh/projectfile.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTransform>

#include <memory>

class QUndoStack;

// What the user works on: the two pictures with their names and fits, the meshes with their
// counts and colours, the matching pairs, the history of their edits, the facts of the series
// saved from them, and the last data that brings them back at the next start. Every change is
// made here, by one of the commands below; the windows only show it, redrawing on the signals.
class MorphDocument : public QObject
{
    Q_OBJECT

public:
    // The state the design's records of the main window read through (`dati`, `param`): it is
    // changed by the commands only, never by a view.
    struct Storage
    {
        QImage src;
        QImage dst;
        QString srcName;
        QString dstName;
        PictureFit srcFit = PictureFit::None;
        PictureFit dstFit = PictureFit::None;
        // The similarity an aligned picture was moved by.
        QTransform srcAlignment = QTransform();
        QTransform dstAlignment = QTransform();
        // "src" or "dst": the picture opened last; empty with no picture.
        QString lastOpen;
        // No mesh yet, in the colours a new one gets.
        MeshPair mesh {{}, {}, 0, 0, QStringLiteral("blue"), QStringLiteral("yellow")};
        int numFramesSD = 0;
        int numFramesDS = 0;
        // A series of each direction was saved for this pair: its movie commands stay offered
        // when undo and redo take the mesh away and bring it back.
        bool seriesSavedSD = false;
        bool seriesSavedDS = false;
        // The last series of each direction was aborted or failed: its movies are refused.
        bool seriesUnfinishedSD = false;
        bool seriesUnfinishedDS = false;
    };

    explicit MorphDocument(QObject *parent = nullptr);
    ~MorphDocument() override;

    // A copy to edit apart, with a history of its own, which writes no file: the full-size
    // editor works on one and its OK hands the result back as one step (`takeEdits`).
    std::unique_ptr<MorphDocument> editingCopy() const;

    const Storage &state() const { return data; }
    // For binding the design's records; writing through it skips the history and the signals.
    Storage &storage() { return data; }

    const QImage &picture(int side) const { return side == 0 ? data.src : data.dst; }
    const QString &pictureName(int side) const { return side == 0 ? data.srcName : data.dstName; }
    const MeshPair &meshes() const { return data.mesh; }
    const FeaturePairs &pairs() const { return data.mesh.pairs; }
    int completePairs() const;
    // Both pictures of one size: meshes can be laid over them.
    bool hasPair() const;
    bool hasMesh() const { return data.mesh.v != 0 || data.mesh.h != 0; }
    // Whether the meshes hold work that "Set mesh" cannot give back: moved points, inserted
    // lines, a loaded mesh, matching pairs.
    bool meshIsHandMade() const;

    QUndoStack *undoStack() const { return history; }

    // A picture opened on `side`, fitted as `fit` says (moved by `alignment` for Align). Its
    // mesh, the pairs, the series facts, the history and the project go: they belonged to the
    // pair that was.
    void openPicture(int side, const QImage &image, const QString &name, PictureFit fit,
                     const QTransform &alignment = QTransform());
    // Nothing open any more; the last data goes too.
    void clean();

    // The one way an edit is made: `after` becomes the state of the meshes and pairs, as one
    // step of the history named `text`. False, and no step, when it changes nothing.
    bool edit(const QString &text, const MeshPair &after);
    // What a finished gesture of a view makes of the meshes and pairs, as one step: a dropped
    // point, an inserted line, a pair end placed, a marker dropped, a pair deleted. The view asked
    // `MeshInteraction` with its own picture as side 0 (`firstIsSource`) or the other way round.
    // False for an answer that changes nothing.
    bool commit(const MeshInteraction::Answer &answer, bool firstIsSource = true);
    // The state of an editing copy taken back as one step.
    bool takeEdits(const QString &text, const MorphDocument &copy);
    // Puts a state back without a step of its own: what undo and redo do.
    void apply(const MeshPair &state);

    // A series of `count` pictures was asked for in one direction, and how it ended.
    void seriesStarted(bool fromSource, int count);
    void seriesFinished(bool fromSource, bool whole);

    // Keeps the pair, its density and colours, and the points and pairs beside them, for the next
    // start; the files are written only by a document that keeps them (not an editing copy).
    // False, with the reason in `problem`, when the pair cannot be remembered.
    bool saveLastData(QString *problem = nullptr);
    // Only the points and pairs, after an edit that changes nothing else of the last data.
    void saveLastPoints();
    // The pair remembered at the last run, where its pictures can still be read; the history
    // starts empty. False, and the document untouched, when nothing was restored.
    bool restoreLastData();
    // Whether that restore found kept points that break the rule, and took the grid instead.
    bool restoredFoldedPoints() const { return foldedPointsRestored; }

    // The project the document was opened from or last saved as; empty for none.
    const QString &projectPath() const { return project; }
    // Whether the document differs from the project it belongs to. A document that belongs to
    // no project keeps its work in the last data alone.
    bool isModified() const;
    // The document as a project: its pictures, fits, meshes, pairs, series facts, and the pace
    // and preferences it is morphed with.
    Project asProject() const;
    // Saves it as the project `path`, which it then belongs to.
    bool saveProject(const QString &path, QString *reason = nullptr);
    // Takes a project whose pictures, fitted, are `src` and `dst`, found as `srcName` and
    // `dstName` (a name other than the project's makes it differ from it); the history starts
    // afresh.
    void openProject(const QString &path, const Project &opened, const QImage &src,
                     const QImage &dst, const QString &srcName, const QString &dstName);

signals:
    // The project it belongs to, or whether it differs from it, changed.
    void projectChanged();
    // The pictures, and with them everything else, were replaced.
    void picturesChanged();
    // The meshes, their counts or colours, or the pairs changed.
    void meshesChanged();
    void seriesChanged();
    // An edit could not be kept for the next start, for the reason given.
    void lastDataNotKept(const QString &problem);

private:
    // No mesh, pairs, series facts or history: what a new picture and "Clean" leave.
    void forgetPairWork();
    // What a project keeps of the document, to tell whether it changed since it was saved.
    bool sameAsSaved(const Project &now) const;
    void setSaved();

    Storage data;
    QUndoStack *history = nullptr;
    bool keepsFiles = true;
    bool foldedPointsRestored = false;
    QString project;
    Project saved;
    bool wasModified = false;
};
