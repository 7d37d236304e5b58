#!/usr/bin/env python3
"""The Windows build under wine, on desktops that the tests start themselves: an X server that
picks its own display (Xvfb, or Xorg's dummy driver, which switches modes) with openbox, as
tests/e2e/session.py starts them, and a wine prefix of the build's own whose wineserver and
services already run.

  desktop.py --build BUILD start             the suite's desktop (Xvfb), a ctest fixture
  desktop.py --build BUILD stop              ends it
  desktop.py --build BUILD run PROGRAM ARGS  PROGRAM under wine there: ctest's emulator

wine's service processes inherit the standard streams of the program that starts them, so a
harness that waits for a program's pipes to close would wait for the wineserver to end: they are
started here first with their streams closed, and `run` hands the program files, not pipes.
"""
import argparse
import fcntl
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from session import XSession  # noqa: E402

QUIET = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}


def wine_env(build, display=None, prefix="prefix"):
    """The environment of every wine command: the build's prefix, and no messages of wine's own
    (Debian's wine otherwise prints four lines about wine32 to every program's stderr)."""
    env = dict(os.environ, WINEPREFIX=os.path.join(build, "wine", prefix), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")  # no dialogs offering to install Mono and Gecko
    env.pop("WAYLAND_DISPLAY", None)
    if display is not None:
        env["DISPLAY"] = f":{display}"
    return env


def prepare_prefix(build, display, prefix="prefix"):
    """Makes the prefix once (about 5 s), then starts its wineserver to stay, and its services
    with their streams closed. Each X server gets a prefix of its own: wine keeps what it found
    of the first one's displays."""
    env = wine_env(build, display, prefix)
    os.makedirs(env["WINEPREFIX"], exist_ok=True)
    with open(env["WINEPREFIX"] + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        # A server left from an earlier run would end on its own a few seconds after its last program.
        subprocess.run(["wineserver", "-k"], env=env, timeout=60, **QUIET)
        subprocess.run(["wineserver", "-w"], env=env, timeout=60, **QUIET)
        subprocess.run(["wineserver", "-p"], env=env, timeout=60, check=True, **QUIET)
        if not os.path.exists(os.path.join(env["WINEPREFIX"], "system.reg")):
            subprocess.run(["wineboot", "-i"], env=env, timeout=300, check=True, **QUIET)
        subprocess.run(["wine", "cmd", "/c", "exit"], env=env, timeout=120, check=True, **QUIET)


def keep_desktop(build, display, prefix="prefix", detach=False):
    """A wine program that waits for good, so that wine's desktop process stays: started anew
    with each program, it would take the display's mode of that moment (a demo's 640 x 480, on
    a busy machine) for the desktop's own, and give it back when a demo ends."""
    # cmd waits for a line on a pipe whose writing end it holds itself, so none ever comes.
    read_end, write_end = os.pipe()
    keeper = subprocess.Popen(["wine", "cmd", "/k"], env=wine_env(build, display, prefix), stdin=read_end,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,),
                              start_new_session=detach)
    os.close(read_end)
    os.close(write_end)
    return keeper


def state_file(build):
    return os.path.join(build, "wine", "desktop.json")


def start(build):
    # Processes of their own sessions, which outlive this one: ctest's fixture ends here.
    session = XSession("xvfb", other_app=False, detach=True)
    session.start()
    prepare_prefix(build, session.number)
    session.processes.append(keep_desktop(build, session.number, detach=True))
    with open(state_file(build), "w") as state:
        json.dump({"display": session.number, "pids": [p.pid for p in session.processes], "dir": session.dir},
                  state)


def stop(build):
    subprocess.run(["wineserver", "-k"], env=wine_env(build), timeout=60, **QUIET)
    try:
        with open(state_file(build)) as state:
            found = json.load(state)
    except FileNotFoundError:
        return
    for pid in reversed(found["pids"]):
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    shutil.rmtree(found["dir"], ignore_errors=True)
    os.remove(state_file(build))


def windows_path(path):
    """A Linux path as wine's drive Z: names it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def call(build, command, env=None, timeout=600):
    """Runs a Windows program under wine on the suite's desktop: its exit status, stdout and stderr."""
    with open(state_file(build)) as state:
        display = json.load(state)["display"]
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        status = subprocess.run(["wine"] + command, env={**wine_env(build, display), **(env or {})},
                                stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=timeout).returncode
        out.seek(0)
        err.seek(0)
        return status, out.read(), err.read()


def run(build, command):
    status, out, err = call(build, command)
    sys.stdout.buffer.write(out)
    sys.stdout.flush()
    sys.stderr.buffer.write(err)
    sys.stderr.flush()
    return status


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("action", choices=("start", "stop", "run"))
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if args.action == "start":
        start(build)
    elif args.action == "stop":
        stop(build)
    else:
        sys.exit(run(build, args.command))


if __name__ == "__main__":
    main()
