/*
 * Runs the checks that come before the main window. A batch run is handed off at once. Otherwise
 * the start values are filled in, and the "idup", "ikik" and "ikid" queries open a web check page
 * and end the run. Every other run gets its program type, then the data and program folders are
 * checked. Fatal problems go to standard error and, when a sink exists, to a box, and the result
 * tells the caller to stop with Refused.
 */
#include "frame/start/prestart.h"

#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/service_hooks.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "frame/config/config_file.h"
#include "frame/hooks.h"
#include "frame/message_box.h"
#include "frame/start/batch_run.h"
#include "frame/start/shared_helpers.h"
#include "frame/start/web_check.h"
#include "platform/file_saver.h"
#include "platform/fs.h"
#include "platform/message_sink.h"

namespace {

void ToStderr(const std::string& utf8)
{
    // Each message goes to standard error first and is flushed, so it is there even when the
    // process ends right after.
    std::fprintf(stderr, "%s\n", utf8.c_str());
    std::fflush(stderr);
}

// A fatal start message: on standard error, and in a plain box unless the
// run has no boxes.
void Fatal(MessageSink* sink, const std::string& utf8)
{
    ToStderr(utf8);
    // A null sink means no box is wanted, so the standard error copy is the only report.
    if (!sink)
        return;
    MessageRequest r;
    // Unlike ErrorBox, a fatal start message carries no icon.
    r.icon = MessageIcon::None;
    r.buttons = MessageButtons::Ok;
    r.caption = QString::fromLatin1(kProgramCaption);
    r.text = QString::fromStdString(utf8);
    sink->Show(r);
}

void ErrorBox(MessageSink* sink, const std::string& utf8)
{
    ToStderr(utf8);
    if (!sink)
        return;
    MessageRequest r;
    r.icon = MessageIcon::Error;
    r.buttons = MessageButtons::Ok;
    r.caption = QString::fromLatin1(kProgramCaption);
    r.text = QString::fromStdString(utf8);
    sink->Show(r);
}

} // namespace

void LoadStartConfiguration(const StartValues& s, const EnvLookup& env, const ConfigLoadInput* screen)
{
    Config().Locate(s.ProgramFolder, env);
    ConfigLoadInput in = StartConfigInput(s, env);
    // Only the four screen bounds are taken from the caller's input; everything else in `in` stays
    // as StartConfigInput built it.
    if (screen != nullptr) {
        in.screenLeft = screen->screenLeft;
        in.screenTop = screen->screenTop;
        in.screenWidth = screen->screenWidth;
        in.screenHeight = screen->screenHeight;
    } else {
        PrimaryScreenArea(in);
    }
    Config().Load(in);
}

bool LoadUiTextTable(const StartValues& s, MessageSink* sink)
{
    // The language code from the configuration just loaded becomes the table file's extension,
    // e.g. code "en" gives ProgramFolder + "qevw.en".
    const std::string lang = Config().Read([](const ConfigValues& v) { return v.LanguageCode; });
    const std::string file = s.ProgramFolder + "qevw." + lang;
    const uint16_t r = LoadTextTable(UiTexts, file);
    // Results at or above FirstSuccess count as loaded; a lower result is an error code, and the
    // box shows it after the colon.
    if (r >= TextTableResult::FirstSuccess)
        return true;
    ErrorBox(sink, "Unable to read \"" + file + "\":" + std::to_string(r));
    return false;
}

namespace {

// Loads the configuration and UI texts, then opens the web check page in direct mode with
// positional "1" as the value, and maps the shell result to an exit code.
int RunOneShot(const StartValues& s, const std::string& kind, const EnvLookup& env, MessageSink* sink)
{
    LoadStartConfiguration(s, env);
    FindBestVersionFolder();
    if (!LoadUiTextTable(s, sink))
        return ExitCode::Refused;
    // The sink is installed globally only while OpenWebCheck runs, so its boxes go to this run's
    // sink; the previous sink is put back afterwards.
    MessageSink* previous = SetMessageSink(sink ? sink : &CurrentMessageSink());
    const int r = OpenWebCheck(false, kind, GetOption("1", s.Positionals));
    SetMessageSink(previous);
    // Shell results above 32 mean opened; e.g. 2 for a missing address gives Refused.
    if (r > 32)
        return ExitCode::Normal;
    ToStderr("Unable to open the web check page: error " + std::to_string(r));
    return ExitCode::Refused;
}

} // namespace

PreStartResult PreStartCheck(const PreStartInput& input)
{
    // The batch check shows no boxes and runs without the window part.
    if (input.commandLine.batchRun)
        return {false, RunBatchStart(input)};
    // An environment lookup or sink given in the input takes precedence; otherwise the real
    // environment and the current sink are used.
    const EnvLookup env = input.environment ? input.environment : EnvLookup(RealEnvironment);
    MessageSink* sink = input.sink ? input.sink : &CurrentMessageSink();
    PreStartResult refused{false, ExitCode::Refused};

    // 1-5: the two lists, the folders, the machine and the user.
    if (std::string fatal; !FillStartValues(input, fatal)) {
        Fatal(sink, fatal);
        return refused;
    }
    // FillStartValues succeeded, so ProgramStart now holds the filled values.
    StartValues& s = ProgramStart();
    const std::string dataDir = DataDir();

    // 6: the one-shot web checks.
    const std::string q = GetOption("q", s.Options);
    // Only these three values run a one-shot check; substr(1) drops the leading "i", e.g. "idup"
    // gives kind "dup".
    if (q == "idup" || q == "ikik" || q == "ikid")
        return {false, RunOneShot(s, q.substr(1), env, sink)};

    // 7: the program type.
    s.ProgramType = HasOption("q", s.Options) ? QueryTypeCode(q) : ProgramKind::Normal;

    // 8: the folder checks.
    if (!FolderExists(dataDir)) {
        Fatal(sink, MissingFolderText(dataDir));
        return refused;
    }
    // With a shared root that holds the launcher script, the data folder need not hold its own
    // data file; an empty SharedRoot skips that lookup.
    const bool launcher = !s.SharedRoot.empty() && FileExists(ResolveInFolder(s.SharedRoot, "qevw.sh"));
    if (!launcher && !FileExists(ResolveInFolder(dataDir, "kalvo.ces"))) {
        Fatal(sink, NotDataFolderText(dataDir));
        return refused;
    }
    if (!FileExists(ResolveInFolder(s.ProgramFolder, "qevw.ces"))) {
        Fatal(sink, "Fatal Error:  Missing qevw.ces in folder  " + s.ProgramFolder);
        return refused;
    }
    return {true, ExitCode::Normal};
}
