"""Bad input: a file that is not DXF, a binary DXF, a cut file, an unknown
entity, a number that cannot be read, a full output device. Each one gets a
clear Italian message naming the line, the run's error number, and no
output a reader could take for a drawing; the input is never touched."""
import os
import unittest

import ezdxf

import entities_support as support

BAD_FILE = 74
BAD_NUMBER = 106


def drawing_text(version="R2000"):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    msp.add_line((0, 0, 0), (1, 2, 3))
    msp.add_circle((1, 1), 2)
    msp.add_text("prova", dxfattribs={"height": 1})
    with support.temporary_folder() as folder:
        path = os.path.join(folder, "d.dxf")
        doc.saveas(path)
        with open(path, "rb") as f:
            # The line ends AutoCAD writes, whatever the platform's.
            return f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def line_of(data, needle):
    """The 1-based line on which the bytes needle begin."""
    return data[:data.index(needle)].count(b"\n") + 1


class BadInput(unittest.TestCase):
    def setUp(self):
        self.folder = support.temporary_folder()
        self.addCleanup(self.folder.cleanup)

    def run_on(self, data):
        source = os.path.join(self.folder.name, "in.dxf")
        target = os.path.join(self.folder.name, "out.dxf")
        with open(source, "wb") as f:
            f.write(data)
        code, err = support.run_probe(support.MAPS["shear"], source, target)
        with open(source, "rb") as f:
            self.assertEqual(f.read(), data, "the input was touched")
        return code, err

    def expect(self, data, number, line, words):
        code, err = self.run_on(data)
        self.assertEqual(code, number, err)
        self.assertIn("riga %d:" % line, err)
        for word in words:
            self.assertIn(word, err)

    def test_files_that_are_not_dxf(self):
        cases = [
            (b"Questo non e' un disegno\nma una lettera.\n", 1, ["codice di gruppo non intero"]),
            (b"  0\r\nLINE\r\n  8\r\n0\r\n", 1, ["non comincia con una sezione"]),
            (b"999\ncommento\n  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 1O\n1.0\n", 9,
             ["codice di gruppo non intero", "1O"]),
            (b"", 1, ["vuoto"]),
        ]
        for data, line, words in cases:
            with self.subTest(data=data[:20]):
                self.expect(data, BAD_FILE, line, words)

    def test_binary_dxf_is_refused(self):
        data = b"AutoCAD Binary DXF\r\n\x1a\x00" + bytes(range(256)) * 4
        self.expect(data, BAD_FILE, 1, ["DXF binario"])

    def test_cut_files(self):
        data = drawing_text()
        middle = data.index(b"\nCIRCLE") + 1
        # Cut after a code line: its value is missing.
        cut_code = data[:data.index(b" 10\r\n", middle) + 5]
        self.expect(cut_code, BAD_FILE, cut_code.count(b"\n"), ["troncato"])
        # Cut between two pairs: the file never reaches EOF.
        cut_pair = data[:data.index(b"  0", middle)]
        self.expect(cut_pair, BAD_FILE, cut_pair.count(b"\n") + 1, ["troncato", "EOF"])

    def test_unknown_entity(self):
        data = drawing_text().replace(b"\nCIRCLE\r\n", b"\nCERCHIO\r\n", 1)
        self.expect(data, BAD_FILE, line_of(data, b"CERCHIO") - 1, ["sconosciuto", "CERCHIO"])

    def test_number_that_cannot_be_read(self):
        data = drawing_text()
        start = data.index(b"\nCIRCLE")
        at = data.index(b" 40\r\n", start) + 5
        end = data.index(b"\r\n", at)
        bad = data[:at] + b"2,5" + data[end:]
        # The line of the value itself, not of its code.
        self.expect(bad, BAD_NUMBER, bad[:at].count(b"\n") + 1, ["numero non leggibile", "2,5"])
        for text in (b"nan", b"inf", b"1e999", b""):
            with self.subTest(text=text):
                bad = data[:at] + text + data[end:]
                self.expect(bad, BAD_NUMBER, bad[:at].count(b"\n") + 1, ["numero non leggibile"])

    def test_full_device(self):
        source = os.path.join(self.folder.name, "in.dxf")
        with open(source, "wb") as f:
            f.write(drawing_text())
        code, err = support.run_probe(support.MAPS["shear"], source, "/dev/full")
        self.assertEqual(code, 28, err)
        self.assertIn("errore di scrittura", err)


if __name__ == "__main__":
    support.take_arguments()
    unittest.main()
