# Sourced by the scripts of this folder.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Whether this user may run commands as root through sudo: at once, or, at
# a terminal, once sudo has asked for the password.
may_sudo() {
    command -v sudo >/dev/null 2>&1 || return 1
    sudo -n true 2>/dev/null && return 0
    [ -t 0 ] && [ -t 2 ] && sudo -v
}

# Installs whatever of scripts/packages.txt is missing, and with --tests
# whatever of scripts/packages-test.txt too, as root or through sudo. A user
# who may do neither is told what to install and the script ends.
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
    local sudo=
    if [ "$(id -u)" -ne 0 ]; then
        if ! may_sudo; then
            local named=${lists[0]#"$repo_root/"}
            [ ${#lists[@]} -eq 1 ] || named+=" and ${lists[1]#"$repo_root/"}"
            local why="has no sudo to install them"
            command -v sudo >/dev/null 2>&1 && why="may not install them through sudo"
            {
                echo "Missing packages: ${missing[*]}"
                echo "This user is not root and $why. Install them as root,"
                echo "    apt-get install ${missing[*]}"
                echo "(listed in $named), or run this script as root."
            } >&2
            return 1
        fi
        sudo=sudo
    fi
    echo "Installing: ${missing[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# Build and test jobs: CMake's own CMAKE_BUILD_PARALLEL_LEVEL where it is set,
# else one a core.
build_jobs() { echo "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}"; }
