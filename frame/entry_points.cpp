/*
 * Forwards each main-window call to the function object in one static hook table.
 * SetMainEntryPoints swaps in a whole table and returns the previous one. Calls go through
 * HookTable's Call, or through CallOr where a fallback answer is passed.
 */
#include "frame/entry_points.h"

#include "datastore/startup_loader.h"
#include "platform/guarded_value.h"

namespace {

// A function-local static, so the table exists on first use whatever order static objects are
// initialized in.
HookTable<MainEntryPoints>& Hooks()
{
    static HookTable<MainEntryPoints> t;
    return t;
}

} // namespace

MainEntryPoints SetMainEntryPoints(MainEntryPoints calls)
{
    return Hooks().Set(std::move(calls));
}

void BuildMainMenu(QMainWindow* window, DataSetCode dataSet)
{
    Hooks().Call(&MainEntryPoints::buildMainMenu, window, dataSet);
}
void LayoutToolbar(QToolBar* toolBar, DataSetCode dataSet)
{
    Hooks().Call(&MainEntryPoints::layoutToolbar, toolBar, dataSet);
}
void MainMenuClick(uint16_t code)
{
    Hooks().Call(&MainEntryPoints::menuClick, code);
}
void ExecuteCommand(TDataForm* sender, uint16_t code, int32_t value)
{
    // Commands use the code tables the loader's first step loads.
    WaitLoaderGate();
    Hooks().Call(&MainEntryPoints::executeCommand, sender, code, value);
}
void SwitchDataSet(DataSetCode dataSet)
{
    Hooks().Call(&MainEntryPoints::switchDataSet, dataSet);
}
bool LoadMacroFile(const std::string& path)
{
    return Hooks().Call(&MainEntryPoints::loadMacro, path);
}
void MacroStep()
{
    Hooks().Call(&MainEntryPoints::macroStep);
}
void StartBackgroundLoader()
{
    Hooks().Call(&MainEntryPoints::startLoader);
}
void RequestBackgroundLoaderStop()
{
    Hooks().Call(&MainEntryPoints::requestLoaderStop);
}
bool WaitBackgroundLoaderEnd(int ms)
{
    // CallOr passes true as the fallback answer, so with no waiter registered the loader counts as
    // already ended.
    return Hooks().CallOr(&MainEntryPoints::waitLoaderEnd, true, ms);
}
void FreeRunTables()
{
    Hooks().Call(&MainEntryPoints::freeRunTables);
}
bool ReloadMaximList()
{
    return Hooks().Call(&MainEntryPoints::loadMaximList);
}
void RefreshListMarks()
{
    Hooks().Call(&MainEntryPoints::refreshListMarks);
}
void DropListRowHints()
{
    Hooks().Call(&MainEntryPoints::dropRowHints);
}

// One set of counters for the whole run, created on first use. Clear resets all three.
ListRunCounters& ListCounters()
{
    static ListRunCounters c;
    return c;
}
