#!/usr/bin/env bash
# Installs a build into a staging folder and checks what a user's system would get:
# every file in its place, the desktop entry and AppStream data accepted by their validators,
# the manual page and the shell completions in step with `nimbra-convert --help`, the data
# folders found from the installed programs, and the installed nimbra-convert converting an
# image from another current directory.
#
# Usage: InstallLayoutTest.sh BUILD_DIR SOURCE_DIR VERSION HAS_GUI HAS_APP [PROBE]
#   HAS_GUI  1 when the desktop program's data (skins, desktop entry, icon...) is built
#   HAS_APP  1 when the program nimbra is built
#   PROBE    a program printing ProgramDataFolder() of its arguments (built with the UI library)
set -uo pipefail

build=$1 source=$2 version=$3 has_gui=$4 has_app=$5 probe=${6:-}
app_id=io.github.corvane.Nimbra

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
stage=$(cd "$stage" && pwd -P)
prefix=$stage/usr
elsewhere=$stage/elsewhere
mkdir -p "$elsewhere"

if ! cmake --install "$build" --prefix "$prefix" >"$stage/install.log" 2>&1; then
    cat "$stage/install.log" >&2
    echo "FAIL: cmake --install failed (is the build complete?)" >&2
    exit 1
fi

# ---- the files, each where it belongs ----
expect_file() {
    [[ -f "$prefix/$1" && -s "$prefix/$1" ]] || fail "not installed: $1"
}
expect_program() {
    [[ -f "$prefix/bin/$1" && -x "$prefix/bin/$1" ]] || fail "not installed as a program: bin/$1"
}
# The width and height of a PNG file, from its IHDR chunk.
png_size() {
    local bytes
    bytes=$(od -An -tu1 -j16 -N8 "$1" | tr -s ' ' ' ')
    read -r w1 w2 w3 w4 h1 h2 h3 h4 <<<"$bytes"
    echo "$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))x$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))"
}

expect_program nimbra-convert
expect_file share/man/man1/nimbra-convert.1.gz
expect_file share/bash-completion/completions/nimbra-convert
expect_file share/zsh/vendor-completions/_nimbra-convert
expect_file share/doc/nimbra/copyright
expect_file share/doc/nimbra/changelog.gz
if [[ $has_app == 1 ]]; then
    expect_program nimbra
fi
if [[ $has_gui == 1 ]]; then
    for language in Cn En JP; do
        expect_file "share/nimbra/skin/nimbraskinRes_$language.zip"
    done
    expect_file "share/applications/$app_id.desktop"
    expect_file "share/metainfo/$app_id.metainfo.xml"
    expect_file "share/icons/hicolor/scalable/apps/$app_id.svg"
    for size in 16 24 32 48 64 128 256; do
        png=share/icons/hicolor/${size}x$size/apps/$app_id.png
        expect_file "$png"
        if [[ -f "$prefix/$png" && $(png_size "$prefix/$png") != "${size}x$size" ]]; then
            fail "$png is $(png_size "$prefix/$png"), not ${size}x$size"
        fi
    done
    expect_file share/man/man1/nimbra.1.gz
fi
# Nothing else: no stray files beside the skin archives, no empty folders.
if [[ $has_gui == 1 ]]; then
    stray=$(find "$prefix/share/nimbra/skin" -mindepth 1 ! -name 'nimbraskinRes_*.zip')
    [[ -z $stray ]] || fail "the skin folder holds more than the archives: $stray"
fi
empty=$(find "$prefix" -type d -empty)
[[ -z $empty ]] || fail "empty folders installed: $empty"
shopt -s nullglob
for document in "$source"/doc/*.doc; do
    expect_file "share/nimbra/doc/$(basename "$document")"
    # ... and the same help as an HTML page, for desktops without a program for RTF
    expect_file "share/nimbra/doc/$(basename "$document" .doc).html"
done
shopt -u nullglob

# ---- the desktop's own validators, where they are installed ----
if [[ $has_gui == 1 ]]; then
    desktop=$prefix/share/applications/$app_id.desktop
    metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $app_id.desktop"
    else
        echo "note: desktop-file-validate not installed, not run" >&2
    fi
    if command -v appstreamcli >/dev/null; then
        appstreamcli validate --no-net --explain "$metainfo" >"$stage/appstream.log" 2>&1 ||
            { cat "$stage/appstream.log" >&2; fail "appstreamcli rejects $app_id.metainfo.xml"; }
    else
        echo "note: appstreamcli not installed, not run" >&2
    fi
    # The entry starts an installed program and shows an installed icon.
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    icon_name=$(sed -n 's/^Icon=//p' "$desktop")
    [[ $exec_name == nimbra ]] || fail "the desktop entry starts '$exec_name', not nimbra"
    [[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon_name.svg" ]] ||
        fail "the desktop entry's icon '$icon_name' is not installed"
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
        fail "the AppStream data does not name the desktop entry $app_id.desktop"
    grep -q "<release version=\"$version\"" "$metainfo" ||
        fail "the AppStream data has no release $version"
    # The screenshot is a file of this repository, as its web address on the main branch names it.
    screenshot=$(sed -n 's|.*<image>https://raw.githubusercontent.com/[^/]*/[^/]*/main/\(.*\)</image>.*|\1|p' "$metainfo")
    [[ -n $screenshot && -f "$source/$screenshot" ]] ||
        fail "the AppStream screenshot '$screenshot' is no file of the repository"
fi

# ---- manual page and completions list every option that --help lists ----
convert=$prefix/bin/nimbra-convert
help=$(cd "$elsewhere" && "$convert" --help) || fail "nimbra-convert --help failed"
options=$(grep -oE -- '--[a-z][a-z-]+' <<<"$help" | sort -u)
[[ -n $options ]] || fail "no options found in nimbra-convert --help"
man_text=$(gzip -dc "$prefix/share/man/man1/nimbra-convert.1.gz" | sed 's/\\-/-/g')
grep -q '^\.TH NIMBRA-CONVERT' <<<"$man_text" || fail "nimbra-convert.1 is no manual page"
for option in $options; do
    grep -q -- "$option\b" <<<"$man_text" || fail "nimbra-convert.1 does not list $option"
    grep -q -- "$option\b" "$prefix/share/bash-completion/completions/nimbra-convert" ||
        fail "the bash completion does not offer $option"
    grep -q -- "$option\b" "$prefix/share/zsh/vendor-completions/_nimbra-convert" ||
        fail "the zsh completion does not offer $option"
done
bash -n "$prefix/share/bash-completion/completions/nimbra-convert" ||
    fail "the bash completion is no valid bash"
# With bash-completion present, the completion runs: what it offers for the words given.
bash_completion=/usr/share/bash-completion/bash_completion
complete_words() {
    bash -c 'source "$1" && source "$2" && shift 2 || exit 1
        COMP_WORDS=("$@") COMP_CWORD=$(($# - 1)) COMP_LINE="$*" COMP_POINT=${#COMP_LINE}
        _nimbra_convert
        echo "${COMPREPLY[*]}"' \
        _ "$bash_completion" "$prefix/share/bash-completion/completions/nimbra-convert" "$@"
}
if [[ -f $bash_completion ]]; then
    for option in $options; do
        [[ " $(complete_words nimbra-convert "$option") " == *" $option "* ]] ||
            fail "the bash completion does not complete $option"
    done
    for case in "--rotate |0 90 180 270" "--rotate=9|90" "--page-size b|b5" "-o out.pdf --sc|--scale"; do
        words=${case%%|*} expected=${case#*|}
        read -ra split_words <<<"$words"
        [[ $words == *" " ]] && split_words+=("")
        offered=$(complete_words nimbra-convert "${split_words[@]}")
        [[ $offered == "$expected" ]] ||
            fail "bash completes 'nimbra-convert $words' with '$offered', not '$expected'"
    done
fi
if command -v zsh >/dev/null; then
    zsh -n "$prefix/share/zsh/vendor-completions/_nimbra-convert" ||
        fail "the zsh completion is no valid zsh"
fi
if [[ $has_gui == 1 ]]; then
    gzip -dc "$prefix/share/man/man1/nimbra.1.gz" | grep -q '^\.TH NIMBRA 1' ||
        fail "nimbra.1 is no manual page"
fi
# groff formats each page without a warning (as lintian checks it).
if command -v man >/dev/null; then
    for page in "$prefix"/share/man/man1/*.1.gz; do
        warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
            man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
        [[ -z $warnings ]] || fail "groff warns on $(basename "$page"): $warnings"
    done
fi

# ---- the installed nimbra-convert, run from another folder ----
version_line=$(cd "$elsewhere" && "$convert" --version)
[[ $version_line == "nimbra-convert $version" ]] ||
    fail "nimbra-convert --version says '$version_line', not 'nimbra-convert $version'"
# A 3x2 RGB PNG: red, green, blue in each row.
base64 -d >"$elsewhere/tiny.png" <<<'iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAEElEQVR4nGP4z8DAAMFwFgA72AX73hA3ZQAAAABJRU5ErkJggg=='
if (cd "$elsewhere" && "$convert" --quiet tiny.png -o tiny.pdf); then
    qpdf --check "$elsewhere/tiny.pdf" >/dev/null || fail "qpdf --check rejects the converted PDF"
    pages=$(pdfinfo "$elsewhere/tiny.pdf" | sed -n 's/^Pages: *//p')
    [[ $pages == 1 ]] || fail "the converted PDF has '$pages' pages, not 1"
    image=$(pdfimages -list "$elsewhere/tiny.pdf" | awk 'NR == 3 { print $4 "x" $5 }')
    [[ $image == 3x2 ]] || fail "the converted PDF holds a '$image' image, not 3x2"
else
    fail "the installed nimbra-convert did not convert tiny.png"
fi

# ---- where the programs find their data: beside themselves, else in the installed tree ----
if [[ -n $probe ]]; then
    real_build=$(cd "$build" && pwd -P)
    beside=$(cd "$elsewhere" && "$probe" skin)
    [[ $beside == "$real_build/skin" ]] ||
        fail "in the build tree the skin folder is '$beside', not $real_build/skin"
    cp "$probe" "$prefix/bin/program-folder-probe"
    found=$(cd "$elsewhere" && "$prefix/bin/program-folder-probe" skin doc | tr '\n' ' ')
    [[ $found == "$prefix/share/nimbra/skin $prefix/share/nimbra/doc " ]] ||
        fail "installed, the data folders are '$found', not under $prefix/share/nimbra"
    rm -f "$prefix/bin/program-folder-probe"
fi

# ---- the desktop program starts from its desktop entry's command ----
if [[ $has_app == 1 && $has_gui == 1 ]]; then
    runtime=$stage/runtime
    mkdir -m 700 "$runtime"
    (cd "$elsewhere" && PATH="$prefix/bin:$PATH" QT_QPA_PLATFORM=offscreen \
        XDG_RUNTIME_DIR="$runtime" timeout 5 "$exec_name" >"$stage/nimbra.log" 2>&1)
    status=$?
    # Still running after five seconds (ended by timeout) is a program that started.
    [[ $status == 124 ]] ||
        { cat "$stage/nimbra.log" >&2; fail "the installed nimbra ended with $status at start"; }
fi

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install layout OK"
