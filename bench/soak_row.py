"""The soak row of bench/harness.py: one run of bench/qx_bench_soak.

20,000 exchanges in one process, one in ten a fault; after the first 1,000,
resident memory must grow by less than 2 MiB, the open descriptors must come
back to the same count, no temporary file may be left and every exchange must
end as it should. One verdict line:
    bench soak: FIGURES (goal ...) PASS|MISS
"""

import os

EXCHANGES = 20000
WARMUP = 1000
MAX_GROWTH_KIB = 2048


def run_soak(bench, measure, error):
    program = os.path.join(bench.build, "bench", "qx_bench_soak")
    if not os.access(program, os.X_OK):
        raise error("soak: %s is not built" % program)
    outcome = measure([program, str(EXCHANGES), str(WARMUP)])
    f = outcome.fields
    growth = int(f["rss_end_kib"]) - int(f["rss_warm_kib"])
    fds_warm, fds_end = int(f["fds_warm"]), int(f["fds_end"])
    exchanges, expected = int(f["exchanges"]), int(f["as_expected"])
    temp_left = int(f["temp_left"])
    faults = ", ".join("%s %s" % (k[len("fault_"):], v) for k, v in sorted(f.items())
                       if k.startswith("fault_"))
    bench.notes.append("soak: %d exchanges in %.1f s; faults: %s; %s reports collected; "
                       "resident %s KiB after %d, %s KiB at the end; first unexpected: %s" % (
                           exchanges, float(f["seconds"]), faults, f["reports"],
                           f["rss_warm_kib"], WARMUP, f["rss_end_kib"], f["first_unexpected"]))
    passed = (growth < MAX_GROWTH_KIB and fds_end == fds_warm and temp_left == 0
              and expected == exchanges)
    bench.goals.append(
        "bench soak: rss %+.2f MiB after %d, fds %d -> %d, temp files %d, %d/%d as expected "
        "(goal < 2 MiB, same fds, none left, all) %s" % (
            growth / 1024.0, WARMUP, fds_warm, fds_end, temp_left, expected, exchanges,
            "PASS" if passed else "MISS"))
