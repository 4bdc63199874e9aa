# Sourced by scripts/run, scripts/test and .ci/run.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Installs whatever of scripts/packages.txt is missing, and with --tests
# whatever of scripts/packages-test.txt too.
ensure_packages() {
    local lists=("$repo_root/scripts/packages.txt")
    [ "${1:-}" = "--tests" ] && lists+=("$repo_root/scripts/packages-test.txt")
    local missing=()
    local pkg
    while read -r pkg; do
        case "$pkg" in ''|'#'*) continue ;; esac
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done < <(cat "${lists[@]}")
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

jobs() { nproc 2>/dev/null || echo 2; }
