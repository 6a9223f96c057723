#include "platform/event_loops.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Both belong to the main thread.
int g_ownLoops = 0;
// The loop level at which the main loop dispatches (QThread::loopLevel()
// counts the loops running; processEvents outside any loop runs at 0).
int g_mainLevel = 0;

} // namespace

OwnEventLoop::OwnEventLoop()
{
    ++g_ownLoops;
}

OwnEventLoop::~OwnEventLoop()
{
    --g_ownLoops;
}

int RunMainEventLoop()
{
    const int outer = g_mainLevel;
    g_mainLevel = QThread::currentThread()->loopLevel() + 1;
    const int rc = QCoreApplication::exec();
    g_mainLevel = outer;
    return rc;
}

bool OnlyMainEventLoopRuns()
{
    return g_ownLoops == 0 && QThread::currentThread()->loopLevel() <= g_mainLevel;
}

int EventLoopNesting()
{
    return QThread::currentThread()->loopLevel() + g_ownLoops;
}
