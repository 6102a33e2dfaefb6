// The categories of the common runtime's messages to the master: the switches of fmi2SetDebugLogging, in the
// order of a component's logSwitches, and which of them a model description declares.
#pragma once

namespace vek {

struct LogCategory {
    const char* name;
    const char* description;  // one line, for the model description
    bool declared;            // logged by our models (Info only comes of a model's own stop request, which
                              // neither of them makes); logAll switches every category
};

enum LogSwitch { kLogStatusOKInfo, kLogStatusWarning, kLogStatusOKDebug, kLogStatusError, kLogAll, kLogSwitches };

inline constexpr LogCategory kLogCategories[kLogSwitches] = {
    {"logStatusOKInfo", "Information with status OK: a model's request to end the run, with its reason", false},
    {"logStatusWarning",
     "Warnings: calls carried out in part or ignored, a step ended at the stop time, warnings of the solvers and "
     "of the model's equations",
     true},
    {"logStatusOKDebug", "Messages with status OK of the model's equations and of its table files", true},
    {"logStatusError",
     "Errors and fatal errors: refused calls, failed steps and their causes; on from fmi2Instantiate", true},
    {"logAll", "Every message, whatever its category", true},
};

inline constexpr const char* kWarningCategory = kLogCategories[kLogStatusWarning].name;
inline constexpr const char* kErrorCategory = kLogCategories[kLogStatusError].name;

}  // namespace vek
