#pragma once

#include "series/stepprogress.h"

#include <QList>

#include <functional>

// Remembers what a job showed of its progress; asks to stop when the value last shown is
// `abortAt`, as a click on Abort during the step before would.
class RecordingProgress : public StepProgress
{
public:
    int total = -2;
    QList<int> values;
    int abortAt = -1;
    std::function<void(int)> onValue;

    void begin(int t) override { total = t; }
    void setValue(int value) override
    {
        values << value;
        if (onValue)
            onValue(value);
    }
    bool wasAborted() override { return !values.isEmpty() && values.last() == abortAt; }
};
