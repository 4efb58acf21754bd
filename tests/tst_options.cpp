/*
 * Tests the settings dialog from both sides: what it shows for a given settings.cfg, and what
 * bytes it leaves on disk after Save, Cancel or a close. Most save tests queue a scripted answer
 * in prompts, call window->settings() so that the answer runs against the opened dialog, and then
 * compare files and recorded warnings. Other tests construct an options dialog directly and
 * inspect its widgets. The fixture's folder, window and prompts are the shared state, so files and
 * answers must be in place before the dialog is built or opened.
 */
#include "app/velantwindow.h"
#include "settings/options.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>

using Edit = std::function<void(options &)>;
// Qt Test stores column values as QVariant, so the function type needs a metatype before
// save_data() can use it as a column and save() can fetch it.
Q_DECLARE_METATYPE(Edit)

class TestOptions : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    // These tests hold the windows to the design's rectangles.
    void initTestCase() { useDesignMetrics(); }
    // Qt Test runs init() and cleanup() around each data row as well as each plain test, so rows
    // do not build on one another.
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name plus "_data". Renaming one without the
    // other leaves the test without its rows.
    void fill_data();
    void fill();
    void layout_data();
    void layout();
    void dialogWindow();
    void save_data();
    void save();
    void cancelLeavesFileUntouched();
    void closingByTitleBarLeavesFileUntouched();
    void togglesEnableAreasAtOnce();
    void logoPathWithBlanksIsRefusedAndDialogStaysOpen();
    void failedWriteIsReported();
    void chooseIcon();
    void smoothPicturesKeptInOwnFile();
    void timingKeptInOwnFile();
    void fontsFollowApplicationFont();

private:
    // WriteOnly truncates, so the content replaces whatever an earlier call wrote. The file is
    // flushed and closed when it goes out of scope, before a dialog reads it.
    void writeSettingsFile(const QByteArray &content)
    {
        QFile file(dir->filePath("settings.cfg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The marker text keeps a missing file distinct from an empty one in comparisons, and shows up
    // readably in a failure message.
    QByteArray settingsFile() const
    {
        QFile file(dir->filePath("settings.cfg"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    // Edits the dialog the main window opens, then presses "Save".
    void answerBySaving(const Edit &edit)
    {
        // The answer runs later, inside window->settings(), so the edit is captured by value.
        // Queue it before that call.
        prompts->dialogAnswers.push_back([edit](QDialog &dialog) {
            // The cast is unchecked: this answer must be consumed by the settings dialog and no
            // other.
            auto &o = static_cast<options &>(dialog);
            edit(o);
            o.win.saveButton->click();
            // Clicks are handled before click() returns, so the result already tells whether Save
            // closed the dialog or was refused.
            return o.result();
        });
    }
    QString logoPath() const { return dir->filePath("logo.bmp"); }
};

void TestOptions::init()
{
    start(false);
    // The save tests need a logo that really exists, because a name without a file behind it is
    // saved as "no logo".
    picture("logo.bmp", QSize(8, 8), Qt::red);
}

void TestOptions::cleanup()
{
    finish();
}

void TestOptions::fill_data()
{
    // The lines of the file are the load flag, the type from 1 to 3, the sigmoid's parameter (type
    // 3 only), the number of steps, and the logo flag, which the logo's path and position may
    // follow. Qt Test turns a bare literal into a QString, so this column's values must be wrapped
    // in QByteArray.
    QTest::addColumn<QByteArray>("file"); // "-" for no file at all
    QTest::addColumn<bool>("load");
    QTest::addColumn<QString>("typeButton");
    QTest::addColumn<int>("parameter");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("logo");
    QTest::addColumn<QString>("logoName");
    QTest::addColumn<int>("position"); // 0: no position button checked

    QTest::newRow("no file: defaults")
        << QByteArray("-") << true << "linearCheck" << 5 << 10 << false << "" << 1;
    QTest::newRow("defaults written")
        << QByteArray("1\n1\n10\n0") << true << "linearCheck" << 5 << 10 << false << "" << 1;
    // Five lines because the type is 3: flag 0, type 3, parameter 12, steps 7, logo 0.
    QTest::newRow("sigmoid 12") << QByteArray("0\n3\n12\n7\n0") << false << "sigmoidalCheck" << 12
                                << 7 << false << "" << 1;
    // The fraction is cut off, not rounded: 7.9 gives 7 and not 8.
    QTest::newRow("parameter 7.9 shows 7") << QByteArray("1\n3\n7.9\n10\n0") << true
                                           << "sigmoidalCheck" << 7 << 10 << false << "" << 1;
    // Values beyond a spin box's range show its nearest end: 150 becomes 99 in the range 5 to 99,
    // and 50 becomes 20 in the range 2 to 20.
    QTest::newRow("steps 50 shows 20, parameter 150 shows 99")
        << QByteArray("1\n3\n150\n50\n0") << true << "sigmoidalCheck" << 99 << 20 << false << ""
        << 1;
    QTest::newRow("zeros show the minima")
        << QByteArray("1\n3\n0\n0\n0") << true << "sigmoidalCheck" << 5 << 2 << false << "" << 1;
    // 1e300 is far beyond int but must still end at the maximum, 99. The unreadable "x" counts as
    // too small and gives the minimum, 2.
    QTest::newRow("huge and non-numeric parameters")
        << QByteArray("1\n3\n1e300\nx\n0") << true << "sigmoidalCheck" << 99 << 2 << false << ""
        << 1;
    // NaN compares false with every number, so a plain range check would let it through; the
    // expected result is the minimum, 5. The 4 after it must still be read as the steps.
    QTest::newRow("not-a-number parameter")
        << QByteArray("1\n3\nnan\n4\n0") << true << "sigmoidalCheck" << 5 << 4 << false << "" << 1;
    // With type 2 the third line is already the number of steps, so 15 lands there and the
    // parameter stays at its default of 5.
    QTest::newRow("parameter line only for the sigmoid")
        << QByteArray("1\n2\n15\n1 /l.bmp 2\n") << true << "sinusoidalCheck" << 5 << 15 << true
        << "/l.bmp" << 2;
    // Reading does not check that the logo exists: the name is shown as written. Existence matters
    // only on saving.
    QTest::newRow("logo line naming a missing file")
        << QByteArray("1\n1\n10\n1 /nowhere/logo.bmp 4\n") << true << "linearCheck" << 5 << 10
        << true << "/nowhere/logo.bmp" << 4;
    QTest::newRow("logo switched off: its words are not read")
        << QByteArray("1\n1\n10\n0 /l.bmp 3\n") << true << "linearCheck" << 5 << 10 << false << ""
        << 1;
    // Flag 7 counts as off and type 9 falls back to linear. As type 9 has no parameter line, 10 is
    // the steps. Position 5 leaves all four position buttons unchecked, hence the expected 0.
    QTest::newRow("unknown type and position") << QByteArray("7\n9\n10\n1 /l.bmp 5\n") << false
                                               << "linearCheck" << 5 << 10 << true << "/l.bmp" << 0;
    // Flag 2 checks the box, yet only flag 1 makes the name and position count, so the name stays
    // empty and the position stays at 1 despite the 3 in the file.
    QTest::newRow("flag other than 1: checked, name not read")
        << QByteArray("1\n1\n10\n2 /l.bmp 3\n") << true << "linearCheck" << 5 << 10 << true << ""
        << 1;
}

void TestOptions::fill()
{
    QFETCH(QByteArray, file);
    if (file != "-")
        writeSettingsFile(file);
    // Declared before the dialog so that it outlives it; the dialog is handed this object rather
    // than the window's prompts.
    ScriptedPrompts scripted;
    options dialog(scripted);
    const auto &w = dialog.win;

    QTEST(w.loadCheck->isChecked(), "load");
    QFETCH(QString, typeButton);
    // Checks all three buttons, not just the expected one, so two checked at once would fail. The
    // column holds the button's object name.
    for (QRadioButton *button : {w.linearCheck, w.sinusoidalCheck, w.sigmoidalCheck})
        QCOMPARE(button->isChecked(), button->objectName() == typeButton);
    // The parameter applies to the sigmoid alone, so its frame must already be enabled or disabled
    // when the dialog is built, without a click.
    QCOMPARE(w.parameterFrame->isEnabled(), typeButton == "sigmoidalCheck");
    QTEST(w.parameterValue->value(), "parameter");
    QTEST(w.morphSpinBox->value(), "steps");
    QFETCH(bool, logo);
    QCOMPARE(w.logoCheck->isChecked(), logo);
    QCOMPARE(w.logoSelectionGroup->isEnabled(), logo);
    QTEST(w.logoName->text(), "logoName");
    QFETCH(int, position);
    const QList<QRadioButton *> positions {w.posButton1, w.posButton2, w.posButton3, w.posButton4};
    // Position 0 matches no i + 1, so for that row all four buttons must be unchecked.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(positions[i]->isChecked(), i + 1 == position);
}

void TestOptions::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QString>("text");

    // Uses the widget's name as the row name too, so a failure names the widget and a single one
    // can be run from the command line.
    auto row = [](const char *name, const char *parent, QRect rect, const char *text) {
        QTest::newRow(name) << name << parent << rect << text;
    };
    // Rectangles are x, y, width, height relative to the parent widget. The two buttons leave a
    // gap of 9: 140 + 71 = 211, and Cancel starts at 220.
    row("saveButton", "Settings", {140, 340, 71, 31}, "Save");
    row("cancelButton", "Settings", {220, 340, 71, 31}, "Cancel");
    // Fills the fixed width of 305 with a margin of 10 on each side: 10 + 285 = 295. Widgets
    // without a text of their own expect an empty one.
    row("settingsTabWidget", "Settings", {10, 10, 285, 320}, "");
    row("loadGroup", "general", {10, 20, 260, 70}, "Load settings");
    row("loadCheck", "loadGroup", {20, 30, 180, 21}, "Load last settings at start");
    row("morphingTypeGroup", "general", {10, 107, 260, 120}, "Type of morphing");
    row("linearCheck", "morphingTypeGroup", {22, 28, 120, 21}, "Linear");
    row("sinusoidalCheck", "morphingTypeGroup", {22, 53, 120, 21}, "Sinusoidal");
    row("sigmoidalCheck", "morphingTypeGroup", {22, 73, 120, 31}, "Sigmoidal");
    row("parameterFrame", "morphingTypeGroup", {105, 73, 140, 30}, "");
    row("parameterValueText", "parameterFrame", {5, 4, 85, 20}, "Parameter value");
    row("parameterValue", "parameterFrame", {93, 5, 40, 20}, "");
    row("morphGroup", "morph", {8, 17, 261, 71}, "Morph preview");
    row("morphLabel", "morphGroup", {20, 20, 170, 41}, "Number of steps in morph preview");
    row("morphSpinBox", "morphGroup", {200, 30, 41, 21}, "");
    row("logoGroup", "morph", {10, 110, 261, 170}, "Snapshots and movies settings");
    row("logoCheck", "logoGroup", {16, 27, 235, 20},
        "insert a logo (.BMP) in snapshots and movies");
    row("logoSelectionGroup", "logoGroup", {8, 47, 251, 120}, "");
    row("logoName", "logoSelectionGroup", {7, 10, 200, 22}, "");
    row("openLogoButton", "logoSelectionGroup", {210, 10, 24, 21}, "");
    row("positionGroup", "logoSelectionGroup", {8, 41, 227, 70}, "Position");
    row("posButton1", "positionGroup", {21, 20, 79, 20}, "Upper left");
    row("posButton2", "positionGroup", {130, 20, 80, 20}, "Upper right");
    row("posButton3", "positionGroup", {22, 43, 70, 20}, "Lower left");
    row("posButton4", "positionGroup", {130, 43, 80, 20}, "Lower right");
}

void TestOptions::layout()
{
    options dialog(window->prompts(), window.get(), "Settings", true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Both pages must be laid out, whichever is shown.
    dialog.win.settingsTabWidget->setCurrentIndex(1);

    QFETCH(QString, name);
    // The search goes through all descendants by object name, so the names are part of what is
    // tested.
    auto *widget = dialog.findChild<QWidget *>(name);
    QVERIFY(widget);
    // Geometry is relative to the parent, so the rectangle means something only once the parent is
    // confirmed.
    QTEST(widget->parentWidget()->objectName(), "parent");
    QTEST(widget->geometry(), "rect");
    QString text;
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        text = button->text();
    else if (auto *label = qobject_cast<QLabel *>(widget))
        text = label->text();
    else if (auto *group = qobject_cast<QGroupBox *>(widget))
        text = group->title();
    QTEST(text, "text");
}

void TestOptions::dialogWindow()
{
    options named(window->prompts(), window.get(), "Settings", true);
    QCOMPARE(named.objectName(), QString("Settings"));
    QVERIFY(named.isModal());
    QCOMPARE(named.windowTitle(), QString("Velant: Settings"));
    // Equal minimum and maximum sizes make the dialog impossible to resize, which the fixed
    // rectangles in layout_data() depend on.
    QCOMPARE(named.minimumSize(), QSize(305, 380));
    QCOMPARE(named.maximumSize(), QSize(305, 380));
    QVERIFY(!named.windowIcon().isNull());
    QVERIFY(!(named.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(named.win.saveButton->autoDefault());
    QVERIFY(named.win.cancelButton->autoDefault());
    QCOMPARE(named.win.settingsTabWidget->tabText(0), QString("General"));
    QCOMPARE(named.win.settingsTabWidget->tabText(1), QString("Morph"));
    QCOMPARE(named.win.parameterValue->minimum(), 5);
    QCOMPARE(named.win.parameterValue->maximum(), 99);
    QCOMPARE(named.win.morphSpinBox->minimum(), 2);
    QCOMPARE(named.win.morphSpinBox->maximum(), 20);
    // QIcon does not scale a pixmap up, so asking for 64 by 64 returns the picture's own size.
    QCOMPARE(named.win.openLogoButton->icon().actualSize(QSize(64, 64)), QSize(16, 13));

    // The flags asked for are not the dialog's; without a name it takes its class name.
    options unnamed(window->prompts(), nullptr, nullptr, false, Qt::Tool);
    QCOMPARE(unnamed.objectName(), QString("options"));
    QVERIFY(!unnamed.isModal());
    QCOMPARE(unnamed.windowFlags(), named.windowFlags());
}

void TestOptions::save_data()
{
    QTest::addColumn<QByteArray>("before"); // "-" for no file; %logo% stands for the logo's path
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QByteArray>("after");

    // Files are compared byte for byte: without a logo the last line is a bare 0 with no newline,
    // while a logo line ends with one.
    QTest::newRow("defaults on a fresh start")
        << QByteArray("-") << Edit([](options &) {}) << QByteArray("1\n1\n10\n0");
    QTest::newRow("sigmoid 12 moves the steps to line 4")
        << QByteArray("-") << Edit([](options &o) {
               o.win.sigmoidalCheck->click();
               o.win.parameterValue->setValue(12);
           })
        << QByteArray("1\n3\n12\n10\n0");
    // Clicks toggle what the file loaded, so the load flag goes from 1 to 0. Leaving the sigmoid
    // drops the parameter line with its 40. The path built from the current directory must equal
    // %logo%, so the test relies on the fixture's folder being the current one.
    QTest::newRow("everything changed, logo kept")
        << QByteArray("1\n3\n40\n10\n0") << Edit([](options &o) {
               o.win.loadCheck->click();
               o.win.sinusoidalCheck->click();
               o.win.morphSpinBox->setValue(20);
               o.win.logoCheck->click();
               o.win.logoName->setText(QDir::current().filePath("logo.bmp"));
               o.win.posButton4->click();
           })
        << QByteArray("0\n2\n20\n1 %logo% 4\n");
    // A missing logo is dropped without a warning, position included; save() checks that no
    // warning was recorded.
    QTest::newRow("logo that does not exist writes 0") << QByteArray("-") << Edit([](options &o) {
        o.win.logoCheck->click();
        o.win.logoName->setText(QDir::current().filePath("nowhere.bmp"));
        o.win.posButton2->click();
    }) << QByteArray("1\n1\n10\n0");
    QTest::newRow("logo box checked with an empty name writes 0")
        << QByteArray("-") << Edit([](options &o) { o.win.logoCheck->click(); })
        << QByteArray("1\n1\n10\n0");
    QTest::newRow("logo switched off")
        << QByteArray("1\n2\n10\n1 %logo% 3\n")
        << Edit([](options &o) { o.win.logoCheck->click(); }) << QByteArray("1\n2\n10\n0");
    // Saving writes the widgets' values, not the text that was read: 7.9 becomes 7, 50 becomes 20,
    // and position 5, which checks no button, is written as 4.
    QTest::newRow("hand-edited file saved as shown")
        << QByteArray("1\n3\n7.9\n50\n1 %logo% 5\n") << Edit([](options &) {})
        << QByteArray("1\n3\n7\n20\n1 %logo% 4\n");
}

void TestOptions::save()
{
    QFETCH(QByteArray, before);
    QFETCH(Edit, edit);
    QFETCH(QByteArray, after);
    // The file holds the path in the local 8-bit encoding, so the expected bytes are built the
    // same way.
    const QByteArray logo = logoPath().toLocal8Bit();
    if (before != "-")
        writeSettingsFile(before.replace("%logo%", logo));

    answerBySaving(edit);
    window->settings();
    // replace() changes "after" itself, and the last comparison below relies on the path already
    // being filled in.
    QCOMPARE(settingsFile(), after.replace("%logo%", logo));
    QVERIFY(prompts->warnings.isEmpty());

    // Opened again on what was written, the dialog shows it: saving at once changes nothing.
    answerBySaving([](options &) {});
    window->settings();
    QCOMPARE(settingsFile(), after);
}

void TestOptions::cancelLeavesFileUntouched()
{
    // No file: Cancel creates none.
    prompts->dialogAnswers.push_back([](QDialog &dialog) {
        auto &o = static_cast<options &>(dialog);
        o.win.sigmoidalCheck->click();
        o.win.cancelButton->click();
        return o.result();
    });
    window->settings();
    QVERIFY(!QFile::exists(dir->filePath("settings.cfg")));

    // A save would turn 7.9 into 7 and 50 into 20, so even a save without edits would be noticed
    // here.
    const QByteArray handEdited("1\n3\n7.9\n50\n0");
    writeSettingsFile(handEdited);
    prompts->dialogAnswers.push_back([](QDialog &dialog) {
        auto &o = static_cast<options &>(dialog);
        o.win.linearCheck->click();
        o.win.cancelButton->click();
        return o.result();
    });
    window->settings();
    QCOMPARE(settingsFile(), handEdited);
}

void TestOptions::closingByTitleBarLeavesFileUntouched()
{
    // The real modal dialog, closed the way the title bar's button closes it.
    window->setPrompts(std::make_unique<Prompts>());
    // The window now holds another object, so the old raw pointer must not be used until a
    // scripted one is installed again.
    prompts = nullptr;
    const QByteArray handEdited("0\n3\n7.9\n50\n0");
    writeSettingsFile(handEdited);

    QString closed;
    QTimer poll;
    // settings() blocks in the modal dialog's own event loop, so the closing has to come from a
    // timer that fires inside it. Ticks before the dialog is up find no modal widget and do
    // nothing.
    connect(&poll, &QTimer::timeout, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            closed = modal->objectName();
            // Makes an unsaved edit, type 3 to linear, so that a close which saved would change
            // the file.
            static_cast<options *>(modal)->win.linearCheck->click();
            modal->close();
        }
    });
    poll.start(20);
    window->settings();
    poll.stop();

    // Stays empty if no modal dialog ever appeared, so the file check below cannot pass for that
    // reason alone.
    QCOMPARE(closed, QString("Settings"));
    QCOMPARE(settingsFile(), handEdited);
    auto scripted = std::make_unique<ScriptedPrompts>();
    // The raw pointer has to be taken before the move, which leaves "scripted" empty.
    prompts = scripted.get();
    window->setPrompts(std::move(scripted));
}

void TestOptions::togglesEnableAreasAtOnce()
{
    options dialog(window->prompts());
    auto &w = dialog.win;
    QVERIFY(!w.parameterFrame->isEnabled());
    w.sigmoidalCheck->click();
    QVERIFY(w.parameterFrame->isEnabled());
    w.sinusoidalCheck->click();
    QVERIFY(!w.parameterFrame->isEnabled());
    // Goes back to the sigmoid so that leaving it is tested towards both other types.
    w.sigmoidalCheck->click();
    w.linearCheck->click();
    QVERIFY(!w.parameterFrame->isEnabled());

    QVERIFY(!w.logoSelectionGroup->isEnabled());
    // Nothing disables the field itself here: in Qt a child of a disabled widget reports itself
    // disabled too.
    QVERIFY(!w.logoName->isEnabled());
    w.logoCheck->click();
    QVERIFY(w.logoSelectionGroup->isEnabled());
    QVERIFY(w.openLogoButton->isEnabled());
    QVERIFY(w.posButton3->isEnabled());
    w.logoCheck->click();
    QVERIFY(!w.logoSelectionGroup->isEnabled());
}

void TestOptions::logoPathWithBlanksIsRefusedAndDialogStaysOpen()
{
    const QString blank = dir->filePath("my logo.bmp");
    // The copy makes the name with a blank point to a real file, so it is refused for the blank
    // and not for a missing file. Blanks matter because the logo line separates flag, path and
    // position with them.
    QVERIFY(QFile::copy(logoPath(), blank));
    const QByteArray before("1\n1\n10\n0");
    writeSettingsFile(before);

    // Collected inside the answer and checked after it: QVERIFY and QCOMPARE return without a
    // value, which a lambda returning a result does not allow.
    QByteArray whileOpen;
    QStringList warnedWhileOpen;
    prompts->dialogAnswers.push_back([&](QDialog &dialog) {
        auto &o = static_cast<options &>(dialog);
        o.win.logoCheck->click();
        // Covers a blank inside the name, a tab at its end and a space at its start; each must be
        // refused with its own warning.
        for (const QString &name : {blank, QString(logoPath() + "\t"), QString(" " + logoPath())}) {
            o.win.logoName->setText(name);
            o.win.saveButton->click();
            // An open dialog's result is still Rejected, so another value means that Save accepted
            // the name. Returning then lets the count of warnings below fail.
            if (o.result() != QDialog::Rejected)
                return o.result(); // accepted although it should not be
        }
        warnedWhileOpen = prompts->warnings;
        whileOpen = settingsFile();
        o.win.logoName->setText(logoPath());
        o.win.saveButton->click();
        return o.result();
    });
    window->settings();

    QCOMPARE(warnedWhileOpen.size(), 3);
    QCOMPARE(warnedWhileOpen.first(),
             QString("Error: the logo's path contains blanks!\n"
                     "Choose a logo whose path and file name have no blanks"));
    QCOMPARE(whileOpen, before);
    QCOMPARE(prompts->warnings.size(), 3);
    QCOMPARE(settingsFile(), "1\n1\n10\n1 " + logoPath().toLocal8Bit() + " 1\n");

    // With the logo switched off the name does not matter.
    answerBySaving([&](options &o) {
        o.win.logoName->setText(blank);
        // The dialog opens with the logo saved just above, so this click switches it off.
        o.win.logoCheck->click();
    });
    window->settings();
    // Warnings add up over the whole test, so a count still at 3 means that this save added none.
    QCOMPARE(prompts->warnings.size(), 3);
    QCOMPARE(settingsFile(), QByteArray("1\n1\n10\n0"));
}

void TestOptions::failedWriteIsReported()
{
    // A folder where the file should be: nothing can replace it.
    QVERIFY(QDir(dir->path()).mkdir("settings.cfg"));
    answerBySaving([](options &o) { o.win.sigmoidalCheck->click(); });
    window->settings();
    // Compares the whole list, so a second warning would fail as well as a different wording.
    QCOMPARE(prompts->warnings,
             QStringList("Warning: the settings were not saved!\nThe file "
                         + dir->filePath("settings.cfg") + " cannot be written"));
    QVERIFY(QFileInfo(dir->filePath("settings.cfg")).isDir());
    // Nothing half-written is left beside it.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList("logo.bmp"));
}

// "Smooth pictures" lives in velant.conf: settings.cfg keeps the bytes it has without it, and
// Cancel keeps the preference as it was.
void TestOptions::smoothPicturesKeptInOwnFile()
{
    const auto preferences = [this] {
        QFile file(dir->filePath("velant.conf"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };
    // Starts as the opposite of what the first dialog should show, so the check also fails if the
    // answer never ran. The second dialog expects true for the same reason.
    bool shown = true;
    answerBySaving([&shown](options &o) {
        shown = o.win.smoothCheck->isChecked();
        o.win.smoothCheck->click();
    });
    window->settings();
    QVERIFY(!shown);
    QCOMPARE(settingsFile(), QByteArray("1\n1\n10\n0"));
    QCOMPARE(preferences(), QByteArray("[rendering]\nsmooth=true\n"));

    prompts->dialogAnswers.push_back([&shown](QDialog &dialog) {
        auto &o = static_cast<options &>(dialog);
        shown = o.win.smoothCheck->isChecked();
        o.win.smoothCheck->click();
        o.win.cancelButton->click();
        return o.result();
    });
    window->settings();
    QVERIFY(shown);
    QCOMPARE(preferences(), QByteArray("[rendering]\nsmooth=true\n"));

    answerBySaving([](options &o) { o.win.smoothCheck->click(); });
    window->settings();
    // Switching the preference off writes false explicitly; the entry is not removed.
    QCOMPARE(preferences(), QByteArray("[rendering]\nsmooth=false\n"));
    QCOMPARE(settingsFile(), QByteArray("1\n1\n10\n0"));
    QVERIFY(prompts->warnings.isEmpty());
}

// The kind of morph and the colours' pace live in velant.conf's [timing] too, shown again by the
// next dialog; the share and the span's parts enable with their choices, the span's ends never
// cross, and settings.cfg keeps its bytes.
void TestOptions::timingKeptInOwnFile()
{
    options fresh(window->prompts());
    QCOMPARE(fresh.win.kindCombo->currentText(), QString("Morph"));
    QVERIFY(!fresh.win.holdShare->isEnabled());
    QVERIFY(!fresh.win.colourPaceGroup->isEnabled());
    answerBySaving([](options &o) {
        // The combo box's order must follow MorphKind, as the enum value is used directly as the
        // index.
        o.win.kindCombo->setCurrentIndex(int(MorphKind::Hold));
        // Edits return nothing, so QVERIFY is allowed here. On failure it leaves this edit only;
        // answerBySaving() still presses Save and the test goes on, already marked as failed.
        QVERIFY(o.win.holdShare->isEnabled());
        o.win.holdShare->setValue(40);
        o.win.colourOwnCheck->click();
        QVERIFY(o.win.colourPaceGroup->isEnabled());
        // Index 2 is the sigmoid, kept as type 3: the stored types count from 1.
        o.win.colourCurve->setCurrentIndex(2);
        QVERIFY(o.win.colourSigmoid->isEnabled());
        o.win.colourSigmoid->setValue(9);
        o.win.colourStart->setValue(30);
        o.win.colourEnd->setValue(20); // pulls the start down with it
        QCOMPARE(o.win.colourStart->value(), 20);
        // Raising the end again leaves the start at 20, so 20 and 70 percent are kept as 0.2 and
        // 0.7.
        o.win.colourEnd->setValue(70);
    });
    window->settings();
    QCOMPARE(settingsFile(), QByteArray("1\n1\n10\n0"));
    const MorphTiming kept = readMorphTiming();
    QCOMPARE(kept.kind, MorphKind::Hold);
    QCOMPARE(kept.holdShare, 0.4);
    QVERIFY(kept.colourOwnPace);
    QCOMPARE(kept.colourPace.morphingType, 3);
    QCOMPARE(kept.colourPace.sigmoidParameter, 9.0);
    QCOMPARE(kept.colourStart, 0.2);
    QCOMPARE(kept.colourEnd, 0.7);

    options next(window->prompts());
    QCOMPARE(next.win.kindCombo->currentText(), QString("Morph and hold"));
    QCOMPARE(next.win.holdShare->value(), 40);
    QVERIFY(next.win.colourOwnCheck->isChecked());
    QCOMPARE(next.win.colourCurve->currentText(), QString("Sigmoidal"));
    QCOMPARE(next.win.colourStart->value(), 20);
    QCOMPARE(next.win.colourEnd->value(), 70);
    QCOMPARE(next.getTiming().colourStart, 0.2);
}

void TestOptions::chooseIcon()
{
    options dialog(window->prompts());
    dialog.win.logoCheck->click();
    dialog.win.logoName->setText("typed.bmp");

    // A null string is what a cancelled file dialog returns, so the typed name must survive.
    // Answers are queued first because the click asks for the file at once.
    prompts->fileAnswers << QString();
    dialog.win.openLogoButton->click();
    QCOMPARE(prompts->lastFilter, QString("Images (*.bmp)"));
    QCOMPARE(dialog.getLogoName(), QString("typed.bmp"));

    prompts->fileAnswers << logoPath();
    dialog.win.openLogoButton->click();
    QCOMPARE(dialog.getLogoName(), logoPath());
}

void TestOptions::fontsFollowApplicationFont()
{
    options dialog(window->prompts());
    const auto &w = dialog.win;
    QVERIFY(w.loadGroup->font().bold());
    QVERIFY(w.logoGroup->font().bold());
    // Widgets inside a bold group must not inherit its weight, so size and weight are checked on
    // the children too.
    QCOMPARE(w.loadCheck->font().pointSize(), 10);
    QVERIFY(!w.loadCheck->font().bold());
    QCOMPARE(w.posButton2->font().pointSize(), 10);
    QVERIFY(!w.posButton2->font().bold());
    QCOMPARE(w.logoName->font().pointSize(), 10);

    const QFont original = QApplication::font();
    QFont changed = original;
    changed.setPointSize(7);
    QApplication::setFont(changed);
    // Waits for the dialog to take up the new application font before the fonts are collected; at
    // 7 points the groups come out at 11.
    QTRY_COMPARE(w.loadGroup->font().pointSize(), 11);
    const QList<QWidget *> boldGroups {w.loadGroup, w.morphingTypeGroup, w.morphGroup, w.logoGroup};
    const QList<QWidget *> regular11 {w.parameterValueText, w.morphSpinBox};
    const QList<QWidget *> regular {w.loadCheck,      w.linearCheck, w.sigmoidalCheck, w.posButton1,
                                    w.posButton4,     w.logoCheck,   w.logoName,       w.morphLabel,
                                    w.parameterValue, w.saveButton,  w.cancelButton};
    QList<QFont> seen;
    for (QWidget *widget : boldGroups + regular11 + regular)
        seen << widget->font();
    const QFont position = w.positionGroup->font();
    // The font is shared by the whole application. It is restored before the checks below, since a
    // failing one returns at once and would leave later tests with the changed font.
    QApplication::setFont(original);

    // "seen" follows the order in which the lists were joined: indexes 0 to 3 are the bold groups,
    // 4 and 5 the regular ones at 11 points, and 6 to 16 the rest, checked for weight only. A
    // widget added to a list shifts these ranges by itself.
    for (int i = 0; i < boldGroups.size(); ++i) {
        QCOMPARE(seen[i].pointSize(), 11);
        QVERIFY(seen[i].bold());
    }
    for (int i = boldGroups.size(); i < boldGroups.size() + regular11.size(); ++i) {
        QCOMPARE(seen[i].pointSize(), 11);
        QVERIFY(!seen[i].bold());
    }
    for (int i = boldGroups.size() + regular11.size(); i < seen.size(); ++i)
        QVERIFY2(!seen[i].bold(), qPrintable((boldGroups + regular11 + regular)[i]->objectName()));
    QCOMPARE(position.pointSize(), 11);
}

// Supplies a main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"
