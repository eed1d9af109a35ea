"""The editor killed (SIGKILL) after writing a recovery copy offers the work back at its next
start, and recovering gives the frames as they were before the kill (run under an X server).

Arguments: the editor, loomstep-cli."""
import glob
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

from PIL import Image

editor, cli = sys.argv[1:3]
root = tempfile.mkdtemp(prefix="loomstep-kill-")
env = dict(os.environ, HOME=root, XDG_CONFIG_HOME=f"{root}/config", XDG_STATE_HOME=f"{root}/state",
           XDG_CACHE_HOME=f"{root}/cache", QT_QPA_PLATFORM="xcb")
recovery = f"{root}/state/Pellandor/Loomstep/recovery"
os.makedirs(f"{root}/config/Pellandor")
with open(f"{root}/config/Pellandor/Loomstep.conf", "w") as conf:
    # A copy every 3 seconds; no welcome page in the way.
    conf.write("[5.0]\nRecoveryMinutes=0.05\nWelcomeScreen=false\n")


def run(*cmd):
    return subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=60)


def wait_for(what, test, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = test()
        if value:
            return value
        time.sleep(0.2)
    sys.exit(f"timed out waiting for {what}")


def window(name):
    found = run("xdotool", "search", "--name", name).stdout.split()
    return found[0] if found else None


def press(wid, *keys):
    run("xdotool", "windowfocus", "--sync", wid)
    for key in keys:
        run("xdotool", "key", "--clearmodifiers", key)
        time.sleep(0.3)


def frames_of(path):
    """Pixels and delays of every frame as loomstep-cli reads the file."""
    out = tempfile.mkdtemp(dir=root)
    result = run(cli, "frames", path, out)
    if result.returncode != 0:
        return None
    info = json.loads(run(cli, "info", path).stdout)
    pictures = [Image.open(p).convert("RGBA").tobytes() for p in sorted(glob.glob(f"{out}/frame-*.png"))]
    return pictures, [f["delay_ms"] for f in info["frames"]]


# Three frames of their own colours, 120 ms each.
source = f"{root}/work.gif"
colours = [(200, 30, 30), (30, 200, 30), (30, 30, 200)]
images = [Image.new("RGB", (64, 48), c) for c in colours]
for i, im in enumerate(images):
    im.putpixel((i, i), (255, 255, 255))
images[0].save(source, save_all=True, append_images=images[1:], duration=120, loop=0)
before, before_delays = frames_of(source)

first = subprocess.Popen([editor, source], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    main = wait_for("the editor's window", lambda: window("Loomstep - work.gif"))
    time.sleep(1)
    press(main, "ctrl+Delete")  # Delete Frame: the first goes

    def copy_with_two_frames():
        for path in glob.glob(f"{recovery}/*.loomstep"):
            got = frames_of(path)
            if got and len(got[0]) == 2:
                return path, got
        return None

    copy, in_copy = wait_for("a recovery copy of the edit", copy_with_two_frames)
    os.kill(first.pid, signal.SIGKILL)
    first.wait()
finally:
    if first.poll() is None:
        first.kill()

expected = (before[1:], before_delays[1:])
if in_copy != expected:
    sys.exit("the recovery copy does not hold the frames of before the kill")
if not os.path.exists(copy):
    sys.exit("the copy went with the killed editor")

second = subprocess.Popen([editor], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    dialog = wait_for("the recovery dialog", lambda: window("Recover Work"))
    time.sleep(0.5)
    press(dialog, "Return")  # Recover, the default button
    main = wait_for("the recovered document", lambda: window("Loomstep - work.gif"))
    time.sleep(0.5)
    press(main, "ctrl+s")  # saved where the work came from
    wait_for("the copy to go once saved", lambda: not os.path.exists(copy), 30)
    saved = frames_of(source)
    if saved != expected:
        sys.exit("the recovered and saved animation differs from the one before the kill")
finally:
    second.terminate()
    second.wait(timeout=30)
print("recovered", len(expected[0]), "frames")
