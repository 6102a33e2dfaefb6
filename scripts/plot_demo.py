"""Draws one picture per demo run from the CSV files of scripts/run-demo.sh (out/) into docs/demo-<name>.png.

Run through scripts/plot-demo.sh, which brings matplotlib (Debian's python3-matplotlib) when it is missing.
Each picture shows the columns that the README's table of the demo names, over time.
"""
import csv
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402 (the backend is chosen first)

# Pictures of 800 x 450 pixels; no software version in the file, so that a redraw gives the same bytes.
FIGURE_SIZE = (8.0, 4.5)
DOTS_PER_INCH = 100
PNG_METADATA = {"Software": None}

# Strevon: the spring's share of the torque at the end of the wind-up, c * phi = 10000 N.m/rad * 0.005 rad.
STREVON_PHYSICAL_TORQUE = -50.0
STREVON_ZOOM = (-72.0, -45.0)
# Ruvesk: third gear's speed on input shaft 2 at the demo's output side of 20 rad/s, 31/13 * 61/21 times that;
# the synchronizer's +-0.1 rad/s band seen on the shaft, 61/21 times wider.
RUVESK_OUTPUT_SIDE_SPEED = 20.0
RUVESK_THIRD_GEAR_SPEED = RUVESK_OUTPUT_SIDE_SPEED * 31.0 / 13.0 * 61.0 / 21.0
RUVESK_BAND_ON_SHAFT = 0.1 * 61.0 / 21.0
RUVESK_SYNCHRONISED_FROM = 0.1
KELVIN_AT_ZERO_CELSIUS = 273.15
WATTS_PER_KILOWATT = 1000.0
JOULES_PER_KILOJOULE = 1000.0
# The gear tables' ratios of first, second and third gear, and when the drive reaches the second and the third.
CALVORIN_RATIOS = (3.857, 2.43, 1.68)
CALVORIN_SHIFTS = ((20.5, "2nd"), (35.5, "3rd"))
UNIT_KICKDOWN = 175.15
UNIT_SEVENTH_GEAR = 70.5


def read_columns(path):
    """The CSV file's columns by header name, as floats."""
    with open(path, newline="") as f:
        rows = csv.reader(f)
        header = next(rows)
        columns = {name: [] for name in header}
        for row in rows:
            for name, cell in zip(header, row):
                columns[name].append(float(cell))
    return columns


def new_figure(rows, title):
    figure, axes = plt.subplots(rows, 1, figsize=FIGURE_SIZE, sharex=True, squeeze=False)
    figure.suptitle(title)
    for ax in axes[:, 0]:
        ax.grid(True, alpha=0.3)
    axes[-1, 0].set_xlabel("time (s)")
    return figure, list(axes[:, 0])


def panel(ax, time, values, label, ylabel, legend="lower right", **style):
    """One curve with its legend entry on a panel, and the panel's y label with its unit."""
    ax.plot(time, values, label=label, **style)
    ax.set_ylabel(ylabel)
    ax.legend(loc=legend, fontsize="small")


def save(figure, path):
    figure.tight_layout()
    figure.savefig(path, dpi=DOTS_PER_INCH, metadata=PNG_METADATA)
    plt.close(figure)


def strevon(c, repo):
    figure, (full, zoom) = new_figure(2, "Strevon: drive shaft, input side at 10 rad/s, −50 N·m on the inertia")
    panel(full, c["time"], c["tau_shaft"], "tau_shaft", "torque (N·m)", color="C0")
    zoom.axhline(STREVON_PHYSICAL_TORQUE, color="C3", linestyle="--", label="−50 N·m, the spring's c·φ")
    zoom.set_ylim(*STREVON_ZOOM)
    panel(zoom, c["time"][1:], c["tau_shaft"][1:], "tau_shaft from 0.01 s (the integrator's error around −55)",
          "torque (N·m)", linestyle="none", marker=".", markersize=3, color="C0")
    return figure


def quorrel(c, repo):
    figure, (torque, power) = new_figure(2, "Quorrel: oil pump at 300 rad/s, 500 Pa, 2e-5 m²/s")
    panel(torque, c["time"], c["dragTorque"], "dragTorque", "torque (N·m)", color="C0")
    panel(power, c["time"], c["power"], "power", "power (W)", color="C1")
    for ax in (torque, power):
        ax.ticklabel_format(axis="y", useOffset=False)
    return figure


def ruvesk(c, repo):
    inputs = read_columns(repo / "models/plant/demo/ruvesk_inputs.csv")
    figure, (speeds, zoom) = new_figure(
        2, "Ruvesk: third gear synchronised, clutch 2 closing from 1 s, engine side to 160 rad/s from 1.5 s")
    speeds.plot(inputs["time"], inputs["engineSideSpeed"], color="0.5", label="engineSideSpeed (input)")
    speeds.plot(c["time"], c["inputShaft1.w"], color="C0", label="inputShaft1.w")
    speeds.axhline(RUVESK_THIRD_GEAR_SPEED, color="C3", linestyle="--", linewidth=1,
                   label="third gear's speed, 138.53 rad/s")
    panel(speeds, c["time"], c["inputShaft2.w"], "inputShaft2.w", "speed (rad/s)", color="C1")
    synchronised = [(t, w) for t, w in zip(c["time"], c["inputShaft2.w"]) if t >= RUVESK_SYNCHRONISED_FROM]
    zoom.axhline(RUVESK_THIRD_GEAR_SPEED, color="C3", linestyle="--", linewidth=1, label="third gear's speed")
    zoom.axhspan(RUVESK_THIRD_GEAR_SPEED - RUVESK_BAND_ON_SHAFT, RUVESK_THIRD_GEAR_SPEED + RUVESK_BAND_ON_SHAFT,
                 color="C3", alpha=0.1, label="the synchronizer's ±0.1 rad/s band, seen on the shaft")
    zoom.ticklabel_format(axis="y", useOffset=False)
    panel(zoom, [t for t, _ in synchronised], [w for _, w in synchronised], "inputShaft2.w from 0.1 s",
          "speed (rad/s)", color="C1")
    return figure


def pellidar(c, repo):
    figure, (temperature, viscosity) = new_figure(2, "Pellidar: the thermal network warming up under 4.8 kW of losses")
    panel(temperature, c["time"], c["ToutOil"], "ToutOil", "temperature (K)", color="C3")
    celsius = temperature.secondary_yaxis(
        "right", functions=(lambda k: k - KELVIN_AT_ZERO_CELSIUS, lambda t: t + KELVIN_AT_ZERO_CELSIUS))
    celsius.set_ylabel("(°C)")
    panel(viscosity, c["time"], c["nuOil"], "nuOil", "viscosity (m²/s)", legend="upper right", color="C0")
    return figure


def calvorin(c, repo):
    figure, (ratio, heat) = new_figure(2, "Calvorin: a 60 s drive, launch in first gear, shifts to second and third")
    ratio.plot(c["time"], c["GearRatioOut"], color="C0", label="GearRatioOut")
    for (time, gear), before, after in zip(CALVORIN_SHIFTS, CALVORIN_RATIOS, CALVORIN_RATIOS[1:]):
        ratio.annotate(f"to {gear} at {time} s", (time, (before + after) / 2), xytext=(5, 0),
                       textcoords="offset points", va="center", fontsize="small")
    ratio.set_ylabel("gear ratio (–)")
    ratio.legend(loc="upper right")
    heat.plot(c["time"], [q / WATTS_PER_KILOWATT for q in c["QfSD"]], color="C3", label="QfSD, the clutch's heat flow")
    heat.set_ylabel("heat flow (kW)")
    energy = heat.twinx()
    total, energies = 0.0, [0.0]
    for k in range(1, len(c["time"])):
        total += 0.5 * (c["QfSD"][k] + c["QfSD"][k - 1]) * (c["time"][k] - c["time"][k - 1])
        energies.append(total / JOULES_PER_KILOJOULE)
    energy.plot(c["time"], energies, color="C2", label="its integral, the clutch's energy")
    energy.set_ylabel("energy (kJ)")
    lines = heat.get_lines() + energy.get_lines()
    heat.legend(lines, [line.get_label() for line in lines], loc="center right", fontsize="small")
    return figure


def control_unit(c, repo):
    figure, (ratio,) = new_figure(1, "QORVA_DCT_AT: the control unit over the 260 s standard drive")
    ratio.axvline(UNIT_SEVENTH_GEAR, color="0.5", linestyle=":", label="seventh gear at 70.5 s")
    ratio.axvline(UNIT_KICKDOWN, color="C3", linestyle=":", label="kickdown at 175.15 s")
    panel(ratio, c["time"], c["gearRatioOutput"], "gearRatioOutput", "gear ratio (–, negative: reverse)",
          legend="lower left", drawstyle="steps-post", color="C0")
    return figure


# Each demo's CSV file in out/ and the function that draws its picture.
PICTURES = (("Strevon.csv", strevon), ("Quorrel.csv", quorrel), ("Ruvesk.csv", ruvesk),
            ("Pellidar.csv", pellidar), ("Calvorin.csv", calvorin), ("QORVA_DCT_AT.csv", control_unit))


def main():
    repo = Path(sys.argv[1])
    out = repo / "out"
    missing = [f"out/{name}" for name, _ in PICTURES if not (out / name).is_file()]
    if missing:
        sys.exit(f"plot-demo.sh: {', '.join(missing)} missing: run scripts/run-demo.sh first")
    for name, picture in PICTURES:
        target = f"docs/demo-{Path(name).stem}.png"
        save(picture(read_columns(out / name), repo), repo / target)
        print(f"drew {target}")


if __name__ == "__main__":
    main()
