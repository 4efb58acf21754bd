#pragma once

#include "settings/settingsfile.h"

#include <QString>

#include <optional>

// What a morph does with time beyond the pace of "settings.cfg": the kind of morph, and the
// colours' own pace when they have one. Kept in the group [timing] of "velant.conf", the
// program's own preferences file; settings.cfg is never written here.
enum class MorphKind {
    Morph, // the mesh and the colours at the pace
    WarpStart, // the start picture's colours carried to the end shape
    WarpEnd, // the end picture's colours carried from the start shape
    Dissolve, // no warp: the two pictures cross-dissolved where they lie
    Hold // the mesh all the way, the colours stopping at `holdShare`
};

struct MorphTiming
{
    MorphKind kind = MorphKind::Morph;
    double holdShare = 0.5; // 0 to 1
    // Without a pace of their own the colours change as the mesh moves. With one, they change
    // along `colourPace` between the shares `colourStart` and `colourEnd` of the morph only.
    bool colourOwnPace = false;
    PaceSetting colourPace {1, 5};
    double colourStart = 0;
    double colourEnd = 1;

    // The design's morph: one weight for the mesh and the colours.
    bool plain() const { return kind == MorphKind::Morph && !colourOwnPace; }
};

// The names on the command line ("morph", "warp-start", "warp-end", "dissolve", "hold") and in
// the dialogs ("Morph", "Warp the start picture", ...), in the order of MorphKind.
QString morphKindName(MorphKind kind);
QString morphKindTitle(MorphKind kind);
std::optional<MorphKind> morphKindOf(const QString &name);
constexpr int morphKindCount = 5;

// Empty when `timing` can be used, else a one-line reason: shares between 0 and 1, the start of
// the colours' span not after its end, a pace of a known kind and a sigmoid's k from 1 to 99.
QString morphTimingProblem(const MorphTiming &timing);

// The choices kept last; a missing, damaged or out-of-range value is its default.
MorphTiming readMorphTiming();
// False, with the reason, when the file could not be written.
bool saveMorphTiming(const MorphTiming &timing, QString *reason = nullptr);
