#pragma once
// The start values every run fixes first (the two lists, the folders, the
// machine and the user) and the batch duplicity check's whole run.  Free of
// the window toolkit: the program's entry runs the batch check with this
// alone, without loading the window part (frame/start/prestart.h decides the
// other runs).

#include <string>

#include "frame/start/prestart.h"

// The refusals of a data folder that is missing or holds no data.
std::string MissingFolderText(const std::string& dataDir);
std::string NotDataFolderText(const std::string& dataDir);

// Steps 1-5 of the start: fills ProgramStart() and SetDataDir from the
// input.  False, with the message of the refusal, when the command line is
// unusable.
bool FillStartValues(const PreStartInput& input, std::string& fatalText);

// The configuration input of the start values (option "l" chooses the
// language of the run), without the screen: its area is the caller's.
ConfigLoadInput StartConfigInput(const StartValues& start, const EnvLookup& env);

// The batch duplicity check as a whole run ("q=dupl" with "z"): the start
// values, the configuration, the check and its result file in the temporary
// folder; no boxes, messages go to standard error.  The exit code (0, 1, 2,
// 200 as in prestart.h).
int RunBatchStart(const PreStartInput& input);
