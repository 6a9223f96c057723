#pragma once
// The data-store error line and the count of failures, shared by the
// program's message boxes (frame/message_box.h) and the batch run, which
// writes the line to standard error instead of showing a box.

#include <cstdint>
#include <string>

struct TFileId;

// "DB Error: " + status + " (loc." + code + ")  File \"" + identity + "\":
// record " + position.
std::string DbErrorLine(const TFileId& id, int32_t status, int32_t position, uint16_t code);
// How many data-store failures (DbStatus above 0) the error handlers have seen.
int DbFailureCount();
// Counts a failure when the status is above 0.
void CountDbFailure(int32_t status);

// A data-store error handler for runs without boxes: counts the failure and
// writes the line to standard error (UTF-8), as the standard-error message
// sink shows the box's text.
void ReportDbErrorToStderr(const TFileId& id, int32_t position, uint16_t code);
