"""The dialogue at a terminal asks again after an answer that is not a number
and after a file name that cannot be used; from a script it keeps to the
first failure. Either way an input that ends before a number is told."""
import os
import pty
import select
import subprocess
import time

import sarvin_run
from sarvin_run import (PROMPT_DXF_IN, PROMPT_DXF_OUT, PROMPT_GUESSES, PROMPT_KNOWN, PROMPT_ZX,
                        PROMPT_ZY)

BOUND = 60
MODEL = (b"  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n"
         b" 10\n0\n 20\n0\n 30\n0\n 11\n1.5\n 21\n-2.25\n 31\n3\n  0\nENDSEC\n  0\nEOF\n")
MISSING = [
    "l'angolo tra gli assi Z e Y proiettati",
    "l'angolo tra gli assi Z e X proiettati",
    "l'azimut approssimato della direzione perpendicolare al piano di proiezione",
    "lo zenit approssimato della direzione perpendicolare al piano di proiezione",
    "l'azimut approssimato della direzione di proiezione",
    "lo zenit approssimato della direzione di proiezione",
]


def missing_line(k):
    return ("Attenzione: l'input e' finito senza %s: preso 0" % MISSING[k]).encode()


class Terminal:
    """The program with a pseudo-terminal for its standard input and output,
    its standard error a pipe."""

    def __init__(self, folder):
        self.master, slave = pty.openpty()
        self.process = subprocess.Popen([sarvin_run.BINARY], stdin=slave, stdout=slave,
                                        stderr=subprocess.PIPE, cwd=folder)
        os.close(slave)
        self.shown = b""

    def read_some(self, deadline):
        ready, _, _ = select.select([self.master], [], [], max(0.0, deadline - time.time()))
        if not ready:
            return False
        try:
            chunk = os.read(self.master, 4096)
        except OSError:  # the program has ended and closed the terminal
            return False
        self.shown += chunk
        return bool(chunk)

    def answer(self, prompt, text, times=1):
        """Waits until prompt has been shown times times in all, then types."""
        deadline = time.time() + BOUND
        while self.shown.count(prompt) < times:
            if not self.read_some(deadline):
                raise AssertionError("no prompt %r; shown %r" % (prompt, self.shown[-300:]))
        os.write(self.master, text + b"\n")

    def finish(self):
        deadline = time.time() + BOUND
        while self.read_some(deadline):
            pass
        stderr = self.process.stderr.read()
        code = self.process.wait(timeout=BOUND)
        os.close(self.master)
        return code, stderr


class AtATerminal(sarvin_run.SarvinCase):

    def test_wrong_answers_and_names_are_asked_again(self):
        self.put("in.dxf", MODEL)
        os.mkdir(self.path("sub"))
        terminal = Terminal(self.folder)
        terminal.answer(PROMPT_ZY, b"30,5")
        terminal.answer(PROMPT_ZY, b"trenta", times=2)
        terminal.answer(PROMPT_ZY, b"120", times=3)
        terminal.answer(PROMPT_ZX, b"abc")
        terminal.answer(PROMPT_ZX, b"120", times=2)
        terminal.answer(PROMPT_KNOWN, b"S")
        terminal.answer(PROMPT_GUESSES[0], b"45")
        terminal.answer(PROMPT_GUESSES[1], b"4x5")
        for k, value in [(1, b"45"), (2, b"45"), (3, b"45")]:
            terminal.answer(PROMPT_GUESSES[k], value, times=2 if k == 1 else 1)
        terminal.answer(PROMPT_DXF_IN, b"missing.dxf")
        terminal.answer(PROMPT_DXF_IN, b"sub", times=2)
        terminal.answer(PROMPT_DXF_IN, b"in.dxf", times=3)
        terminal.answer(PROMPT_DXF_OUT, b"nofolder/out.dxf")
        terminal.answer(PROMPT_DXF_OUT, b"in.dxf", times=2)
        terminal.answer(PROMPT_DXF_OUT, b"out.dxf", times=3)
        code, stderr = terminal.finish()
        self.assertEqual(code, 0, terminal.shown[-300:])
        self.assertEqual(stderr.split(b"\r\n"), [
            b"la risposta \"30,5\" non e' un numero; usare il punto come separatore decimale",
            b"la risposta \"trenta\" non e' un numero",
            b"la risposta \"abc\" non e' un numero",
            b"la risposta \"4x5\" non e' un numero",
            b"impossibile aprire \"missing.dxf\" per leggerlo: il file non esiste",
            b"impossibile aprire \"sub\" per leggerlo: accesso negato (permessi, o il nome e' "
            b"quello di una cartella)",
            b"impossibile creare \"nofolder/out.dxf\": la cartella non esiste",
            b"impossibile creare \"in.dxf\": e' un file che il programma sta leggendo (lo stesso "
            b"file, anche attraverso un collegamento), e non viene toccato",
            b"",
        ])
        # The same files as a script typing only the good answers.
        first = {name: self.read(name) for name in ("out.dxf", "sarvin.txt", "sarvin.dxf")}
        for name in first:
            os.remove(self.path(name))
        again = self.run_sarvin(b"120\n120\nS\n45\n45\n45\n45\nin.dxf\nout.dxf\n")
        self.assertEqual(again.code, 0)
        for name, data in first.items():
            self.assertEqual(again.file(name), data, name)
        self.assertEqual(set(os.listdir(self.folder)), {"in.dxf", "sub"} | set(first))

    def test_the_end_of_the_input_ends_the_questions(self):
        terminal = Terminal(self.folder)
        terminal.answer(PROMPT_ZY, b"120")
        terminal.answer(PROMPT_ZX, b"120")
        terminal.answer(PROMPT_KNOWN, b"N")
        terminal.answer(PROMPT_DXF_IN, b"\x04")  # Ctrl-D: the end of the input
        code, stderr = terminal.finish()
        self.assertEqual((code, stderr), (0, b""))

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


class FromAScript(sarvin_run.SarvinCase):

    def test_answers_missing_at_the_end_are_told_with_the_value_taken(self):
        # (input, the explicit input that gives the same run, the answers told)
        cases = [
            (b"120\n120\nS\n", b"120\n120\nS\n0\n0\n0\n0\n\n", [2, 3, 4, 5]),
            (b"120\n120\nS\n10\n20", b"120\n120\nS\n10\n20\n0\n0\n\n", [4, 5]),
            (b"120\n", b"120\n0\n\n0\n0\n0\n0\n", [1, 2, 3, 4, 5]),
            (b"", b"0\n0\n\n0\n0\n0\n0\n", [0, 1, 2, 3, 4, 5]),
            (b"120\n120\nN\n", b"120\n120\nN\n\n", []),
        ]
        for stdin, explicit, told in cases:
            with self.subTest(stdin=stdin):
                result = self.run_sarvin(stdin)
                reference = self.run_sarvin(explicit)
                self.assertEqual((result.code, result.stdout), (reference.code, reference.stdout))
                self.assertEqual(result.stderr,
                                 b"".join(missing_line(k) + b"\r\n" for k in told))

    def test_a_script_keeps_the_first_failure(self):
        # The same mistakes as at the terminal end the run, as they always did.
        self.put("in.dxf", MODEL)
        for stdin, code in [(b"30,5\n120\nN\n", 106),
                            (b"120\n120\nN\nmissing.dxf\nin.dxf\n", 2),
                            (b"120\n120\nN\nin.dxf\nnofolder/out.dxf\n", 3)]:
            with self.subTest(stdin=stdin):
                result = self.run_sarvin(stdin)
                self.assertEqual(result.code, code)
                self.assertIn(b"Runtime error", result.stdout)
                self.assertEqual(result.stderr.count(b"\r\n"), 1, result.stderr)


if __name__ == "__main__":
    sarvin_run.main()
