/* Loads a second part the KAVRO way: SETLFS, SETNAM, LOAD. */
#include <cbm.h>
#include <stdio.h>

#include "about.h"

int main(void) {
  unsigned int end = cbm_load("PART2", 8, (void*)0x4000);
  printf("loaded up to %u\n", end);
  if (about[0] == 0) return 2;
  return end == 0;
}
