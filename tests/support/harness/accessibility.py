"""The accessibility bus of one test, and a program's objects on it read as a screen
reader's software reads them: the screen-reader harnesses read the whole window with these,
the end-to-end harness its message boxes."""

import atexit
import os
import shutil
import subprocess
import tempfile
import time

from harness.failure import Failure

WAIT = 15.0


class LoggedProgram:
    """The program under test, its output kept in a log that a failure quotes if it ends."""

    def __init__(self, program, env, log_path):
        self.log_path = log_path
        self.log = open(log_path, "w")
        self.process = subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=subprocess.STDOUT)

    def alive(self):
        if self.process.poll() is not None:
            self.log.flush()
            with open(self.log_path) as f:
                raise Failure(f"the program ended (status {self.process.returncode}):\n"
                              f"{f.read()}")


def wait_for(what, probe, timeout=WAIT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        result = probe()
        if result:
            return result
        time.sleep(0.1)
    raise Failure(f"timed out waiting for {what}")


def start_accessibility_bus(env=None, timeout=WAIT):
    """Starts the accessibility bus on the session bus; returns its launcher's process.

    The launcher puts its socket in XDG_RUNTIME_DIR, which must be the test's own, or
    suites side by side would share one path and take each other's bus: env gives one,
    else this process gets a temporary one, which the program started after inherits."""
    if env is None:
        runtime = tempfile.mkdtemp(prefix="memoria-a11y-runtime-")
        atexit.register(shutil.rmtree, runtime, ignore_errors=True)
        os.environ["XDG_RUNTIME_DIR"] = runtime
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def bus_ready():
        # Asks the session bus who owns the name; asking the bus itself would start a
        # second launcher by activation.
        reply = subprocess.run(["dbus-send", "--session", "--print-reply",
                                "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
                               capture_output=True, text=True)
        if launcher.poll() is not None:
            raise Failure(f"at-spi-bus-launcher ended with status {launcher.returncode}")
        return reply.returncode == 0 and "boolean true" in reply.stdout
    wait_for("the accessibility bus", bus_ready, timeout)
    return launcher


def walk(node, depth=0):
    if node is None or depth > 30:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def texts_of(acc):
    """Every text the object hands to a client."""
    acc.clear_cache()
    found = {"name": acc.name or "", "description": acc.description or ""}
    try:
        text = acc.queryText()
        found["text"] = text.getText(0, text.characterCount)
    except NotImplementedError:
        pass
    try:
        found["value"] = str(acc.queryValue().currentValue)
    except NotImplementedError:
        pass
    try:
        action = acc.queryAction()
        for i in range(action.nActions):
            found[f"action {i}"] = " ".join([action.getName(i), action.getDescription(i),
                                             action.getKeyBinding(i)])
    except NotImplementedError:
        pass
    found["attributes"] = " ".join(sorted(acc.getAttributes() or []))
    return found

def application(pyatspi, pid):
    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        return None
    return wait_for("the program on the accessibility bus", find)
