#!/usr/bin/env bash
# Starts a new simulated generator and asks jt6400-cli for its identity the
# moment its port exists, many times over, while every core of the machine
# is busy (stress-ng, where installed). Each search must find the generator
# on the first try.
#   fresh_generator_test.sh JT6400_SIM JT6400_CLI [ROUNDS]
set -u
sim=$1
cli=$2
rounds=${3:-20}
work=$(mktemp -d)
load=""
cleanup() {
  [ -n "$load" ] && kill "$load" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
if command -v stress-ng >/dev/null; then
  stress-ng --cpu "$(nproc)" --timeout 300 --quiet &
  load=$!
fi
failed=0
for i in $(seq 1 "$rounds"); do
  rm -f "$work/COM3"
  coproc SIM { exec "$sim" --model 6424 --serial 4711 --link "$work/COM3" --trace "$work/trace"; }
  read -r -u "${SIM[0]}" device
  if ! out=$(JT6400_PORT_DIR=$work "$cli" identify 2>&1) || ! grep -q "4711" <<<"$out"; then
    echo "round $i: the search did not find the new generator on $device:"
    echo "$out"
    echo "its trace:"
    cat "$work/trace"
    failed=$((failed + 1))
  fi
  kill "$SIM_PID"
  wait "$SIM_PID" 2>/dev/null
done
echo "$failed of $rounds searches failed"
[ "$failed" -eq 0 ]
