#!/usr/bin/env python3
"""Writes standard_drive.csv, the standard drive profile of the control unit's test host.

The drive (260 s): neutral at standstill, drive engaged, an acceleration with light pedal up through the seven
gears to 140 km/h, a cruise, a slow-down to 80 km/h in seventh gear, a kickdown (full pedal) with acceleration
to 110 km/h, lifting the pedal, coasting and braking to a stop, neutral, reversing and neutral again.

The unit reads the shaft speeds as a vehicle would report them, so the profile lets the input shaft run a
little above the synchronous speed of the gear that the unit is expected to be in (from the shift lines of its
calibration as built), with a jump at each expected gear change. The speeds at which the gears change are
listed with each phase below.
"""
import math
import os

RPM_PER_RAD_S = 60.0 / (2.0 * math.pi)
WHEEL_RADIUS = 0.31  # m, output shaft speed = vehicle speed / radius
IDLE_RPM = 800.0
INPUT_ABOVE_SYNC_RPM = 5.0
ENGINE_ABOVE_INPUT_RPM = 30.0
MINIMUM_ENGINE_RPM = 700.0
GEAR_RATIOS = {0: 0.0, 1: 15.942857, 2: 10.0380955, 3: 6.9267397, 4: 4.915315, 5: 3.6056738, 6: 2.7713099,
               7: 2.232406, 11: -12.806557}
DURATION = 260.0
START_TEMPERATURE_K = 313.15
END_TEMPERATURE_K = 358.15
STEP = 0.01

NEUTRAL, REVERSE, DRIVE = 0, -1, 1

# Phases: (start s, end s, speed at start km/h, speed at end km/h, pedal %, selector, gear changes), where
# the gear changes are (speed km/h at which the gear begins, gear) with the gear engaged at the start first.
PHASES = [
    (0.0, 3.0, 0.0, 0.0, 0.0, NEUTRAL, [(0.0, 0)]),
    (3.0, 5.0, 0.0, 0.0, 0.0, DRIVE, [(0.0, 1)]),
    # Up lines at pedal 25: 18.75 (2), 38.8125 (3), 51.6667 (4), 75.7907 (5), 97.0 (6), 130.988 (7) km/h.
    (5.0, 75.0, 0.0, 140.0, 25.0, DRIVE,
     [(0.0, 1), (18.75, 2), (38.8125, 3), (51.66667, 4), (75.7907, 5), (97.0, 6), (130.988, 7)]),
    # Seventh gear holds down to its down line, 72 km/h at pedals up to 20.
    (75.0, 135.0, 140.0, 140.0, 20.0, DRIVE, [(140.0, 7)]),
    (135.0, 165.0, 140.0, 80.0, 8.0, DRIVE, [(140.0, 7)]),
    (165.0, 175.0, 80.0, 80.0, 10.0, DRIVE, [(80.0, 7)]),
    # Kickdown at 80 km/h: the full pedal asks for gear 4 (down line of 4: 68, of 5: 96 km/h); under load the
    # unit waits for the downshift delay and then skips straight from 7 to 4.
    (175.0, 190.0, 80.0, 110.0, 100.0, DRIVE, [(80.0, 4)]),
    # Lifting to pedal 30 at 110 km/h asks for gear 6 (up line 106 km/h): upshifts 4-5 and, once that shift
    # has ended (0.34 s), 5-6.
    (190.0, 190.34, 110.0, 110.0, 30.0, DRIVE, [(110.0, 5)]),
    (190.34, 200.0, 110.0, 110.0, 30.0, DRIVE, [(110.0, 6)]),
    # Releasing the pedal: the up line of 7 is 90 km/h at pedal 0, so first 6-7; then braking to a stop steps
    # down one gear at a time where the speed falls below both lines of the engaged gear: 72 (to 6), 58 (5),
    # 42 (4), 32 (3), 20 (2; at pedal 0 the up line of 3 lies below its down line) and 1 (1) km/h.
    (200.0, 230.0, 110.0, 0.0, 0.0, DRIVE, [(110.0, 7), (72.0, 6), (58.0, 5), (42.0, 4), (32.0, 3), (20.0, 2), (1.0, 1)]),
    (230.0, 235.0, 0.0, 0.0, 0.0, DRIVE, [(0.0, 1)]),
    (235.0, 238.0, 0.0, 0.0, 0.0, NEUTRAL, [(0.0, 0)]),
    (238.0, 240.0, 0.0, 0.0, 0.0, REVERSE, [(0.0, 11)]),
    (240.0, 244.0, 0.0, -8.0, 15.0, REVERSE, [(0.0, 11)]),
    (244.0, 250.0, -8.0, -8.0, 15.0, REVERSE, [(-8.0, 11)]),
    (250.0, 255.0, -8.0, 0.0, 0.0, REVERSE, [(-8.0, 11)]),
    (255.0, 260.0, 0.0, 0.0, 0.0, NEUTRAL, [(0.0, 0)]),
]

COLUMNS = ["time", "selector", "pedalPosition", "vehicleSpeed", "outputSpeed", "inputShaftSpeed", "engineSpeed",
           "minimumEngineSpeed", "engineTorque", "minimumEngineTorque", "temperature"]


def row(time, kmh, pedal, selector, gear):
    vehicle = kmh / 3.6
    output = vehicle / WHEEL_RADIUS
    input_rpm = output * RPM_PER_RAD_S * GEAR_RATIOS[gear] + INPUT_ABOVE_SYNC_RPM
    engine_rpm = max(IDLE_RPM, input_rpm + ENGINE_ABOVE_INPUT_RPM)
    torque = 2.5 * pedal - 10.0  # drag torque with the pedal released
    temperature = START_TEMPERATURE_K + (END_TEMPERATURE_K - START_TEMPERATURE_K) * time / DURATION
    return [time, selector, pedal, vehicle, output, input_rpm / RPM_PER_RAD_S, engine_rpm / RPM_PER_RAD_S,
            MINIMUM_ENGINE_RPM / RPM_PER_RAD_S, torque, 0.0, temperature]


def change_time(start, end, v0, v1, kmh):
    """The first step time at which the speed has passed kmh (the step in which the unit sees it)."""
    if kmh == v0 or v1 == v0:
        return start
    t = start + (end - start) * (kmh - v0) / (v1 - v0)
    return min(end, math.ceil(round(t / STEP, 6)) * STEP)


def rows():
    out = []
    for start, end, v0, v1, pedal, selector, gears in PHASES:
        def speed(t):
            return v0 if end == start else v0 + (v1 - v0) * (t - start) / (end - start)
        times = [change_time(start, end, v0, v1, kmh) for kmh, _ in gears] + [end]
        for (begin, finish), (_, gear) in zip(zip(times, times[1:]), gears):
            out.append(row(begin, speed(begin), pedal, selector, gear))
            out.append(row(finish, speed(finish), pedal, selector, gear))
    unique = []
    for r in out:
        if not unique or r != unique[-1]:
            unique.append(r)
    return unique


def text(value):
    if isinstance(value, int):
        return str(value)
    return ("%.6f" % value).rstrip("0").rstrip(".") or "0"


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "standard_drive.csv")
    with open(path, "w") as f:
        f.write(",".join(COLUMNS) + "\n")
        for r in rows():
            f.write(",".join(text(v) for v in r) + "\n")


if __name__ == "__main__":
    main()
