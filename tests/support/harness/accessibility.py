"""The accessibility bus of one test, and a program's objects on it read as a screen
reader's software reads them. The end-to-end harness reads message boxes with these."""

import atexit
import os
import shutil
import subprocess
import tempfile
import time

WAIT = 15.0


class Failure(Exception):
    pass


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


def start_accessibility_bus():
    # A runtime directory of our own: the launcher puts its socket there, and suites side
    # by side would otherwise share one path and take each other's bus. The program
    # started after this inherits it.
    runtime = tempfile.mkdtemp(prefix="memoria-a11y-runtime-")
    atexit.register(shutil.rmtree, runtime, ignore_errors=True)
    os.environ["XDG_RUNTIME_DIR"] = runtime
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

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
    wait_for("the accessibility bus", bus_ready)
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
