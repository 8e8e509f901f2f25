/* Reads a sequential file through OPEN, CHKIN and CHRIN. */
#include <cbm.h>
#include <stdio.h>

#include "about.h"

static char line[81];

int main(void) {
  int n;
  if (cbm_open(2, 8, 2, "DATA,S,R") != 0) return 1;
  n = cbm_read(2, line, sizeof line - 1);
  cbm_close(2);
  if (n > 0) {
    line[n] = 0;
    puts(line);
  }
  if (about[0] == 0) return 2;
  return 0;
}
