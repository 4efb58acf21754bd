/*
 * Opens the program's windows at four font sizes and measures whether each visible text fits the
 * widget that shows it. textsFit_data pairs every window maker with every size; textsFit sets the
 * application font, loads two pictures, builds the window and passes it to cutTexts, which returns
 * a description of each text that is too large. The font has to be set before a window is made,
 * because the layout factor follows the application font. The other tests check the narrow main
 * window with its progress dialog, and the arithmetic of that factor.
 */
#include "app/velantwindow.h"
#include "common/fixedlayout.h"
#include "help/aboutwin.h"
#include "mesh/colormesh.h"
#include "mesh/fullsizemesh.h"
#include "mesh/meshbase.h"
#include "morph/viewmorph.h"
#include "output/animationset.h"
#include "output/bmptoavi.h"
#include "output/movieexportset.h"
#include "output/numsnapshots.h"
#include "output/progresswindow.h"
#include "settings/options.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyleOption>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

#include <functional>

using MakeWindow = std::function<QWidget *(VelantWindow &)>;
// Makes the function type known to QVariant, which test columns and QFETCH need; it must stand
// before their first use.
Q_DECLARE_METATYPE(MakeWindow)

// Every window laid out at fixed rectangles shows each of its texts whole, at the font sizes a
// desktop may have (the test runs again at a font resolution of 144 dpi).
class TestLayoutFit : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void textsFit_data();
    void textsFit();
    void narrowMainWindowKeepsItsMenus_data();
    void narrowMainWindowKeepsItsMenus();
    void factorIsOneAtTheDesignMetrics();

private:
    // The application font as it was before the row; cleanup puts it back so that one row's size
    // does not carry over to the next.
    QFont defaultFont;
};

namespace {

// Strips the ampersands that mark shortcut keys, as they take no room on screen. One followed by
// another stays: "&Open" becomes "Open" and "A && B" becomes "A & B". The text is taken by value
// because remove changes it in place.
QString plain(QString text)
{
    return text.remove(QRegularExpression("&(?!&)"));
}

// Descriptions of the texts of `window` that its widgets cut.
QStringList cutTexts(QWidget *window)
{
    QStringList cut;
    // A text exactly as large as its room passes. A report reads needed size, then room: 120 wide
    // and 16 high in 100 by 20 gives "120 x 16 in 100 x 20".
    auto check
        = [&](QWidget *w, const QString &text, int needed, int room, int height, int roomHeight) {
              if (needed > room || height > roomHeight)
                  cut << QString("%1 \"%2\": %3 x %4 in %5 x %6")
                             .arg(w->objectName(), text)
                             .arg(needed)
                             .arg(height)
                             .arg(room)
                             .arg(roomHeight);
          };
    // Searches children at every depth but not the window itself, so its title is not measured.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // True only for widgets hidden themselves. Those on a tab page that is not showing do not
        // count as hidden and are still measured.
        if (w->isHidden())
            continue;
        const QFontMetrics fm(w->font());
        QStyle *style = w->style();
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->text().isEmpty() || label->inherits("QTextBrowser"))
                continue;
            // A label's margin is not taken off its contentsRect, so it is subtracted here on all
            // four sides.
            const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                              -label->margin(), -label->margin());
            const QString text = label->text();
            if (label->wordWrap()) {
                // The text is wrapped at the label's real width with ample height. Too many lines
                // then show as excess height, and a single word wider than the label as excess
                // width.
                const QRect needed
                    = fm.boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, text);
                check(w, text, needed.width(), room.width(), needed.height(), room.height());
            } else {
                QStringList lines = text.split('\n');
                // Trailing line feeds show nothing, so "a\n" counts as one line; empty lines in
                // the middle still count.
                while (lines.size() > 1 && lines.last().isEmpty())
                    lines.removeLast();
                int widest = 0;
                for (const QString &line : lines)
                    widest = std::max(widest, fm.horizontalAdvance(line));
                check(w, text, widest, room.width(), int(lines.size()) * fm.height(),
                      room.height());
            }
        } else if (auto *browser = qobject_cast<QTextBrowser *>(w)) {
            QTextDocument *doc = browser->document();
            // The document must be laid out at the viewport's width before it is asked for its
            // size. Any excess means the user would have to scroll.
            doc->setTextWidth(browser->viewport()->width());
            check(w, "(document)", int(doc->idealWidth()), browser->viewport()->width(),
                  int(doc->size().height()), browser->viewport()->height());
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            if (button->text().isEmpty())
                continue;
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            // The style reports the room beside the indicator of a check box or radio button;
            // every other kind of button is measured as a push button.
            const QStyle::SubElement contents = qobject_cast<QCheckBox *>(w)
                ? QStyle::SE_CheckBoxContents
                : qobject_cast<QRadioButton *>(w) ? QStyle::SE_RadioButtonContents
                                                  : QStyle::SE_PushButtonContents;
            const QRect room = style->subElementRect(contents, &option, button);
            check(w, button->text(), fm.horizontalAdvance(plain(button->text())), room.width(),
                  fm.height(), button->height());
        } else if (auto *box = qobject_cast<QGroupBox *>(w)) {
            if (box->title().isEmpty())
                continue;
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.subControls = QStyle::SC_GroupBoxLabel;
            const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option,
                                                      QStyle::SC_GroupBoxLabel, box);
            // right() is the last pixel inside a QRect, hence the 1. Measured from the box's left
            // edge, this includes the indent before the title: a label at 8 that is 60 wide needs
            // 68.
            check(w, box->title(), label.right() + 1, box->width(), fm.height(), box->height());
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            const QRect room = style->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, combo);
            // Every entry is measured, not just the current one, since the user may choose any of
            // them. The edit field leaves out the room of the arrow.
            for (int i = 0; i < combo->count(); ++i)
                check(w, combo->itemText(i), fm.horizontalAdvance(combo->itemText(i)), room.width(),
                      fm.height(), combo->height());
        } else if (auto *spin = qobject_cast<QSpinBox *>(w)) {
            QStyleOptionSpinBox option;
            option.initFrom(spin);
            const QRect room = style->subControlRect(QStyle::CC_SpinBox, &option,
                                                     QStyle::SC_SpinBoxEditField, spin);
            // The maximum is measured in place of the current value, so there must be room for
            // numbers not yet entered.
            const QString widest = QString::number(spin->maximum());
            check(w, widest, fm.horizontalAdvance(widest), room.width(), fm.height(),
                  spin->height());
        }
    }
    return cut;
}

} // namespace

void TestLayoutFit::init()
{
    defaultFont = QApplication::font();
    start(false);
}

void TestLayoutFit::cleanup()
{
    QApplication::setFont(defaultFont);
    finish();
}

void TestLayoutFit::textsFit_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<MakeWindow>("make");

    // Each function returns a new window with the main window as parent; the caller takes
    // ownership and destroys it first.
    const QList<QPair<const char *, MakeWindow>> windows {
        {"set mesh", [](VelantWindow &w) { return new meshBase("magenta", "yellow", &w); }},
        {"colours", [](VelantWindow &w) { return new colorMesh("magenta", "yellow", &w); }},
        {"settings",
         [](VelantWindow &w) {
             auto *dialog = new options(w.prompts(), &w);
             return dialog;
         }},
        {"settings, morph tab",
         [](VelantWindow &w) {
             auto *dialog = new options(w.prompts(), &w);
             // Shows the second tab, as indices count from 0, so that its page is the one laid out
             // and captured.
             dialog->win.settingsTabWidget->setCurrentIndex(1);
             return dialog;
         }},
        {"snapshots", [](VelantWindow &w) { return new numSnapshots(&w); }},
        {"animation",
         [](VelantWindow &w) { return new animationSet("DESTINATION  TO  SOURCE", &w); }},
        {"about", [](VelantWindow &w) { return new aboutWin(&w); }},
        {"full-size editor", [](VelantWindow &w) { return new fullSizeMesh(&w, "mesh1"); }},
        {"preview", [](VelantWindow &w) { return new viewMorph(&w, "SrcToDst"); }},
        {"movie export", [](VelantWindow &w) { return new movieExportSet(&w); }},
    };
    // Four sizes for ten windows make 40 rows, with names such as "about, 16 pt".
    for (int points : {9, 10, 12, 16})
        for (const auto &[name, make] : windows)
            QTest::addRow("%s, %d pt", name, points) << points << make;
}

void TestLayoutFit::textsFit()
{
    QFETCH(int, points);
    QFETCH(MakeWindow, make);
    QFont font = defaultFont;
    font.setPointSize(points);
    QApplication::setFont(font);

    // The answers are queued in the order in which open1 and open2 are to use them.
    prompts->fileAnswers << picture("a.bmp", QSize(120, 90), Qt::white)
                         << picture("b.bmp", QSize(120, 90), Qt::gray);
    window->open1();
    window->open2();
    window->dati.v = window->dati.h = 2;
    window->calcolaPunti(2, 2);
    // Destroyed at the end of the row, before cleanup ends the fixture. Deleting a child takes it
    // off its parent's list, so the main window does not delete it again.
    std::unique_ptr<QWidget> shown(make(*window));
    shown->show();
    // Measuring waits until the window is on screen, when its layout and style have been applied.
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    // VELANT_SCREENSHOTS=folder keeps a picture of each window, to look at.
    const QString screenshots = qEnvironmentVariable("VELANT_SCREENSHOTS");
    // The folder must already exist, since save does not create it and its result is not checked.
    // Files are named after the row, so a run at another resolution replaces them.
    if (!screenshots.isEmpty())
        shown->grab().save(QString("%1/%2.png").arg(screenshots, QTest::currentDataTag()));
    const QStringList cut = cutTexts(shown.get());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
}

void TestLayoutFit::narrowMainWindowKeepsItsMenus_data()
{
    QTest::addColumn<int>("points");
    for (int points : {9, 10, 12, 16})
        QTest::addRow("%d pt", points) << points;
}

// Tiny pictures make the narrowest window; its menu bar still shows every menu, and the
// progress window of a long job its texts.
void TestLayoutFit::narrowMainWindowKeepsItsMenus()
{
    QFETCH(int, points);
    QFont font = defaultFont;
    font.setPointSize(points);
    QApplication::setFont(font);
    // The window from init was made under the default font, so a new one is needed after the size
    // is set.
    newWindow();
    prompts->fileAnswers << picture("a.bmp", QSize(70, 46), Qt::white)
                         << picture("b.bmp", QSize(70, 46), Qt::gray);
    window->open1();
    window->open2();
    QVERIFY(window->width() >= window->win.menuBar->sizeHint().width());
    QVERIFY(window->width() >= scaled(150));
    // Qt's own name for the button that collects menus for which the bar has no room. It may not
    // exist at all, which is as good as hidden.
    auto *extension = window->win.menuBar->findChild<QToolButton *>("qt_menubar_ext_button");
    QVERIFY(!extension || extension->isHidden());

    ProgressWindow progress(aviProgressTexts, window.get());
    progress.begin(10);
    // A QProgressDialog normally waits before it appears; showing it directly spares the test that
    // delay.
    progress.dialog()->show();
    QVERIFY(QTest::qWaitForWindowExposed(progress.dialog()));
    const QStringList cut = cutTexts(progress.dialog());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
}

// The factor is the larger of two ratios, to 155 and to 13, but at least 1. So 310 and 13 give
// max(2, 1) = 2, and 155 and 19.5 give max(1, 1.5) = 1.5.
void TestLayoutFit::factorIsOneAtTheDesignMetrics()
{
    QCOMPARE(layoutFactor(155, 13), 1.0);
    QCOMPARE(layoutFactor(100, 10), 1.0); // smaller metrics never shrink a layout
    QCOMPARE(layoutFactor(310, 13), 2.0);
    QCOMPARE(layoutFactor(155, 19.5), 1.5);
    // A font at least as large as the application's grows every layout together.
    QFont font = defaultFont;
    font.setPointSize(16);
    QApplication::setFont(font);
    const double large = layoutFactor();
    font.setPointSize(12);
    QApplication::setFont(font);
    // Being strictly larger at 16 points than at 12 also shows that the factor is worked out anew
    // after a font change, not kept from the first call.
    QVERIFY(large > layoutFactor());
    QCOMPARE(scaled(QRect(10, 20, 100, 40)).width(), qRound(100 * layoutFactor()));
}

// Creates a full QApplication, which widgets require.
QTEST_MAIN(TestLayoutFit)
#include "tst_layoutfit.moc"
