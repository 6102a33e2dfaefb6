// A mark of the process that made it, told from a child forked from it without a system call: a page that the kernel
// hands a forked child zeroed (MADV_WIPEONFORK); where the kernel cannot wipe a page, the process ID, asked each
// time. A stream keeps one of the process that opened it, and a warning kept for a later call one of the process
// whose warning it is: a forked child, which has their bytes too, leaves them to that process.
//
// A plain record, so that a block of the master's memory can hold one: made by MarkThisProcess, given back by
// ReleaseProcessMark (a zeroed record marks nothing and holds nothing).
#pragma once

#include <sys/types.h>

namespace qorva::files {

struct ProcessMark {
    volatile unsigned char* page; // the page the kernel wipes in a child; null where it could not be had
    pid_t process;                // the process that made the mark; 0 for a mark given back
};

ProcessMark MarkThisProcess();

// Whether this is the process that made the mark (never for a mark given back).
bool MadeByThisProcess(const ProcessMark& mark);

void ReleaseProcessMark(ProcessMark& mark);

} // namespace qorva::files
