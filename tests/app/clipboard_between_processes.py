"""Copy three frames in one running editor and paste them in another (run under an X server)."""
import subprocess
import sys

peer = sys.argv[1]
copier = subprocess.Popen([peer, "copy"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
try:
    line = copier.stdout.readline().strip()
    if line != "ready":
        sys.exit(f"the copying editor did not get ready: {line!r}")
    paste = subprocess.run([peer, "paste"], capture_output=True, text=True, timeout=60)
    sys.stdout.write(paste.stdout)
    sys.stderr.write(paste.stderr)
    sys.exit(paste.returncode)
finally:
    copier.stdin.close()
    copier.wait(timeout=30)
