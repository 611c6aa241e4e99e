"""An X server of the test's own, and a person's hands and eyes on it.

Keys and clicks go in with xdotool and the XTEST extension; what comes back is the
screen's pixels, window names and the events the server sends."""

import os
import select
import subprocess
import time

from Xlib import X, XK, display as xdisplay, protocol
from Xlib.ext import xtest

from harness.failure import Failure
from harness.xserver import start_xvfb
from pictures import Picture

POLL = 0.05
# Qt's default double-click interval is 400 ms; a margin for a loaded machine.
DOUBLE_CLICK_INTERVAL = 0.6


class Desktop:
    """An Xvfb of our own, with an Italian keyboard, and the tools that drive it."""

    def __init__(self, artifacts, name):
        self.artifacts, self.name = artifacts, name
        self.server = None
        self.env = None
        self.x = None
        self.mapped = []  # (when, window id) of every top-level window mapped, in order
        self.pongs = set()
        self.serial = 0
        self.last_click = {}  # where the last click was, and when
        self._start()
        self._italian_keyboard()

    def _start(self):
        log = open(os.path.join(self.artifacts, f"{self.name}-xvfb.log"), "wb")
        # The keyboard layout set below outlives every client of the server (-noreset).
        self.server, display = start_xvfb(log)
        self.env = dict(os.environ, DISPLAY=display)

    def _italian_keyboard(self):
        # With a letter missing from the layout, xdotool remaps a spare key for it while it
        # types, and a busy game may read the key before the new map: "Giò" arrives as "Gi".
        # On the Italian layout every letter of our names has a key of its own.
        result = subprocess.run(["setxkbmap", "-layout", "it"], env=self.env,
                                capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise Failure(f"setxkbmap -layout it: {result.stderr.strip()}")
        self.x = xdisplay.Display(self.env["DISPLAY"])  # reads the keymap just set
        for letter in ("ograve", "egrave", "agrave"):
            if not self.x.keysym_to_keycode(XK.string_to_keysym(letter)):
                raise Failure(f"the keyboard layout has no key for {letter}")
        self.root = self.x.screen().root
        # Structure events of the root too: a program answers a ping with one of those.
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask)
        self.x.sync()
        self.atoms = {name: self.x.intern_atom(name) for name in
                      ("WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_PING", "_NET_WM_NAME",
                       "UTF8_STRING")}

    def close(self):
        if self.x is not None:
            self.x.close()
        if self.server is not None:
            self.server.terminate()
            try:
                self.server.wait(5)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True,
                                text=True, timeout=60)
        if check and result.returncode != 0:
            raise Failure(f"xdotool {' '.join(map(str, args))}: {result.stderr.strip()}")
        return result.stdout

    def events(self, timeout=0.0):
        """Takes in what the server has sent, waiting up to timeout for something."""
        if not self.x.pending_events() and timeout > 0:
            select.select([self.x.fileno()], [], [], timeout)
        while self.x.pending_events():
            event = self.x.next_event()
            if event.type == X.MapNotify and not event.override:
                self.mapped.append((time.monotonic(), event.window.id))
            elif event.type == X.ClientMessage and \
                    event.client_type == self.atoms["WM_PROTOCOLS"] and \
                    event.data[1][0] == self.atoms["_NET_WM_PING"]:
                self.pongs.add(event.data[1][1])

    def window_name(self, wid):
        window = self.x.create_resource_object("window", wid)
        try:
            name = window.get_full_property(self.atoms["_NET_WM_NAME"], self.atoms["UTF8_STRING"])
            if name is not None:
                return name.value.decode("utf-8", errors="replace")
            return window.get_wm_name()
        except Exception:  # gone meanwhile
            return None

    def viewable(self, wid):
        try:
            attributes = self.x.create_resource_object("window", wid).get_attributes()
        except Exception:
            return False
        return attributes.map_state == X.IsViewable

    def windows(self):
        """The visible top-level windows by name."""
        self.events()
        found = {}
        for child in self.root.query_tree().children:
            if self.viewable(child.id):
                name = self.window_name(child.id)
                if name is not None:
                    found[child.id] = name
        return found

    def geometry(self, wid):
        window = self.x.create_resource_object("window", wid)
        size = window.get_geometry()
        place = window.translate_coords(self.root, 0, 0)
        return -place.x, -place.y, size.width, size.height

    def screenshot(self):
        """The whole screen as the server holds it now."""
        width, height = self.root.get_geometry().width, self.root.get_geometry().height
        image = self.root.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        if len(data) != width * height * 4:
            raise Failure(f"screen image of {len(data)} bytes for {width}x{height}")
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4], data[1::4], data[0::4]
        return Picture(width, height, bytes(rgb))

    def save_screenshot(self, file_name):
        subprocess.run(["import", "-window", "root", os.path.join(self.artifacts, file_name)],
                       env=self.env, capture_output=True, timeout=60)

    def click(self, x, y):
        # Two clicks at one place within the platform's double-click interval are a
        # double-click, whose second press the game ignores: a person clicking the same
        # card again leaves that much time, and so do we.
        since = time.monotonic() - self.last_click.get((x, y), -DOUBLE_CLICK_INTERVAL)
        if since < DOUBLE_CLICK_INTERVAL:
            time.sleep(DOUBLE_CLICK_INTERVAL - since)
        self.xdotool("mousemove", x, y, "click", 1)
        self.last_click = {(x, y): time.monotonic()}

    def double_click(self, x, y):
        # 80 ms between the presses, well inside the platform's double-click interval.
        self.xdotool("mousemove", x, y, "click", "--repeat", 2, "--delay", 80, 1)

    def focus(self, wid):
        # Without a window manager, give the focus ourselves.
        self.x.create_resource_object("window", wid).set_input_focus(X.RevertToParent,
                                                                     X.CurrentTime)
        self.x.sync()

    def key(self, wid, *keys):
        self.focus(wid)
        self.xdotool("key", *keys)

    def press_return(self, wid):
        """Presses Return on the window; returns when the server has taken the key."""
        self.focus(wid)
        keycode = self.x.keysym_to_keycode(XK.string_to_keysym("Return"))
        xtest.fake_input(self.x, X.KeyPress, keycode)
        xtest.fake_input(self.x, X.KeyRelease, keycode)
        self.x.sync()
        return time.monotonic()

    def type_text(self, wid, text, delay=40):
        """Types the text at delay milliseconds a key."""
        self.focus(wid)
        self.xdotool("type", "--delay", delay, text)

    def ping(self, wid, timeout):
        """Waits until the program has handled every event sent to it before this call."""
        self.serial += 1
        serial = self.serial
        window = self.x.create_resource_object("window", wid)
        event = protocol.event.ClientMessage(
            window=window, client_type=self.atoms["WM_PROTOCOLS"],
            data=(32, [self.atoms["_NET_WM_PING"], serial, wid, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.x.sync()
        deadline = time.monotonic() + timeout
        while serial not in self.pongs:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise Failure(f"the program did not answer a ping within {timeout} s")
            self.events(min(remaining, POLL))

    def ask_to_close(self, wid):
        # What a window manager sends when the title bar's close button is pressed.
        window = self.x.create_resource_object("window", wid)
        event = protocol.event.ClientMessage(
            window=window, client_type=self.atoms["WM_PROTOCOLS"],
            data=(32, [self.atoms["WM_DELETE_WINDOW"], X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.x.sync()
