#!/bin/sh
# --strict on firmware images as the toolchains leave them, past 64 KiB: a freestanding Cortex-M
# build by arm-none-eabi-gcc linked at 0800 0000 (extended linear address records) and an AVR
# build by avr-gcc for the ATmega2560 (extended segment address records), each turned into Intel
# HEX by its own objcopy; objcopy and srec_info must read each as well. Exits 77 (skipped) where
# a toolchain is missing: scripts/packages.sh installs both.
#   strict_toolchain_images.sh SARVIK_CHECK
set -eu
check=$1
for tool in arm-none-eabi-gcc arm-none-eabi-objcopy avr-gcc avr-objcopy; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

# A C file of COUNT constant tables of N bytes each with attribute ATTR, read by the entry so that
# they stay in the image.
tables() {
  awk -v n="$1" -v count="$2" -v attr="$3" 'BEGIN {
    for (t = 0; t < count; t++) {
      printf "%s const unsigned char table%d[%d] = {", attr, t, n
      for (i = 0; i < n; i++) printf "%s%d", (i ? "," : ""), (i * 7 + t * 13) % 251 + 1
      printf "};\n"
    }
    printf "unsigned char sum(unsigned i) { return 0"
    for (t = 0; t < count; t++) printf " + table%d[i %% %d]", t, n
    printf "; }\n"
    printf "void _start(void) { volatile unsigned char s = 0; for (unsigned i = 0;; ++i) s += sum(i); }\n"
  }'
}

# FILE FIRST LAST: --strict passes, the image spans FIRST-LAST and writes nothing twice; objcopy
# and srec_info read it.
strict() {
  status=0
  LC_ALL=C "$check" --strict --ranges --linear "$1" >"$work/out" || status=$?
  [ "$status" -eq 0 ] || { cat "$work/out" >&2; fail "$1: status $status, not 0"; }
  tail -n 3 "$work/out" >"$work/ranges"
  printf 'Занятые адреса:\n  %s-%s\nЗаписаны повторно: нет\n' "$2" "$3" | cmp -s - "$work/ranges" ||
    { cat "$work/out" >&2; fail "$1: not the ranges $2-$3 written once"; }
  objcopy -I ihex -O binary "$1" "$work/image.bin" || fail "objcopy cannot read $1"
  srec_info "$1" -Intel >/dev/null || fail "srec_info cannot read $1"
}

# Code and 80 000 bytes of tables at 0800 0000, the flash of an STM32.
tables 40000 2 "" >"$work/cortex.c"
arm-none-eabi-gcc -Os -march=armv7e-m -mthumb -ffreestanding -nostdlib -Wl,-Ttext=0x08000000 \
  -o "$work/cortex.elf" "$work/cortex.c"
arm-none-eabi-objcopy -O ihex "$work/cortex.elf" "$work/cortex.hex"
grep -q '^:020000040801F1' "$work/cortex.hex" || fail "the Cortex-M image has no second window"
strict "$work/cortex.hex" 08000000 "$(LC_ALL=C printf '%08X' $((0x08000000 + $(
  arm-none-eabi-size -A "$work/cortex.elf" | awk '$1 == ".text" || $1 == ".rodata" { s += $2 }
    END { print s }') - 1)))"

# Three tables of 30 000 bytes in program memory (an AVR object holds less than 32 KiB).
tables 30000 3 "__attribute__((__progmem__))" >"$work/avr.c"
avr-gcc -Os -mmcu=atmega2560 -ffreestanding -nostdlib -o "$work/avr.elf" "$work/avr.c" -lgcc
avr-objcopy -O ihex -j .text -j .data "$work/avr.elf" "$work/avr.hex"
grep -q '^:020000021000EC' "$work/avr.hex" || fail "the AVR image has no second segment"
strict "$work/avr.hex" 00000000 "$(LC_ALL=C printf '%08X' $(($(
  avr-size -A "$work/avr.elf" | awk '$1 == ".text" { print $2 }') - 1)))"
