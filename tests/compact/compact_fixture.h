// Fixture for tests that drive one compact library through its FMI functions.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "fmi_test_host.h"
#include "state_byte_changes.h"

// The GUID as a master reads it from a model description.
inline std::string guidIn(const char* modelDescription) {
    std::ifstream file(modelDescription);
    std::stringstream text;
    text << file.rdbuf();
    const std::string xml = text.str();
    const size_t start = xml.find("guid=\"");
    return start == std::string::npos ? "" : xml.substr(start + 6, xml.find('"', start + 6) - start - 6);
}

class CompactInstanceTest : public CompactLibraryTest {
protected:
    CompactInstanceTest(const char* library, const char* guid) : fmi(load(library)), guid_(guid) {}

    Fmi2Library& fmi;

    void TearDown() override {
        for (fmi2Component c : instances_) fmi.fmi2FreeInstance(c);
        CompactLibraryTest::TearDown();
    }

    fmi2Component instantiate(const char* name = "probe", fmi2Type type = fmi2CoSimulation) {
        fmi2Component c = fmi.fmi2Instantiate(name, type, guid_.c_str(), "file:///srv/", &kTestCallbacks, fmi2False,
                                              fmi2False);
        if (c) instances_.push_back(c);
        return c;
    }

    // Frees an instance before the end of the test.
    void release(fmi2Component c) {
        std::erase(instances_, c);
        fmi.fmi2FreeInstance(c);
    }

    fmi2Component initialized(const char* name = "probe", double t0 = 0.0) {
        fmi2Component c = instantiate(name);
        EXPECT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, t0, fmi2False, 0.0), fmi2OK);
        EXPECT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
        EXPECT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
        return c;
    }

    double real(fmi2Component c, RealReference r) { return readVariable<fmi2Real>(fmi.fmi2GetReal, c, r); }
    fmi2Status setReal(fmi2Component c, RealReference r, double v) { return writeVariable(fmi.fmi2SetReal, c, r, v); }
    int integer(fmi2Component c, IntegerReference r) { return readVariable<fmi2Integer>(fmi.fmi2GetInteger, c, r); }
    fmi2Status setInteger(fmi2Component c, IntegerReference r, int v) {
        return writeVariable(fmi.fmi2SetInteger, c, r, v);
    }

    // Steps from t0 in steps of h up to (not past) tEnd; the first status that is not fmi2OK ends it.
    fmi2Status run(fmi2Component c, double t0, double h, int steps) {
        for (int k = 0; k < steps; ++k) {
            const fmi2Status status = fmi.fmi2DoStep(c, t0 + k * h, h, fmi2True);
            if (status != fmi2OK) return status;
        }
        return fmi2OK;
    }

    // The serialised bytes of a state.
    std::vector<fmi2Byte> serialize(fmi2Component c, fmi2FMUstate state) {
        size_t size = 0;
        EXPECT_EQ(fmi.fmi2SerializedFMUstateSize(c, state, &size), fmi2OK);
        std::vector<fmi2Byte> bytes(size);
        EXPECT_EQ(fmi.fmi2SerializeFMUstate(c, state, bytes.data(), size), fmi2OK);
        return bytes;
    }

    // Every single-byte change of the instance's own state, the state cut short and extended, offered to the
    // instance as a master offers a stored state (deserialised, then set): each is refused with its reason and
    // leaves the instance as it was (state_byte_changes.h).
    void expectEveryChangeOfItsStateRefused(fmi2Component c) {
        const state_byte_changes::Receiver receiver{
            [this, c](const std::vector<std::uint8_t>& bytes) {
                loggedLines().clear();
                fmi2FMUstate copy = nullptr;
                fmi2Status status = fmi.fmi2DeSerializeFMUstate(c, reinterpret_cast<const fmi2Byte*>(bytes.data()),
                                                                bytes.size(), &copy);
                if (status == fmi2OK) {
                    status = fmi.fmi2SetFMUstate(c, copy);
                    fmi.fmi2FreeFMUstate(c, &copy);
                }
                return status;
            },
            [](const char* text) {
                for (const LoggedLine& line : loggedLines())
                    if (line.text.find(text) != std::string::npos) return true;
                return false;
            },
            [this, c] {
                fmi2FMUstate own = nullptr;
                EXPECT_EQ(fmi.fmi2GetFMUstate(c, &own), fmi2OK);
                const std::vector<fmi2Byte> bytes = serialize(c, own);
                fmi.fmi2FreeFMUstate(c, &own);
                return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
            }};
        // The magic and the recorded size come first; the check covers every byte but the closing mark.
        const char* check = "its bytes do not match its check (CRC-32)";
        const char* noSeal = "do not end with this library's seal";
        const std::vector<std::uint8_t> state = receiver.own();
        const size_t markAt = state.size() - 8;
        state_byte_changes::ExpectEveryChangeRefused(state,
                                                     {{0, 8, {"it does not begin with the magic number"}},
                                                      {8, 16, {"its recorded size", check}},
                                                      {16, markAt, {check}},
                                                      {markAt, state.size(), {noSeal}}},
                                                     {noSeal}, receiver);
    }

    // Index of the first logged line whose text starts with prefix; -1 when none.
    static int loggedAt(const std::string& prefix) {
        for (size_t i = 0; i < loggedLines().size(); ++i)
            if (loggedLines()[i].text.rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    }

private:
    std::string guid_;
    std::vector<fmi2Component> instances_;
};
