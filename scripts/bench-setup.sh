# Sourced by the comparison scripts: installs what is missing, goes to the repository, and
# sets $dir (the build tree) and $work (a temporary folder, removed on exit), with an
# ImageMagick policy in $work that lets the peers use the memory these pictures need (Debian's
# policy stops at 256 MiB).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/deps.sh build test bench
dir=${LOOMSTEP_BUILD_DIR:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/policy.xml" <<'XML'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="disk" value="16GiB"/>
  <policy domain="resource" name="area" value="1GP"/>
</policymap>
XML
export MAGICK_CONFIGURE_PATH=$work
