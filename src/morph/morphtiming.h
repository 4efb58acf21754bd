#pragma once

#include "morph/morphengine.h"
#include "settings/timingchoices.h"

// The two weights of an in-between picture: how far its mesh has moved towards the end mesh,
// and how much of the end picture's colours it blends in.
struct MorphWeights
{
    double shape = 0;
    double colour = 0;

    bool operator==(const MorphWeights &other) const
    {
        return shape == other.shape && colour == other.colour;
    }
};

// The weights at step `currentStepValue` of `totalStepsNumber`: the shape at `pace` (as
// `paceAlfa` gives it), the colours at their own pace within their span when they have one and
// at the shape's otherwise, then the kind applied. A curve that gives no number keeps the
// weight of `previous`. The plain timing gives both weights paceAlfa's value.
MorphWeights timedWeights(const PaceSetting &pace, const MorphTiming &timing,
                          double currentStepValue, double totalStepsNumber, MorphWeights previous);

// The weights of the morph's first and last pictures, whatever the pace: no shape and the
// start picture's colours (the end picture's for "Warp the end picture"); the whole shape (none
// for "Dissolve only") and the kind's colours at the end.
MorphWeights firstWeights(const MorphTiming &timing);
MorphWeights lastWeights(const MorphTiming &timing);
// Whether pictures at `weights` of the kind are the start picture itself (-1), the end picture
// itself (1), or neither (0).
int endPictureAt(MorphKind kind, MorphWeights weights);

// `input` at `weights`. "Dissolve only" warps neither picture: the end mesh becomes the start
// mesh, so that every cell stands still and both pictures are sampled where each pixel lies.
void timeInput(MorphInput &input, MorphKind kind, MorphWeights weights);
// The same meshes for "Dissolve only" alone, for a renderer prepared once from them.
void unwarpForKind(MorphInput &input, MorphKind kind);
