// The recording file (raw doubles: header, one record per communication step, an error record), the name it is
// opened under, and the error text kept for the error frame of the animation feed.
//
// fmi2SetupExperiment opens the file the String variable names then. FMI lets a master set the parameter until
// initialization, and some set start values after the set-up (FMPy): a name given after the set-up and before
// fmi2EnterInitializationMode is opened there instead, before the file's first bytes, which go into it as they would
// have gone into a file opened at the set-up (the file opened then stays as the set-up left it, empty). The same
// name given again changes nothing. A name given later takes effect from the next fmi2SetupExperiment, and a warning
// says so.
#pragma once

#include "cosim_instance.h"

// fmi2SetupExperiment: closes an open recording file and opens the one the String variable names, unless it names
// none.
void openRecordingAtSetUp(CoSimInstance* instance);
// fmi2EnterInitializationMode: opens the file named since the set-up, where a new name was given.
void openRecordingAtInitialization(CoSimInstance* instance);
// fmi2Reset: a name given from now on is opened by the next fmi2SetupExperiment.
void awaitRecordingSetUp(CoSimInstance* instance);
// fmi2SetString: whether `name` would change the file the String variable names, before it is stored; once it is,
// recordingRenamed notes when the new name takes effect: fmi2Warning where it is later than the master may expect,
// as the warning it logs says.
bool renamesRecording(const CoSimInstance* instance, const char* name);
fmi2Status recordingRenamed(CoSimInstance* instance);

// Writes what is buffered and closes the file: the recording ends. Where a write into the file failed (in
// `functionName`, the call running now, or before), it ended early, and a warning to the master's logger says
// where: the call that met the failure, the file's name, the bytes written into it and why. The call goes on as
// without a recording, and answers as it would have. Where a signal of the master's ended the write's wait, the
// warning waits for the instance's next call (tellEndedRecording), once the master has seen to its signal.
void closeRecordingFile(CoSimInstance* instance, const char* functionName);
// First thing in the instance's next call of the master's, where a warning waits (the call record, master_call.h):
// tells it, unless this process is a child forked since the recording ended, whose parent's recording it was.
void tellEndedRecording(CoSimInstance* instance);
// fmi2FreeInstance: closes the recording. A signal that interrupts the close's own flush is left to the master,
// untold: the instance has no later call.
void endRecordingAtRelease(CoSimInstance* instance);

// The writes of `functionName`, the call running now: a write that fails ends the recording (closeRecordingFile).
void writeHeaderCounts(CoSimInstance* instance, const char* functionName);
void writeParameterValues(CoSimInstance* instance, const char* functionName);
void writeStepRecord(CoSimInstance* instance, const char* functionName);

// Keeps text (or, without one, the instance's pending status message, or "unknown error") for the error frame.
void setErrorText(CoSimInstance* instance, const char* text);

// The error path of an evaluation in `functionName`: error frame pending, error record written, recording file
// closed.
void recordEvaluationFailure(CoSimInstance* instance, const char* functionName);
