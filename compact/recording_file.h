// The recording file (raw doubles: header, one record per communication step, an error record) and the
// error text kept for the error frame of the animation feed.
#pragma once

#include <cstdio>

#include "cosim_instance.h"

// Closes an open recording file and opens the one the String variable names, unless it names none.
void reopenRecordingFile(CoSimInstance* instance);
void closeRecordingFile(CoSimInstance* instance);

void writeHeaderCounts(CoSimInstance* instance);
void writeParameterValues(CoSimInstance* instance);
void writeStepRecord(CoSimInstance* instance);

// Keeps text (or, without one, the instance's pending status message, or "unknown error") for the error frame.
void setErrorText(CoSimInstance* instance, const char* text);
// Writes the error record with the text chosen as by setErrorText and closes the stream.
void writeRecordingError(const CoSimInstance* instance, std::FILE* stream, const char* text);

// The error path of an evaluation: error frame pending, error record written, recording file closed.
void recordEvaluationFailure(CoSimInstance* instance);
