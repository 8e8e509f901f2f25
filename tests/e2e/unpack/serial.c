/* Talks to a printer on the serial bus through the KERNAL's own routines. */
#include <cbm.h>
#include <stdio.h>

#include "about.h"

int main(void) {
  unsigned char i;
  cbm_k_listen(4);
  cbm_k_second(0x67);
  for (i = 0; i < 40; ++i) cbm_k_ciout('A' + (i & 15));
  cbm_k_unlsn();
  puts("printed");
  if (about[0] == 0) return 2;
  return 0;
}
