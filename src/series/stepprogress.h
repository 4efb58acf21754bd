#pragma once

// Whatever shows the progress of a long job done image by image (a series, a duplication, a
// movie): a progress window in the program, a line on a terminal in a command-line tool, or
// nothing at all.
class StepProgress
{
public:
    virtual ~StepProgress() = default;
    // Called before the first step; the values then run up to `total`.
    virtual void begin(int total) = 0;
    // Called with the number of each step before it is done, and with the total at the end.
    // A window lets pending events through here, so that its Abort button is noticed.
    virtual void setValue(int value) = 0;
    // Asked before each step, never in the middle of one.
    virtual bool wasAborted() = 0;
};

// The texts of a progress window, translated in `context`.
struct ProgressTexts
{
    const char *context;
    const char *label;
    const char *cancelButton;
    const char *caption;
};
