#!/usr/bin/env bash
# The Debian package: built from this build tree, its file list and control fields, lintian
# and desktop-file-validate, then unpacked into a temporary root whose programs must run.
# Usage: test_package.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
src=$1 build=$2 version=$3

if ! command -v dpkg-deb >/dev/null; then
  echo "package test skipped: dpkg-deb is missing (scripts/setup installs dpkg-dev)"
  exit 77
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vz-package-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$src/scripts/package" --build-dir "$build" --output "$tmp" --no-build
arch=$(dpkg --print-architecture)
deb="$tmp/verizoriviz_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb; made: $(ls "$tmp")"

# Exactly these files, nothing of the build (libraries, headers, tests) besides them.
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort > "$tmp/files"
sort > "$tmp/expected" <<'EOT'
./usr/bin/verizoriviz
./usr/bin/verizoriviz-admin
./usr/share/applications/verizoriviz.desktop
./usr/share/doc/verizoriviz/changelog.gz
./usr/share/doc/verizoriviz/copyright
./usr/share/icons/hicolor/256x256/apps/verizoriviz.png
./usr/share/icons/hicolor/48x48/apps/verizoriviz.png
./usr/share/man/man1/verizoriviz-admin.1.gz
./usr/share/man/man1/verizoriviz.1.gz
./usr/share/verizoriviz/Reports/Report1.fr3
EOT
diff -u "$tmp/expected" "$tmp/files" || fail "file list differs"

[ "$(dpkg-deb -f "$deb" Package)" = verizoriviz ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for need in libfbclient2 libqt6widgets6 libqt6serialport6 libxlsxwriter fonts-liberation libc6; do
  case "$depends" in *"$need"*) ;; *) fail "Depends lacks $need" ;; esac
done

# lintian: no error (its own root warning aside, when the test runs as root).
lintian --fail-on error --tag-display-limit 0 "$deb" > "$tmp/lintian" 2>&1 || {
  cat "$tmp/lintian"; fail "lintian reports errors"; }
grep -q '^E:' "$tmp/lintian" && { cat "$tmp/lintian"; fail "lintian reports errors"; }
cat "$tmp/lintian"

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/verizoriviz.desktop" || fail "desktop entry"
for page in verizoriviz verizoriviz-admin; do
  zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q '^\.TH' || fail "manual page $page"
done

# The unpacked programs run: help without a display, and a new database.
admin="$root/usr/bin/verizoriviz-admin"
"$admin" --help > "$tmp/help" || fail "verizoriviz-admin --help exits with $?"
grep -q 'init-db' "$tmp/help" || fail "verizoriviz-admin --help does not name init-db"
"$root/usr/bin/verizoriviz" --help | grep -q 'ПРОФИЛЬ' || fail "verizoriviz --help"
export FIREBIRD_LOCK=${FIREBIRD_LOCK:-$tmp/lock}
"$admin" init-db "$tmp/lab.fdb" || fail "init-db exits with $?"
[ -s "$tmp/lab.fdb" ] || fail "init-db made no database"
"$admin" check-db "$tmp/lab.fdb" > "$tmp/check" || { cat "$tmp/check"; fail "check-db of the new database"; }

echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB, files: $(wc -l < "$tmp/files")"
