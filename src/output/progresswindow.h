#pragma once

#include "series/stepprogress.h"

#include <memory>

class QProgressDialog;
class QWidget;

// A modal progress window with an "Abort" button noticed between steps, as are SIGINT and
// SIGTERM. It is created when the job begins and closes when it is destroyed.
class ProgressWindow : public StepProgress
{
public:
    explicit ProgressWindow(const ProgressTexts &texts, QWidget *parent = nullptr);
    ~ProgressWindow() override;

    void begin(int total) override;
    void setValue(int value) override;
    bool wasAborted() override;

    // None before begin().
    QProgressDialog *dialog() const { return progress.get(); }

private:
    ProgressTexts texts;
    QWidget *parent;
    std::unique_ptr<QProgressDialog> progress;
};
