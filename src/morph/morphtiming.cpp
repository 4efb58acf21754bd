/*
 * Turns a step of the morph into its shape and colour weights and writes them into a MorphInput.
 * The pace curves come first and the kind then overrides their result, so colours that follow the
 * shape do so even where the kind sets the shape to zero.
 */
#include "morphtiming.h"

#include <algorithm>

namespace {

double kindColour(MorphKind kind, double colour, double holdShare)
{
    switch (kind) {
    case MorphKind::WarpStart:
        return 0;
    case MorphKind::WarpEnd:
        return 1;
    case MorphKind::Hold:
        // With a share of 0.6, a colour of 0.4 passes and 0.8 is held at 0.6.
        return std::min(colour, holdShare);
    default:
        return colour;
    }
}

} // namespace

MorphWeights timedWeights(const PaceSetting &pace, const MorphTiming &timing,
                          double currentStepValue, double totalStepsNumber, MorphWeights previous)
{
    MorphWeights weights;
    weights.shape = paceAlfa(pace, currentStepValue, totalStepsNumber, previous.shape);
    weights.colour = weights.shape;
    if (timing.colourOwnPace) {
        // The share of the morph inside the colours' span; a span of no length is a cut.
        const double ratio = currentStepValue / totalStepsNumber;
        const double length = timing.colourEnd - timing.colourStart;
        double inSpan = ratio >= timing.colourEnd ? 1 : 0;
        // For a span from 0.25 to 0.75, step 4 of 10 gives (0.4 - 0.25) / 0.5 = 0.3, which goes to
        // the colour curve as step 0.3 of 1.
        if (length > 0)
            inSpan = std::clamp((ratio - timing.colourStart) / length, 0.0, 1.0);
        weights.colour = paceAlfa(timing.colourPace, inSpan, 1, previous.colour);
    }
    if (timing.plain())
        return weights;
    weights.colour
        = std::clamp(kindColour(timing.kind, weights.colour, timing.holdShare), 0.0, 1.0);
    if (timing.kind == MorphKind::Dissolve)
        weights.shape = 0;
    return weights;
}

MorphWeights firstWeights(const MorphTiming &timing)
{
    MorphWeights weights;
    weights.colour = timing.kind == MorphKind::WarpEnd ? 1 : 0;
    return weights;
}

int endPictureAt(MorphKind kind, MorphWeights weights)
{
    // Unwarped, the shape does not matter.
    const bool still = kind == MorphKind::Dissolve;
    // Compared exactly: a weight of 0.999 still needs a computed picture.
    if (weights.colour == 0 && (still || weights.shape == 0))
        return -1;
    if (weights.colour == 1 && (still || weights.shape == 1))
        return 1;
    return 0;
}

MorphWeights lastWeights(const MorphTiming &timing)
{
    MorphWeights weights;
    weights.shape = timing.kind == MorphKind::Dissolve ? 0 : 1;
    weights.colour = kindColour(timing.kind, 1, timing.holdShare);
    return weights;
}

void unwarpForKind(MorphInput &input, MorphKind kind)
{
    // The old end mesh is lost, so an input reused for another kind needs it set again.
    if (kind == MorphKind::Dissolve)
        input.endMesh = input.startMesh;
}

void timeInput(MorphInput &input, MorphKind kind, MorphWeights weights)
{
    unwarpForKind(input, kind);
    input.alfa = weights.shape;
    // Always set, even to 0, so blendAlfa no longer falls back to the shape's weight.
    input.colourAlfa = weights.colour;
}
