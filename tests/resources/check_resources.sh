#!/usr/bin/env bash
# Checks the resources of a built Pelnor.exe: every type, name and language in
# wrestool's listing, the icon images and their directory, the cursor, the
# globe, the manifest and the whole version block. Prints each difference and
# exits 1 when there is one.
set -uo pipefail

exe=${1:?usage: check_resources.sh PATH/TO/Pelnor.exe}
command -v wrestool >/dev/null || { echo "check_resources: wrestool (icoutils) is not installed" >&2; exit 2; }
[ -f "$exe" ] || { echo "check_resources: no file $exe" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

listing=$(wrestool -l "$exe" 2>"$work/wrestool.err")
if [ -z "$listing" ]; then
  echo "FAIL: $exe has no resources that wrestool can list: $(cat "$work/wrestool.err")" >&2
  exit 1
fi

# --- The listing ---------------------------------------------------------------

# The languages of every resource of a type and name, one a line.
languages_of() {
  sed -n "s/^--type=$1 --name=$2 --language=\([0-9]*\) .*/\1/p" <<<"$listing"
}

expect_resource() {  # TYPE NAME LANGUAGE WHAT
  local found
  found=$(languages_of "$1" "$2" | tr '\n' ' ')
  [ "$found" = "$3 " ] || fail "$4: expected type $1, name $2 in language $3 only; found languages: ${found:-none}"
}

expect_resource 14 1 0 "application icon group"
for id in 30001 30002 30003 30004; do
  expect_resource 3 "$id" 0 "application icon image $id"
done
expect_resource 12 101 0 "hand cursor"
expect_resource 14 102 0 "globe"
expect_resource 24 1 1033 "manifest"
expect_resource 16 1 1031 "version block"
for type in 24:manifest 16:"version block"; do
  count=$(grep -c -- "^--type=${type%%:*} " <<<"$listing")
  [ "$count" = 1 ] || fail "expected one ${type#*:}, found $count"
done

# --- Reading raw resources -----------------------------------------------------

# Loads a raw resource into the byte array B; returns 1 when it is missing.
load() {  # TYPE NAME
  local file=$work/$1-$2.bin
  wrestool -x --raw -t "$1" -n "$2" "$exe" >"$file" 2>/dev/null && [ -s "$file" ] || return 1
  # shellcheck disable=SC2207  # od prints plain numbers
  B=($(od -An -v -tu1 "$file"))
}

# The little-endian number at an offset of B, in REPLY; 0 past the end.
u8() { REPLY=${B[$1]:-0}; }
u16() { REPLY=$(( ${B[$1]:-0} | ${B[$1 + 1]:-0} << 8 )); }
u32() { REPLY=$(( ${B[$1]:-0} | ${B[$1 + 1]:-0} << 8 | ${B[$1 + 2]:-0} << 16 | ${B[$1 + 3]:-0} << 24 )); }

expect_field() {  # WHAT READER OFFSET EXPECTED
  "$2" "$3"
  [ "$REPLY" = "$4" ] || fail "$1: expected $4, found $REPLY"
}

# The header of an icon or cursor image at an offset: a BITMAPINFOHEADER whose
# height counts the colour rows and the mask rows.
expect_bitmap() {  # WHAT OFFSET SIZE BITS
  expect_field "$1 header size" u32 "$2" 40
  expect_field "$1 width" u32 $(($2 + 4)) "$3"
  expect_field "$1 height (colour and mask)" u32 $(($2 + 8)) $(($3 * 2))
  expect_field "$1 planes" u16 $(($2 + 12)) 1
  expect_field "$1 bits per pixel" u16 $(($2 + 14)) "$4"
}

size_of() {  # TYPE NAME: the size wrestool lists
  sed -n "s/^--type=$1 --name=$2 .*size=\([0-9]*\)\].*/\1/p" <<<"$listing" | head -n 1
}

# --- Icons ---------------------------------------------------------------------

# Checks a group's entries against "SIZE:BITS" words, one per image, and sets
# IMAGE_IDS to the IDs the entries name.
expect_icon_group() {  # WHAT NAME SIZE:BITS...
  local what=$1 name=$2 i=0 entry wanted size bits
  shift 2
  IMAGE_IDS=()
  if ! load 14 "$name"; then fail "$what: icon group $name missing"; return; fi
  expect_field "$what directory type" u16 2 1
  expect_field "$what image count" u16 4 $#
  for wanted in "$@"; do
    size=${wanted%%:*} bits=${wanted##*:} entry=$((6 + 14 * i))
    expect_field "$what entry $i width" u8 "$entry" "$size"
    expect_field "$what entry $i height" u8 $((entry + 1)) "$size"
    expect_field "$what entry $i colour count" u8 $((entry + 2)) 0
    expect_field "$what entry $i planes" u16 $((entry + 4)) 1
    expect_field "$what entry $i bits per pixel" u16 $((entry + 6)) "$bits"
    u16 $((entry + 12))
    IMAGE_IDS+=("$REPLY")
    expect_field "$what entry $i size in bytes" u32 $((entry + 8)) "$(size_of 3 "$REPLY")"
    i=$((i + 1))
  done
}

expect_icon_image() {  # WHAT ID SIZE BITS
  if ! load 3 "$2"; then fail "$1: icon image $2 missing"; return; fi
  expect_bitmap "$1" 0 "$3" "$4"
}

# A 32-bit image has its own alpha: some pixels fully transparent, some opaque.
expect_alpha() {  # WHAT ID SIZE
  local alphas
  load 3 "$2" || return
  alphas=$(for ((p = 40 + 3; p < 40 + $3 * $3 * 4; p += 4)); do echo "${B[$p]}"; done | sort -un | tr '\n' ' ')
  [[ " $alphas" == " 0 "* && "$alphas" == *" 255 " ]] ||
    fail "$1: expected an alpha channel from 0 to 255, found the values: $alphas"
}

expect_icon_group "application icon" 1 32:24 16:24 32:32 16:32
[ "${IMAGE_IDS[*]}" = "30001 30002 30003 30004" ] ||
  fail "application icon: expected the images 30001 30002 30003 30004 in that order, found: ${IMAGE_IDS[*]}"
expect_icon_image "application icon 30001" 30001 32 24
expect_icon_image "application icon 30002" 30002 16 24
expect_icon_image "application icon 30003" 30003 32 32
expect_icon_image "application icon 30004" 30004 16 32
expect_alpha "application icon 30003" 30003 32
expect_alpha "application icon 30004" 30004 16

expect_icon_group "globe" 102 16:8
for id in "${IMAGE_IDS[@]}"; do
  if ((id >= 30001 && id <= 30004)); then fail "globe: its image $id is one of the application icon's"; fi
  expect_icon_image "globe image $id" "$id" 16 8
done

# --- The hand cursor -------------------------------------------------------------

if load 12 101; then
  expect_field "cursor directory type" u16 2 2
  expect_field "cursor image count" u16 4 1
  expect_field "cursor entry width" u16 6 32
  expect_field "cursor entry height (colour and mask)" u16 8 64
  expect_field "cursor entry bits per pixel" u16 12 1
  u16 18
  cursor=$REPLY
  if load 1 "$cursor"; then
    expect_field "cursor hot spot x" u16 0 5
    expect_field "cursor hot spot y" u16 2 0
    expect_bitmap "cursor image" 4 32 1
  else
    fail "cursor image $cursor missing"
  fi
else
  fail "cursor group 101 missing"
fi

# --- The manifest ------------------------------------------------------------------

# Every element named must carry every attribute given, in any order.
expect_element() {  # ELEMENT ATTRIBUTE="VALUE"...
  local element=$1 tags tag attribute found
  shift
  tags=$(tr -s ' \t\r\n' ' ' <"$work/manifest.xml" | grep -o "<$element [^>]*>")
  for attribute in "$@"; do
    found=0
    while IFS= read -r tag; do
      [[ "$tag" == *" $attribute"[\ /\>]* ]] && found=1
    done <<<"$tags"
    [ "$found" = 1 ] || fail "manifest: no <$element> with $attribute"
  done
}

if wrestool -x --raw -t 24 -n 1 "$exe" >"$work/manifest.xml" 2>/dev/null && [ -s "$work/manifest.xml" ]; then
  tr -s ' \t\r\n' ' ' <"$work/manifest.xml" | grep -q '<assembly [^>]*manifestVersion="1.0"' ||
    fail "manifest: no <assembly manifestVersion=\"1.0\">"
  # The program's own identity comes first, then the dependency's.
  first_identity=$(tr -s ' \t\r\n' ' ' <"$work/manifest.xml" | grep -o '<assemblyIdentity [^>]*>' | head -n 1)
  for attribute in 'type="win32"' 'processorArchitecture="*"' 'version="6.0.0.0"' 'name="Company"'; do
    [[ "$first_identity" == *" $attribute"* ]] || fail "manifest: the program's identity lacks $attribute"
  done
  tr -s ' \t\r\n' ' ' <"$work/manifest.xml" |
    grep -q '<dependency> *<dependentAssembly> *<assemblyIdentity [^>]*name="Microsoft.Windows.Common-Controls"' ||
    fail "manifest: no dependency on Microsoft.Windows.Common-Controls"
  dependency=$(tr -s ' \t\r\n' ' ' <"$work/manifest.xml" |
    grep -o '<assemblyIdentity [^>]*name="Microsoft.Windows.Common-Controls"[^>]*>')
  for attribute in 'type="win32"' 'version="6.0.0.0"' 'processorArchitecture="*"' 'language="*"' \
    'publicKeyToken="6595b64144ccf1df"'; do
    [[ "$dependency" == *" $attribute"* ]] || fail "manifest: the common-controls dependency lacks $attribute"
  done
  expect_element trustInfo 'xmlns="urn:schemas-microsoft-com:asm.v3"'
  expect_element requestedExecutionLevel 'level="asInvoker"' 'uiAccess="false"'
  tr -s ' \t\r\n' ' ' <"$work/manifest.xml" |
    grep -q '<trustInfo [^>]*> *<security> *<requestedPrivileges> *<requestedExecutionLevel ' ||
    fail "manifest: requestedExecutionLevel is not in trustInfo/security/requestedPrivileges"
  if command -v xmllint >/dev/null; then
    xmllint --noout "$work/manifest.xml" 2>/dev/null || fail "manifest: not well-formed XML"
  fi
else
  fail "manifest 24/1 cannot be extracted"
fi

# --- The version block ---------------------------------------------------------------

# Reads the node of the version tree at an offset into NODE_*: its length, its
# value's length and type (1 text in characters, 0 binary in bytes), key,
# where its value and its children start, and where it ends.
ascii=""
for ((c = 32; c < 127; c++)); do
  printf -v hex '%02x' "$c"
  printf -v char '%b' "\\x$hex"
  ascii+=$char
done
read_text() {  # OFFSET: the NUL-ended UTF-16 text there, in REPLY; TEXT_END past its NUL
  local at=$1 text="" c
  while u16 "$at"; c=$REPLY; ((c != 0 && at < ${#B[@]})); do
    if ((c >= 32 && c < 127)); then text+=${ascii:c-32:1}; else text+="?"; fi
    at=$((at + 2))
  done
  TEXT_END=$((at + 2))
  REPLY=$text
}
align4() { REPLY=$((($1 + 3) & ~3)); }
node() {  # OFFSET
  u16 "$1"; NODE_LENGTH=$REPLY
  u16 $(($1 + 2)); NODE_VALUE_LENGTH=$REPLY
  u16 $(($1 + 4)); NODE_TYPE=$REPLY
  read_text $(($1 + 6)); NODE_KEY=$REPLY
  align4 "$TEXT_END"; NODE_VALUE=$REPLY
  local value_bytes=$NODE_VALUE_LENGTH
  ((NODE_TYPE == 1)) && value_bytes=$((NODE_VALUE_LENGTH * 2))
  align4 $((NODE_VALUE + value_bytes)); NODE_CHILDREN=$REPLY
  NODE_END=$(($1 + NODE_LENGTH))
  ((NODE_LENGTH >= 6 && NODE_END <= ${#B[@]})) || { fail "version block: a broken node at offset $1"; return 1; }
}

# The children's offsets of the node just read, in CHILDREN.
children() {
  local at=$NODE_CHILDREN end=$NODE_END
  CHILDREN=()
  while ((at + 6 <= end)); do
    CHILDREN+=("$at")
    node "$at" || return 1
    align4 $((at + NODE_LENGTH)); at=$REPLY
  done
}

check_version_block() {
  load 16 1 || { fail "version block 16/1 cannot be extracted"; return; }
  node 0 || return
  [ "$NODE_KEY" = VS_VERSION_INFO ] || fail "version block: root key is \"$NODE_KEY\""
  [ "$NODE_VALUE_LENGTH" = 52 ] || fail "version block: fixed part is $NODE_VALUE_LENGTH bytes, not 52"
  local f=$NODE_VALUE
  expect_field "fixed part signature" u32 "$f" $((0xFEEF04BD))
  expect_field "file version 1.1" u32 $((f + 8)) $((0x00010001))
  expect_field "file version .0.0" u32 $((f + 12)) 0
  expect_field "product version 1.1" u32 $((f + 16)) $((0x00010001))
  expect_field "product version .0.0" u32 $((f + 20)) 0
  expect_field "file flags mask" u32 $((f + 24)) 0
  expect_field "file flags" u32 $((f + 28)) 0
  expect_field "file OS (VOS__WINDOWS32)" u32 $((f + 32)) 4
  expect_field "file type (VFT_APP)" u32 $((f + 36)) 1

  local top=() blocks="" at
  children || return
  top=("${CHILDREN[@]}")
  local strings="" translation=""
  for at in "${top[@]}"; do
    node "$at" || return
    blocks+="$NODE_KEY "
    case $NODE_KEY in
      StringFileInfo)
        children || return
        local tables="" table
        for table in "${CHILDREN[@]}"; do
          node "$table" || return
          tables+="$NODE_KEY "
          children || return
          local entry
          for entry in "${CHILDREN[@]}"; do
            node "$entry" || return
            local key=$NODE_KEY
            ((NODE_TYPE == 1)) || fail "version block: $key is not text"
            read_text "$NODE_VALUE"
            strings+="$key=$REPLY"$'\n'
          done
        done
        [ "$tables" = "040704B0 " ] || fail "version block: string tables \"$tables\", expected only 040704B0"
        ;;
      VarFileInfo)
        children || return
        for entry in "${CHILDREN[@]}"; do
          node "$entry" || return
          [ "$NODE_KEY" = Translation ] || continue
          local v=$NODE_VALUE i
          for ((i = 0; i < NODE_VALUE_LENGTH; i += 2)); do
            u16 $((v + i)); translation+=$(printf '0x%04X ' "$REPLY")
          done
        done
        ;;
    esac
  done
  [ "$blocks" = "StringFileInfo VarFileInfo " ] || fail "version block: blocks \"$blocks\", expected StringFileInfo VarFileInfo"
  [ "$translation" = "0x0407 0x04B0 " ] || fail "version block: translation \"$translation\", expected 0x0407 0x04B0"

  # The two values we chose ourselves need only be there; the rest are exact.
  local company legal actual expected
  company=$(sed -n 's/^CompanyName=//p' <<<"$strings")
  legal=$(sed -n 's/^LegalCopyright=//p' <<<"$strings")
  [ -n "$company" ] || fail "version block: CompanyName is empty"
  [ -n "$legal" ] || fail "version block: LegalCopyright is empty"
  actual=$strings
  expected="CompanyName=$company
FileDescription=Pelnor
LegalCopyright=$legal
ProductName=Pelnor
FileVersion=1.01
ProductVersion=1.01
InternalName=Pelnor
OriginalFilename=Pelnor.exe
"
  if [ "$actual" != "$expected" ]; then
    fail "version block: the strings differ (expected, then found):"$'\n'"$expected---"$'\n'"$actual"
  fi
}
check_version_block

if ((failures > 0)); then
  echo "check_resources: $failures difference(s) in $exe" >&2
  exit 1
fi
echo "check_resources: all resources of $exe as expected"
