#pragma once
// The main thread's event loops as the program's own work sees them.
//
// Events are dispatched not only by the program's main loop: a box's or a
// dialog's exec() runs a loop nested in it, and a few loops of ours run the
// event loop by hand (processEvents while a search, a print or a hand-off to
// another copy waits).  A caller on the stack below such a loop holds its
// windows and waits for the loop to end, so work that may close windows (a
// request another copy hands over) must wait until only the main loop runs.
//
// The program runs its main loop through RunMainEventLoop, which marks the
// loop's level; without it (tests and tools that call processEvents
// themselves) the outermost level counts as the main loop.  Our own loops
// hold an OwnEventLoop while they run.
//
// Main thread only.

// Held around a loop of ours that calls processEvents; they nest.
class OwnEventLoop {
public:
    OwnEventLoop();
    ~OwnEventLoop();
    OwnEventLoop(const OwnEventLoop&) = delete;
    OwnEventLoop& operator=(const OwnEventLoop&) = delete;
};

// QCoreApplication::exec() as the program's main loop; its result.
int RunMainEventLoop();

// Whether the main thread runs its main loop alone now: no loop of ours and
// no loop nested in the main one.
bool OnlyMainEventLoopRuns();

// How deeply the event dispatching on the main thread is nested now: the
// loops that run (a dialog's exec() adds one) and our own loops.  A caller
// compares it with its own earlier value to tell that it is called from a
// loop that runs inside its own work.
int EventLoopNesting();
