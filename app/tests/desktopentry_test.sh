#!/usr/bin/env bash
# Installs the build into a temporary prefix and asks the desktop's own tools about the entry there:
# it validates, names the installed program and an installed icon, and xdg-mime takes it as the
# default for JPEG photos once set. The entry is also written for a prefix with reserved characters,
# which its Exec line must quote, and for a relative prefix.
# Usage: desktopentry_test.sh <cmake> <build-dir> <source-dir> <identifier>
set -euo pipefail
cmake=$1
build=$2
source=$3
identifier=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/applications/$identifier.desktop
[ -f "$entry" ] || fail "no desktop entry at $entry"
desktop-file-validate "$entry" || fail "desktop-file-validate: $entry"
exec_line=$(grep '^Exec=' "$entry")
[ "$exec_line" = "Exec=$prefix/bin/varnel-lumvex %F" ] || fail "$exec_line"
[ -x "$prefix/bin/varnel-lumvex" ] || fail "the Exec line names no program"
grep -qx "Icon=$identifier" "$entry" || fail "$(grep '^Icon' "$entry" || echo 'no Icon line')"
icon=$prefix/share/icons/hicolor/256x256/apps/$identifier.png
[ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "no PNG icon at $icon"
grep -q '^MimeType=.*image/jpeg;.*image/x-nikon-nef;' "$entry" || fail "$(grep '^MimeType' "$entry" || echo 'no MimeType line')"

# xdg-mime with nothing but this prefix, another viewer and a private home, outside any desktop
# environment: the default set is the one it answers, first the other viewer, then ours.
mkdir -p "$work/home/.config" "$work/etc" "$work/other/applications"
printf '[Desktop Entry]\nType=Application\nName=Other viewer\nExec=%s %%F\nMimeType=image/jpeg;\n' \
    "$(command -v true)" >"$work/other/applications/other-viewer.desktop"
query() {
    env -i PATH="$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CONFIG_DIRS="$work/etc" \
        XDG_DATA_HOME="$work/other" XDG_DATA_DIRS="$prefix/share" xdg-mime "$@"
}
for entry_name in other-viewer.desktop "$identifier.desktop"; do
    query default "$entry_name" image/jpeg
    default=$(query query default image/jpeg)
    [ "$default" = "$entry_name" ] || fail "xdg-mime query default image/jpeg: '$default', not $entry_name"
done

odd=$work/'odd prefix $x'
"$cmake" -DCMAKE_INSTALL_PREFIX="$odd" -DVARNEL_BUNDLE_IDENTIFIER="$identifier" \
    -DVARNEL_DESKTOP_TEMPLATE="$source/app/varnel-lumvex.desktop.in" -P "$source/cmake/VarnelDesktopEntry.cmake" >/dev/null
quoted=$odd/share/applications/$identifier.desktop
desktop-file-validate "$quoted" || fail "desktop-file-validate: $quoted"
exec_line=$(grep '^Exec=' "$quoted")
[ "$exec_line" = "Exec=\"$work/odd prefix \\\\\$x/bin/varnel-lumvex\" %F" ] || fail "$exec_line"

# A relative prefix is taken from the current folder: the Exec line names the program absolutely.
mkdir "$work/current"
(cd "$work/current" && "$cmake" -DCMAKE_INSTALL_PREFIX=relative -DVARNEL_BUNDLE_IDENTIFIER="$identifier" \
    -DVARNEL_DESKTOP_TEMPLATE="$source/app/varnel-lumvex.desktop.in" -P "$source/cmake/VarnelDesktopEntry.cmake" >/dev/null)
relative=$work/current/relative/share/applications/$identifier.desktop
[ -f "$relative" ] || fail "no desktop entry at $relative"
exec_line=$(grep '^Exec=' "$relative")
[ "$exec_line" = "Exec=$work/current/relative/bin/varnel-lumvex %F" ] || fail "$exec_line"
echo "desktop entry installed and found"
