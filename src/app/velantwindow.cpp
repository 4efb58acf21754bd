/*
 * Builds the main window with its actions, menus and status bar, ties it to the document's
 * signals, and runs the settings, help and about windows. Commands arrive as actions, which settle
 * a held point and then run their slot. Status texts pass through showStatus, which sets them
 * aside while a menu tip covers the bar, so showingTip, messageUnderTip and refusalShown must stay
 * in step. Warnings and modal dialogs go through prompts(), whose object setPrompts can swap. The
 * constructor depends on its order: menu bar, actions, status bar, sizes, document links, and only
 * then the last session's data.
 */
#include "velantwindow.h"

#include "common/displaylayout.h"
#include "common/fileidentity.h"
#include "common/fixedlayout.h"
#include "common/prompts.h"
#include "common/regularfile.h"
#include "const/const.h"
#include "faces/facelandmarks.h"
#include "help/aboutwin.h"
#include "help/help.h"
#include "series/morphseries.h"
#include "settings/options.h"
#include "settings/settingsfile.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QUndoStack>

#include <algorithm>

// The flags parameter has no name and is ignored: the window always gets a title bar with minimise
// and close buttons and no maximise button, in keeping with its fixed size.
VelantWindow::VelantWindow(QWidget *parent, const char *name, Qt::WindowFlags)
    : QWidget(parent,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , prompter(std::make_unique<Prompts>())
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // Sets the starting size only; the bars are placed within it by fixWindowSize further down,
    // once both exist.
    setFixedSize(INITIAL_WIDTH, INITIAL_HEIGHT);
    // paintEvent covers every pixel between the bars; clearing first would only flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);

    setWindowTitle(tr("Velant - morphing of still pictures, by the Velant team"));
    setWindowIcon(QPixmap(ICON_DATA));

    win.menuBar = new QMenuBar(this);
    // Keeps the bar inside the window even on desktops with a global menu, since fixWindowSize and
    // barsHeight count its height as part of the window.
    win.menuBar->setNativeMenuBar(false);

    createActionsAndMenus();

    win.status = new QStatusBar(this);
    win.status->setObjectName(QStringLiteral("status"));
    win.status->setAutoFillBackground(true);
    // A font 16 pixels high gives a bar of 20. fixWindowSize reads this height back to place the
    // bar at the bottom, so it must be set before that call.
    win.status->setFixedHeight(fontMetrics().height() + 4);
    win.status->setSizeGripEnabled(false);
    // A message with a time limit gives way to what the state of the window is, on the bar's
    // usual colour, rather than to a blank bar.
    connect(win.status, &QStatusBar::messageChanged, this, [this](const QString &message) {
        // A narrow window cuts a long message; the whole of it is a hover away.
        win.status->setToolTip(message);
        // Only an emptied bar outside a menu tip goes on. showStatus below triggers this handler
        // again, but then with a text, so it returns here.
        if (!message.isEmpty() || showingTip)
            return;
        setStatusBackground(QColor(Qt::lightGray));
        showStatus(stateStatus());
    });
    fixWindowSize(size());
    showStatus(tr("Please choose two images"));

    param.isScaled = param.addHLine = param.addVLine = false;
    param.grid = QString();

    // centreOnDesktop reads the screen size from param rather than asking the screen again, so
    // these fields must be filled before it is called.
    const QSize desktop = QGuiApplication::primaryScreen()->size();
    param.screenW = desktop.width();
    param.screenH = desktop.height();
    const QSize okImage = largestUnscaledImage(desktop);
    param.OkImageWidth = okImage.width();
    param.OkImageHeight = okImage.height();

    // The window shows the document: every change of it is drawn from these.
    connect(doc, &MorphDocument::meshesChanged, this, &VelantWindow::meshesChanged);
    connect(doc, &MorphDocument::picturesChanged, this, &VelantWindow::picturesChanged);
    connect(doc, &MorphDocument::lastDataNotKept, this, &VelantWindow::warnLastDataNotKept);
    // Two of these signals already have a slot of their own. Qt runs slots in the order they were
    // connected, so the window handles the change first and the title follows.
    for (auto changed : {&MorphDocument::projectChanged, &MorphDocument::meshesChanged,
                         &MorphDocument::picturesChanged, &MorphDocument::seriesChanged})
        connect(doc, changed, this, &VelantWindow::showProjectTitle);
    showRecentProjects();

    // Stands after the connections, so that the document's signals already reach the window while
    // the data is loaded. Any answer other than 1 starts without it.
    if (readLoadAtStart() == 1)
        loadLastData();

    // Comes last because centring works from the window's size, which loading may have changed.
    centreOnDesktop();
}

// These menus are children of the window; deleting one takes it off the window's list of children,
// so QWidget's destructor does not delete it a second time. The shared submenus are the window's
// own children and go after them.
VelantWindow::~VelantWindow()
{
    delete menu.contextMenu;
    delete menu.fileMenu;
    delete menu.meshMenu;
    delete menu.morphMenu;
    delete menu.helpMenu;
}

// The window takes ownership and the previous object is destroyed at once, so this must not be
// called from inside a dialog that the previous one is still running.
void VelantWindow::setPrompts(std::unique_ptr<Prompts> replacement)
{
    prompter = std::move(replacement);
}

// Makes the actions, gathers some of them into shared submenus, builds the menus from both and
// finally hangs four menus on the menu bar, which must exist by then. The right-button menu is
// built the same way but stays off the bar.
void VelantWindow::createActionsAndMenus()
{
    // The menu text is what the menus show; the description goes to the status bar while the
    // item is highlighted.
    auto action = [this](const char *name, const char *menuText, const char *description,
                         const QKeySequence &key, void (VelantWindow::*slot)(), bool enabled) {
        auto *a = new QAction(tr(menuText), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setStatusTip(tr(description));
        a->setShortcut(key);
        // An action made with false stays grey, its shortcut dead as well, until other code such
        // as enableMenuCommands switches it on.
        a->setEnabled(enabled);
        // A command that starts while a point is held puts the point back first: the command
        // may replace the meshes or open a window that takes the button's release.
        connect(a, &QAction::triggered, this, [this] { interruptGrab(); });
        // Connected after interruptGrab on purpose: slots run in the order of their connection, so
        // the command finds the point already put back.
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        // A plain widget window sees the shortcuts only of the actions it holds itself.
        addAction(a);
        return a;
    };
    // An empty key sequence leaves an action without a shortcut.
    const QKeySequence none;
    // Has to be a reference: the actions stored through it must land in the member, where
    // disableMenuCommands and enableMenuCommands look for them.
    auto &r = rightClickMenu;

    // The stack words the texts itself ("Undo move of point 12") and switches the two
    // actions on and off as steps come and go.
    QUndoStack *meshUndo = doc->undoStack();
    // Made by the stack and not by the helper above, so name, tip, shortcut and addAction are
    // repeated by hand here. The stack connects its own undo first, so the handler connected below
    // already sees the restored meshes when it asks for the state's text.
    meshUndoAction = meshUndo->createUndoAction(this);
    meshUndoAction->setObjectName(QStringLiteral("meshUndoAction"));
    meshUndoAction->setStatusTip(tr("Undo the last change of the meshes"));
    meshUndoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    addAction(meshUndoAction);
    meshRedoAction = meshUndo->createRedoAction(this);
    meshRedoAction->setObjectName(QStringLiteral("meshRedoAction"));
    meshRedoAction->setStatusTip(tr("Redo the last change of the meshes that was undone"));
    meshRedoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    addAction(meshRedoAction);
    // The point held or the cell a mode waits for may not exist in the state put back.
    for (QAction *a : {meshUndoAction, meshRedoAction})
        connect(a, &QAction::triggered, this, [this] {
            resetInteraction();
            showStatus(stateStatus());
        });

    // The actions held only in local variables start enabled and nothing in this function or the
    // two switching methods turns them off. The window is their parent and owns them.
    QAction *fileImg1Action
        = action("fileImg1Action", "&Source", "Open source image",
                 QKeySequence(Qt::CTRL | Qt::Key_S), &VelantWindow::open1, true);
    QAction *fileImg2Action
        = action("fileImg2Action", "&Destination", "Open destination image",
                 QKeySequence(Qt::CTRL | Qt::Key_D), &VelantWindow::open2, true);
    QAction *fileCleanAction
        = action("fileCleanAction", "Clean", "Clean the widget", none, &VelantWindow::clean, true);
    QAction *fileOptionsAction
        = action("fileOptionsAction", "Options", "Settings", none, &VelantWindow::settings, true);
    QAction *fileQuitAction
        = action("fileQuitAction", "&Quit", "Quit program", QKeySequence(Qt::CTRL | Qt::Key_Q),
                 &VelantWindow::quitProgram, true);
    fileOpenProjectAction
        = action("fileOpenProjectAction", "Open project...", "Open a morph saved as a project",
                 QKeySequence(Qt::CTRL | Qt::Key_O), &VelantWindow::openProject, true);
    // Ctrl+S already opens the source picture, so saving takes Shift as well. The same keys on two
    // enabled actions would be ambiguous to Qt, and neither would be triggered.
    fileSaveProjectAction = action(
        "fileSaveProjectAction", "Save project", "Save the pictures, meshes and pairs as a project",
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &VelantWindow::saveProject, false);
    fileSaveProjectAsAction
        = action("fileSaveProjectAsAction", "Save project as...",
                 "Save the project under another name", none, &VelantWindow::saveProjectAs, false);
    // From here to the movie export each action starts disabled and is listed in
    // disableMenuCommands. A new one that depends on the same state has to be added there too.
    r.meshSetAction = action("meshSetAction", "&Set mesh",
                             "Choose the number of horizontal and vertical lines of the mesh",
                             QKeySequence(Qt::ALT | Qt::Key_S), &VelantWindow::setMesh, false);
    r.meshAddHLineAction
        = action("meshAddHLineAction", "&Horizontal", "Add an horizontal line in the mesh",
                 QKeySequence(Qt::ALT | Qt::Key_R), &VelantWindow::addHorizontalLine, false);
    r.meshAddVLineAction
        = action("meshAddVLineAction", "&Vertical", "Add a vertical line in the mesh",
                 QKeySequence(Qt::ALT | Qt::Key_C), &VelantWindow::addVerticalLine, false);
    // The deleting shortcuts are the adding ones with Shift: Alt+R adds a horizontal line and
    // Alt+Shift+R deletes one; Alt+C and Alt+Shift+C do the same for vertical lines.
    meshDeleteHLineAction = action(
        "meshDeleteHLineAction", "&Horizontal", "Delete an horizontal line of the mesh",
        QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_R), &VelantWindow::deleteHorizontalLine, false);
    meshDeleteVLineAction = action(
        "meshDeleteVLineAction", "&Vertical", "Delete a vertical line of the mesh",
        QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_C), &VelantWindow::deleteVerticalLine, false);
    meshLoadAction = action("meshLoadAction", "Load mesh", "Load a mesh", QKeySequence(Qt::Key_F3),
                            &VelantWindow::loadMesh, false);
    meshSaveAction = action("meshSaveAction", "Save mesh", "Save the mesh",
                            QKeySequence(Qt::Key_F2), &VelantWindow::saveMesh, false);
    meshMatchAction = action("meshMatchAction", "Match points",
                             "Click a feature in the source image, then its match in the "
                             "destination image",
                             QKeySequence(Qt::ALT | Qt::Key_P), &VelantWindow::matchPoints, false);
    meshFitPairsAction = action("meshFitPairsAction", "Fit the mesh to the pairs",
                                "Move the destination mesh so that it follows the matching points",
                                none, &VelantWindow::fitMeshToPairs, false);
    meshFitAutoAction = action("meshFitAutoAction", "Fit the mesh automatically",
                               "Move the destination mesh so that it follows the images' content",
                               none, &VelantWindow::fitMeshAutomatically, false);
    meshFindFacesAction
        = action("meshFindFacesAction", "Find faces",
                 "Find the largest face in each image and match its features",
                 QKeySequence(Qt::CTRL | Qt::Key_F), &VelantWindow::findTheFaces, false);
    meshFitFacesAction = action("meshFitFacesAction", "Fit the mesh to the faces",
                                "Find the faces, then move the destination mesh through the pairs",
                                none, &VelantWindow::fitMeshToFaces, false);
    meshColorAction = action("meshColorAction", "Change mesh's color",
                             "Change the color of the mesh", none, &VelantWindow::meshColor, false);
    r.meshImg1Action = action("meshImg1Action", "Source", "Open and modify the mesh of souce image",
                              QKeySequence(Qt::ALT | Qt::Key_1), &VelantWindow::mesh1, false);
    r.meshImg2Action = action("meshImg2Action", "Destination",
                              "Open and modify the mesh of the destination image",
                              QKeySequence(Qt::ALT | Qt::Key_2), &VelantWindow::mesh2, false);
    r.morphMorphSDAction
        = action("morphMorphSDAction", "Source -> destination",
                 "Preview morphing process from source to destination image",
                 QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), &VelantWindow::morphSrcToDst, false);
    r.morphMorphDSAction
        = action("morphMorphDSAction", "Destination -> source",
                 "Preview morphing process from destination to source image",
                 QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D), &VelantWindow::morphDstToSrc, false);
    r.morphSaveSnapshotsSDAction
        = action("morphSaveSnapshotsSDAction", "Source -> destination",
                 "Save snapshots of morphing process from source to destination image", none,
                 &VelantWindow::saveSnapshotsSrcToDst, false);
    r.morphSaveSnapshotsDSAction
        = action("morphSaveSnapshotsDSAction", "Destination -> source",
                 "Save snapshots of morphing process from destination to source image", none,
                 &VelantWindow::saveSnapshotsDstToSrc, false);
    r.morphAviSDAction = action("morphAviSDAction", "Source -> destination",
                                "Create an AVI file from source to destination image", none,
                                &VelantWindow::makeAviSD, false);
    r.morphAviDSAction = action("morphAviDSAction", "Destination -> source",
                                "Create an AVI file from destination to source image", none,
                                &VelantWindow::makeAviDS, false);
    r.morphAviSDSAction = action("morphAviSDSAction", "Src -> dst -> src",
                                 "Create an AVI file: source -> destination -> source", none,
                                 &VelantWindow::makeAviSDS, false);
    r.morphAviDSDAction = action("morphAviDSDAction", "Dst -> src -> dst",
                                 "Create an AVI file: destination -> source ->destination", none,
                                 &VelantWindow::makeAviDSD, false);
    morphExportMovieAction = action("morphExportMovieAction", "Export movie...",
                                    "Export the morph as a movie to share: MP4, WebM, GIF or PNG "
                                    "pictures",
                                    none, &VelantWindow::exportMovie, false);
    QAction *helpAction = action("helpAction", "View help", "View Velant's documentation",
                                 QKeySequence(Qt::Key_F1), &VelantWindow::viewHelp, true);
    QAction *aboutAction
        = action("aboutAction", "About Velant", "View informations about this program", none,
                 &VelantWindow::viewAbout, true);

    // Six submenus shared by the menu bar and the right-button menu, so that an action's state
    // shows in both.
    auto submenu = [this](const char *name, std::initializer_list<QAction *> actions) {
        // The parent is the window and not one of the menus showing it, so deleting one menu does
        // not take the submenu away from the other.
        auto *sub = new QMenu(this);
        sub->setObjectName(QString::fromLatin1(name));
        for (QAction *a : actions)
            sub->addAction(a);
        return sub;
    };
    QMenu *openImages = submenu("openImages", {fileImg1Action, fileImg2Action});
    QMenu *addLineMesh = submenu("addLineMesh", {r.meshAddHLineAction, r.meshAddVLineAction});
    QMenu *deleteLineMesh
        = submenu("deleteLineMesh", {meshDeleteHLineAction, meshDeleteVLineAction});
    QMenu *modifyMesh = submenu("modifyMesh", {r.meshImg1Action, r.meshImg2Action});
    QMenu *morphImg1ToImg2
        = submenu("morphImg1ToImg2", {r.morphMorphSDAction, r.morphMorphDSAction});
    QMenu *saveSnapshots
        = submenu("saveSnapshots", {r.morphSaveSnapshotsSDAction, r.morphSaveSnapshotsDSAction});
    QMenu *aviMenu = submenu(
        "aviMenu",
        {r.morphAviSDAction, r.morphAviDSAction, r.morphAviSDSAction, r.morphAviDSDAction});

    // Each menu gets its own entry for a shared submenu, as the entries' texts differ.
    auto addSubmenu = [](QMenu *into, const char *text, QMenu *sub) {
        // The entry is owned by the menu it stands in and goes with it, while setMenu leaves the
        // submenu with the window. The openImages submenu, for one, reads "Open images" in the
        // File menu and "Change Image" in the right-button menu.
        auto *entry = new QAction(tr(text), into);
        entry->setMenu(sub);
        into->addAction(entry);
    };
    auto popup = [this](const char *name, const char *title) {
        auto *p = new QMenu(tr(title), this);
        p->setObjectName(QString::fromLatin1(name));
        return p;
    };

    menu.fileMenu = popup("fileMenu", "&File");
    addSubmenu(menu.fileMenu, "Open images", openImages);
    menu.fileMenu->addAction(fileCleanAction);
    menu.fileMenu->addSeparator();
    menu.fileMenu->addAction(fileOptionsAction);
    menu.fileMenu->addSeparator();
    // The projects come after the design's own entries, which keep their places.
    menu.fileMenu->addAction(fileOpenProjectAction);
    // Unlike the shared submenus this one is a child of the File menu and is deleted with it. It
    // is made empty; the constructor calls showRecentProjects only after this function has
    // returned.
    menu.recentProjectsMenu = new QMenu(tr("Recent projects"), menu.fileMenu);
    menu.recentProjectsMenu->setObjectName(QStringLiteral("recentProjects"));
    menu.fileMenu->addMenu(menu.recentProjectsMenu);
    menu.fileMenu->addAction(fileSaveProjectAction);
    menu.fileMenu->addAction(fileSaveProjectAsAction);
    menu.fileMenu->addSeparator();
    menu.fileMenu->addAction(fileQuitAction);

    // The mnemonic is E because M belongs to Morph; Alt+E and Alt+M then open different menus.
    menu.meshMenu = popup("meshMenu", "M&esh");
    menu.meshMenu->addAction(r.meshSetAction);
    addSubmenu(menu.meshMenu, "Add a line", addLineMesh);
    addSubmenu(menu.meshMenu, "Delete a line", deleteLineMesh);
    menu.meshMenu->addAction(meshMatchAction);
    menu.meshMenu->addAction(meshFitPairsAction);
    menu.meshMenu->addAction(meshFitAutoAction);
    menu.meshMenu->addAction(meshFindFacesAction);
    menu.meshMenu->addAction(meshFitFacesAction);
    // Where the face model is missing, the greyed-out face commands say which package brings it.
    menu.meshMenu->setToolTipsVisible(true);
    menu.meshMenu->addSeparator();
    menu.meshMenu->addAction(meshLoadAction);
    menu.meshMenu->addAction(meshSaveAction);
    menu.meshMenu->addSeparator();
    menu.meshMenu->addAction(meshColorAction);
    addSubmenu(menu.meshMenu, "Real image size window", modifyMesh);
    menu.meshMenu->addSeparator();
    menu.meshMenu->addAction(meshUndoAction);
    menu.meshMenu->addAction(meshRedoAction);

    menu.morphMenu = popup("morphMenu", "&Morph");
    addSubmenu(menu.morphMenu, "Preview morphing", morphImg1ToImg2);
    addSubmenu(menu.morphMenu, "Save morphing's snapshots", saveSnapshots);
    addSubmenu(menu.morphMenu, "Make an AVI file", aviMenu);
    menu.morphMenu->addAction(morphExportMovieAction);

    menu.helpMenu = popup("helpMenu", "&Help");
    menu.helpMenu->addAction(helpAction);
    menu.helpMenu->addAction(aboutAction);

    menu.contextMenu = popup("contextMenu", "");
    addSubmenu(menu.contextMenu, "Change Image", openImages);
    menu.contextMenu->addSeparator();
    menu.contextMenu->addAction(r.meshSetAction);
    addSubmenu(menu.contextMenu, "Add a line", addLineMesh);
    addSubmenu(menu.contextMenu, "Delete a line", deleteLineMesh);
    menu.contextMenu->addAction(meshMatchAction);
    menu.contextMenu->addAction(meshFitPairsAction);
    menu.contextMenu->addAction(meshFitAutoAction);
    menu.contextMenu->addAction(meshFindFacesAction);
    menu.contextMenu->addAction(meshFitFacesAction);
    // The face commands stand in this menu too, so their explanation has to be visible here as
    // well.
    menu.contextMenu->setToolTipsVisible(true);
    addSubmenu(menu.contextMenu, "Real image size window", modifyMesh);
    menu.contextMenu->addSeparator();
    addSubmenu(menu.contextMenu, "Preview morphing", morphImg1ToImg2);
    addSubmenu(menu.contextMenu, "Save morphing's snapshots", saveSnapshots);
    addSubmenu(menu.contextMenu, "Make an AVI file", aviMenu);
    menu.contextMenu->addSeparator();
    menu.contextMenu->addAction(meshUndoAction);
    menu.contextMenu->addAction(meshRedoAction);

    win.menuBar->addMenu(menu.fileMenu);
    win.menuBar->addMenu(menu.meshMenu);
    win.menuBar->addMenu(menu.morphMenu);
    win.menuBar->addMenu(menu.helpMenu);
}

bool VelantWindow::event(QEvent *event)
{
    // A plain widget has no status bar of its own for the descriptions of highlighted menu
    // items; show them in ours and give back the message they covered.
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
        if (!tip.isEmpty()) {
            // Moving from item to item brings one tip after another. Only the first saves the
            // message; saving again would keep the previous item's tip in its place.
            if (!showingTip)
                messageUnderTip = win.status->currentMessage();
            showingTip = true;
            win.status->showMessage(tip);
        } else if (showingTip) {
            // Cleared before the message goes back. If the saved message is empty, the
            // messageChanged handler set up in the constructor has to see showingTip false to put
            // the window's state there instead of a blank bar.
            showingTip = false;
            win.status->showMessage(messageUnderTip);
        }
        return true;
    }
    return QWidget::event(event);
}

// Changes the size and places both bars by hand, as no layout does it; a plain setFixedSize would
// leave them where they were. The menu bar's height is asked for the new width, because a narrow
// bar may wrap onto a second row. In a window of 640 by 480, a status bar 20 high lands at y 460.
void VelantWindow::fixWindowSize(const QSize &size)
{
    setFixedSize(size);
    win.menuBar->setGeometry(0, 0, size.width(), win.menuBar->heightForWidth(size.width()));
    // The menu bar has to exist when this is called; the status bar may still be missing.
    if (win.status)
        win.status->setGeometry(0, size.height() - win.status->height(), size.width(),
                                win.status->height());
}

// Takes the larger of two widths: if the scaled minimum is 300 and the menu bar asks for 340, the
// answer is 340.
int VelantWindow::narrowestWidth() const
{
    // The narrowest window of the design, grown with the font, and never so narrow that the
    // menu bar folds its last menus away.
    return std::max(scaled(MIN_WIDTH), win.menuBar->sizeHint().width());
}

// What the bars take from the window's height. The menu bar's share can change with the width, so
// the sum holds for the width last given to fixWindowSize.
int VelantWindow::barsHeight() const
{
    return win.menuBar->height() + win.status->height();
}

void VelantWindow::centreOnDesktop()
{
    move(centredPosition(QSize(param.screenW, param.screenH), size()));
}

// Puts a text in the status bar with no time limit and ends the protection of a refusal. While a
// menu tip is showing, the text only replaces the saved message and appears once the tip goes.
void VelantWindow::showStatus(const QString &text)
{
    refusalShown = false;
    if (showingTip)
        messageUnderTip = text;
    else if (win.status->currentMessage() != text)
        win.status->showMessage(text);
}

// Shows why a command was turned down and keeps showStateStatus from covering it. The flag is set
// second because showStatus clears it.
void VelantWindow::showRefusal(const QString &text)
{
    showStatus(text);
    refusalShown = true;
}

// Lists the files that a command reads and so must not write over, each with the role that
// refuseOverwrite names in its warning. An empty path from seriesLogoFile adds no logo.
QList<InputFile> VelantWindow::pairInputs(bool withLogo) const
{
    QList<InputFile> inputs {{tr("the source picture"), param.srcName},
                             {tr("the destination picture"), param.dstName}};
    if (withLogo) {
        const QString logo = seriesLogoFile();
        if (!logo.isEmpty())
            inputs << InputFile {tr("the logo of the settings"), logo};
    }
    return inputs;
}

// Returns true when the caller must not write; the user has then already been told. Each output is
// first checked on its own for what stands at its path, then all of them are compared with the
// inputs. It writes nothing itself, so it has to be called before the first output is opened.
bool VelantWindow::refuseOverwrite(const QStringList &outputs, const QList<InputFile> &inputs)
{
    // A device or a FIFO is never written through nor replaced. (Folders are outputs too: a
    // series, a folder of PNG pictures; their writers tell a folder in a file's place.)
    for (const QString &output : outputs) {
        if (QFileInfo(output).isDir())
            continue;
        // A value here is the wording of the problem, put after the output's path in the warning;
        // an empty optional means the path may be used.
        if (const std::optional<QString> node = outputNodeProblem(output)) {
            prompts().warning(this, tr("Warning: nothing was written!\n%1 %2").arg(output, *node));
            return true;
        }
    }
    // Gets the whole list, folders included, though the loop above passes over those. Saving onto
    // the source picture, for example, is reported as replacing "the source picture", followed by
    // its path.
    const std::optional<Overwrite> found = findOverwrite(outputs, inputs);
    if (!found)
        return false;
    prompts().warning(this,
                      tr("Warning: nothing was written!\n%1\nwould replace %2\n%3")
                          .arg(found->output, found->input.role, found->input.path));
    return true;
}

// For routine updates of the state: they give way to a refusal, which stays until showStatus is
// called directly.
void VelantWindow::showStateStatus(const QString &text)
{
    if (!refusalShown)
        showStatus(text);
}

// Greys out the commands on meshes and morphs. Undo and redo are left out because the undo stack
// switches them itself, and the project commands keep their state.
void VelantWindow::disableMenuCommands()
{
    const auto &r = rightClickMenu;
    for (QAction *a : {r.meshSetAction,
                       r.meshAddHLineAction,
                       r.meshAddVLineAction,
                       meshDeleteHLineAction,
                       meshDeleteVLineAction,
                       meshSaveAction,
                       meshLoadAction,
                       meshColorAction,
                       r.meshImg1Action,
                       r.meshImg2Action,
                       r.morphMorphSDAction,
                       r.morphMorphDSAction,
                       r.morphSaveSnapshotsSDAction,
                       r.morphSaveSnapshotsDSAction,
                       r.morphAviSDAction,
                       r.morphAviDSAction,
                       r.morphAviSDSAction,
                       r.morphAviDSDAction,
                       morphExportMovieAction,
                       meshMatchAction,
                       meshFitPairsAction,
                       meshFitAutoAction,
                       meshFindFacesAction,
                       meshFitFacesAction})
        a->setEnabled(false);
}

// Switches on fewer actions than disableMenuCommands switches off: Set mesh, Load mesh and the
// four AVI actions keep the state they have.
void VelantWindow::enableMenuCommands()
{
    const auto &r = rightClickMenu;
    for (QAction *a :
         {r.meshAddHLineAction, r.meshAddVLineAction, meshDeleteHLineAction, meshDeleteVLineAction,
          meshSaveAction, meshColorAction, r.meshImg1Action, r.meshImg2Action, r.morphMorphSDAction,
          r.morphMorphDSAction, r.morphSaveSnapshotsSDAction, r.morphSaveSnapshotsDSAction,
          morphExportMovieAction, meshMatchAction, meshFitPairsAction, meshFitAutoAction})
        a->setEnabled(true);
    // Empty when the face model is there; otherwise the text telling what is missing, which
    // becomes the tool tip of the two grey commands. Setting an empty tool tip makes QAction fall
    // back on its menu text, so an old explanation does not linger.
    const QString missing = faceModelMissing();
    for (QAction *a : {meshFindFacesAction, meshFitFacesAction}) {
        a->setEnabled(missing.isEmpty());
        a->setToolTip(missing.isEmpty() ? QString() : missing);
    }
}

// The settings are written only once the dialog has been accepted, so cancelling leaves the file
// as it was. The dialog lives on this function's stack, which keeps its choices readable after
// exec has returned.
void VelantWindow::settings()
{
    options dialog(prompts(), this, "Settings", true);
    if (prompts().exec(dialog) != QDialog::Accepted)
        return;
    if (!writeSettings(dialog.chosenSettings()))
        prompts().warning(this,
                          tr("Warning: the settings were not saved!\n"
                             "The file %1 cannot be written")
                              .arg(settingsFilePath()));
}

// The check for an open window holds only as long as helpWindow turns null when a closed window
// deletes itself.
void VelantWindow::viewHelp()
{
    // One help window: asked again, the open one comes to the front.
    if (helpWindow) {
        helpWindow->show();
        helpWindow->raise();
        helpWindow->activateWindow();
        return;
    }
    // Without a parent the help window can go behind the main window and is not deleted along with
    // it, so WA_DeleteOnClose is what frees it.
    auto *window = new help(nullptr, "helpWin", Qt::Window);
    helpWindow = window;
    // Each help window lives until it is closed, and none keeps the program running once the
    // main window has been closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->show();
}

// The dialog lives on the stack for as long as exec runs, unlike the help window, which stays open
// after its function has returned.
void VelantWindow::viewAbout()
{
    aboutWin about(this, "aboutWin", true);
    prompts().exec(about);
}
