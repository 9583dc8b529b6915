#!/usr/bin/env bash
# The Tango device server's package, made from an already built tree with
# cpack beside the panel's: jt6400-tango holds the server, its man page and
# documentation, and depends on cppTango; the panel's package holds none of
# it and depends on none of Tango's libraries (cppTango, omniORB, ZeroMQ).
# The unpacked server runs, carries Debian's hardening, and lintian finds no
# error.
# Usage: tango_package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
make_package() {
  if ! cpack --config "$1" -G DEB -B "$2" >"$2.log" 2>&1; then
    cat "$2.log" >&2
    fail "cpack could not build the package of $1"
  fi
  shopt -s nullglob
  local debs=("$2"/*.deb)
  [ ${#debs[@]} -eq 1 ] || fail "cpack made ${#debs[@]} .deb files from $1, not one"
  echo "${debs[0]}"
}
panel=$(make_package "$build/CPackConfig.cmake" "$work/panel")
server=$(make_package "$build/CPackTangoConfig.cmake" "$work/tango")
echo "packages: $(basename "$panel") $(basename "$server")"

[ "$(dpkg-deb --field "$server" Package)" = jt6400-tango ] || fail "the server's package is $(dpkg-deb --field "$server" Package)"
version=$(dpkg-deb --field "$server" Version)
[ "$version" = "$(dpkg-deb --field "$panel" Version)" ] || fail "the two packages have different versions"
depended() { dpkg-deb --field "$1" Depends | tr ',' '\n' | awk '{print $1}'; }
grep -qxF libtango9 <<<"$(depended "$server")" || fail "jt6400-tango does not depend on libtango9: $(depended "$server")"
for lib in libtango9 libomniorb4-2 libomnithread4 libzmq5; do
  ! grep -qxF "$lib" <<<"$(depended "$panel")" || fail "the panel's package depends on $lib"
done
! dpkg-deb --contents "$panel" | grep -q tango || fail "the panel's package holds files of the Tango server"

root=$work/root
dpkg-deb --extract "$server" "$root"
usr=$root/usr
[ "$(find "$root" -type f | sed "s:^$root/::" | sort | tr '\n' ' ')" = \
  "usr/bin/jt6400-tango usr/share/doc/jt6400-tango/README.md usr/share/doc/jt6400-tango/changelog.gz usr/share/doc/jt6400-tango/copyright usr/share/man/man1/jt6400-tango.1.gz " ] ||
  fail "jt6400-tango holds: $(find "$root" -type f | sed "s:^$root/::" | sort | tr '\n' ' ')"
header=$(gzip -dc "$usr/share/man/man1/jt6400-tango.1.gz" | sed -n '/^\.TH /p')
[[ "$header" == '.TH JT6400-TANGO "1" '* ]] || fail "man page header '$header'"
gzip -dc "$usr/share/man/man1/jt6400-tango.1.gz" | grep -q 'add\\-server jt6400\\-tango/lab1 JT6400' ||
  fail "the man page has no example of registering the server"
out=$("$usr/bin/jt6400-tango" --version) || fail "jt6400-tango --version failed"
[ "$out" = "jt6400-tango $version" ] || fail "jt6400-tango --version printed '$out', the package is $version"
out=$("$usr/bin/jt6400-tango" --help) || fail "jt6400-tango --help failed"
[[ "$out" == "Usage: jt6400-tango INSTANCE"* ]] || fail "jt6400-tango --help printed: $out"

exe=$usr/bin/jt6400-tango
LC_ALL=C readelf -hW "$exe" | grep -Eq 'Type: +DYN' || fail "not a position-independent executable"
LC_ALL=C readelf -lW "$exe" | grep -q GNU_RELRO || fail "no read-only relocations"
LC_ALL=C readelf -dW "$exe" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || fail "not linked with -z now"
symbols=$(LC_ALL=C readelf --dyn-syms -W "$exe")
grep -q '__stack_chk_fail' <<<"$symbols" || fail "no stack protector"
report=$(hardening-check --nocfprotection "$exe" 2>&1) || fail "hardening-check: $report"

lintian_status=0
lintian_out=$(lintian --tag-display-limit 0 "$server" 2>&1) || lintian_status=$?
if [ "$lintian_status" -gt 1 ]; then
  echo "$lintian_out" >&2
  fail "lintian could not check the package (exit status $lintian_status)"
fi
if grep -E '^E: |hardening-|no-changelog' <<<"$lintian_out" >&2; then
  fail "lintian reports errors, missing hardening or no changelog"
fi
echo "package checked: jt6400-tango"
