#!/bin/bash
# ipptool's IPP Everywhere and IPP/2.0 suites (as cups-ipp-utils ships
# them) against the printer application: a server of its own in a fresh
# folder, on a free loopback port with TLS off, with one file:// printer.
# Every test must pass except these, each known:
#   "Print-Job with job-hold-until"  PAPPL 1.3.1's Print-Job response of
#       a held job has no job-state-reasons.
#   "PWG 5100.14 section 5.1/5.2 - Required Operations and Attributes"
#       wants overrides-supported (document-number, pages): PAPPL 1.3.1
#       carries out no overrides, so the printer does not claim them.
# Usage: ipptool_suites.sh PRINTER-APP MAKE-SAMPLES
set -euo pipefail
app=$1
make_samples=$2
suites=/usr/share/cups/ipptool
# Each known failure with what alone it may expect in vain.
known_failures=("Print-Job with job-hold-until|EXPECTED: job-state-reasons"
                "PWG 5100.14 section 5.1/5.2 - Required Operations and Attributes|EXPECTED: overrides-supported")

folder=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$folder"
}
trap cleanup EXIT
export DRAVLIN_PRINTER_APP_DIR=$folder/instance
# A loopback port nobody listens on.
port=
for _ in $(seq 50); do
  candidate=$((20000 + RANDOM % 40000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
done
[ -n "$port" ] || { echo "no free port found"; exit 1; }
"$app" server -o server-port="$port" -o server-options=no-tls -o log-file="$folder/server.log" -o log-level=info &
server=$!
for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  sleep 0.1
done
mkdir "$folder/out"
"$app" add -d suite -v "file://$folder/out" -m pclxl_mono
uri=ipp://localhost:$port/ipp/print/suite

samples=$folder/samples
mkdir "$samples"
"$make_samples" "$samples" "$suites/ipp-everywhere.test" "$suites/ipp-2.0.test" "$suites/ipp-1.1.test" 2>/dev/null

failed=0
for suite in ipp-everywhere ipp-2.0; do
  (cd "$samples" && ipptool -I -t -f document-a4.pdf "$uri" "$suites/$suite.test") > "$folder/$suite.txt" 2>&1 || true
  echo "$suite: $(grep -c '\[PASS\]' "$folder/$suite.txt") passed, $(grep -c '\[SKIP\]' "$folder/$suite.txt") skipped," \
       "$(grep -c '\[FAIL\]' "$folder/$suite.txt") failed"
  while IFS= read -r line; do
    name=$(echo "$line" | sed -E 's/^ *//; s/ *\[FAIL\]$//')
    # The failure's reasons, up to the next test.
    reasons=$(sed -n "/$(printf '%s' "$line" | sed 's/[][\\/.*^$]/\\&/g')/,/\[\(PASS\|FAIL\|SKIP\)\]/p" \
                "$folder/$suite.txt" | grep 'EXPECTED:' | sed 's/^ *//' | sort -u)
    known=no
    for k in "${known_failures[@]}"; do
      # ipptool cuts long names to its column.
      case "${k%%|*}" in "$name"*) [ "$reasons" = "${k#*|}" ] && known=yes ;; esac
    done
    if [ "$known" = yes ]; then
      echo "  known failure: $name"
    else
      echo "  FAILED: $name"
      grep -A12 -F "$line" "$folder/$suite.txt" | sed 's/^/    /'
      failed=1
    fi
  done < <(grep '\[FAIL\]' "$folder/$suite.txt")
done
if ! kill -0 "$server" 2>/dev/null; then
  echo "the server died during the suites"
  failed=1
fi
exit $failed
