#!/usr/bin/python3
"""Kills the application during its quit's save and checks that the next start loads a matching pair.

    xvfb-run -a tools/quit-kill-harness.py BUILD_FOLDER [ROUNDS]

Each round, with a temporary home folder:
  1. writes a session and pads pair "A" (recordings counter 100+n, pad 1 named "A<n>") and starts the
     application, which loads it;
  2. replaces both files on disk by a pair "B" (200+n, "B<n>") while the application runs, so the files on
     disk ("old") and the application's own ("new") can be told apart;
  3. sends SIGTERM (a quit), waits for the first temporary file of the save to appear, waits 0-40 ms and
     kills the application with SIGKILL;
  4. starts the application again, quits it cleanly, and reads the pair that start loaded and saved again.
A round counts as mismatched when that pair holds the session of one save and the pads of the other.
Leftover temporary files after the next start are counted too. Not part of the test suite (it takes
minutes); its figures go into the notes of the change.
"""
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 80
APP = os.path.join(BUILD, "src", "TALO Plexo")
FONTS = os.path.join(BUILD, "brand-fonts")
HERE = os.path.dirname(os.path.abspath(__file__))


def environment(home):
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    env.update(HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "run"), JUCE_FONT_PATH=FONTS)
    os.makedirs(os.path.join(home, "run"), exist_ok=True)
    return env


def window_shown():
    out = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    return '"TALO Plexo"' in out


def start(home):
    proc = subprocess.Popen([APP], env=environment(home), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.time() + 30
    while not window_shown():
        if proc.poll() is not None or time.time() > deadline:
            raise RuntimeError("the application did not show its window")
        time.sleep(0.05)
    # The window is up: start-up, and with it the load, is over.
    return proc


def quit_cleanly(proc):
    proc.send_signal(signal.SIGTERM)
    _, err = proc.communicate(timeout=30)
    return err.decode(errors="replace")


def paths(home):
    folder = os.path.join(home, "Documents", "TALO Plexo")
    return (os.path.join(folder, "TALO Plexo.rus"), os.path.join(folder, "Sounds", "TALO Plexo.pads"))


def marked(text, counter=None, pad_name=None, generation=None):
    """The document with the recordings counter, pad 1's name and the save generation set."""
    if counter is not None:
        text = re.sub(r"<numTotalRecordings>\d+</numTotalRecordings>",
                      "<numTotalRecordings>%d</numTotalRecordings>" % counter, text, count=1)
    if pad_name is not None:
        text = re.sub(r"<name>[^<]*</name>", "<name>%s</name>" % pad_name, text, count=1)
    text = re.sub(r"\t<saveGeneration>\d+</saveGeneration>\n", "", text)
    return text.replace("</cereal>", "\t<saveGeneration>%d</saveGeneration>\n</cereal>" % generation)


def write_pair(home, session_text, pads_text):
    for path, text in zip(paths(home), (session_text, pads_text)):
        tmp = path + ".harness"
        with open(tmp, "w") as f:
            f.write(text)
        os.replace(tmp, path)
    previous = os.path.join(os.path.dirname(paths(home)[1]), ".TALO Plexo.pads.previous")
    if os.path.exists(previous):
        os.remove(previous)


def read_markers(home):
    session, pads = (open(p).read() for p in paths(home))
    counter = int(re.search(r"<numTotalRecordings>(\d+)</numTotalRecordings>", session).group(1))
    name = re.search(r"<name>([^<]*)</name>", pads).group(1)
    return counter, name


def temporaries(home):
    found = []
    for root, _, files in os.walk(home):
        found += [os.path.join(root, f) for f in files if ".tmp-" in f or re.search(r"_temp[0-9a-fA-F]+\.", f)]
    return found


def main():
    if not os.path.exists(FONTS):
        subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make-brand-fonts.py"), FONTS], check=True)
    base = tempfile.mkdtemp(prefix="plexo-harness-")
    try:
        # A first start and quit make the files every round starts from.
        home0 = os.path.join(base, "first")
        os.makedirs(home0)
        quit_cleanly(start(home0))
        session0, pads0 = (open(p).read() for p in paths(home0))
        watched = [os.path.join(home0, ".config", "TALO")] + [os.path.dirname(p) for p in paths(home0)]

        mismatched = killed_before_end = leftovers = 0
        outcomes = {}
        left_by_kill = {}
        for n in range(ROUNDS):
            home = os.path.join(base, "round%d" % n)
            shutil.copytree(home0, home, symlinks=True)
            write_pair(home, marked(session0, 100 + n, generation=5000 + n),
                       marked(pads0, pad_name="A%d" % n, generation=5000 + n))
            proc = start(home)
            write_pair(home, marked(session0, 200 + n, generation=7000 + n),
                       marked(pads0, pad_name="B%d" % n, generation=7000 + n))
            folders = [w.replace(home0, home) for w in watched]

            proc.send_signal(signal.SIGTERM)
            deadline = time.time() + 10
            while time.time() < deadline and proc.poll() is None:
                if any(".tmp-" in f for d in folders if os.path.isdir(d) for f in os.listdir(d)):
                    break
            time.sleep(random.uniform(0.0, 0.040))
            if proc.poll() is None:
                proc.kill()
                killed_before_end += 1
            proc.wait()
            # The files as the kill left them: a new pads file beside an old session is a torn save that
            # the next start must repair.
            counter, name = read_markers(home)
            on_disk = ("new" if counter == 100 + n else "old", "new" if name == "A%d" % n else "old")
            left_by_kill[on_disk] = left_by_kill.get(on_disk, 0) + 1

            quit_cleanly(start(home))
            counter, name = read_markers(home)
            pair = ("new" if counter == 100 + n else "old" if counter == 200 + n else "?",
                    "new" if name == "A%d" % n else "old" if name == "B%d" % n else "?")
            outcomes[pair] = outcomes.get(pair, 0) + 1
            if pair[0] != pair[1] or "?" in pair:
                mismatched += 1
            left = temporaries(home)
            leftovers += len(left)
            shutil.rmtree(home, ignore_errors=True)

        print("rounds: %d, killed before the process ended: %d" % (ROUNDS, killed_before_end))
        print("files the kill left (session, pads): %s" % sorted(left_by_kill.items()))
        print("pairs the next start loaded (session, pads): %s" % sorted(outcomes.items()))
        print("mismatched pairs: %d" % mismatched)
        print("temporary files left after the next start: %d" % leftovers)
        return 1 if mismatched or leftovers else 0
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
