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

    def told(self, result):
        return result.stderr.decode().split("\r\n")[:-1]

    def test_a_file_the_rule_fits_gets_no_word(self):
        data = b"  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\n1\n 20\n2\n 30\n3\n 11\n4\n 21\n5\n" \
               b" 31\n6\n  0\nENDSEC\n  0\nEOF\n"
        self.assertEqual(self.transform(data).stderr, b"")
        self.assertEqual(self.transform(crlf(data)).stderr, b"")

    def test_codes_written_another_way_are_counted(self):
        body = b"0\nLINE\n10\n1\n20\n2\n30\n3\n  11\n4\n 21 \n5\n31\n6\n0\nENDSEC\n"
        data = b"0\nSECTION\n2\nENTITIES\n" + body
        result = self.transform(data)
        self.assertEqual(result.file("out.dxf"), crlf(data))
        told = self.told(result)
        self.assertEqual(len(told), 1, told)
        self.assertIn("nessuna coordinata riscritta", told[0])
        self.assertIn("Il file ha 2 righe", told[0])
        self.assertIn("(la prima alla riga 7)", told[0])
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
