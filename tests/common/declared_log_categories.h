// The log categories a model description declares, as a master offers them to its user, and the check that
// every message a test received from an instance came under one of them. The FMI test fixtures of each model
// library run the check on every message of every instance, so that a category a library logs under in any of
// its tests and its model description does not declare fails that test.
#pragma once

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

// The names of the Category elements of the model description's LogCategories.
inline std::set<std::string> DeclaredLogCategories(const std::string& modelDescription) {
    std::ifstream file(modelDescription);
    if (!file) ADD_FAILURE() << "cannot read " << modelDescription;
    std::stringstream text;
    text << file.rdbuf();
    const std::string xml = text.str();
    const std::string tag = "<Category name=\"";
    std::set<std::string> names;
    for (size_t at = xml.find(tag); at != std::string::npos; at = xml.find(tag, at + 1)) {
        const size_t start = at + tag.size();
        names.insert(xml.substr(start, xml.find('"', start) - start));
    }
    return names;
}

// Adds a failure for a message category that `declared` (the model description's list) does not name.
inline void ExpectDeclaredCategory(const std::set<std::string>& declared, const std::string& category,
                                   const std::string& message) {
    EXPECT_TRUE(declared.count(category)) << "the category \"" << category
                                          << "\" is not among the model description's log categories: " << message;
}
