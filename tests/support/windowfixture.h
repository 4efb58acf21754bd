#pragma once

#include "app/velantwindow.h"
#include "common/fixedlayout.h"
#include "mesh/meshbase.h"
#include "scriptedprompts.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Fixed layouts at the design's own size: an application font small enough that the layout factor
// is 1, so that tests can compare geometry with the design's rectangles.
inline void useDesignMetrics()
{
    QFont font = QApplication::font();
    font.setPixelSize(9);
    QApplication::setFont(font);
    if (layoutFactor() != 1.0)
        qFatal("the layout factor is %g at a 9-pixel font", layoutFactor());
}

// A main window in a fresh, empty working directory, its modal questions answered by script.
struct WindowFixture
{
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<VelantWindow> window;
    ScriptedPrompts *prompts = nullptr;

    // Call from init(); QVERIFY inside needs a void function.
    void start(bool show = true)
    {
        dir.reset(new QTemporaryDir);
        QVERIFY(QDir::setCurrent(dir->path()));
        newWindow(show);
    }

    // A window built anew in the same working directory, as at a new start of the program.
    void newWindow(bool show = true)
    {
        window.reset(new VelantWindow);
        auto scripted = std::make_unique<ScriptedPrompts>();
        prompts = scripted.get();
        window->setPrompts(std::move(scripted));
        if (!show)
            return;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->repaint();
    }

    // Call from cleanup(): every question the program asked had an answer ready.
    void finish()
    {
        const int unexpected = prompts ? prompts->unexpectedQuestions : 0;
        const bool answersLeft
            = prompts && (!prompts->dialogAnswers.empty() || !prompts->choiceAnswers.empty());
        window.reset();
        QDir::setCurrent(QDir::tempPath());
        QCOMPARE(unexpected, 0);
        QVERIFY(!answersLeft);
    }

    // A white source and a grey destination picture of `size`, opened as the user would.
    void openPair(QSize size = QSize(320, 240))
    {
        prompts->fileAnswers << picture("face1.bmp", size, Qt::white)
                             << picture("face2.bmp", size, Qt::gray);
        window->open1();
        window->open2();
        window->repaint();
    }

    // "Set mesh" with the counts and, when given, the line colour chosen in its dialog.
    void acceptMesh(int v, int h, const QString &colour = QString())
    {
        prompts->dialogAnswers.push_back([=](QDialog &dialog) {
            auto &mesh = static_cast<meshBase &>(dialog);
            mesh.win.vLines->setValue(v);
            mesh.win.hLines->setValue(h);
            if (!colour.isEmpty())
                mesh.win.setColor->setCurrentText(colour);
            return int(QDialog::Accepted);
        });
        window->setMesh();
    }

    // A one-colour BMP picture in the working directory; its full path.
    QString picture(const QString &name, QSize size, QColor colour) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir->filePath(name);
        if (!image.save(path, "BMP"))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
};
