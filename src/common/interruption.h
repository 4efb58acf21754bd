#pragma once

// SIGINT and SIGTERM end a long job the way its Abort does: the handler only records the signal,
// every job asks between two pictures whether to stop (StepProgress::wasAborted), removes what
// it has made so far, and the program then exits with 128 + the signal. A second signal of the
// same kind ends the program at once.
void catchInterruptions();

// The signal caught since catchInterruptions(), 0 while none was.
int interruption();

// A descriptor that becomes readable when a signal is caught, for an event loop to watch; -1
// before catchInterruptions().
int interruptionDescriptor();

// Forgets a caught signal and catches the next one again; for tests that send themselves one.
void resetInterruption();
