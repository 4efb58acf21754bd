#pragma once

#include "mesh/meshfit.h"
#include "mesh/meshpoints.h"

#include <QImage>
#include <QSize>
#include <QString>

class MorphDocument;
class Prompts;
class QWidget;

// What the mesh dialogs and the preview read from the window that opens them: the document of the
// pair of pictures with their meshes, the mesh colours, and the seam for modal questions. They
// reach the main window only through this, so that no folder below src/app includes the window.
class PairWindow
{
public:
    // The window itself, for parenting the dialogs on it.
    virtual QWidget *widget() = 0;

    virtual QImage getSrcImage() const = 0;
    virtual QImage getDstImage() const = 0;
    virtual MeshPoints getPuntiMeshSrc() const = 0;
    virtual MeshPoints getPuntiMeshDst() const = 0;
    virtual QString getGridColor() const = 0;
    virtual QString getSelectedGridColor() const = 0;
    virtual int getVerLines() const = 0;
    virtual int getHorLines() const = 0;
    // The matching pairs made over the pictures.
    virtual FeaturePairs getFeaturePairs() const = 0;
    // What the getters read: the pair being morphed, which every edit goes through.
    virtual MorphDocument &document() const = 0;

    // "Find faces", or that and the fit through every complete pair (`fit`), on `document`: the
    // window's own or the full-size editor's copy, one step of its history. The window looks
    // for the faces, as it does for its own commands.
    virtual void faceCommand(MorphDocument &document, bool fit) = 0;
    // Why the face commands cannot work, naming the package that brings the model; empty when
    // they can.
    virtual QString faceCommandsMissing() const = 0;

    virtual Prompts &prompts() const = 0;
    // The desktop the window measured when it was built; dialogs size themselves to fit it.
    virtual QSize desktopSize() const = 0;

protected:
    // Not deleted through the interface: the window goes as the widget it is.
    ~PairWindow() = default;
};
