// The pieces of Calvorin's initialization section and of the release of its table objects, shared by the
// files that hold them, and the text helpers they use.
#pragma once

#include <stdint.h>

#include <string>

#include "calvorin_variables.h"
#include "calvorin_vectors.h"
#include "tables_and_strings.h"
#include "vek_solver_instance.h"

namespace calvorin {

// Shared by the section's pieces: the file and table name that stands for none and the tables' smoothness
// (linear segments).
inline constexpr const char* kNoName = "NoName";
inline constexpr int32_t kSmoothness = 1;

// The section and the release, as the model function table calls them (guarded).
int32_t initializationSection(ModelContext* sd);
int32_t freeExternalObjects(ModelContext* sd);

// Texts: the string variables and the resource paths of tables_and_strings.h.
inline const char* StringVariable(const ModelContext* sd, StrVar s) {
    return vek_model::StringVariable(Strings(sd), s);
}
inline void AssignString(ModelContext* sd, StrVar s, const char* text) {
    vek_model::AssignString(sd, Strings(sd), s, text);
}
using vek_model::Resolved;
// The decimal text of an integer, as the section formats table numbers and gear numbers.
std::string Digits(ModelContext* sd, int64_t value);

// Table names and their checks, and the drag-map file names (between them).
void CheckDragTableNames(ModelContext* sd);
void DeriveDragFileNames(ModelContext* sd);
void CheckLossTableNames(ModelContext* sd);
// The gear-loss file names from the file-name parameters and the gear numbers.
void DeriveGearFileNames(ModelContext* sd);

// The table objects, built, read and evaluated at the start point.
void BuildDragTables(ModelContext* sd);
void BuildTorqueLossTables(ModelContext* sd);
void BuildSpeedLossTables(ModelContext* sd);
void BuildPumpTables(ModelContext* sd);
// Closes every table object once; 1 when a close failed (the others are closed all the same).
int32_t ReleaseTableObjects(ModelContext* sd);

// The initial clutch system; false when it failed.
bool SolveInitialClutch(ModelContext* sd);
// The clutch's friction mode at the end of the section: 2 open, 1 and -1 sliding, 0 stuck.
int32_t ClutchFrictionMode(const ModelContext* sd);

} // namespace calvorin
