// The file: URI under which a model library finds its resources folder.
#pragma once

#include <filesystem>
#include <string>

// "file:///abs/folder/" for an absolute folder path: every byte other than an unreserved character or '/'
// is percent-encoded (UTF-8 bytes one by one), and the URI ends with '/'.
std::string fileUriOfFolder(const std::filesystem::path& absoluteFolder);
