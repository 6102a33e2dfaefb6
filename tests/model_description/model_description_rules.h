// The FMI 2.0 rules for a modelDescription.xml that its schema cannot express: unique names, unique value
// references, allowed causality/variability/initial combinations with their start values, derivative
// references, complete ModelStructure lists and declared units and types.
#pragma once

#include <string>
#include <vector>

// Every rule the description breaks, one text each; empty when it keeps them all (or names why it could not
// be read).
std::vector<std::string> modelDescriptionProblems(const std::string& xmlText);
std::vector<std::string> modelDescriptionFileProblems(const char* path);
