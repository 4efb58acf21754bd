#pragma once

#include "common/imagefiles.h"
#include "mesh/meshinsertion.h"
#include "mesh/meshinteraction.h"
#include "mesh/meshpair.h"
#include "mesh/meshpoints.h"
#include "mesh/morphdocument.h"
#include "mesh/pairwindow.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <memory>

class Prompts;
struct InputFile;
class QAction;
class QMenu;
class QMenuBar;
class QStatusBar;
struct MorphSeriesSource;
class QUndoStack;

// The program's one top-level window: the source picture on the left, the destination on the
// right, the menus, the status bar, and the receiver of every command.
class VelantWindow : public QWidget, public PairWindow
{
    Q_OBJECT

public:
    explicit VelantWindow(QWidget *parent = nullptr, const char *name = nullptr,
                          Qt::WindowFlags f = {});
    ~VelantWindow() override;

    QWidget *widget() override { return this; }
    QImage getSrcImage() const override { return dati.src; }
    QImage getDstImage() const override { return dati.dst; }
    MeshPoints getPuntiMeshSrc() const override { return dati.puntiMeshSrc; }
    MeshPoints getPuntiMeshDst() const override { return dati.puntiMeshDst; }
    QString getGridColor() const override { return dati.coloreGriglia; }
    QString getSelectedGridColor() const override { return dati.selectedGridColor; }
    int getVerLines() const override { return dati.v; }
    int getHorLines() const override { return dati.h; }
    FeaturePairs getFeaturePairs() const override { return doc->pairs(); }
    MorphDocument &document() const override { return *doc; }
    QSize desktopSize() const override { return QSize(param.screenW, param.screenH); }

    // The mouse's work on the meshes as it stands: the point held, the modes, the reach.
    const MeshInteraction &meshInteraction() const { return interaction; }

    // The seam every modal question passes through; tests install a scripted one.
    Prompts &prompts() const override { return *prompter; }
    void faceCommand(MorphDocument &document, bool fit) override;
    QString faceCommandsMissing() const override;
    void setPrompts(std::unique_ptr<Prompts> replacement);

    // The mesh edits that can be undone; the meshes belong to the pictures, so a new picture
    // or "Clean" empties it.
    QUndoStack *undoStack() const { return doc->undoStack(); }

    struct elementiFinestra
    {
        QStatusBar *status = nullptr;
        QMenuBar *menuBar = nullptr;
    };

    struct menuVari
    {
        QMenu *fileMenu = nullptr;
        QMenu *meshMenu = nullptr;
        QMenu *morphMenu = nullptr;
        QMenu *helpMenu = nullptr;
        QMenu *contextMenu = nullptr;
        QMenu *recentProjectsMenu = nullptr;
    };

    struct menuAssociatoAlTastoDestro
    {
        QAction *meshImg1Action = nullptr;
        QAction *meshImg2Action = nullptr;
        QAction *meshSetAction = nullptr;
        QAction *meshAddHLineAction = nullptr;
        QAction *meshAddVLineAction = nullptr;
        QAction *morphMorphSDAction = nullptr;
        QAction *morphMorphDSAction = nullptr;
        QAction *morphSaveSnapshotsSDAction = nullptr;
        QAction *morphSaveSnapshotsDSAction = nullptr;
        QAction *morphAviSDAction = nullptr;
        QAction *morphAviDSAction = nullptr;
        QAction *morphAviDSDAction = nullptr;
        QAction *morphAviSDSAction = nullptr;
    };

private:
    // Declared before the records, which read through to it.
    MorphDocument *doc = new MorphDocument(this);

public:
    // The pair as the design's records name it: each field is the document's own.
    struct datiPrincipali
    {
        explicit datiPrincipali(MorphDocument::Storage &d)
            : puntiMeshSrc(d.mesh.src)
            , puntiMeshDst(d.mesh.dst)
            , h(d.mesh.h)
            , v(d.mesh.v)
            , src(d.src)
            , dst(d.dst)
            , coloreGriglia(d.mesh.gridColour)
            , selectedGridColor(d.mesh.selectedColour)
        { }
        MeshPoints &puntiMeshSrc;
        MeshPoints &puntiMeshDst;
        int &h;
        int &v;
        QImage &src;
        QImage &dst;
        QString &coloreGriglia;
        QString &selectedGridColor;
    };

    // The view's state, and the document's names and series facts, read through to it.
    struct parametriDiControllo
    {
        explicit parametriDiControllo(MorphDocument::Storage &d)
            : lastOpen(d.lastOpen)
            , numFramesSD(d.numFramesSD)
            , numFramesDS(d.numFramesDS)
            , srcName(d.srcName)
            , dstName(d.dstName)
        { }
        bool isScaled = false;
        double scala = 1.0;
        int OkImageWidth = 0;
        int OkImageHeight = 0;
        int screenH = 0;
        int screenW = 0;
        int punto = 0;
        bool addHLine = false;
        bool addVLine = false;
        QString grid;
        QString &lastOpen;
        int &numFramesSD;
        int &numFramesDS;
        QString &srcName;
        QString &dstName;
    };

    elementiFinestra win;
    menuVari menu;
    QAction *meshColorAction = nullptr;
    QAction *meshSaveAction = nullptr;
    QAction *meshLoadAction = nullptr;
    QAction *fileOpenProjectAction = nullptr;
    QAction *fileSaveProjectAction = nullptr;
    QAction *fileSaveProjectAsAction = nullptr;
    QAction *meshDeleteHLineAction = nullptr;
    QAction *meshDeleteVLineAction = nullptr;
    QAction *meshUndoAction = nullptr;
    QAction *meshRedoAction = nullptr;
    QAction *morphExportMovieAction = nullptr;
    QAction *meshMatchAction = nullptr;
    QAction *meshFitPairsAction = nullptr;
    QAction *meshFitAutoAction = nullptr;
    QAction *meshFindFacesAction = nullptr;
    QAction *meshFitFacesAction = nullptr;
    // The pairs the last "Find faces" added: the next one replaces them.
    FeaturePairs lastFacePairs;
    // The faces' pairs added to the meshes of `document`, in `after`, replacing the last ones;
    // false, told, when there are none.
    bool addFacePairs(const MorphDocument &document, MeshPair &after, QString &found);
    menuAssociatoAlTastoDestro rightClickMenu;
    datiPrincipali dati {doc->storage()};
    parametriDiControllo param {doc->storage()};
    QPixmap pixs;
    QPixmap pixd;
    QTransform m;

public slots:
    void open1();
    void open2();
    void openProject();
    void saveProject();
    void saveProjectAs();
    void quitProgram();
    void clean();
    void settings();
    void setMesh();
    void addHorizontalLine();
    void addVerticalLine();
    void deleteHorizontalLine();
    void deleteVerticalLine();
    void saveMesh();
    void loadMesh();
    void meshColor();
    void mesh1();
    void mesh2();
    void morphSrcToDst();
    void morphDstToSrc();
    void saveSnapshotsSrcToDst();
    void saveSnapshotsDstToSrc();
    void makeAviSD();
    void makeAviDS();
    void makeAviSDS();
    void makeAviDSD();
    void exportMovie();
    void matchPoints();
    void fitMeshToPairs();
    void fitMeshAutomatically();
    void findTheFaces();
    void fitMeshToFaces();
    void viewHelp();
    void viewAbout();

public:
    void disableMenuCommands();
    void enableMenuCommands();
    // Opens the project `path`, asking for its pictures where they cannot be used; false, with
    // the document as it was, when it is not opened.
    bool openProjectFile(const QString &path);
    // The last five projects opened or saved, the newest first.
    QStringList recentProjects() const;
    void loadLastData();
    void saveLastData();
    void calcolaPunti(int v, int h);
    void mostraMesh(QImage *image, const MeshPoints &puntiMesh);
    void mostraScaledMesh(QImage *img, const MeshPoints &punti);
    bool matPointInPolygon(const QPoint &p, const QPoint &v1, const QPoint &v2, const QPoint &v3,
                           const QPoint &v4) const;
    int maxValue(int a, int b) const;
    int addHorLine(const QPoint &punto, QImage *image);
    int addVerLine(const QPoint &punto, QImage *image);

protected:
    bool event(QEvent *event) override;
    // With unsaved changes of a project, asks first.
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Escape ends a drag (the point goes back) or else the insertion and matching modes.
    void keyPressEvent(QKeyEvent *event) override;
    // The wheel sets the reach of a drag with neighbours while it lasts.
    void wheelEvent(QWheelEvent *event) override;

private:
    enum class Side { Source, Destination };

    void createActionsAndMenus();
    // Asks "Save" / "Discard" / "Cancel" when the project has unsaved changes; true when the
    // command may go on.
    bool mayLoseChanges();
    bool saveProjectTo(const QString &path);
    void rememberRecentProject(const QString &path);
    void showRecentProjects();
    // The project's name and its mark of changes in the title, and the save commands' state.
    void showProjectTitle();
    void openImage(Side side);
    // The question a picture of another size than its partner's raises: how to fit it. The
    // answer that aligns the faces is greyed out when `noAlignment` says why it cannot.
    PictureFit askPictureFit(bool source, const QSize &opened, const QSize &other,
                             const QString &noAlignment);
    // The similarity that moves the face of `opened` onto the face of `other`, or in `why` the
    // reason there is none (no model, no face in one of them). False when the user cancelled the
    // search.
    bool alignFacesOf(const QImage &opened, const QString &openedName, const QImage &other,
                      const QString &otherName, QTransform &alignment, QString &why);
    // Asks before a command drops such meshes; true when it may go on.
    bool mayDropMeshes(const QString &why);
    // A message that gives way to the state's own after a while.
    void showTransientStatus(const QString &text);
    // What the status bar says when nothing else is to be said: the state of the pair and mode.
    QString stateStatus() const;
    void makeMovie(Side start, bool returnTrip);
    void saveSnapshots(Side start);
    // The pictures, meshes and direction a snapshot series or an exported movie is made from.
    MorphSeriesSource seriesSource(bool fromSource) const;
    // Both meshes into their pictures, reduced or not, as the display stands; showMeshes also
    // puts the dragging hint in the status bar on a full-size display.
    void drawMeshes();
    void showMeshes();
    // The document's meshes or pairs changed: the drawing, the command states, the status.
    void meshesChanged();
    // The pictures were replaced: the display scale, the window's size and the drawing.
    void picturesChanged();
    // The pictures reduced as the display stands, under the meshes.
    void makeShownPictures();
    MeshInteraction::Meshes interactionMeshes() const;
    // For every command that drops or replaces the meshes: no point held, no mode, the arrow.
    void resetInteraction();
    // For every command: a point held while it starts goes back where it was.
    void interruptGrab();
    void showPickedPoint(Side side, int point);
    // The picture under a window position and the position in its pixels; false outside both.
    bool pictureAt(const QPoint &pos, int &side, QPoint &at) const;
    QPoint toPicture(int side, const QPoint &pos) const;
    // Picture pixels to window pixels for `side`, as the display stands.
    QTransform pictureToWindow(int side) const;
    double shownScale() const { return param.isScaled ? param.scala : 1.0; }
    // Shows the answers of the matching mode: pairs made, moved and deleted.
    void showPairAnswer(const MeshInteraction::Answer &answer);
    // Runs `job` on a thread of its own while the events go on, with a progress window labelled
    // `label` when it lasts; false, the job's result to be dropped, when it was cancelled.
    bool runBesideEvents(const QString &label, const QString &title,
                         const std::function<void()> &job);
    // A fitted destination mesh as one undoable step, and what the status bar says of it.
    void takeFittedMesh(const MeshFit &fit, const QString &edit, const QString &done);
    // Shows the outcome of a click in an insertion mode; 0 when a line was inserted.
    int showInsertion(const MeshInteraction::Answer &answer);
    // Shows the outcome of a click in the deletion mode.
    void showDeletion(const MeshInteraction::Answer &answer);
    // The insertion mode still on, or the dragging hint once none is.
    void showModeStatus();
    void openFullSizeEditor(const char *name);
    // A refused drop: beep, yellow status bar, and the number of the point at fault for a while.
    void showPointError(int point);
    void setStatusBackground(const QColor &colour);
    QPoint imageOrigin(Side side) const;
    // Fixes the window size and keeps the menu bar along the top and the status bar along the
    // bottom edge, as a plain widget does not place its bars itself.
    void fixWindowSize(const QSize &size);
    void centreOnDesktop();
    int barsHeight() const;
    int narrowestWidth() const;
    // Shows a status message with no time limit, leaving the bar alone when it already shows it.
    void showStatus(const QString &text);
    // A refusal stays in the status bar until the next message of a command: the repaints that
    // follow it do not put the state's own message back over it.
    void showRefusal(const QString &text);
    // The state's own message, shown by each repaint unless a refusal stands.
    void showStateStatus(const QString &text);
    // Tells once for each pair when it cannot be remembered for the next start.
    void warnLastDataNotKept(const QString &problem);
    // The two pictures, which no file the window writes may replace; with the logo of the
    // settings when `withLogo` and they ask for one.
    QList<InputFile> pairInputs(bool withLogo) const;
    // True, after a warning naming both, when writing any of `outputs` would replace one of
    // `inputs`; nothing is written then.
    bool refuseOverwrite(const QStringList &outputs, const QList<InputFile> &inputs);

    std::unique_ptr<Prompts> prompter;
    // The grab and the insertion modes, kept in `param` where the design names them.
    MeshInteraction interaction {MeshInteraction::Policy {},
                                 {&param.punto, &param.addHLine, &param.addVLine, &param.grid}};
    // The pairs as drawn: the document's, with a marker being dragged where it is now.
    FeaturePairs shownPairs;
    // The pictures as shown, reduced or not, without the meshes.
    QPixmap shownSrc;
    QPixmap shownDst;
    // The help window while it is open.
    QPointer<QWidget> helpWindow;
    bool showingTip = false;
    QString messageUnderTip;
    bool refusalShown = false;
    // The pair of names last said to be not remembered, so that it is said once, not at each
    // edit of its meshes.
    QString lastDataWarnedFor;
};
