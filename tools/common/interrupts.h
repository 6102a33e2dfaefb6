// SIGINT and SIGTERM end a run between communication steps like a failure, so that the instance is freed, the
// temporary folder removed and the result file left as it was (the rows so far kept beside it); a second
// signal ends the process at once, leaving the rows in the file they were being written to.
#pragma once

void catchInterrupts();
bool interruptRequested();
