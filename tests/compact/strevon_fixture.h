// Fixture for tests that drive Strevon through its FMI functions.
#pragma once

#include <dlfcn.h>

#include <fstream>
#include <sstream>

#include "compact_fixture.h"
#include "drive_shaft_variables.h"

namespace strevon {
// The value references, by their names in the library's variable table.
using namespace drive_shaft;
}  // namespace strevon

class StrevonTest : public CompactLibraryTest {
protected:
    Fmi2Library& fmi = load(STREVON_LIBRARY);
    std::string guid = guidIn(STREVON_MODEL_DESCRIPTION);
    std::vector<fmi2Component> instances;

    void SetUp() override {
        CompactLibraryTest::SetUp();
        logCategories = DeclaredLogCategories(STREVON_MODEL_DESCRIPTION);
    }

    void TearDown() override {
        for (fmi2Component c : instances) fmi.fmi2FreeInstance(c);
        CompactLibraryTest::TearDown();
    }

    fmi2Component instantiate(const char* name = "shaft", fmi2Boolean loggingOn = fmi2False,
                              fmi2Type type = fmi2CoSimulation) {
        fmi2Component c = fmi.fmi2Instantiate(name, type, guid.c_str(), "file:///srv/", &kTestCallbacks, fmi2False,
                                              loggingOn);
        if (c) instances.push_back(c);
        return c;
    }

    // Instantiated, set up from t0 and initialised.
    fmi2Component initialized(const char* name = "shaft", double t0 = 0.0) {
        fmi2Component c = instantiate(name);
        EXPECT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, t0, fmi2False, 0.0), fmi2OK);
        EXPECT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
        EXPECT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
        return c;
    }

    double real(fmi2Component c, RealReference r) { return readVariable<fmi2Real>(fmi.fmi2GetReal, c, r); }

    // The status of reading one Real (the value is not looked at).
    fmi2Status readStatus(fmi2Component c, RealReference r) {
        const fmi2ValueReference vr = valueReference(r);
        double value;
        return fmi.fmi2GetReal(c, &vr, 1, &value);
    }

    fmi2Status setReal(fmi2Component c, RealReference r, double v) { return writeVariable(fmi.fmi2SetReal, c, r, v); }

    // Names the recording file: the next fmi2SetupExperiment opens it (or, named after one, the next
    // fmi2EnterInitializationMode).
    void recordTo(fmi2Component c, const std::string& path) {
        const fmi2ValueReference name = valueReference(strevon::kRecordingFileName);
        const fmi2String text = path.c_str();
        ASSERT_EQ(fmi.fmi2SetString(c, &name, 1, &text), fmi2OK);
    }

    static std::vector<double> readDoubles(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::vector<double> values;
        double v;
        while (file.read(reinterpret_cast<char*>(&v), sizeof v)) values.push_back(v);
        return values;
    }

    // The animation feed's two functions.
    using VideoLengthFunction = fmi2Status (*)(fmi2Component, int*);
    using VideoDataFunction = fmi2Status (*)(fmi2Component, double*);
    VideoLengthFunction videoLength() {
        return reinterpret_cast<VideoLengthFunction>(dlsym(fmi.handle, "getBrindlexVideoDataLength"));
    }
    VideoDataFunction videoData() {
        return reinterpret_cast<VideoDataFunction>(dlsym(fmi.handle, "getBrindlexVideoData"));
    }

    bool terminated(fmi2Component c) {
        fmi2Boolean value = -1;
        EXPECT_EQ(fmi.fmi2GetBooleanStatus(c, fmi2Terminated, &value), fmi2OK);
        return value == fmi2True;
    }
};
