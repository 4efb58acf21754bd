// The main window's projects: opening, saving, the recent ones, and the question before unsaved
// changes are dropped.

#include "app/velantwindow.h"
#include "common/fileidentity.h"
#include "common/imagefiles.h"
#include "common/prompts.h"
#include "common/workingdir.h"
#include "mesh/projectfile.h"
#include "settings/preferences.h"
#include "settings/settingsfile.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

namespace {

// Must stay below ten: the menu numbers its entries with a one-digit shortcut, and a tenth entry,
// "&10", would claim the key 1 again.
constexpr int recentCount = 5;

// Each call makes a new object that lives for one statement. Its destructor writes pending
// changes, so a list stored by rememberRecentProject is in the file before showRecentProjects
// reads it back.
QSettings ownPreferences()
{
    return QSettings(Preferences::filePath(), QSettings::IniFormat);
}

QString projectFilter()
{
    return VelantWindow::tr("Velant projects (*.velant)");
}

} // namespace

// A key that was never written gives an empty list, which showRecentProjects turns into a disabled
// menu.
QStringList VelantWindow::recentProjects() const
{
    return ownPreferences().value(QStringLiteral("projects/recent")).toStringList();
}

void VelantWindow::rememberRecentProject(const QString &path)
{
    QStringList recent = recentProjects();
    // The absolute path keeps one file from being listed twice under different spellings and stays
    // usable when the working directory changes.
    const QString full = QFileInfo(path).absoluteFilePath();
    // Removing before prepending moves a known project to the front: A B C D E with C becomes C A
    // B D E. A new F pushes out the last one and gives F A B C D.
    recent.removeAll(full);
    recent.prepend(full);
    while (recent.size() > recentCount)
        recent.removeLast();
    ownPreferences().setValue(QStringLiteral("projects/recent"), recent);
    showRecentProjects();
}

void VelantWindow::showRecentProjects()
{
    QMenu *recent = menu.recentProjectsMenu;
    recent->clear();
    const QStringList paths = recentProjects();
    for (int i = 0; i < paths.size(); ++i) {
        QAction *a = recent->addAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(paths.at(i)).fileName()));
        a->setStatusTip(paths.at(i));
        // Captured by value, because the list of paths is gone by the time the entry is chosen.
        const QString path = paths.at(i);
        connect(a, &QAction::triggered, this, [this, path] {
            interruptGrab();
            if (mayLoseChanges())
                openProjectFile(path);
        });
    }
    recent->setEnabled(!paths.isEmpty());
}

void VelantWindow::showProjectTitle()
{
    const QString base = tr("Velant - morphing of still pictures, by the Velant team");
    const QString &path = doc->projectPath();
    // "[*]" is Qt's placeholder for the mark of a modified window. It must be in the title before
    // setWindowModified is called, which shows or hides the mark there.
    setWindowTitle(path.isEmpty() ? base
                                  : QFileInfo(path).fileName() + QLatin1String("[*] - ") + base);
    setWindowModified(doc->isModified());
    fileSaveProjectAction->setEnabled(doc->hasPair());
    fileSaveProjectAsAction->setEnabled(doc->hasPair());
}

// True means that the caller may go on and replace or close the project. Without unsaved changes
// nothing is asked.
bool VelantWindow::mayLoseChanges()
{
    if (!doc->isModified())
        return true;
    switch (prompts().choose(this,
                             tr("The project %1 has changes that are not saved.")
                                 .arg(QFileInfo(doc->projectPath()).fileName()),
                             {tr("Save"), tr("Discard"), tr("Cancel")}, 0)) {
    case 0:
        // Saving counts only if it succeeds. A refused overwrite or a failed write returns false,
        // which stops the caller's action and keeps the changes.
        return saveProjectTo(doc->projectPath());
    case 1:
        return true;
    default:
        return false;
    }
}

void VelantWindow::closeEvent(QCloseEvent *event)
{
    interruptGrab();
    if (mayLoseChanges())
        event->accept();
    else
        event->ignore();
}

void VelantWindow::quitProgram()
{
    // Closing asks about unsaved changes, and the program ends with its main window.
    close();
}

void VelantWindow::openProject()
{
    // Asked before the file dialog, since openProjectFile replaces the document without a question
    // of its own.
    if (!mayLoseChanges())
        return;
    const QString &current = doc->projectPath();
    const QString name = prompts().openFileName(
        this, current.isEmpty() ? QString() : QFileInfo(current).path(), projectFilter());
    if (!name.isEmpty())
        openProjectFile(name);
}

void VelantWindow::saveProject()
{
    if (doc->projectPath().isEmpty())
        saveProjectAs();
    else
        saveProjectTo(doc->projectPath());
}

void VelantWindow::saveProjectAs()
{
    const QString &current = doc->projectPath();
    // A project with a file proposes that file again. Otherwise the name joins both pictures in
    // the source's folder: /a/day.jpg and /b/night.png give /a/day-night.velant.
    const QString proposed = !current.isEmpty() ? current
                                                : QFileInfo(param.srcName).path() + QLatin1Char('/')
            + QFileInfo(param.srcName).completeBaseName() + QLatin1Char('-')
            + QFileInfo(param.dstName).completeBaseName() + QLatin1String(".velant");
    QString name = prompts().saveFileName(this, proposed, projectFilter());
    if (name.isEmpty())
        return;
    // Done before saveProjectTo, so that its overwrite check sees the name that is really written.
    name = withDefaultExtension(name, QStringLiteral(".velant"));
    saveProjectTo(name);
}

bool VelantWindow::saveProjectTo(const QString &path)
{
    // The target is compared with the pair's input files before anything is written.
    if (refuseOverwrite({path}, pairInputs(true)))
        return false;
    QString reason;
    if (!doc->saveProject(path, &reason)) {
        prompts().warning(this,
                          tr("Warning: the project was not saved!\n%1\n%2").arg(path, reason));
        return false;
    }
    // The path joins the recent ones only after a successful write, so a failed save leaves no
    // entry behind.
    rememberRecentProject(path);
    showStatus(tr("Project saved in %1").arg(path));
    return true;
}

// Collects the project and both pictures in local variables and hands them to the document in one
// step. A return of false, from an unreadable project or a cancelled search for a picture,
// therefore leaves the open pair as it was.
bool VelantWindow::openProjectFile(const QString &path)
{
    Project project;
    QString problem;
    if (!readProject(path, project, &problem)) {
        prompts().warning(this, tr("Error: the project could not be opened!\n%1").arg(problem));
        return false;
    }
    // Pictures found elsewhere are used, and the project keeps them once it is saved again.
    const Project asRead = project;
    QImage pictures[2];
    for (int side : {0, 1}) {
        // A reference into project: locating a picture changes the path there, while asRead keeps
        // the one from the file. The document is given both.
        QString &file = side == 0 ? project.srcPath : project.dstPath;
        const PictureFit fit = side == 0 ? project.srcFit : project.dstFit;
        const QTransform &alignment = side == 0 ? project.srcAlignment : project.dstAlignment;
        // Repeats until this side has a usable picture or the user gives up. A located file passes
        // through the same checks as the first.
        for (;;) {
            QSize size;
            const PictureLoad loaded = loadPictureChecked(file, pictures[side], &size);
            QString why;
            if (loaded == PictureLoad::Loaded) {
                // A picture fitted to its partner may have any size of its own; one that was
                // not must still be the project's.
                const QSize own = pictures[side].size();
                // For a project of 800 x 600, an unfitted picture that now measures 1024 x 768 is
                // turned down, while one stored with a fit is brought to 800 x 600 again.
                if (fit != PictureFit::None || own == project.size) {
                    pictures[side] = fitPicture(pictures[side], project.size, fit, alignment);
                    break;
                }
                why = tr("%1 is now %2 x %3 pixels; the project was made for %4 x %5.")
                          .arg(file)
                          .arg(own.width())
                          .arg(own.height())
                          .arg(project.size.width())
                          .arg(project.size.height());
            } else {
                why = QFileInfo::exists(file) ? tr("%1 cannot be read as a picture.").arg(file)
                                              : tr("%1 is missing.").arg(file);
            }
            const QString text = (side == 0 ? tr("The source picture of %1 cannot be used.")
                                            : tr("The destination picture of %1 cannot be used."))
                                     .arg(QFileInfo(path).fileName())
                + QLatin1Char('\n') + why;
            if (prompts().choose(this, text, {tr("Locate..."), tr("Cancel")}, 0) != 0)
                return false;
            const QString other
                = prompts().openFileName(this, QFileInfo(file).path(), pictureOpenFilter());
            if (other.isEmpty())
                return false;
            // The next round loads this file, and its messages and dialog start from the new path.
            file = other;
        }
    }
    refusalShown = false;
    interaction.endMatching();
    interaction.reset();
    doc->openProject(path, asRead, pictures[0], pictures[1], project.srcPath, project.dstPath);
    // The morph is made as it was when the project was saved.
    Settings settings = readSettings();
    // The sigmoid parameter counts only for pace type 3. A project of another type changes the
    // type alone and leaves the user's own parameter standing, and settings that already agree are
    // not written again.
    if (settings.morphingType != project.paceType
        || (project.paceType == 3 && settings.sigmoidParameter != project.sigmoidParameter)) {
        settings.morphingType = project.paceType;
        if (project.paceType == 3)
            settings.sigmoidParameter = project.sigmoidParameter;
        writeSettings(settings);
    }
    restoreMorphPreferences(project.preferences);
    rememberRecentProject(path);
    showStatus(tr("Project %1 opened").arg(QFileInfo(path).fileName()));
    return true;
}
