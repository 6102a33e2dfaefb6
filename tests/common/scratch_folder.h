// A fresh private folder below the test framework's temporary folder, removed with its contents at the end of
// the scope.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

struct ScratchFolder {
    explicit ScratchFolder(const std::string& prefix) {
        std::string pattern = testing::TempDir() + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string path; // without a trailing separator; empty when the folder could not be made
};
