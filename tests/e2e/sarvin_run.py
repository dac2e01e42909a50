"""Runs the real sarvin binary in a fresh temporary folder.

Every test script takes the path of the binary as its first argument and then
runs as a unittest module.
"""
import os
import subprocess
import sys
import tempfile
import unittest

BINARY = None

CRLF = b"\r\n"

BANNER = CRLF.join([
    b"Software Sarvin per la definizione della configurazione proiettiva",
    b"di assonometrie oblique isometriche generiche, dati gli angoli",
    b"tra gli assi proiettati e per la trasformazione di file DXF",
    b"Brennor fecit MMIV",
    b"",
    b"",
])
PROMPT_ZY = b"Inserire l'angolo in gradi tra gli assi Z e Y proiettati "
PROMPT_ZX = b"Inserire l'angolo in gradi tra gli assi Z e X proiettati "
PROMPT_KNOWN = b"Si conoscono gli angoli approssimati tra gli assi? (S..N) <S> "
PROMPT_GUESSES = [
    b"Azimut approssimato della direzione perp. al piano di proiezione ",
    b"Zenit approssimato della direzione perp. al piano di proiezione ",
    b"Azimut approssimato della direzione di proiezione ",
    b"Zenit approssimato della direzione di proiezione ",
]
PROMPT_DXF_IN = b"Immetti il nome completo del file DXF da trasformare <Invio per uscire> "
PROMPT_DXF_OUT = b"Immetti il nome completo del file DXF trasformato "

LABELS = [
    b"Angolo tra gli assi ZY proiettati                      ",
    b"Angolo tra gli assi ZX proiettati                      ",
    b"Angolo tra gli assi XY proiettati                      ",
    b"Azimut direzione perpendicolare al piano di proiezione ",
    b"Zenit direzione perpendicolare al piano di proiezione  ",
    b"Azimut direzione di proiezione                         ",
    b"Zenit direzione di proiezione                          ",
    b"Lunghezza dei versori unitari proiettati               ",
    b"Angolo tra retta di proiezione e piano di proiezione   ",
]


def runtime_error(code, location):
    return b"Runtime error %3d at %08X\r\n" % (code % 256, location)


def on_pipe_at_error(text, message):
    """What a pipe receives when the run stops with message after text: the
    whole 128-byte blocks already written out, the message, then the rest."""
    cut = len(text) // 128 * 128
    return text[:cut] + message + text[cut:]


class Result:
    def __init__(self, folder, completed):
        self.folder = folder
        self.stdout = completed.stdout
        self.stderr = completed.stderr
        self.code = completed.returncode

    def file(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.folder, name))


class SarvinCase(unittest.TestCase):
    """A test case with a temporary folder per test."""

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="sarvin-e2e-")
        self.folder = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.folder, name)

    def put(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def run_sarvin(self, stdin, timeout=60, **kwargs):
        completed = subprocess.run([BINARY], input=stdin, cwd=self.folder,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   timeout=timeout, **kwargs)
        return Result(self.folder, completed)


    def run_command(self, arguments, stdin=b"", timeout=60, **kwargs):
        """A run of the command line with these arguments."""
        completed = subprocess.run([BINARY] + arguments, input=stdin, cwd=self.folder,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   timeout=timeout, **kwargs)
        return Result(self.folder, completed)


def main():
    global BINARY
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
