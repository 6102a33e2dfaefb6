// model_description_check <modelDescription.xml>...: lists every FMI 2.0 rule a description breaks that its
// schema cannot express; exits with 1 when there is any. The build runs it on every FMU it packs.
#include <cstdio>

#include "model_description_rules.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <modelDescription.xml>...\n", argv[0]);
        return 2;
    }
    int broken = 0;
    for (int k = 1; k < argc; ++k) {
        for (const std::string& problem : modelDescriptionFileProblems(argv[k])) {
            std::printf("%s: %s\n", argv[k], problem.c_str());
            broken = 1;
        }
    }
    return broken;
}
