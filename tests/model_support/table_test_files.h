// Temporary table files for tests, and their encrypted twins made by the table_encrypt command.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "scratch_folder.h"

namespace support_test {

struct TempFolder : ScratchFolder {
    TempFolder() : ScratchFolder("model_support") { EXPECT_FALSE(path.empty()); }
    std::string Write(const std::string& name, const std::string& content) const {
        const std::string file = path + "/" + name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    // The encrypted twin of a plain file, made by the command that users run.
    std::string Encrypt(const std::string& plainFile) const {
        const std::string encrypted = plainFile + ".aes";
        const std::string command = std::string(TABLE_ENCRYPT_COMMAND) + " '" + plainFile + "' '" + encrypted + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return encrypted;
    }
};

} // namespace support_test
