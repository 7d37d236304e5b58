#!/usr/bin/env bash
# Sets up and builds the browser build (preset `web`), then serves its site, build-web/site/, on
# 127.0.0.1 until interrupted: ./web.sh [PORT], port 8000 unless another is given.
set -euo pipefail
cd "$(dirname "$0")"
usage="usage: ./web.sh [PORT]"
case "$#:${1-}" in
  1:-h | 1:--help)
    cat <<END
$usage
Installs what the browser build needs (./setup.sh web), builds the site into build-web/site/ and
serves it on 127.0.0.1, on port PORT (1 to 65535, 8000 unless given), until Ctrl+C.
END
    exit 0 ;;
  [01]:*) port=${1:-8000} ;;
  *) echo "$usage (one argument at most)" >&2; exit 2 ;;
esac
if ! [[ $port =~ ^[0-9]{1,5}$ ]] || ((10#$port < 1 || 10#$port > 65535)); then
  echo "$usage: the port must be a number from 1 to 65535, not '$port'" >&2
  exit 2
fi
port=$((10#$port))
./setup.sh web
echo "The demos: http://127.0.0.1:$port/ (Ctrl+C stops serving)"
exec python3 -m http.server --bind 127.0.0.1 --directory build-web/site "$port"
