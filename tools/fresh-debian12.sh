#!/usr/bin/env bash
# Runs one of the README's commands as a new user would: in a freshly made minimal Debian 12
# root (mmdebstrap --variant=minbase bookworm, with only git and ca-certificates added),
# as root, on a clone of the commit under test (HEAD), with nothing else set up.
#
#   tools/fresh-debian12.sh            bash tools/run-example.sh in the new root
#   tools/fresh-debian12.sh --test     bash tools/test.sh in the new root (long)
#
# The root comes from this machine's own Debian apt sources and apt settings, and it gets
# this machine's pip configuration and certificates, since a machine may reach its package
# registries only through them. It is thrown away afterwards. Making a root needs root (or
# sudo that asks no password) and mmdebstrap; without either kind of root the script says
# so in one line and ends without failing.
set -euo pipefail
cd "$(dirname "$0")/.."

COMMAND="bash tools/run-example.sh"
case "${1:-}" in
  "") ;;
  --test) COMMAND="bash tools/test.sh" ;;
  *) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO=(sudo -n --preserve-env)
  else
    echo "== fresh Debian 12 root: skipped, making one needs root (or sudo that asks no password)"
    exit 0
  fi
fi
command -v mmdebstrap >/dev/null 2>&1 || { echo "mmdebstrap is missing: tools/setup.sh installs it" >&2; exit 1; }

COMMIT="$(git rev-parse HEAD)"

# This machine's Debian sources, as apt knows them (whatever mirror or proxy it uses):
# one "deb URI SUITE COMPONENT" line each, for every index of origin Debian.
mapfile -t SOURCES < <(LC_ALL=C apt-cache policy | awk '
  /^ *-?[0-9]+ [a-z+]+:\/\/[^ ]+ [^ ]+ [^ ]+ Packages$/ { uri = $2; where = $3; next }
  uri != "" && /^ *release / {
    if ($0 ~ /o=Debian(,|$)/) {
      n = split(where, part, "/"); component = part[n]
      print "deb " uri " " substr(where, 1, length(where) - length(component) - 1) " " component
    }
    uri = ""
  }')
[ ${#SOURCES[@]} -gt 0 ] || { echo "No Debian apt source on this machine (run apt-get update?)" >&2; exit 1; }

# apt settings of the Acquire group (proxies, validity checks) carry over as they are.
APT_OPTIONS=()
for f in /etc/apt/apt.conf /etc/apt/apt.conf.d/*; do
  [ -f "$f" ] && grep -q 'Acquire' "$f" && APT_OPTIONS+=("--aptopt=$f")
done

# Files to copy in at the same path: this machine's certificate bundle, pip's configuration
# files, and every absolute file path that the configuration or the environment variables
# below name (certificates, constraints).
HOST_FILES=(/etc/ssl/certs/ca-certificates.crt /etc/pip.conf /etc/xdg/pip/pip.conf "$HOME/.config/pip/pip.conf" \
  "$HOME/.pip/pip.conf" "${PIP_CONFIG_FILE:-}")
for f in "${HOST_FILES[@]}"; do
  [ -n "$f" ] && [ -f "$f" ] || continue
  for word in $(sed -n 's/^[^#;[]*=//p' "$f"); do
    word="${word#file://}"
    [ "${word#/}" != "$word" ] && [ -f "$word" ] && HOST_FILES+=("$word")
  done
done
# Inside, the environment of a login as root, plus pip's and the certificates' variables.
ENVIRONMENT="HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb"
for var in $(compgen -e); do
  case "$var" in PIP_*|SSL_CERT_FILE|SSL_CERT_DIR|REQUESTS_CA_BUNDLE|CURL_CA_BUNDLE)
    ENVIRONMENT+=" $var=$(printf '%q' "${!var}")"
    for word in ${!var}; do
      [ "${word#/}" != "$word" ] && [ -f "$word" ] && HOST_FILES+=("$word")
    done ;;
  esac
done
# The root's own user is root, whose home is /root.
COPIES=""
for f in "${HOST_FILES[@]}"; do
  [ -n "$f" ] && [ -f "$f" ] || continue
  inside="$f"
  case "$f" in "$HOME"/*) inside="/root/${f#"$HOME"/}" ;; esac
  COPIES+="mkdir -p \"\$1$(dirname "$inside")\" && cp \"$f\" \"\$1$inside\"; "
done

# Where namespaces can be had, the root's mounts and processes live in their own, so
# nothing of it outlives the run, however that ends.
MODE=()
if "${SUDO[@]}" unshare --mount --pid --fork true 2>/dev/null; then MODE=(--mode=unshare); fi

echo "== fresh Debian 12 root: $COMMAND on $COMMIT"
"${SUDO[@]}" mmdebstrap "${MODE[@]}" --quiet --variant=minbase --include=git,ca-certificates --format=null "${APT_OPTIONS[@]}" \
  --customize-hook="$COPIES"'git clone --quiet --no-hardlinks "'"$PWD"'" "$1/root/tolva-sdk" && git -C "$1/root/tolva-sdk" checkout --quiet --detach '"$COMMIT" \
  --customize-hook='chroot "$1" env -i '"$ENVIRONMENT"' sh -c "cd /root/tolva-sdk && '"$COMMAND"'"' \
  bookworm /dev/null "${SOURCES[@]}"
echo "== fresh Debian 12 root: $COMMAND passed"
