"""Which transformer the dialogue uses: the line rule for the files it draws
exactly and for those that are not DXF at all, the entity-aware transformer
with one line of the standard error saying why for every other DXF file.

Each file of the table goes through the dialogue and through the command line
with the transformer expected (-l or -e): the dialogue's output must be the
command line's byte for byte, its standard output the dialogue's usual one,
and its exit code 0; a file the entity-aware transformer refuses ends the
dialogue with that run-time error and leaves no output. The shared samples
have a table of their own (test_transformer_choice_samples.py).
"""
import os

import sarvin_run
from sarvin_run import (BANNER, PROMPT_DXF_IN, PROMPT_DXF_OUT, PROMPT_KNOWN, PROMPT_ZX,
                        PROMPT_ZY, on_pipe_at_error, runtime_error)

ANGLES = b"120\n120\nN\n"
READ = 0x00401040
LINE_RULE = None  # no line on the standard error: the line rule
ENTITY_LINE_END = ": trasformato entita' per entita'"


def dxf(body, before=b"", after=b"  0\nENDSEC\n  0\nEOF\n"):
    return b"  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n" + before + \
        b"  0\nSECTION\n  2\nENTITIES\n" + body + after


def line(x=b"1.5", layer=b"0", extra=b""):
    return (b"  0\nLINE\n  8\n" + layer + b"\n" + extra +
            b" 10\n" + x + b"\n 20\n-2.25\n 30\n3\n 11\n4\n 21\n5\n 31\n-6.125\n")


# Every entity the line rule draws: LINE, POINT, 3DFACE and the three kinds of
# 3-D POLYLINE with their vertices.
EXACT_BODY = (
    line() +
    b"  0\nPOINT\n  8\n0\n 10\n100\n 20\n200\n 30\n-300\n" +
    b"  0\n3DFACE\n  8\n0\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n0\n 31\n0\n"
    b" 12\n1\n 22\n1\n 32\n1\n 13\n0\n 23\n1\n 33\n1\n" +
    b"".join(b"  0\nPOLYLINE\n  8\n0\n 66\n1\n 10\n0\n 20\n0\n 30\n0\n 70\n%d\n" % flags +
             b"  0\nVERTEX\n  8\n0\n 10\n1\n 20\n2\n 30\n3\n 70\n32\n"
             b"  0\nVERTEX\n  8\n0\n 10\n-1\n 20\n-2\n 30\n9999.5\n 70\n32\n"
             b"  0\nSEQEND\n  8\n0\n" for flags in (8, 9, 16, 64)))
EXACT = dxf(EXACT_BODY)

# (name, input, the reason told on the standard error, or LINE_RULE)
FIXTURES = [
    ("exact", EXACT, LINE_RULE),
    ("exact, CR LF", EXACT.replace(b"\n", b"\r\n"), LINE_RULE),
    ("comments first", b"999\nwritten by hand\n" + EXACT, LINE_RULE),
    ("anything after EOF", EXACT + b"\x1agarbage\n 10\nx\n", LINE_RULE),
    ("no ENDSEC before EOF", dxf(EXACT_BODY, after=b"  0\nEOF\n"), LINE_RULE),
    ("codes with zero thickness and model space",
     dxf(line(extra=b" 39\n0.0\n 67\n0\n")), LINE_RULE),
    ("not DXF", b"hello\n 10\n1\n 20\n2\n 30\n3\n", LINE_RULE),
    ("not DXF: text from ENTITIES on", EXACT[EXACT.index(b"ENTITIES"):], LINE_RULE),
    ("thickness", dxf(line(extra=b" 39\n2.5\n")), "spessore (codice 39, riga 19)"),
    ("paper space", dxf(line(extra=b" 67\n1\n")), "spazio carta (codice 67, riga 19)"),
    ("OBJECTS after ENTITIES",
     dxf(line(), after=b"  0\nENDSEC\n  0\nSECTION\n  2\nOBJECTS\n  0\nENDSEC\n  0\nEOF\n"),
     "il file ha la sezione OBJECTS dopo ENTITIES"),
    ("far coordinates", dxf(line(x=b"5000000")), "lontani dall'origine piu' di 10^4 (riga 19)"),
    ("coordinates just far enough", dxf(line(x=b"10000.001")), "lontani dall'origine"),
    ("no EOF", dxf(line(), after=b"  0\nENDSEC\n"), "il file finisce senza la coppia 0/EOF"),
    ("CR line ends", EXACT.replace(b"\n", b"\r"), "CR non seguito da LF"),
    ("a lone CR", dxf(line().replace(b"LINE\n", b"LINE\r")), "CR non seguito da LF o con un byte 26 (riga 16)"),
    ("byte 26 before EOF", dxf(line(), after=b"  0\nENDSEC\n\x1a  0\nEOF\n"), "byte 26 (riga 33)"),
    ("left-aligned codes", dxf(line().replace(b" 11\n", b"11\n")),
     "in un'altra forma (\"11\" alla riga 25)"),
    ("2-D groups", dxf(b"  0\nLINE\n  8\n0\n 10\n1\n 20\n2\n 11\n4\n 21\n5\n"),
     "punti 2-D o gruppi di coordinate incompleti (codice 10 alla riga 19 senza il suo 30"),
    ("other entity types", dxf(line() + b"  0\nCIRCLE\n  8\n0\n 10\n1\n 20\n2\n 30\n0\n 40\n5\n"),
     "il file contiene entita' CIRCLE, che la regola delle righe non disegna"),
    ("a 2-D POLYLINE", dxf(b"  0\nPOLYLINE\n  8\n0\n 66\n1\n 10\n0\n 20\n0\n 30\n0\n 70\n1\n"
                           b"  0\nVERTEX\n  8\n0\n 10\n1\n 20\n2\n 30\n0\n  0\nSEQEND\n"),
     "polilinee 2-D (POLYLINE alla riga 15"),
    ("a VERTEX outside a POLYLINE", dxf(b"  0\nVERTEX\n  8\n0\n 10\n1\n 20\n2\n 30\n0\n"),
     "VERTEX fuori da una POLYLINE"),
    ("a layer named ENTITIES first",
     dxf(line(), before=b"  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n  0\nLAYER\n"
                        b"  2\nENTITIES\n 70\n0\n  0\nENDTAB\n  0\nENDSEC\n"),
     "la prima riga ENTITIES (riga 22) non e' il nome della sezione ENTITIES"),
    ("a value line that reads as a coordinate code", dxf(line(layer=b" 12")),
     "la riga di valore 18 e' \" 12\""),
    ("a code that is no integer", dxf(line().replace(b"  8\n", b"  8x\n")),
     "non si legge come coppie di codice e valore (riga 17"),
    ("binary", b"AutoCAD Binary DXF\r\n\x1a\x00" + bytes(range(40)), "DXF binario"),
]

class ChoiceCase(sarvin_run.SarvinCase):

    def check(self, source, reason):
        """The dialogue on source against the command line with the
        transformer that reason names."""
        for name in ("out.dxf", "cli.dxf", "sarvin.txt", "sarvin.dxf"):
            if os.path.exists(self.path(name)):
                os.remove(self.path(name))
        dialogue = self.run_sarvin(ANGLES + source.encode() + b"\nout.dxf\n", timeout=300)
        shown = (BANNER + PROMPT_ZY + PROMPT_ZX + PROMPT_KNOWN + dialogue.file("sarvin.txt") +
                 PROMPT_DXF_IN + PROMPT_DXF_OUT)
        option = "-l" if reason is LINE_RULE else "-e"
        command = self.run_command(["-q", "-n", option, "-t", source, "cli.dxf", "120", "120"],
                                   timeout=300)
        told = dialogue.stderr.decode("latin-1").split("\r\n")
        if reason is not LINE_RULE:
            self.assertIn(reason, told[0])
            self.assertTrue(told[0].endswith(ENTITY_LINE_END), told[0])
        if command.code == 0:
            self.assertEqual((dialogue.code, dialogue.stdout), (0, shown))
            self.assertEqual(dialogue.file("out.dxf"), command.file("cli.dxf"))
            if reason is LINE_RULE:
                self.assertNotIn(ENTITY_LINE_END, dialogue.stderr.decode("latin-1"))
            os.remove(self.path("cli.dxf"))
        else:
            # A refusal ends the dialogue as a run-time error of its number.
            self.assertEqual(dialogue.code, command.code)
            location = 0x00401050 if command.code == 106 else READ
            self.assertEqual(dialogue.stdout,
                             on_pipe_at_error(shown, runtime_error(command.code, location)))
            self.assertEqual(len(told), 3, told)
            self.assertTrue(told[1].startswith("Errore %d: " % command.code), told)
            self.assertFalse(dialogue.exists("out.dxf"))
        # Hidden files included: nothing is left beside the outputs.
        expected = {"sarvin.txt", "sarvin.dxf"} | ({"out.dxf"} if command.code == 0 else set())
        if source == "in.dxf":
            expected.add("in.dxf")
        self.assertEqual(set(os.listdir(self.folder)), expected)


class TransformerChoice(ChoiceCase):

    def test_fixtures(self):
        for name, data, reason in FIXTURES:
            with self.subTest(fixture=name):
                self.put("in.dxf", data)
                self.check("in.dxf", reason)

    def test_the_exact_fixture_keeps_the_line_rule_output(self):
        # What the line rule writes, whichever way it is asked for: the same
        # bytes as the command line's -l, checked above, and a rewritten group.
        self.put("in.dxf", EXACT)
        result = self.run_sarvin(ANGLES + b"in.dxf\nout.dxf\n")
        self.assertEqual((result.code, result.stderr), (0, b""))
        out = result.file("out.dxf").split(b"\r\n")
        self.assertEqual(len(out), EXACT.count(b"\n") + 1)
        self.assertRegex(out[out.index(b" 10") + 1], rb"^-?\d+\.\d{6}$")


if __name__ == "__main__":
    sarvin_run.main()
