"""Install the build into a fresh prefix and use it as a desktop would (run under an X server).

Checks the installed files, validates the desktop entry and the AppStream metainfo, runs both
programs' --version, starts the installed editor from another working folder with a language file
that exists only in the installed tree, and reads its window title from the X server: the language
file must be found and the title must carry no suffix of the platform's.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image

build, version = sys.argv[1], sys.argv[2]
APP_ID = "org.loomstep.Loomstep"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


with tempfile.TemporaryDirectory() as tmp:
    prefix = os.path.join(tmp, "prefix")
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)

    share = os.path.join(prefix, "share")
    expected = ["bin/loomstep", "bin/loomstep-cli",
                f"share/applications/{APP_ID}.desktop", f"share/metainfo/{APP_ID}.metainfo.xml",
                f"share/icons/hicolor/scalable/apps/{APP_ID}.svg", "share/man/man1/loomstep-cli.1",
                "share/loomstep/data/lang/English.lang"]
    expected += [f"share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in (16, 32, 48, 128, 256)]
    for path in expected:
        check(os.path.isfile(os.path.join(prefix, path)), f"not installed: {path}")
    for s in (16, 256):
        with Image.open(os.path.join(share, f"icons/hicolor/{s}x{s}/apps/{APP_ID}.png")) as icon:
            check(icon.size == (s, s), f"icon {s}: size {icon.size}")

    for command in (["desktop-file-validate", os.path.join(share, f"applications/{APP_ID}.desktop")],
                    ["appstreamcli", "validate", "--no-net", os.path.join(share, f"metainfo/{APP_ID}.metainfo.xml")]):
        result = subprocess.run(command, capture_output=True, text=True)
        check(result.returncode == 0, f"{command[0]} failed: {result.stdout}{result.stderr}")

    for program in ("loomstep", "loomstep-cli"):
        out = subprocess.run([os.path.join(prefix, "bin", program), "--version"], capture_output=True,
                             text=True, cwd="/", env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        check(out.returncode == 0 and out.stdout.strip() == f"{program} {version}",
              f"{program} --version: {out.returncode} {out.stdout!r}")

    # A language that only the installed tree has, chosen in a settings folder of our own.
    with open(os.path.join(share, "loomstep/data/lang/Testish.lang"), "w", encoding="utf-8") as lang:
        lang.write("Language = Testish\nstrAppTitle = Probe\n")
    config = os.path.join(tmp, "config")
    os.makedirs(os.path.join(config, "Pellandor"))
    with open(os.path.join(config, "Pellandor", "Loomstep.conf"), "w", encoding="utf-8") as conf:
        conf.write("[5.0]\nInterfaceLanguage=Testish\nWelcomeScreen=false\n")
    anim = os.path.join(tmp, "my anim.gif")
    frames = [Image.new("RGB", (8, 8), c) for c in ("red", "blue")]
    frames[0].save(anim, save_all=True, append_images=frames[1:], duration=100, loop=0)

    env = dict(os.environ, XDG_CONFIG_HOME=config, QT_QPA_PLATFORM="xcb")
    editor = subprocess.Popen([os.path.join(prefix, "bin", "loomstep"), anim], cwd="/", env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    title = None
    try:
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and title is None:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(editor.pid)],
                                   capture_output=True, text=True)
            for window in found.stdout.split():
                name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True)
                if name.stdout.strip().startswith("Probe"):
                    title = name.stdout.strip()
            if editor.poll() is not None:
                break
            time.sleep(0.3)
    finally:
        editor.kill()
        _, err = editor.communicate(timeout=30)
    check(title == "Probe - my anim.gif", f"window title {title!r} (stderr: {err[-500:]})")

    # The Debian package: dependencies read off the binaries, and the same files.
    packages = os.path.join(tmp, "packages")
    subprocess.run(["cpack", "-G", "DEB", "-B", packages, "--config", os.path.join(build, "CPackConfig.cmake")],
                   check=True, stdout=subprocess.DEVNULL)
    debs = [f for f in os.listdir(packages) if f.endswith(".deb")]
    check(len(debs) == 1, f"packages made: {debs}")
    if debs:
        deb = os.path.join(packages, debs[0])
        depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], capture_output=True, text=True).stdout
        linked = subprocess.run(["ldd", os.path.join(prefix, "bin", "loomstep")], capture_output=True, text=True).stdout
        for library in ("libqt6widgets6", "libqt6gui6", "xdg-utils", "fonts-liberation2"):
            check(library in depends, f"Depends lacks {library}: {depends}")
        if "libavcodec" in linked:
            check("libavcodec" in depends, f"Depends lacks libavcodec: {depends}")
        listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True).stdout
        for path in expected:
            check("./usr/" + path in listing, f"package lacks {path}")

if failures:
    sys.exit("\n".join(failures))
print("installed tree complete, valid and used")
