#!/usr/bin/env bash
# Sets up and builds the browser build (preset `web`), then serves its site, build-web/site/, on
# 127.0.0.1 until interrupted: ./web.sh [PORT], port 8000 unless another is given.
set -euo pipefail
cd "$(dirname "$0")"
port=${1:-8000}
if ! [[ $port =~ ^[0-9]+$ ]] || ((port < 1 || port > 65535)); then
  echo "web.sh: the port must be a number from 1 to 65535, not '$port'" >&2
  exit 2
fi
./setup.sh web
echo "The demos: http://127.0.0.1:$port/ (Ctrl+C stops serving)"
exec python3 -m http.server --bind 127.0.0.1 --directory build-web/site "$port"
