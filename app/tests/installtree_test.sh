#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves that prefix elsewhere and runs the batch tool
# and the model tool from there: every library, plug-in and resource must be found from the
# program's own folder, none in the build tree or under the first prefix.
# Usage: installtree_test.sh <cmake> <build-dir> <photograph>
set -euo pipefail
cmake=$1
build=$2
photo=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$work/first" >/dev/null
# The manifest names every file and link the install made, so an uninstall by it leaves none behind.
unlisted=$(comm -23 <(find "$work/first" ! -type d | sort) <(sort "$build/install_manifest.txt"))
[ -z "$unlisted" ] || fail "not in install_manifest.txt: $unlisted"
mv "$work/first" "$work/moved"
tree=$work/moved/lib/varnel-lumvex

for file in "$tree/bin/varnel-lumvex" "$tree"/lib/*.so "$tree"/qml/*/*.so \
            "$tree/Resources/crashpad/crashpad_handler"; do
    deps=$(ldd "$file")
    if grep -q "not found" <<<"$deps"; then fail "$file: $(grep 'not found' <<<"$deps")"; fi
    if grep -q -e "$build" -e "$work/first" <<<"$deps"; then fail "$file loads from outside the tree"; fi
done
for module in VImageIO VImageDisplay VImageProcessor VImageUtils VNetwork; do
    [ -f "$tree/qml/$module/qmldir" ] || fail "QML module $module"
done
[ -f "$tree/Resources/models/models.json" ] || fail "model descriptions"
for file in face_detection_back_256x256.onnx face_detection_front_128x128.onnx LICENSE-blazeface.txt; do
    [ -f "$tree/Resources/models/$file" ] || fail "face network file $file"
done
[ -d "$tree/Resources/lensfun/db" ] || fail "lens database link"

# A private home, so the run touches no real settings or logs.
for name in XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR; do
    mkdir -m 700 -p "$work/home/$name"
    export "$name=$work/home/$name"
done
# The model tool brings its own tree up to date, which needs nothing yet.
if ! "$tree/bin/weightfetch-cli" >"$work/models.log" 2>&1; then fail "weightfetch-cli: $(tail -3 "$work/models.log")"; fi
grep -q "The AI models are up to date." "$work/models.log" || fail "weightfetch-cli: $(tail -3 "$work/models.log")"
cp "$photo" "$work/photo.jpg"
if ! "$work/moved/bin/varnel-lumvex" --cli --log -o "$work/out" "$work/photo.jpg" 2>"$work/log"; then
    fail "batch run: $(tail -5 "$work/log")"
fi
[ -s "$work/out/photo.jpg" ] || fail "no output written"
if grep -q "Crashpad handler executable does not exist" "$work/log"; then fail "crash handler not found"; fi
echo "installed tree runs"
