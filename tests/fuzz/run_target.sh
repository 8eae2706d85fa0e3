#!/usr/bin/env bash
# Runs one fuzz target for a while and says what it reached.
#
#   run_target.sh BINARY NAME SECONDS SOURCE_DIR WORK_DIR
#
# The corpus grows in WORK_DIR/corpus/NAME (kept between runs), seeded from
# tests/fuzz/corpus/NAME and, for the URL parser, from the Web Platform Tests'
# URL data beside the repository. A crash, a broken property, a leak, an input
# that runs longer than the time-out or memory beyond the limit is a finding:
# the input is kept as tests/fuzz/findings/NAME-<kind>-<sha1> and the exit
# status is non-zero.
set -euo pipefail

binary=$1 name=$2 seconds=$3 source_dir=$4 work_dir=$5

seeds="$source_dir/tests/fuzz/corpus/$name"
corpus="$work_dir/corpus/$name"
findings="$source_dir/tests/fuzz/findings"
log="$work_dir/logs/$name.log"
# The targets' sandboxes go here; libFuzzer ends without running exit handlers.
tmp="$work_dir/tmp/$name"
rm -rf "$tmp"
mkdir -p "$corpus" "$findings" "$work_dir/logs" "$tmp"
dirs=("$corpus" "$seeds")

if [ "$name" = url ]; then
  wpt="$source_dir/../shared/testdata/url/urltestdata.json"
  if [ -f "$wpt" ]; then
    wpt_seeds="$work_dir/seeds/url-wpt"
    rm -rf "$wpt_seeds" && mkdir -p "$wpt_seeds"
    python3 - "$wpt" "$wpt_seeds" <<'PY'
import hashlib, json, os, sys
texts = set()
for case in json.load(open(sys.argv[1], encoding="utf-8")):
    if isinstance(case, dict):
        texts.update(v for k, v in case.items() if k in ("input", "base") and isinstance(v, str))
for text in texts:
    data = text.encode("utf-8", "surrogatepass")
    with open(os.path.join(sys.argv[2], hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)
PY
    dirs+=("$wpt_seeds")
  else
    echo "note: $wpt not found; the URL target starts from its own seeds only"
  fi
fi

# Per input: 10 s and 512 MB in one allocation; 2 GB resident in all.
options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512
         -print_final_stats=1 -artifact_prefix="$findings/$name-")
dict="$source_dir/tests/fuzz/$name.dict"
if [ -f "$dict" ]; then options+=(-dict="$dict"); fi
case $name in
  zip | bundle) options+=(-max_len=65536) ;;
  *) options+=(-max_len=8192) ;;
esac

status=0
TMPDIR="$tmp" "$binary" "${options[@]}" "${dirs[@]}" >"$log" 2>&1 || status=$?
rm -rf "$tmp"

final_stat() { grep -oE "stat::$1: *[0-9]+" "$log" | grep -oE '[0-9]+$' | tail -1 || true; }
execs=$(final_stat number_of_executed_units)
last=$(grep -E '^#[0-9]+' "$log" | grep 'cov:' | tail -1 || true)
cov=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*' || true)
ft=$(grep -o 'ft: [0-9]*' <<<"$last" | grep -o '[0-9]*' || true)
corp=$(grep -o 'corp: [0-9]*' <<<"$last" | grep -o '[0-9]*' || true)
rss=$(final_stat peak_rss_mb)
printf '%-13s %10s executions in %ss, coverage %s edges, %s features, corpus %s, peak %s MB\n' \
  "$name" "${execs:-?}" "$seconds" "${cov:-?}" "${ft:-?}" "${corp:-?}" "${rss:-?}"

if [ "$status" -ne 0 ]; then
  echo "FINDING in $name (exit status $status); the log is $log"
  grep -E 'ERROR: |runtime error:|property does not hold|SUMMARY:' "$log" | head -5 || true
  grep -o "Test unit written to .*" "$log" | sed 's/^Test unit written to /input saved: /' || true
  exit 1
fi
