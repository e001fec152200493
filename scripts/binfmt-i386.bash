# The kernel's registrations of i386 programs in binfmt_misc, for scripts/emulate-32bit and
# scripts/try-fresh (sourced, not run). $binfmt is the folder of binfmt_misc.
#
# A registration is known by what it matches, not by its name: Debian's qemu-user-binfmt,
# binfmt-support and a machine's own set-up each name theirs differently.

binfmt=${binfmt:-/proc/sys/fs/binfmt_misc}

# The names of the registrations whose pattern, at offset 0, is the start of an i386 ELF
# header: ELF, 32-bit, little-endian, and at bytes 18-19 the machine i386 (3) or i486 (6).
i386_registrations() {
  local entry
  for entry in "$binfmt"/*; do
    case ${entry##*/} in register | status) continue ;; esac
    grep -qx 'offset 0' "$entry" 2>/dev/null &&
      grep -Eq '^magic 7f454c460101[0-9a-f]{24}0[36]00' "$entry" 2>/dev/null &&
      echo "${entry##*/}"
  done
  return 0
}

registration_field() { sed -n "s/^$2 \{0,1\}//p" "$binfmt/$1"; }

# The line that, written to $binfmt/register, makes registration $1 again as it stands,
# followed by a line "enabled" or "disabled". binfmt_misc shows the pattern and mask in hex;
# its register file reads \xHH escapes in them.
# shellcheck disable=SC2001 # a \x before every pair of digits, which ${//} cannot say
hex_escaped() { sed 's/../\\x&/g' <<<"$1"; }
registration_line() {
  local name=$1 interpreter flags magic mask extension
  interpreter=$(registration_field "$name" interpreter)
  flags=$(registration_field "$name" flags:)
  magic=$(registration_field "$name" magic)
  if [ -n "$magic" ]; then
    mask=$(registration_field "$name" mask)
    printf ':%s:M:%s:%s:%s:%s:%s\n' "$name" "$(registration_field "$name" offset)" \
      "$(hex_escaped "$magic")" "$(hex_escaped "$mask")" "$interpreter" "$flags"
  else
    extension=$(registration_field "$name" extension)
    printf ':%s:E::%s::%s:%s\n' "$name" "${extension#.}" "$interpreter" "$flags"
  fi
  head -n1 "$binfmt/$name"
}

# Makes a registration from the two lines of registration_line.
register_line() {
  local line=$1 state=$2 name
  name=$(cut -d: -f2 <<<"$line")
  printf '%s' "$line" >"$binfmt/register" || return 1
  [ "$state" = enabled ] || echo 0 >"$binfmt/$name"
}
