// A text file read whole, for the tools' input files: a failure keeps the system's reason in errno, which
// std::ifstream does not promise.
#pragma once

#include <filesystem>
#include <string>

// Empty on success; else "open" or "read", with errno set to the system's reason.
std::string readFileText(const std::filesystem::path& file, std::string& text);
