#!/usr/bin/python3
"""What the end-to-end scenarios stand on: the checks that the tools are there, files made for them, real key
presses and clicks, and the program seen through its accessibility tree."""


import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import traceback

SKIP = 77


def skip(reason):
    print(f"e2e: SKIPPED: {reason}")
    sys.exit(SKIP)


for tool in ("xdotool", "openbox"):
    if not shutil.which(tool):
        skip(f"{tool} is not installed")
if not os.environ.get("DISPLAY"):
    skip("no X server (DISPLAY is not set); run under xvfb-run")
try:
    import pyatspi  # noqa: E402
    from mutagen.id3 import ID3, TIT2, TPE1  # noqa: E402
except ImportError as error:
    skip(f"a Python module is missing ({error}); install python3-pyatspi and python3-mutagen")

APP = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/src/tunegrove")
SHOTS = os.environ.get("E2E_SHOTS", "")   # a folder: a screenshot of each failure goes there


def screenshot(name):
    """Keeps the screen as SHOTS/name.png; without ImageMagick's import (not needed to run the tests) nothing."""
    if SHOTS and shutil.which("import"):
        os.makedirs(SHOTS, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")], check=False)


# --- files ------------------------------------------------------------------------------------------------------

def mpeg_audio(frames=20):
    """Silent MPEG-1 Layer III frames, 128 kbit/s at 44.1 kHz: 417 bytes each."""
    header = struct.pack(">I", 0xFFFB9064)
    return (header + bytes(413)) * frames


def make_mp3(path, title=None, artist=None, content=None):
    with open(path, "wb") as out:
        out.write(content if content is not None else mpeg_audio())
    if title is not None or artist is not None:
        tag = ID3()
        if title is not None:
            tag.add(TIT2(encoding=3, text=title))
        if artist is not None:
            tag.add(TPE1(encoding=3, text=artist))
        tag.save(path, v2_version=3)


def title_of(path):
    frame = ID3(path).get("TIT2")
    return str(frame.text[0]) if frame else None


# --- input ------------------------------------------------------------------------------------------------------

def xdo(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True)


def key(*keys):
    for k in keys:
        xdo("key", "--clearmodifiers", k)
        time.sleep(0.15)


def type_text(text):
    xdo("type", "--delay", "40", text)
    time.sleep(0.2)


def click_at(x, y, button=1, modifiers=None, double=False):
    xdo("mousemove", x, y)   # (not --sync: it waits for a motion that never comes when the pointer is there already)
    time.sleep(0.15)
    if modifiers:
        xdo("keydown", modifiers)
    xdo("click", *(["--repeat", "2", "--delay", "80"] if double else []), button)
    if modifiers:
        xdo("keyup", modifiers)
    time.sleep(0.3)


def wait_for(predicate, what, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        try:
            value = predicate()
        except Exception:   # the accessibility tree changes under our feet while windows come and go
            value = None
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def window_geometry(window):
    """x, y, width, height of an X window."""
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def window_titles():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], capture_output=True, text=True)
    titles = []
    for wid in found.stdout.split():
        name = subprocess.run(["xdotool", "getwindowname", wid], capture_output=True, text=True).stdout.strip()
        if name:
            titles.append(name)
    return titles


# --- the program, seen through its accessibility tree ------------------------------------------------------------

def environment(home):
    """The environment of a user whose home is `home`: the window and the command line share its journal."""
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local/share"),
        "XDG_STATE_HOME": os.path.join(home, ".local/state"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QT_ACCESSIBILITY": "1",
    })
    env.pop("QT_QPA_PLATFORM", None)   # a real X window, not the offscreen platform tests use
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    return env


def cli(home, *args):
    """tunegrove-cli (built beside the program) as the same user; its standard output."""
    program = os.path.join(os.path.dirname(APP), "cli", "tunegrove-cli")
    done = subprocess.run([program, *args], env=environment(home), capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, (args, done.returncode, done.stderr)
    return done.stdout


class App:
    def __init__(self, home, args=(), command=None):
        self.home = home
        env = environment(home)
        self.log = open(os.path.join(home, "tunegrove.log"), "w")
        self.process = subprocess.Popen(command or [APP, *args], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.root = wait_for(self._find_app, "the program's accessibility tree", 20)
        self.frame = wait_for(lambda: self.find("frame", "Tunegrove"), "the main window")

    def windows(self):
        """The program's visible X windows."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                               capture_output=True, text=True)
        return set(found.stdout.split())

    def _find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            # Match by process: the registry may still list a Tunegrove of an earlier scenario for a moment.
            if app is not None and app.name == "Tunegrove" and app.get_process_id() == self.process.pid and app.childCount > 0:
                return app
        return None

    def close(self):
        # Called from a scenario's `finally`: when it failed, the screen is kept before the window goes.
        if SHOTS and sys.exc_info()[0] is not None:
            screenshot(traceback.extract_stack()[-2].name)
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
        self.log.close()

    def find(self, role, name=None, within=None, showing=True):
        """The first accessible of a role (and name) below `within`, breadth first."""
        queue = [within or self.root]
        while queue:
            node = queue.pop(0)
            if node is None:
                continue
            if node.getRoleName() == role and (name is None or node.name == name):
                if not showing or node.getState().contains(pyatspi.STATE_SHOWING):
                    return node
            queue.extend(node.getChildAtIndex(i) for i in range(node.childCount))
        return None

    def all_named(self, part):
        """Every showing accessible whose name holds `part`."""
        queue = [self.root]
        while queue:
            node = queue.pop(0)
            if node is None:
                continue
            if part in (node.name or "") and node.getState().contains(pyatspi.STATE_SHOWING):
                yield node
            queue.extend(node.getChildAtIndex(i) for i in range(node.childCount))

    def wait(self, role, name=None, within=None, timeout=10.0):
        return wait_for(lambda: self.find(role, name, within), f"{role} '{name}'", timeout)

    @staticmethod
    def centre(node):
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x + e.width // 2, e.y + e.height // 2

    def click(self, node, **kwargs):
        click_at(*self.centre(node), **kwargs)

    def table(self):
        return self.find("table", within=self.frame)

    def cell(self, row, column):
        return self.table().queryTable().getAccessibleAt(row, column)

    def rows(self):
        return self.table().queryTable().nRows

    def status(self, prefix):
        label = wait_for(lambda: next((n for n in self._labels() if n.name.startswith(prefix)), None), prefix)
        return label.name

    def _labels(self):
        bar = self.find("status bar", within=self.frame)
        return [bar.getChildAtIndex(i) for i in range(bar.childCount)] + [
            bar.getChildAtIndex(i).getChildAtIndex(j)
            for i in range(bar.childCount) for j in range(bar.getChildAtIndex(i).childCount)]

    def menu(self, menu, entry):
        self.click(self.find("menu item", menu, within=self.frame))
        item = self.wait("menu item", entry)
        self.click(item)
