// The drive profile and the calibration file from a pipe, a named pipe, standard input ("-"): read as the same
// bytes in a regular file are.
#include "stream_inputs.h"

namespace {

// A drive that shifts and a calibration that changes the shift points: both change the outputs.
constexpr char kDriveProfile[] = "time,pedalPosition,selector\n0,0,1\n0.3,60,1\n0.6,100,1\n";
constexpr char kCalibration[] = "29 = 5  # openVehicleSpeed\nonValue = true\n";

std::string hostCommand() {
    return stream_inputs::quoted(TCU_HOST_PATH) + " --steps 80 " + stream_inputs::quoted(TCU_UNIT_PATH);
}

TEST(TcuHostStreams, TheDriveProfileFromAPipeOrStandardInputIsReadAsFromAFile) {
    stream_inputs::expectStreamsReadAsTheFile(hostCommand() + " --drive \"$1\"", kDriveProfile, 2);
}

TEST(TcuHostStreams, TheCalibrationFileFromAPipeOrStandardInputIsReadAsFromAFile) {
    stream_inputs::expectStreamsReadAsTheFile(hostCommand() + " --calibration \"$1\"", kCalibration, 2);
}

TEST(TcuHostStreams, CtrlCEndsTheWaitForANamedPipesWriter) {
    for (const char* option : {"--drive", "--calibration"}) {
        SCOPED_TRACE(option);
        stream_inputs::expectCtrlCEndsTheWaitForAWriter({TCU_HOST_PATH, option}, {"--output", "{io}/out.csv", TCU_UNIT_PATH});
    }
}

}  // namespace
