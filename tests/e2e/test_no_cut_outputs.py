"""No output of the dialogue is left cut short: a signal in the middle of a
transformation, or a failure, leaves no new file and no hidden one, and a file
that was there keeps what it held; the report and the drawing, complete
before the transformation began, stay."""
import os
import signal
import subprocess
import time

import sarvin_run

BOUND = 60
HEAD = b"  0\nSECTION\n  2\nENTITIES\n"
GROUPS = b"".join(b"  0\nLINE\n  8\n0\n 10\n%d\n 20\n2\n 30\n3\n 11\n4\n 21\n5\n 31\n6\n" % k
                  for k in range(3000))


class Interrupted(sarvin_run.SarvinCase):

    def start(self, answers):
        reader, writer = os.pipe()
        os.write(writer, answers)
        os.close(writer)
        process = subprocess.Popen([sarvin_run.BINARY], stdin=reader, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, cwd=self.folder)
        os.close(reader)
        return process

    def hidden_temporaries(self):
        return [name for name in os.listdir(self.folder) if name.startswith(".sarvin-")]

    def interrupt(self, sig, earlier=None):
        """A dialogue transform of a FIFO, fed half its text, then signalled."""
        fifo = self.path("in.fifo")
        os.mkfifo(fifo)
        if earlier is not None:
            self.put("out.dxf", earlier)
        # Open for reading and writing: a writer that never waits for the reader.
        writer = os.open(fifo, os.O_RDWR)
        try:
            process = self.start(b"120\n120\nN\nin.fifo\nout.dxf\n")
            os.write(writer, HEAD + GROUPS[:30000])
            deadline = time.time() + BOUND
            while not (self.hidden_temporaries() and os.path.exists(self.path("sarvin.dxf"))):
                self.assertLess(time.time(), deadline, "no output begun")
                time.sleep(0.01)
            # The transformation is under way, waiting for the rest of its input.
            time.sleep(0.3)
            self.assertIsNone(process.poll())
            process.send_signal(sig)
            process.communicate(timeout=BOUND)
        finally:
            os.close(writer)
        self.assertEqual(process.returncode, -sig)
        return set(os.listdir(self.folder))

    def test_a_new_output_is_not_left(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig):
                for name in os.listdir(self.folder):
                    os.remove(self.path(name))
                listing = self.interrupt(sig)
                self.assertEqual(listing, {"in.fifo", "sarvin.txt", "sarvin.dxf"})
                report = self.run_sarvin(b"120\n120\nN\n\n").file("sarvin.txt")
                self.assertEqual(self.read("sarvin.txt"), report)

    def test_an_earlier_output_keeps_what_it_held(self):
        listing = self.interrupt(signal.SIGINT, earlier=b"an earlier drawing")
        self.assertEqual(listing, {"in.fifo", "sarvin.txt", "sarvin.dxf", "out.dxf"})
        self.assertEqual(self.read("out.dxf"), b"an earlier drawing")

    def test_a_big_transform_of_a_regular_file_is_not_left(self):
        # The entity-aware transformer on a file long enough to be interrupted.
        self.put("in.dxf", HEAD + GROUPS * 60 + b"  0\nCIRCLE\n  8\n0\n 10\n0\n 20\n0\n 30\n0\n"
                 b" 40\n1\n  0\nENDSEC\n  0\nEOF\n")
        process = self.start(b"120\n120\nN\nin.dxf\nout.dxf\n")
        deadline = time.time() + BOUND
        while not (self.hidden_temporaries() and os.path.exists(self.path("sarvin.dxf"))) \
                and process.poll() is None:
            self.assertLess(time.time(), deadline, "no output begun")
        process.send_signal(signal.SIGTERM)
        process.communicate(timeout=BOUND)
        listing = set(os.listdir(self.folder))
        if process.returncode == 0 or "out.dxf" in listing:
            # The output was put in place before the signal came: it is whole.
            self.assertEqual(listing, {"in.dxf", "sarvin.txt", "sarvin.dxf", "out.dxf"})
            whole = self.run_sarvin(b"120\n120\nN\nin.dxf\nagain.dxf\n")
            self.assertEqual(self.read("out.dxf"), whole.file("again.dxf"))
            self.skipTest("the transformation ended before the signal")
        self.assertEqual(process.returncode, -signal.SIGTERM)
        self.assertEqual(listing, {"in.dxf", "sarvin.txt", "sarvin.dxf"})

    def test_a_failure_leaves_the_report_and_the_drawing_whole(self):
        # The input is missing: sarvin.txt and sarvin.dxf were complete before.
        result = self.run_sarvin(b"120\n120\nN\nmissing.dxf\nout.dxf\n")
        self.assertEqual(result.code, 2)
        self.assertEqual(set(os.listdir(self.folder)), {"sarvin.txt", "sarvin.dxf"})
        left = {name: result.file(name) for name in ("sarvin.txt", "sarvin.dxf")}
        reference = self.run_sarvin(b"120\n120\nN\n\n")
        for name, data in left.items():
            self.assertEqual(data, reference.file(name))

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


if __name__ == "__main__":
    sarvin_run.main()
