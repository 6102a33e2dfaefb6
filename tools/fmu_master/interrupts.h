// SIGINT and SIGTERM end a run between communication steps, so that the instance is freed and the temporary
// folder removed; a second signal ends the process at once.
#pragma once

void catchInterrupts();
bool interruptRequested();
