#!/usr/bin/env bash
# Writes the seed corpora: small inputs that reach every table, every
# instruction form, every match state and every kind of injected failure.
set -eu
cd "$(dirname "$0")/corpus"
rm -f scan/* run/*
# scan: mode and block byte, eight read sizes, then the file.
n=0
scan() { printf "$1\\x01\\x02\\x03\\x00\\x05\\x40\\x00\\x07$2" >"scan/seed-$((n += 1))"; }
for mode in '\x03' '\x01' '\x02' '\x00' '\xFF'; do
  scan "$mode" '\x20\xB1\xFF'
  scan "$mode" '\x20\x85\xBA\x00'
  scan "$mode" '\x20\x13\xEE\x19\x03'
  scan "$mode" '\x20\xA5\xF4\x20\x9E\xF4\x4C\xD5\xFF\x4C\x00\xFE'
  scan "$mode" '\x8C\x26\x03\x86\xB9\xFF\x8D\xB9\x00\x85\xB9\x42\xE6\xBA\xC6\xB9\xCE\x59\x02\xEE\x33\x03\x84\xBA\x8E\x18\x03\x00'
  scan "$mode" '\x6C\x8A\xFF\x9D\x26\x03\x20\x18\x03\x8D\x8A\xFF\x8D\x2E\x03\x85\xBA'
done
scan '\x03' ''
# run: what fails, when, argument shape, output buffer, four read sizes, the file.
m=0
run() { printf "$1$2$3$4\\x03\\x00\\x01\\x40\\x20\\xB1\\xFF\\x85\\xBA\\x00\\x8E\\x18\\x03\\x00" >"run/seed-$((m += 1))"; }
for fault in '\x00' '\x01' '\x02' '\x03' '\x04' '\x05' '\x06' '\x07'; do
  for shape in '\x00' '\x01' '\x02' '\x06' '\x0A' '\x03' '\x81'; do
    run "$fault" '\x01' "$shape" '\x00'
  done
  run "$fault" '\x03' '\x01' '\x01'
  run "$fault" '\x05' '\x01' '\x41'
  run "$fault" '\x00' '\x01' '\x80'
done
