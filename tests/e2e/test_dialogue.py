"""The banner, the questions and the answers of the console dialogue."""
import sarvin_run
from sarvin_run import (BANNER, CRLF, PROMPT_DXF_IN, PROMPT_DXF_OUT, PROMPT_GUESSES,
                        PROMPT_KNOWN, PROMPT_ZX, PROMPT_ZY, on_pipe_at_error, runtime_error)

READ_NUMBER = 0x00401050
OPEN_FOR_READING = 0x00401010

DIALOGUE_N = BANNER + PROMPT_ZY + PROMPT_ZX + PROMPT_KNOWN
DIALOGUE_GUESSES = DIALOGUE_N + b"".join(PROMPT_GUESSES)


class Dialogue(sarvin_run.SarvinCase):

    def complete_run(self, stdin, dialogue):
        """A run that ends normally: dialogue, report, the DXF question."""
        result = self.run_sarvin(stdin)
        self.assertEqual(result.code, 0, result.stdout)
        report = result.file("sarvin.txt")
        self.assertEqual(result.stdout, dialogue + report + PROMPT_DXF_IN)
        return result, report

    def test_first_character_decides_the_guesses(self):
        cases = [
            (b"N", DIALOGUE_N),
            (b"n", DIALOGUE_N),
            (b"No", DIALOGUE_N),
            (b"nein", DIALOGUE_N),
            (b" N", DIALOGUE_GUESSES),
            (b"S", DIALOGUE_GUESSES),
            (b"si", DIALOGUE_GUESSES),
            (b"", DIALOGUE_GUESSES),
        ]
        for answer, dialogue in cases:
            with self.subTest(answer=answer):
                guesses = b"45\n45\n45\n45\n" if dialogue is DIALOGUE_GUESSES else b""
                _, report = self.complete_run(b"120\n120\n" + answer + b"\n" + guesses + b"\n",
                                              dialogue)
                self.assertEqual(len(report.split(CRLF)), 11)

    def test_guesses_of_45_equal_the_defaults(self):
        _, with_n = self.complete_run(b"120\n120\nN\n\n", DIALOGUE_N)
        _, typed = self.complete_run(b"120\n120\nS\n45\n45\n45\n45\n\n", DIALOGUE_GUESSES)
        self.assertEqual(with_n, typed)

    def test_numbers_skip_empty_lines_and_trailing_text(self):
        _, plain = self.complete_run(b"30\n120\nN\n\n", DIALOGUE_N)
        _, spaced = self.complete_run(b"\n\n 30 gradi\n\t120 e basta\nN\n\n", DIALOGUE_N)
        self.assertEqual(plain, spaced)
        self.assertTrue(plain.startswith(sarvin_run.LABELS[0] + b"      30.000\r\n"))

    def test_crlf_answers_read_like_lf(self):
        _, lf = self.complete_run(b"120\n100\nN\n\n", DIALOGUE_N)
        _, crlf = self.complete_run(b"120\r\n100\r\nN\r\n\r\n", DIALOGUE_N)
        self.assertEqual(lf, crlf)

    def test_unreadable_number_stops_with_106(self):
        cases = [
            (b"30,5\n120\nN\n\n", BANNER + PROMPT_ZY),
            (b"30x\n120\nN\n\n", BANNER + PROMPT_ZY),
            (b"120\n+\nN\n\n", BANNER + PROMPT_ZY + PROMPT_ZX),
            (b"120\n1e\nN\n\n", BANNER + PROMPT_ZY + PROMPT_ZX),
            (b"120\n120\nS\n45\n4 5\n45x\n", DIALOGUE_N + b"".join(PROMPT_GUESSES[:3])),
            (b"120\n1e99999\n", BANNER + PROMPT_ZY + PROMPT_ZX),
        ]
        for stdin, shown in cases:
            with self.subTest(stdin=stdin):
                result = self.run_sarvin(stdin)
                self.assertEqual(result.code, 106)
                self.assertEqual(result.stdout,
                                 on_pipe_at_error(shown, runtime_error(106, READ_NUMBER)))
                self.assertFalse(result.exists("sarvin.txt"))

    def test_end_of_input_answers_yes_and_zero(self):
        # The guesses read 0 at the end of the input; the fit still runs, and
        # the file question gets an empty answer.
        result = self.run_sarvin(b"120\n120\n")
        self.assertEqual(result.code, 0)
        report = result.file("sarvin.txt")
        self.assertEqual(result.stdout, DIALOGUE_GUESSES + report + PROMPT_DXF_IN)
        self.assertTrue(result.exists("sarvin.dxf"))

    def test_zero_target_length_is_refused(self):
        # An empty input reads every angle as 0: two drawn axis ends coincide.
        for stdin in [b"", b"0\n120\nN\n", b"120\n0\nN\n", b"120\n"]:
            with self.subTest(stdin=stdin):
                result = self.run_sarvin(stdin)
                self.assertEqual(result.code, 1)
                self.assertTrue(result.stdout.startswith(BANNER + PROMPT_ZY + PROMPT_ZX))
                self.assertIn(b"Angoli non validi", result.stdout)
                self.assertTrue(result.stdout.endswith(CRLF))
                self.assertFalse(result.exists("sarvin.txt"))
                self.assertFalse(result.exists("sarvin.dxf"))

    def test_missing_dxf_file_stops_with_2(self):
        result = self.run_sarvin(b"120\n120\nN\nmissing.dxf\nout.dxf\n")
        self.assertEqual(result.code, 2)
        report = result.file("sarvin.txt")
        shown = DIALOGUE_N + report + PROMPT_DXF_IN + PROMPT_DXF_OUT
        self.assertEqual(result.stdout, on_pipe_at_error(shown, runtime_error(2, OPEN_FOR_READING)))
        self.assertFalse(result.exists("out.dxf"))


if __name__ == "__main__":
    sarvin_run.main()
