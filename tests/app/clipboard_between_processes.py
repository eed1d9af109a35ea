"""Copy in one running editor and paste in another (run under an X server).

Arguments: the peer program, then optionally its copy and paste modes (default: frames)."""
import subprocess
import sys

peer = sys.argv[1]
copy_mode, paste_mode = sys.argv[2:4] if len(sys.argv) >= 4 else ("copy", "paste")
copier = subprocess.Popen([peer, copy_mode], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
try:
    line = copier.stdout.readline().strip()
    if line != "ready":
        sys.exit(f"the copying editor did not get ready: {line!r}")
    paste = subprocess.run([peer, paste_mode], capture_output=True, text=True, timeout=60)
    sys.stdout.write(paste.stdout)
    sys.stderr.write(paste.stderr)
    sys.exit(paste.returncode)
finally:
    copier.stdin.close()
    copier.wait(timeout=30)
