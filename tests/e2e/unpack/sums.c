/* Plain computing and printing, no I/O of its own. */
#include <stdio.h>

#include "about.h"

static unsigned long table[64];

int main(void) {
  unsigned char i;
  unsigned long sum = 0;
  for (i = 0; i < 64; ++i) {
    table[i] = (unsigned long)i * i * i + 7;
    sum += table[i];
  }
  printf("sum %lu\n", sum);
  if (about[0] == 0) return 2;
  return 0;
}
