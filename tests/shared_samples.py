"""Where the shared DXF samples are, and what a test of them does without
them: under CI=true it runs and fails; elsewhere it ends at once with the
code CTest takes for a skipped test. SARVIN_SAMPLES names their folder;
without it they are looked for in dxf-samples/ of SARVIN_SHARED, or of the
shared folder beside the project."""
import os
import sys

# The SKIP_RETURN_CODE of the Python tests (tests/*/CMakeLists.txt).
SKIPPED = 77


def folder():
    given = os.environ.get("SARVIN_SAMPLES")
    if given:
        return given
    shared = os.environ.get("SARVIN_SHARED") or os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared")
    return os.path.normpath(os.path.join(shared, "dxf-samples"))


def skip_when_missing():
    if os.path.isdir(folder()) or os.environ.get("CI") == "true":
        return
    print("no DXF samples at %s (SARVIN_SAMPLES names their folder): skipped" % folder())
    sys.exit(SKIPPED)
