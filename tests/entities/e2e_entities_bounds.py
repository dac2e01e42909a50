"""The bounds of the entity-aware transformer through the real program: a
drawing that expands too far, or leaves too little room for new handles, is
refused with one line on the standard error, its exit code and nothing under
OUT; --max-entities moves the limit, and its mistakes are usage errors.

Run as /usr/bin/python3 e2e_entities_bounds.py ENTITIES_PROBE SARVIN."""
import os
import subprocess
import sys
import unittest

import ezdxf

import entities_support as support
import test_entities_bounds as bounds

SARVIN = None
USAGE = "Uso: sarvin [opzioni] ZY ZX  (sarvin --help per l'aiuto)\r\n"


class Program(unittest.TestCase):
    def setUp(self):
        self.folder = support.temporary_folder()
        self.addCleanup(self.folder.cleanup)
        self.files = {"bomba.dxf": bounds.minsert(), "mille.dxf": bounds.nested(3, 10),
                      "handle.dxf": bounds.seeded(b"FFFFFFFFFFFFFFF4")}
        for name, data in self.files.items():
            with open(os.path.join(self.folder.name, name), "wb") as f:
                f.write(data)

    def run_program(self, *arguments):
        done = subprocess.run([SARVIN] + list(arguments), cwd=self.folder.name,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=120)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def left(self):
        return sorted(os.listdir(self.folder.name))

    def test_refusals(self):
        cases = [
            (["-q", "-t", "bomba.dxf", "out.dxf", "120", "120"], 27,
             "sarvin: \"bomba.dxf\", riga 19: INSERT del blocco \"B\" (1073676289 celle) si "
             "espande in 1073676289 entita': il disegno ne avrebbe almeno 1073676289, oltre le "
             "100000000 ammesse; --max-entities N cambia il limite (errore 27)\r\n"),
            (["-q", "--max-entities", "999", "-t", "mille.dxf", "out.dxf", "120", "120"], 27,
             "sarvin: \"mille.dxf\", riga 305: INSERT del blocco \"L3\" si espande in 1000 "
             "entita': il disegno ne avrebbe almeno 1000, oltre le 999 ammesse; --max-entities N "
             "cambia il limite (errore 27)\r\n"),
            (["-q", "-t", "handle.dxf", "out.dxf", "120", "120"], 75,
             "sarvin: \"handle.dxf\": troppo pochi handle liberi per le nuove entita': da "
             "FFFFFFFFFFFFFFF4 ($HANDSEED o l'handle piu' alto del file) ne restano 11, e non "
             "bastano; gli handle del file non si possono rinumerare con sicurezza (errore 75)\r\n"),
        ]
        for arguments, code, told in cases:
            with self.subTest(arguments=arguments):
                got = self.run_program(*arguments)
                self.assertEqual(got, (code, "", told))
                self.assertNotIn("out.dxf", self.left())
                self.assertEqual([n for n in self.left() if n.startswith(".")], [])
                for name, data in self.files.items():
                    with open(os.path.join(self.folder.name, name), "rb") as f:
                        self.assertEqual(f.read(), data)

    def test_refused_on_the_standard_output_too(self):
        code, out, err = self.run_program("-q", "-t", "bomba.dxf", "-", "120", "120")
        self.assertEqual((code, out), (27, ""))
        self.assertIn("(errore 27)", err)

    def test_the_limit_raised(self):
        code, out, err = self.run_program("-q", "--max-entities=1000", "-t", "mille.dxf", "out.dxf",
                                          "120", "120")
        self.assertEqual((code, out, err), (0, "", ""))
        self.assertEqual(len(ezdxf.readfile(os.path.join(self.folder.name, "out.dxf")).modelspace()),
                         1000)

    def test_mistakes_of_the_option(self):
        cases = [
            (["--max-entities", "0"], "il valore N di --max-entities deve essere un numero intero "
                                      "maggiore di 0: \"0\""),
            (["--max-entities", "mille"], "il valore N di --max-entities deve essere un numero "
                                          "intero maggiore di 0: \"mille\""),
            (["--max-entities", "1e9"], "il valore N di --max-entities deve essere un numero "
                                        "intero maggiore di 0: \"1e9\""),
            (["-l", "--max-entities", "5"], "l'opzione --max-entities non si puo' usare insieme "
                                            "a -l"),
            (["--max-entities"], None),
        ]
        for arguments, told in cases:
            with self.subTest(arguments=arguments):
                code, out, err = self.run_program(*(arguments + ["120", "120"]))
                self.assertEqual((code, out), (2, ""))
                if told is not None:
                    self.assertEqual(err, "sarvin: " + told + "\r\n" + USAGE)
                self.assertNotIn("sarvin.txt", self.left())


if __name__ == "__main__":
    support.take_arguments()
    SARVIN = os.path.abspath(sys.argv[1])
    del sys.argv[1]
    unittest.main()
