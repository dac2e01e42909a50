"""What the transformer tells on the standard error about a DXF file that its
line rule does not fit; the standard output, exit code and files stay as they
are without it."""
import sarvin_run
from sarvin_run import (BANNER, CRLF, PROMPT_DXF_IN, PROMPT_DXF_OUT, PROMPT_KNOWN, PROMPT_ZX,
                        PROMPT_ZY, on_pipe_at_error, runtime_error)

ANGLES = b"120\n100\nN\n"
READ_NUMBER = 0x00401050


def crlf(text):
    return text.replace(b"\n", b"\r\n")


class Diagnosis(sarvin_run.SarvinCase):

    def transform(self, data, expect_code=0):
        self.put("in.dxf", data)
        result = self.run_sarvin(ANGLES + b"in.dxf\nout.dxf\n")
        self.assertEqual(result.code, expect_code, result.stdout[-200:])
        shown = (BANNER + PROMPT_ZY + PROMPT_ZX + PROMPT_KNOWN + result.file("sarvin.txt") +
                 PROMPT_DXF_IN + PROMPT_DXF_OUT)
        if expect_code == 0:
            self.assertEqual(result.stdout, shown)
        else:
            self.assertEqual(result.stdout,
                             on_pipe_at_error(shown, runtime_error(expect_code, READ_NUMBER)))
        return result

    def transform_by_line_rule(self, data):
        """The command line's line rule, which the dialogue leaves for the DXF
        files that it does not draw exactly (they go entity by entity)."""
        self.put("in.dxf", data)
        result = self.run_command(["-q", "-l", "-t", "in.dxf", "out.dxf", "120", "100"])
        self.assertEqual((result.code, result.stdout), (0, b""), result.stderr[-200:])
        return result

    def told(self, result):
        return result.stderr.decode().split("\r\n")[:-1]

    def test_a_file_the_rule_fits_gets_no_word(self):
        data = b"  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\n1\n 20\n2\n 30\n3\n 11\n4\n 21\n5\n" \
               b" 31\n6\n  0\nENDSEC\n  0\nEOF\n"
        self.assertEqual(self.transform(data).stderr, b"")
        self.assertEqual(self.transform(crlf(data)).stderr, b"")

    def test_codes_written_another_way_are_counted(self):
        # A DXF file would go to the entity-aware transformer; without its
        # 0/SECTION pair it is none, and the line rule tells what it found.
        body = b"0\nLINE\n10\n1\n20\n2\n30\n3\n  11\n4\n 21 \n5\n31\n6\n0\nENDSEC\n"
        data = b"2\nENTITIES\n" + body
        result = self.transform(data)
        self.assertEqual(result.file("out.dxf"), crlf(data))
        told = self.told(result)
        self.assertEqual(len(told), 1, told)
        self.assertIn("nessuna coordinata riscritta", told[0])
        self.assertIn("Il file ha 2 righe", told[0])
        self.assertIn("(la prima alla riga 5)", told[0])
        self.assertIn("copiato senza modifiche", told[0])
        self.assertIn("(sarvin -t IN OUT ZY ZX, senza --line-rule)", told[0])

    def test_other_forms_are_not_told_when_groups_were_rewritten(self):
        data = b"ENTITIES\n10\n1\n 10\n1\n 20\n2\n 30\n3\n"
        self.assertEqual(self.transform(data).stderr, b"")

    def test_a_two_dimensional_point_is_told_with_its_line(self):
        data = b"ENTITIES\n  0\nLINE\n 10\n1\n 20\n2\n 11\n4\n 21\n5\n  0\nEOF\n"
        result = self.transform(data)
        lines = result.file("out.dxf").split(CRLF)
        # The group takes " 11" as its z code line and "4" as z.
        self.assertEqual([lines[3], lines[5], lines[7]], [b" 10", b" 20", b" 11"])
        self.assertEqual(lines[9:], [b" 21", b"5", b"  0", b"EOF", b""])
        told = self.told(result)
        self.assertEqual(len(told), 1, told)
        self.assertTrue(told[0].startswith("Attenzione: riga 4: il gruppo di coordinate con "
                                           "codice 10 non prosegue con i codici 20 e 30"))
        self.assertIn('(trovati " 20" e " 11")', told[0])
        self.assertIn("posizioni fisse", told[0])
        self.assertIn("(sarvin -t IN OUT ZY ZX, senza --line-rule)", told[0])

    def test_many_mismatched_groups_are_told_a_few_then_counted(self):
        data = b"ENTITIES\n" + b" 10\n1\n 21\n2\n 30\n3\n" * 8
        told = self.told(self.transform(data))
        self.assertEqual(len(told), 6, told)
        self.assertEqual([line.split(":")[1] for line in told[:5]],
                         [" riga %d" % (2 + 6 * k) for k in range(5)])
        self.assertIn("altri 3 gruppi", told[5])
        self.assertIn("(8 in tutto)", told[5])

    def test_input_the_rule_misreads_is_told_and_copied_as_before(self):
        line = b"  0\nLINE\n 10\n1\n 20\n2\n 30\n3\n"
        head = b"  0\nSECTION\n  2\nENTITIES\n"
        end = b"  0\nENDSEC\n  0\nEOF\n"
        rewritten = self.transform(head + line + end).file("out.dxf").split(CRLF)[4:12]
        rewritten = CRLF.join(rewritten) + CRLF
        cr_only = (head + line + end).replace(b"\n", b"\r")
        binary = b"AutoCAD Binary DXF\r\n\x1a\x00\x00\x0a\x0d\x1aSECTION\x00" + bytes(range(256))
        cases = [
            # (input, output, what is told: one line holding each text)
            (binary, b"AutoCAD Binary DXF\r\n",
             ['il file e\' un DXF binario (comincia con "AutoCAD Binary DXF")',
              "Salvare il disegno come DXF di testo (ASCII)."]),
            (binary[:20], b"AutoCAD Binary DXF\r\n", ["il file e' un DXF binario"]),
            (cr_only, cr_only.replace(b"\r", b"") + CRLF,
             ["il file ha 16 ritorni a capo (CR) senza LF, il primo alla riga 1;",
              "Convertire le fine riga in CR LF o LF."]),
            (head + b"  0\rLINE\n" + line + end,
             crlf(head + b"  0LINE\n") + rewritten + crlf(end),
             ["il file ha un ritorno a capo (CR) senza LF alla riga 5;"]),
            (crlf(head + line) + b"  0\r\nLI\x1aNE 9\r\n" + crlf(line + end),
             crlf(head) + rewritten + b"  0\r\nLI\r\n" + rewritten + crlf(end),
             ["Attenzione: riga 14: un byte 26 (Ctrl-Z) a meta' riga", "il resto della riga"]),
            (crlf(head + line) + b"\x1a" + crlf(line + end), crlf(head) + rewritten,
             ["Attenzione: riga 13: un byte 26 (Ctrl-Z) prima della fine del file",
              "il resto del file non e' stato letto"]),
            (head + line + b" 10\n1\n 20\n2\n 30\n3\x1a\n  0\n",
             crlf(head) + rewritten + rewritten.split(CRLF, 2)[2],
             ["Attenzione: riga 18: un byte 26 (Ctrl-Z) prima della fine del file"]),
        ]
        for data, output, told in cases:
            with self.subTest(data=data[:40]):
                result = self.transform_by_line_rule(data)
                self.assertEqual(result.file("out.dxf"), output)
                lines = self.told(result)
                self.assertEqual(len(lines), 1, lines)
                for text in told:
                    self.assertIn(text, lines[0])

    def test_old_end_marks_and_line_ends_across_reads_get_no_word(self):
        data = b"  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\n1\n 20\n2\n 30\n3\n  0\nEOF\n"
        # The input is read 64 KiB at a time: this CR is the last byte of the first read.
        split = b"999\n" + b"x" * (65536 - 5) + b"\r\n"
        for tail in (b"\x1a", b"EOF\x1a", b"EOF\r\n\x1a", b"EOF\x1a\r\n", split):
            with self.subTest(tail=tail[:20]):
                self.assertEqual(self.transform(data + tail).stderr, b"")
        self.assertEqual(self.transform(split + crlf(data)).stderr, b"")

    def test_values_out_of_the_range_of_a_dxf_are_told_as_written(self):
        group = b" 10\n%s\n 20\n%s\n 30\n%s\n"
        data = b"ENTITIES\n" + group % (b"1", b"2", b"3") + group % (b"1e4932", b"2", b"3")
        result = self.transform(data)
        lines = result.file("out.dxf").split(CRLF)
        told = self.told(result)
        self.assertEqual(len(told), 1, told)
        self.assertTrue(told[0].startswith("Attenzione: una coordinata trasformata non e' un "
                                           "numero finito"), told[0])
        # The line of the first, with the text it was written as.
        first = [n for n in (9, 11, 13) if lines[n - 1] in (b"   +Inf", b"   -Inf")][0]
        self.assertIn("(alla riga %d: \"%s\")" % (first, lines[first - 1].strip().decode()),
                      told[0])
        many = self.told(self.transform(b"ENTITIES\n" + group % (b"1e4932", b"1e4932", b"3") +
                                        group % (b"1e400", b"-1e400", b"1e400")))
        self.assertEqual(len(many), 1, many)
        self.assertRegex(many[0], r"^Attenzione: [2-6] coordinate trasformate non sono numeri "
                                  r"finiti o escono dall'intervallo dei numeri di un DXF "
                                  r"\(la prima alla riga [0-9]+: \"[^\"]+\"\)")

    def test_a_value_that_is_not_a_number_is_shown_before_the_error(self):
        cases = [
            (b"ENTITIES\n 10\n1,5 mm\n 20\n2\n 30\n3\n", 'riga 3 del file DXF: "1,5 mm"'),
            (b"ENTITIES\n 10\n\n\n  LWPOLYLINE\n", 'riga 5 del file DXF: "LWPOLYLINE"'),
            (b"ENTITIES\r\n 10\r\n1\r\n 20\r\n2\r\n 30\r\nx\x01y\r\n", 'riga 7 del file DXF: "x?y"'),
        ]
        for data, shown in cases:
            with self.subTest(data=data):
                told = self.told(self.transform(data, expect_code=106))
                # Then the line that tells, for every run-time error, what ended the run.
                self.assertEqual(told[:1], ["Errore: " + shown + " non e' un numero."])
                self.assertEqual(len(told), 2, told)
                self.assertTrue(told[1].startswith('Errore 106: "in.dxf", riga ' +
                                                   shown.split()[1] + ": "), told[1])


if __name__ == "__main__":
    sarvin_run.main()
