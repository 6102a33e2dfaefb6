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

#include <limits.h>

#include <cstddef>
#include <cstdint>

#include "fmi2/fmi2.h"
#include "process_mark.h"

struct CoSimInstance;

// When a name given to the String variable takes effect.
enum class RecordingNameStage : std::int8_t {
    kBeforeSetUp,        // after fmi2Instantiate and fmi2Reset: the next fmi2SetupExperiment opens it
    kSetUp,              // fmi2SetupExperiment opened the recording under the name that stood then
    kRenamedAfterSetUp,  // a new name given since: fmi2EnterInitializationMode opens it
    kInitialized,        // from fmi2EnterInitializationMode on: a new name waits for the next set-up, with a warning
};

// The most bytes of a file's name, its terminating null included: a longer name opens no file (ENAMETOOLONG).
inline constexpr size_t kFileNameSize = PATH_MAX;

// A recording that a signal of the master's ended, its warning waiting for the instance's next call
// (closeRecordingFile). Held in the instance, in fixed storage, so that a logger that does not return loses
// nothing. At most one waits: the first. A call tells what waits before it writes, so that a second recording can
// end before the first one's warning is told only in a call the master makes from inside a callback of another: the
// second one's warning is not told.
struct EndedRecording {
    qorva::files::ProcessMark process;  // whose recording it was: a child forked since tells nothing
    const char* functionName;           // the call whose write failed
    const char* cause;                  // why, in the words of its warning
    unsigned long long bytesWritten;
    char fileName[kFileNameSize];       // the name the file was opened under
};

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
// warning waits for the instance's next call (the instance's waitingWarning, which the call record tells first
// thing, master_call.h), once the master has seen to its signal; it is not told in a child forked since, whose
// parent's recording it was.
void closeRecordingFile(CoSimInstance* instance, const char* functionName);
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
