"""DXF files written by real CAD programs and libraries go through the line
rule (the command line's; the dialogue sends most of them to the entity-aware
transformer, see tests/e2e/test_transformer_choice.py): every line that is not
a rewritten value must come out byte for byte, the run ends normally or, where
a value line holds no number, with error 106 and no output left. The table
printed at the end says whether ezdxf still reads each output.

The samples are not part of the repository: see tests/shared_samples.py.
"""
import logging
import os
import sys
import unittest

import ezdxf
import ezdxf.recover

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dxf_support  # noqa: E402
from dxf_support import FolderCase  # noqa: E402

DRAWING = (120, 120)
BLOCK = 128

# Per sample: the groups rewritten and the input line of the value that is not a
# number (None: the run ends normally), as the survey of the samples found them.
SAMPLES = {
    "assimp_PinkEggFromLW.dxf": (0, None),
    "assimp_issue_2229.dxf": (2081, None),
    "assimp_lineTest.dxf": (0, None),
    "assimp_wuson.dxf": (0, None),
    "dxfparser_api-cw750-details.dxf": (61, 122514),
    "dxfparser_polylines.dxf": (12, None),
    "ezdxf_3dface.dxf": (261, None),
    "ezdxf_AC1003_LINE_Example.dxf": (22, None),
    "ezdxf_Leica_Disto_S910.dxf": (0, None),
    "ezdxf_Minimal_DXF_AC1021.dxf": (0, None),
    "ezdxf_POLI-ALL210_12.DXF": (135, None),
    "ezdxf_R12_with_trash_beyond_EOF.dxf": (0, None),
    "ezdxf_cc_dxflib.dxf": (27, None),
    "ezdxf_empty_handles.dxf": (0, None),
    "ezdxf_insert_bricscad_level_1.dxf": (51, None),
    "ezdxf_small_r13.dxf": (59, None),
    "ixmilia_t.r12.dxf": (2, None),
    "ixmilia_t.r2013.dxf": (16, None),
    "ixmilia_t.r9.dxf": (1, None),
    "netdxf_sample.dxf": (17, 9284),
    "npmdxf_Ceco.NET-Architecture-Tm-53.dxf": (1295, 63608),
    "npmdxf_floorplan.dxf": (308, 94366),
    "npmdxf_issue42.dxf": (90, None),
    "npmdxf_issue53.dxf": (0, None),
    "npmdxf_lines.dxf": (11, None),
    "npmdxf_openscad_export.dxf": (452, None),
    "npmdxf_points.dxf": (0, 2668),
    "npmdxf_polyfacemesh.dxf": (96, None),
    "npmdxf_supported_entities.dxf": (125, None),
    "npmdxf_threeDFaces.dxf": (0, None),
}

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import shared_samples  # noqa: E402

SAMPLE_FOLDER = shared_samples.folder()


def expected_diagnosis(walk):
    """What the standard error must say of an input: the groups whose inner
    codes are not 2n and 3n, the code lines written in another form, and the
    groups rewritten."""
    return {"mismatched": dxf_support.mismatched_groups(walk), "other": walk.other_form_lines,
            "rewritten": len(walk.groups)}


def short(error):
    text = "%s: %s" % (type(error).__name__, str(error).splitlines()[0] if str(error) else "")
    return text[:70]


def read_strict(path):
    """'yes', or why ezdxf's reader or auditor refuses the file."""
    try:
        doc = ezdxf.readfile(path)
    except Exception as error:  # noqa: BLE001 - any refusal is the answer
        return "no (%s)" % short(error)
    try:
        errors = doc.audit().errors
    except Exception as error:  # noqa: BLE001
        return "no (audit raises %s)" % short(error)
    if errors:
        return "no (audit: %d errors, first %s)" % (len(errors), errors[0].message[:50])
    return "yes"


def read_recover(path):
    try:
        _, auditor = ezdxf.recover.readfile(path)
    except Exception as error:  # noqa: BLE001
        return "no (%s)" % short(error)
    if auditor.has_errors:
        return "yes, %d audit errors" % len(auditor.errors)
    return "yes"


class Samples(FolderCase):
    table = []

    def setUp(self):
        # Where the samples are expected (a CI run), their absence is a failure,
        # not a test passed without them.
        if not os.path.isdir(SAMPLE_FOLDER):
            if os.environ.get("CI") == "true":
                self.fail("no DXF samples at " + SAMPLE_FOLDER)
            self.skipTest("no DXF samples at " + SAMPLE_FOLDER)
        super().setUp()

    def test_samples(self):
        present = sorted(name for name in os.listdir(SAMPLE_FOLDER)
                         if name.lower().endswith(".dxf"))
        self.assertEqual(present, sorted(SAMPLES))
        cfg = dxf_support.Configuration(*DRAWING)
        for name in present:
            with self.subTest(sample=name):
                self.check_sample(cfg, name)

    def check_sample(self, cfg, name):
        source = os.path.join(SAMPLE_FOLDER, name)
        with open(source, "rb") as f:
            walk = dxf_support.Walk(f.read())
        groups, stop = SAMPLES[name]
        self.assertEqual((len(walk.groups), walk.stop), (groups, stop), "the walk of the input")
        values = dxf_support.expected_values(cfg, walk)

        output_name = name + ".out"
        done = dxf_support.run_line_rule(self.folder, *DRAWING, source, output_name)
        row = [name, done.returncode, len(walk.groups)]
        Samples.table.append(row)
        self.assertEqual(done.stdout, b"")
        if stop is None:
            self.assertEqual(done.returncode, 0, done.stderr[-300:])
            dxf_support.compare_output(self, walk, values, self.read(output_name))
        else:
            self.assertEqual(done.returncode, 106, done.stderr[-300:])
            # Nothing cut short is left under the output's name.
            self.assertFalse(os.path.exists(self.path(output_name)))
            self.check_diagnosis(walk, stop, done.stderr)
            return

        self.check_diagnosis(walk, stop, done.stderr)

        strict = read_strict(self.path(output_name))
        recover = read_recover(self.path(output_name)) if strict != "yes" else "-"
        note = ""
        if strict != "yes":
            source_strict = read_strict(source)
            note = "input: strict " + source_strict
            if source_strict != "yes":
                note += ", recover " + read_recover(source)
        row += [strict, recover, note]

    def check_diagnosis(self, walk, stop, stderr):
        expected = expected_diagnosis(walk)
        told = stderr.decode("latin-1").splitlines()
        mismatched = [line for line in told if "non prosegue con i codici" in line]
        self.assertEqual(len(mismatched), min(expected["mismatched"], 5), told)
        if expected["mismatched"] > 5:
            self.assertIn("(%d in tutto)" % expected["mismatched"], stderr.decode("latin-1"))
        copied = [line for line in told if "nessuna coordinata riscritta" in line]
        silent_copy = expected["rewritten"] == 0 and expected["other"] > 0 and stop is None
        self.assertEqual(len(copied), 1 if silent_copy else 0, told)
        if silent_copy:
            self.assertIn("Il file ha %d righe" % expected["other"], copied[0])
        if stop is not None:
            # The line rule's own line, then the one that tells what ended the run.
            self.assertTrue(len(told) >= 2 and ("riga %d" % stop) in told[-2], told)
            self.assertTrue(told[-1].endswith("(errore 106)") and
                            ("riga %d" % stop) in told[-1], told)
        if expected["mismatched"] == 0 and not silent_copy and stop is None:
            self.assertEqual(stderr, b"")

    @classmethod
    def tearDownClass(cls):
        print("\n| file | exit | groups rewritten | ezdxf strict | ezdxf recover | input |")
        print("|---|---|---|---|---|---|")
        for row in cls.table:
            row += [""] * (6 - len(row))
            print("| %s |" % " | ".join(str(cell) for cell in row))
        sys.stdout.flush()


if __name__ == "__main__":
    shared_samples.skip_when_missing()
    logging.disable(logging.CRITICAL)
    dxf_support.main()
