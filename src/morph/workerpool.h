#pragma once

#include <QString>

#include <functional>

// The threads every picture is computed on: started once, as they are first needed, and kept
// for the life of the program, so that a series or a preview does not start threads for each
// picture. The engine, the series, the export and the preview all take theirs from here.

// How many threads a picture is computed on when nothing else is asked: the limit set with
// `setMorphThreadLimit`, else the number in the environment variable VELANT_THREADS, else every
// core the process may run on.
int defaultMorphThreads();

// A limit on the threads of `defaultMorphThreads` (velant-render --threads); 0 lifts it.
void setMorphThreadLimit(int threads);

// The number VELANT_THREADS gives (a whole number from 1), or 0 when it is unset or no such
// number, and in that case why in `problem`.
int environmentThreads(QString *problem = nullptr);

// Runs task(0) ... task(count - 1), task(0) on the calling thread and the others on the kept
// threads, and returns once all are done. The calling thread also takes any of the tasks no kept
// thread has started yet, so a task may itself call `runInParallel` without waiting on itself.
void runInParallel(int count, const std::function<void(int)> &task);
