#pragma once

#include "output/bmptoavi.h"

#include <memory>

class QProgressDialog;
class QWidget;

// The writer's progress window: modal, with an "Abort" button noticed between images. It is
// created when the writer begins copying images and closes when it is destroyed.
class AviProgressDialog : public AviProgress
{
public:
    explicit AviProgressDialog(QWidget *parent = nullptr);
    ~AviProgressDialog() override;

    void begin(int total) override;
    void setValue(int value) override;
    bool wasAborted() override;

    // None before begin().
    QProgressDialog *dialog() const { return progress.get(); }

private:
    QWidget *parent;
    std::unique_ptr<QProgressDialog> progress;
};
