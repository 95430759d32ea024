#!/usr/bin/env python3
"""Start-up time and memory of the application beside a bare WebKitGTK window.

    bench/startup.py --app build/release/oru --bare build/release/bench/oru-bare-window \\
                     [--runs N] [--warmup N] [--rows FILE] [--keep]

Sets a private scene and starts the two programs in it N times each, alternately, each time
with fresh data, cache and config folders:
  - a display of its own (Xvfb), the pointer parked in a corner;
  - a session bus of its own with an unlocked gnome-keyring, throwaway HOME and XDG_RUNTIME_DIR;
  - the local platform (platform/main.js) on 127.0.0.1:3000, with a throwaway data folder, so
    the application's start-up requests are answered. When the system allows it (root), the
    platform and the programs live in a private network namespace, so another server on port
    3000 (a `make run`, an end-to-end run) neither disturbs them nor is disturbed.

Readiness is read off the screen, the same way for both programs: the root window is captured
every ~10 ms and a start ends once the picture has settled (for 2.5 s nothing changed but at
most a blinking caret, a few rows high) on something else than an unpainted window (learned
first from `oru-bare-window --no-page`: a slow start can show it for longer than 2.5 s) and,
for the application, on more than its empty page (same reason). The
first screen is the first capture equal to that settled picture, the caret's rows left out;
"start-up" is the time from just before the program's exec to that capture. For the
application that is its login screen as a user sees it (its loading screen comes before); for
the bare window, its empty page. Once settled, the memory is the sum of the proportional set
sizes (PSS, /proc/<pid>/smaps_rollup) of the program and every process below it (the web
engine's processes, the sandbox's helpers). Web engine processes of other programs on the
machine share the engine's libraries and so lower every PSS: the script names how many ran.

Prints each run, the medians and the ratios, and (--rows) writes the two rows of the benchmark
table as JSON for oru-bench to merge. Exit status 0 when every run was measured, whatever the
verdict (budgets are judged in the table, not by a failing test); 1 when a run could not be.
On failure the scratch folder (the programs' output, the screen's changes after the exec time
on the wall clock, the PSS of each process, the first screens as PNG) is kept and named.
"""

import argparse
import ctypes
import ctypes.util
import fcntl
import json
import os
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PLATFORM_PORT = 3000  # the application addresses the local platform as http://localhost:3000
SCREEN = (1366, 768)
POLL_SECONDS = 0.010
# A picture counts as settled when, for this long, nothing changed but a caret's blinking (GTK
# blinks it every 0.6 s): at most two pictures seen, differing on at most this many rows.
QUIET_SECONDS = 2.5
CARET_MAX_ROWS = 40
# The budgets, as multiples of the bare window's figures.
STARTUP_BUDGET = 1.5
MEMORY_BUDGET = 1.2
NETNS_MARK = "ORU_STARTUP_PRIVATE_NETWORK"


class Failed(Exception):
    pass


def log(text):
    print(f"startup: {text}", file=sys.stderr, flush=True)


# --- processes --------------------------------------------------------------------------------

_libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)


def _die_with_parent():
    # PR_SET_PDEATHSIG: whatever this script started ends when it ends, even killed.
    _libc.prctl(1, signal.SIGTERM, 0, 0, 0)


# Every process this script started, by id, in order; and its scratch folder.
_started = []
_scratch = []


def start(args, **kwargs):
    proc = subprocess.Popen(args, preexec_fn=_die_with_parent, **kwargs)
    _started.append(proc.pid)
    return proc


def on_signal(signum, _frame):
    """Ends what this script started and its scratch folder, then the script: by process id,
    without unwinding through whatever the signal interrupted."""
    signal.signal(signum, signal.SIG_IGN)
    doomed = []
    for pid in reversed(_started):
        # Only a child not yet waited for: its id cannot have gone to another process.
        if _parent(pid) == os.getpid():
            doomed.extend(descendants(pid))
    for pid in doomed:
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            pass
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        for pid in _started:
            try:
                os.waitpid(pid, os.WNOHANG)
            except OSError:
                pass
        if not any(_running(pid) for pid in doomed):
            break
        time.sleep(0.05)
    for pid in doomed:
        if _running(pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
    for folder in _scratch:
        shutil.rmtree(folder, ignore_errors=True)
    log("interrupted")
    os._exit(128 + signum)


def _stat(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None


def _running(pid):
    fields = _stat(pid)
    return fields is not None and fields[0] != "Z"


def _parent(pid):
    fields = _stat(pid)
    return int(fields[1]) if fields else None


def descendants(pid):
    """The process and every process below it, by /proc's children lists."""
    found, queue = [], [pid]
    while queue:
        p = queue.pop()
        found.append(p)
        try:
            tasks = os.listdir(f"/proc/{p}/task")
        except OSError:
            continue
        for task in tasks:
            try:
                with open(f"/proc/{p}/task/{task}/children") as f:
                    queue.extend(int(c) for c in f.read().split())
            except OSError:
                pass
    return found


def pss_kib(pids):
    total, counted = 0, 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        counted += 1
                        break
        except OSError:
            pass  # ended meanwhile
    return total, counted


def pss_by_process(pids):
    """(pid, command name, PSS KiB) of each process still running, for a person to see where
    the memory goes (memory.log of a kept run)."""
    found = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/smaps_rollup") as f:
                kib = next(int(line.split()[1]) for line in f if line.startswith("Pss:"))
        except (OSError, StopIteration):
            continue  # ended meanwhile
        found.append((pid, name, kib))
    return found


def stop_tree(proc, grace=5.0):
    """Ends a started program and everything it started, by process id."""
    if proc.poll() is not None:
        return
    pids = descendants(proc.pid)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            pass
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline and any(_alive(p, proc) for p in pids):
        time.sleep(0.05)
    for pid in pids:
        if _alive(pid, proc):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
    proc.wait()


def _alive(pid, proc):
    if pid == proc.pid:
        return proc.poll() is None
    return _running(pid)


def stop(proc, grace=5.0):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


# --- the screen -------------------------------------------------------------------------------


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.c_void_p),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
    ]


class Screen:
    """Captures the root window of a display (libX11, no tools in between: a few ms a picture)."""

    def __init__(self, display):
        name = ctypes.util.find_library("X11")
        if not name:
            raise Failed("libX11 is missing")
        x = ctypes.CDLL(name)
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.display = x.XOpenDisplay(display.encode())
        if not self.display:
            raise Failed(f"cannot open display {display}")
        self.root = x.XDefaultRootWindow(self.display)

    def capture(self):
        """The screen's pixels (32 bits each) and the length of one row in bytes."""
        image = self.x.XGetImage(self.display, self.root, 0, 0, SCREEN[0], SCREEN[1],
                                 0xFFFFFFFFFFFFFFFF, 2)  # AllPlanes, ZPixmap
        if not image:
            raise Failed("could not read the screen")
        try:
            im = image.contents
            if im.bits_per_pixel != 32:
                raise Failed(f"the screen has {im.bits_per_pixel} bits a pixel, not 32")
            return ctypes.string_at(im.data, im.bytes_per_line * im.height), im.bytes_per_line
        finally:
            self.x.XDestroyImage(image)

    def close(self):
        self.x.XCloseDisplay(self.display)


def row_sums(pixels, stride):
    return tuple(zlib.crc32(pixels[i:i + stride]) for i in range(0, len(pixels), stride))


def write_png(path, pixels, stride):
    """The capture as an RGB PNG, for a person to check what was taken as the first screen."""
    width, height = SCREEN
    raw = bytearray()
    for y in range(height):
        row = pixels[y * stride:y * stride + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3] = row[2::4]
        rgb[1::3] = row[1::4]
        rgb[2::3] = row[0::4]
        raw += b"\0" + rgb

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 6)))
        f.write(chunk(b"IEND", b""))


# --- one start --------------------------------------------------------------------------------


def differing_rows(a, b):
    return {i for i, (x, y) in enumerate(zip(a, b)) if x != y}


def window_box(pixels, blank, stride):
    """(x, y, width, height) of what differs from the empty screen: the window, with no window
    manager to frame it."""
    rows = [y for y in range(SCREEN[1])
            if pixels[y * stride:(y + 1) * stride] != blank[y * stride:(y + 1) * stride]]
    if not rows:
        return None
    top = rows[0] * stride
    columns = [x for x in range(SCREEN[0])
               if pixels[top + 4 * x:top + 4 * x + 4] != blank[top + 4 * x:top + 4 * x + 4]]
    return (columns[0], rows[0], columns[-1] - columns[0] + 1, rows[-1] - rows[0] + 1)


class Start:
    """One start of a program with fresh data, cache and config folders, watched on screen."""

    def __init__(self, name, args, env, work):
        self.name = name
        self.work = work
        for kind in ("data", "cache", "config"):
            os.makedirs(os.path.join(work, kind))
        run_env = dict(env, XDG_DATA_HOME=os.path.join(work, "data"),
                       XDG_CACHE_HOME=os.path.join(work, "cache"),
                       XDG_CONFIG_HOME=os.path.join(work, "config"))
        self.out = open(os.path.join(work, "output.log"), "wb")
        self.changes = []  # (seconds since exec, row sums) each time the picture changed
        self.pixels = None
        self.stride = 0
        self.begun = time.monotonic()
        # The wall clock at the same instant, so the program's own log times (local time, ms)
        # can be read as seconds since exec beside the screen's changes.
        self.begun_wall = time.time()
        self.proc = start(args, env=run_env, stdout=self.out, stderr=subprocess.STDOUT,
                          stdin=subprocess.DEVNULL)

    def watch(self, screen, settled, timeout):
        """Captures the screen until settled(changes, now) gives something, and gives that."""
        while True:
            pixels, self.stride = screen.capture()
            now = time.monotonic() - self.begun
            if pixels != self.pixels:
                self.pixels = pixels
                self.changes.append((now, row_sums(pixels, self.stride)))
            if self.proc.poll() is not None:
                raise Failed(f"{self.name} ended at start (status {self.proc.returncode}); "
                             f"its output: {os.path.join(self.work, 'output.log')}")
            if now > timeout:
                raise Failed(f"{self.name}: the screen did not settle within {timeout:.0f} s")
            found = settled(self.changes, now)
            if found is not None:
                return found
            time.sleep(POLL_SECONDS)

    def close(self):
        stop_tree(self.proc)
        self.out.close()
        # The screen's changes, for a person to see what was waited for.
        with open(os.path.join(self.work, "screen.log"), "w") as f:
            stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(self.begun_wall))
            f.write(f"exec at {stamp}.{int(self.begun_wall % 1 * 1000):03d} (local time)\n")
            previous = None
            for t, rows in self.changes:
                changed = len(differing_rows(previous, rows)) if previous else len(rows)
                f.write(f"{t:8.3f} s  {changed:4} rows changed\n")
                previous = rows


def learn_unpainted(program, env, screen, blank, work, timeout):
    """The picture of a window whose page is not drawn yet, and the window's box."""
    run = Start("the unpainted window", [program, "--no-page"], env, work)
    try:
        def still(changes, now):
            t, rows = changes[-1]
            return rows if rows != blank.sums and now - t >= 1.0 else None
        rows = run.watch(screen, still, timeout)
        return rows, window_box(run.pixels, blank.pixels, run.stride)
    finally:
        run.close()


def measure(name, program, env, screen, blank, unpainted, work, timeout, content, shot=None):
    """Starts the program and waits for its settled first screen. Gives the seconds to it, the
    PSS of the process tree (KiB), the number of processes, the settled picture with its caret
    rows, and the window's box."""
    run = Start(name, [program], env, work)
    try:
        final, mask = run.watch(
            screen, lambda changes, now: _settled(changes, now, (blank.sums, unpainted), content),
            timeout)
        ready = next(t for t, rows in run.changes
                     if all(rows[i] == final[i] for i in range(len(final)) if i not in mask))
        tree = descendants(run.proc.pid)
        pss, counted = pss_kib(tree)
        with open(os.path.join(work, "memory.log"), "w") as f:
            for pid, comm, kib in pss_by_process(tree):
                f.write(f"{pid:8}  {comm:16}  {kib / 1024:7.1f} MiB PSS\n")
        if shot:
            write_png(shot, run.pixels, run.stride)
        box = window_box(run.pixels, blank.pixels, run.stride)
        picture = (final, mask, run.pixels, run.stride)
        return ready, pss, counted, picture, box, other_web_processes(tree)
    finally:
        run.close()


def same_screen(a, b, box):
    """Whether two settled pictures show the same screen, caret rows aside. Two starts do not
    draw bit for bit alike (anti-aliased edges of rounded borders and icons differ), so the
    pictures count as the same while fewer than 0.5% of the window's pixels differ clearly: an
    empty page instead of a form differs on every letter and control."""
    rows_a, mask_a, pixels_a, stride = a
    rows_b, mask_b, pixels_b, _ = b
    allowed = box[2] * box[3] // 200
    differing = 0
    for y in differing_rows(rows_a, rows_b) - mask_a - mask_b:
        row_a = pixels_a[y * stride:y * stride + SCREEN[0] * 4]
        row_b = pixels_b[y * stride:y * stride + SCREEN[0] * 4]
        differing += sum(1 for x in range(0, len(row_a), 4)
                         if any(abs(row_a[x + c] - row_b[x + c]) > 24 for c in range(3)))
        if differing > allowed:
            return False
    return True


def other_web_processes(tree):
    """Web engine processes on the machine outside this tree: they share the engine's libraries
    and so lower every PSS measured meanwhile."""
    mine = set(tree)
    count = 0
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) not in mine:
            try:
                with open(f"/proc/{entry}/comm") as f:
                    count += f.read().startswith("WebKitWebProces")
            except OSError:
                pass
    return count


def _settled(changes, now, not_screens, content):
    """The settled picture and its caret rows, or None while the screen still changes.

    content: the rows (range) where the first screen must show something: rows that are not all
    alike. The application's document paints its background before it renders anything; a
    loaded machine can hold that empty page for longer than the quiet span."""
    if now < QUIET_SECONDS:
        return None
    since = now - QUIET_SECONDS
    shown = [rows for t, rows in changes if t >= since]
    before = [rows for t, rows in changes if t < since]
    if before:
        shown.append(before[-1])  # the picture on screen when the quiet span began
    pictures = set(shown)
    if len(pictures) > 2:
        return None
    final = changes[-1][1]
    if final in not_screens:
        return None  # no window yet, or its page not drawn yet
    if content and len(set(final[content.start:content.stop])) == 1:
        return None  # an empty page
    mask = set()
    if len(pictures) == 2:
        a, b = pictures
        mask = differing_rows(a, b)
        if len(mask) > CARET_MAX_ROWS:
            return None
    return final, mask


class Blank:
    def __init__(self, pixels, stride):
        self.pixels = pixels
        self.sums = row_sums(pixels, stride)


def wait_for_blank(screen, blank, timeout=10.0):
    """Waits until the last window has gone."""
    deadline = time.monotonic() + timeout
    while screen.capture()[0] != blank.pixels:
        if time.monotonic() > deadline:
            raise Failed("a window stayed on the screen after its program ended")
        time.sleep(0.05)


def blank_screen(screen, timeout=10.0):
    """The empty root window, once it holds still."""
    deadline = time.monotonic() + timeout
    pixels, _ = screen.capture()
    while time.monotonic() < deadline:
        time.sleep(0.1)
        again, stride = screen.capture()
        if again == pixels:
            return Blank(pixels, stride)
        pixels = again
    raise Failed("the screen did not come to rest between two starts")


# --- the scene ----------------------------------------------------------------------------------


def bring_loopback_up():
    # SIOCGIFFLAGS / SIOCSIFFLAGS on "lo": a new network namespace starts with it down.
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH14s", b"lo", 0, b"")
        flags = struct.unpack("16sH", fcntl.ioctl(s, 0x8913, request)[:18])[1]
        fcntl.ioctl(s, 0x8914, struct.pack("16sH14s", b"lo", flags | 0x1, b""))


def port_in_use(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.settimeout(1)
        return s.connect_ex(("127.0.0.1", port)) == 0


def install_platform_packages():
    platform = os.path.join(ROOT, "platform")
    stamp = os.path.join(platform, "node_modules", ".package-lock.json")
    lock = os.path.join(platform, "package-lock.json")
    if not os.path.exists(stamp) or os.path.getmtime(lock) > os.path.getmtime(stamp):
        log("installing the local platform's npm packages")
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund", "--loglevel=error"],
                       cwd=platform, check=True, stdout=subprocess.DEVNULL)


class Display:
    """An Xvfb on the first free display number, ended with this script.

    Started in the host's network namespace even when the rest of the scene has its own: X
    servers find a free number by their abstract sockets, which are per namespace, so one
    started in a private namespace would take a number in use outside it and replace that
    server's socket file in /tmp/.X11-unix. Clients in the private namespace reach it through
    that file."""

    def __init__(self, number, pid):
        self.name = f":{number}"
        self.pid = pid

    @classmethod
    def start(cls, scratch):
        read_end, write_end = os.pipe()
        with open(os.path.join(scratch, "xvfb.log"), "wb") as xvfb_log:
            xvfb = start(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                          f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
                         pass_fds=(write_end,), stdout=xvfb_log, stderr=subprocess.STDOUT)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as r:
            number = r.readline().strip()  # written once Xvfb accepts clients
        display = cls(number.decode(), xvfb.pid)
        if not number.isdigit():
            display.stop()
            raise Failed("Xvfb did not start (see xvfb.log)")
        return display

    def stop(self, grace=5.0):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except OSError:
            return
        deadline = time.monotonic() + grace
        while os.waitpid(self.pid, os.WNOHANG) == (0, 0):
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                break
            time.sleep(0.05)


class Scene:
    """Session bus, keyring and platform on a display, private to this run and ended with it."""

    def __init__(self, scratch, display, seconds):
        self.scratch = scratch
        self.display = display.name
        self.procs = []
        self.env = {}
        # The pointer out of the windows' way, so that nothing shows a hover.
        subprocess.run(["xdotool", "mousemove", str(SCREEN[0] - 1), str(SCREEN[1] - 1)],
                       env=dict(os.environ, DISPLAY=self.display), check=True)
        self.screen = Screen(self.display)
        self._session()
        self._platform(seconds)

    def _session(self):
        home = os.path.join(self.scratch, "home")
        runtime = os.path.join(self.scratch, "runtime")
        os.mkdir(home, 0o700)
        os.mkdir(runtime, 0o700)
        base = {k: v for k, v in os.environ.items()
                if not k.startswith(("XDG_", "DBUS_", "GNOME_KEYRING", "WAYLAND"))}
        base.update(HOME=home, XDG_RUNTIME_DIR=runtime, DISPLAY=self.display, NO_AT_BRIDGE="1")
        bus = start(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                    env=base, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.procs.append(bus)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise Failed("the session bus did not start")
        base["DBUS_SESSION_BUS_ADDRESS"] = address
        # The keyring's password: random, used once to create and unlock it, never kept.
        keyring = start(["gnome-keyring-daemon", "--foreground", "--unlock",
                         "--components=secrets"], env=base, stdin=subprocess.PIPE,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(keyring)
        keyring.stdin.write(os.urandom(18).hex().encode())
        keyring.stdin.close()
        self._wait(lambda: subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner",
             "string:org.freedesktop.secrets"], env=base, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL).returncode == 0, "the keyring did not start")
        self.env = base

    def _platform(self, seconds):
        if port_in_use(PLATFORM_PORT):
            raise Failed(f"port {PLATFORM_PORT} is in use: stop what listens there "
                         "(a `make run`?) and run again")
        platform_log = open(os.path.join(self.scratch, "platform.log"), "wb")
        node = start(["node", os.path.join(ROOT, "platform", "main.js"), "--port",
                      str(PLATFORM_PORT), "--data-dir", os.path.join(self.scratch, "platform"),
                      "--max-seconds", str(int(seconds))],
                     env=self.env, stdout=platform_log, stderr=subprocess.STDOUT)
        self.procs.append(node)

        def answers():
            if node.poll() is not None:
                raise Failed("the local platform did not start (see platform.log)")
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{PLATFORM_PORT}/ping",
                                            timeout=1) as r:
                    return r.status == 200
            except OSError:
                return False

        self._wait(answers, "the local platform did not answer")

    @staticmethod
    def _wait(ready, what, seconds=10.0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if ready():
                return
            time.sleep(0.1)
        raise Failed(f"{what} within {seconds:.0f} s")

    def close(self):
        if self.screen:
            self.screen.close()
        for proc in reversed(self.procs):
            stop(proc)


# --- the report ---------------------------------------------------------------------------------


def rows_of(results):
    app, bare = results["app"], results["bare"]
    return [
        {"name": "start-up to the first screen", "kind": "seconds",
         "median": statistics.median(r[0] for r in app),
         "bare": statistics.median(r[0] for r in bare), "budget_ratio": STARTUP_BUDGET},
        {"name": "memory (PSS) on the first screen", "kind": "kibibytes",
         "median": statistics.median(r[1] for r in app),
         "bare": statistics.median(r[1] for r in bare), "budget_ratio": MEMORY_BUDGET},
    ]


def figure(kind, value):
    return f"{value:.3f} s" if kind == "seconds" else f"{value / 1024:.1f} MiB"


def report(rows, runs):
    print(f"\nMedians of {runs} start(s) each, alternately, with fresh data folders:")
    print("| measure | median | budget | bare window | ratio | added | verdict |")
    print("|---|---:|---:|---:|---:|---:|---|")
    for r in rows:
        ratio = r["median"] / r["bare"]
        verdict = "ok" if ratio <= r["budget_ratio"] else "over budget"
        print(f"| {r['name']} | {figure(r['kind'], r['median'])} | ≤ {r['budget_ratio']}× bare | "
              f"{figure(r['kind'], r['bare'])} | {ratio:.2f}× | "
              f"{figure(r['kind'], max(0.0, r['median'] - r['bare']))} | {verdict} |")


# --- main ---------------------------------------------------------------------------------------


def parse():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--app", required=True, help="the application's executable")
    p.add_argument("--bare", required=True, help="the bare window's executable")
    p.add_argument("--runs", type=int, default=5, help="measured starts of each program")
    p.add_argument("--warmup", type=int, default=1,
                   help="unmeasured starts of each program first (file cache)")
    p.add_argument("--rows", help="write the table's two rows (JSON) to this file")
    p.add_argument("--keep", action="store_true",
                   help="keep the logs and the first screens (PNG) also when all went well")
    p.add_argument("--timeout", type=float, default=60.0, help="seconds a start may take")
    p.add_argument("--network", choices=("auto", "private", "host"), default="auto",
                   help="a private network namespace for the platform (auto: when allowed)")
    args = p.parse_args()
    if args.runs < 1 or args.warmup < 0:
        p.error("--runs must be at least 1 and --warmup at least 0")
    for what in (args.app, args.bare):
        if not os.access(what, os.X_OK):
            p.error(f"{what} is not an executable: build it first")
    args.app, args.bare = os.path.abspath(args.app), os.path.abspath(args.bare)
    return args


def private_network_allowed(args):
    if args.network == "host":
        return False
    unshare = shutil.which("unshare")
    allowed = unshare and subprocess.run([unshare, "--net", "--", "true"],
                                         stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL).returncode == 0
    if not allowed and args.network == "private":
        raise Failed("a private network namespace is not allowed here (it needs root)")
    return allowed


def enter_private_network(scratch, display):
    """Runs this script again, as the same process (the display stays its child), inside a new
    network namespace."""
    os.environ[NETNS_MARK] = json.dumps(
        {"scratch": scratch, "display": display.name[1:], "pid": display.pid})
    sys.stdout.flush()
    sys.stderr.flush()
    unshare = shutil.which("unshare")
    os.execv(unshare, [unshare, "--net", "--", sys.executable, os.path.abspath(__file__),
                       *sys.argv[1:]])


def main():
    args = parse()
    for tool in ("Xvfb", "xdotool", "dbus-daemon", "dbus-send", "gnome-keyring-daemon", "node",
                 "npm"):
        if not shutil.which(tool):
            raise Failed(f"{tool} is missing (scripts/bootstrap installs it)")
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, on_signal)
    inherited = os.environ.pop(NETNS_MARK, None)
    if inherited:
        state = json.loads(inherited)
        scratch = state["scratch"]
        display = Display(state["display"], state["pid"])
        _started.append(display.pid)
        bring_loopback_up()
    else:
        install_platform_packages()
        scratch = tempfile.mkdtemp(prefix="oru-startup.")
        display = None
    _scratch.append(scratch)
    keep = False
    programs = {"bare": args.bare, "app": args.app}
    # The application's first screen shows a form; the bare window's page is empty.
    needs_content = {"bare": False, "app": True}
    results = {"bare": [], "app": []}
    pictures = {}
    starts = 2 * (args.runs + args.warmup)
    scene = None
    try:
        if not display:
            display = Display.start(scratch)
            if private_network_allowed(args):
                enter_private_network(scratch, display)  # comes back only on failure
        scene = Scene(scratch, display, starts * (args.timeout + 10) + 60)
        network = "private network" if inherited else "host network"
        log(f"display {scene.display}, platform on 127.0.0.1:{PLATFORM_PORT} ({network}), "
            f"{args.warmup} warm-up and {args.runs} measured start(s) of each program")
        blank = blank_screen(scene.screen)
        unpainted, box = learn_unpainted(args.bare, scene.env, scene.screen, blank,
                                         os.path.join(scratch, "unpainted"), args.timeout)
        others = 0
        for i in range(args.warmup + args.runs):
            measured = i >= args.warmup
            order = ("bare", "app") if i % 2 == 0 else ("app", "bare")
            for name in order:
                wait_for_blank(scene.screen, blank)
                work = os.path.join(scratch, f"{i + 1}-{name}")
                shot = os.path.join(work, "first-screen.png") if measured else None
                content = range(box[1], box[1] + box[3]) if needs_content[name] else None
                seconds, kib, processes, picture, window, outside = measure(
                    name, programs[name], scene.env, scene.screen, blank, unpainted, work,
                    args.timeout, content, shot)
                label = f"run {i + 1 - args.warmup}" if measured else "warm-up"
                log(f"{name:4} {label}: first screen after {seconds:.3f} s, "
                    f"PSS {kib / 1024:.1f} MiB over {processes} processes")
                # Same window, same place: else the yardstick is not the application's window.
                if window != box:
                    raise Failed(f"{name}: its window {window} is not the bare window's {box}")
                if not measured:
                    continue
                others = max(others, outside)
                # Every start must end on the same screen, else something else was measured.
                if name in pictures and not same_screen(pictures[name], picture, box):
                    raise Failed(f"{name}: run {i + 1 - args.warmup} settled on another "
                                 f"picture than run 1")
                if name not in pictures:
                    pictures[name] = picture
                results[name].append((seconds, kib))
        rows = rows_of(results)
        report(rows, args.runs)
        if others:
            print(f"Note: up to {others} web engine processes of other programs ran meanwhile; "
                  "they share the engine's libraries and lower every PSS measured here.")
        if args.rows:
            with open(args.rows, "w") as f:
                json.dump({"runs": args.runs, "rows": rows}, f, indent=1)
        keep = args.keep
        return 0
    except Failed:
        keep = True
        raise
    finally:
        if scene:
            scene.close()
        if display:
            display.stop()
        if keep:
            log(f"the logs and first screens are kept in {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)

if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failed as e:
        log(str(e))
        sys.exit(1)
